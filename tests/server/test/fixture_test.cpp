/*
 * Checks how the server answers a request target from files written to its fixture folder: a
 * variant file named "name@query" for an exact query, a content type chosen by extension, a ".gz"
 * twin sent with Content-Encoding, and packing only when asked. Handlers and served replies are
 * tried before the folder, and names stepping out of it, plain or percent-encoded, get 404.
 */
#include "tests/server/gzip.h"
#include "tests/server/md5_hex.h"
#include "tests/server/test/server_test_fixture.h"

#include <gtest/gtest.h>

namespace testserver {
namespace {

using TestServerFixtures = ServerTest;

struct FixtureCase {
    const char *target;
    long status;
    const char *body;
};

// Prints only the target, so each failing case is named by its URL.
void PrintTo(const FixtureCase &c, std::ostream *os)
{
    *os << c.target;
}

class TestServerFixtureMapping : public ServerTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(TestServerFixtureMapping, AnswersFromTheFolder)
{
    WriteFixture("index-test.php", "index");
    WriteFixture("update7-test.php", "default list");
    // Holds the reply for exactly this query; any other query, or none, falls back to the plain
    // file, as the cases below show.
    WriteFixture("update7-test.php@q=Lumio3", "Lumio3 list");
    WriteFixture("update6/saveUsage.php", "saved");
    WriteFixture("sub/inner.ini", "[info]");
    const FixtureCase c = GetParam();
    const Fetched fetched = Get(c.target);
    ASSERT_EQ(fetched.code, CURLE_OK) << c.target;
    EXPECT_EQ(fetched.status, c.status) << c.target;
    // A null body means only the status is checked.
    if (c.body) {
        EXPECT_EQ(fetched.body, c.body) << c.target;
    }
}

// A query without a matching "@" file falls back to the plain name; "sub" is a directory and gives
// 404; the "%2e%2e" forms, which the client sends unchanged, are refused like a literal "..".
INSTANTIATE_TEST_SUITE_P(Targets, TestServerFixtureMapping, ::testing::Values(
    FixtureCase{"index-test.php", 200, "index"},
    FixtureCase{"index-test.php?anything=1", 200, "index"},
    FixtureCase{"update7-test.php?q=Lumio3", 200, "Lumio3 list"},
    FixtureCase{"update7-test.php?q=Vantor7", 200, "default list"},
    FixtureCase{"update7-test.php", 200, "default list"},
    FixtureCase{"update6/saveUsage.php", 200, "saved"},
    FixtureCase{"sub/inner.ini", 200, "[info]"},
    FixtureCase{"missing.php", 404, nullptr},
    FixtureCase{"sub", 404, nullptr},
    FixtureCase{"sub/../index-test.php", 404, nullptr},
    FixtureCase{"%2e%2e/etc/passwd", 404, nullptr},
    FixtureCase{"sub/%2e%2e/index-test.php", 404, nullptr}));

TEST_F(TestServerFixtures, ContentTypeFollowsTheName)
{
    WriteFixture("a.php", "x");
    WriteFixture("b.ini", "x");
    WriteFixture("c.bin", "x");
    EXPECT_EQ(Get("a.php").Header("Content-Type"), "text/html; charset=UTF-8");
    EXPECT_EQ(Get("b.ini").Header("Content-Type"), "text/plain");
    EXPECT_EQ(Get("c.bin").Header("Content-Type"), "application/octet-stream");
}

TEST_F(TestServerFixtures, PackedTwinGoesOutWithContentEncoding)
{
    WriteFixture("update7-general.php.gz", Gzip("[general]\nMaxDownloads=3\n"));
    // Only the ".gz" twin exists, and it is sent as is with Content-Encoding gzip; the "?add"
    // query does not change the lookup.
    const Fetched fetched = Get("update7-general.php?add");
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.Header("Content-Encoding"), "gzip");
    EXPECT_EQ(Gunzip(fetched.body), "[general]\nMaxDownloads=3\n");
}

TEST_F(TestServerFixtures, GzFileGoesOutAsItIs)
{
    const std::string packed = Gzip("file body");
    WriteFixture("files/lib.dll.gz", packed);
    const Fetched fetched = Get("files/lib.dll.gz");
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, packed);
    // A name that itself ends in ".gz" is plain content, so no Content-Encoding, and
    // "lib.dll.gz.gz" is not found by stripping a suffix.
    EXPECT_FALSE(fetched.Header("Content-Encoding"));
    EXPECT_EQ(Get("files/lib.dll.gz.gz").status, 404);
}

TEST_F(TestServerFixtures, GzipFixturesPacksPlainRepliesOnly)
{
    const std::string packed = Gzip("as is");
    WriteFixture("index-test.php", "plain reply");
    WriteFixture("copy.gz", packed);
    // With packing on, plain fixtures are gzipped on the way out, but a ".gz" file goes out
    // unchanged and is never packed twice.
    server_.SetGzipFixtures(true);
    const Fetched plain = Get("index-test.php");
    EXPECT_EQ(plain.Header("Content-Encoding"), "gzip");
    EXPECT_EQ(Gunzip(plain.body), "plain reply");
    const Fetched gz = Get("copy.gz");
    EXPECT_FALSE(gz.Header("Content-Encoding"));
    EXPECT_EQ(gz.body, packed);
}

// The HTTP library would pack text on its own for a client that accepts gzip;
// the server must only pack when told to.
TEST_F(TestServerFixtures, AcceptEncodingDoesNotChangeTheReply)
{
    const std::string text(20000, 'a');
    WriteFixture("index-test.php", text);
    FetchOptions options;
    options.headers = {"Accept-Encoding: gzip, deflate, br"};
    // The fetch client does no decoding, so a body packed by the HTTP library would show up here
    // as gzip bytes and a Content-Encoding header.
    const Fetched fetched = Get("index-test.php", options);
    EXPECT_FALSE(fetched.Header("Content-Encoding"));
    EXPECT_EQ(fetched.body, text);
}

TEST_F(TestServerFixtures, LargeFileIsServedWhole)
{
    const std::string bytes = PatternBytes(5'000'000);
    WriteFixture("big/setup.exe", bytes);
    const Fetched fetched = Get("big/setup.exe");
    ASSERT_EQ(fetched.code, CURLE_OK);
    // The full length in Content-Length shows that the body went out with a known size, streamed
    // from disk.
    EXPECT_EQ(fetched.Header("Content-Length"), "5000000");
    EXPECT_EQ(Md5Hex(fetched.body), Md5Hex(bytes));
}

TEST_F(TestServerFixtures, HandlersComeBeforeFixtures)
{
    WriteFixture("update7-general.php", "from the folder");
    // Registered after the fixture was written, the handler still answers; after RemoveHandler the
    // folder answers again.
    server_.Handle("/update7-general.php", [](const RecordedRequest &request) {
        // request.query is the raw text after '?', here "sub".
        return Reply::Text("handled " + request.query);
    });
    EXPECT_EQ(Get("update7-general.php?sub").body, "handled sub");
    server_.RemoveHandler("/update7-general.php");
    EXPECT_EQ(Get("update7-general.php?sub").body, "from the folder");
}

TEST_F(TestServerFixtures, ServedRepliesKeepStatusHeadersAndPacking)
{
    // The 203 status, the extra header and the gzip flag must all reach the client.
    Reply reply = Reply::Text("packed list", 203);
    reply.headers.emplace_back("X-Quillon", "yes");
    reply.gzip = true;
    server_.Serve("/list.php", reply);
    const Fetched fetched = Get("list.php");
    EXPECT_EQ(fetched.status, 203);
    EXPECT_EQ(fetched.Header("X-Quillon"), "yes");
    EXPECT_EQ(fetched.Header("Content-Encoding"), "gzip");
    EXPECT_EQ(Gunzip(fetched.body), "packed list");
}

TEST_F(TestServerFixtures, HandlerExceptionBecomes500)
{
    // The exception's message goes into the 500 body, which is why "boom" can be found there.
    server_.Handle("/broken.php", [](const RecordedRequest &) -> Reply { throw std::runtime_error("boom"); });
    const Fetched fetched = Get("broken.php");
    EXPECT_EQ(fetched.status, 500);
    EXPECT_NE(fetched.body.find("boom"), std::string::npos);
}

} // namespace
} // namespace testserver
