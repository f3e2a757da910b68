/*
 * Tests the two download scripts, the host one under update7/ that needs an md5 parameter and the
 * plain one that ignores md5, over files put in the server's store or written below the fixture
 * root. Each request is an empty-form POST, and the range "from-to" uses a to of 0 for "to the
 * end". A range past the end gives 416, a malformed or empty one 400, and an unknown file or wrong
 * md5 404.
 */
#include "tests/server/gzip.h"
#include "tests/server/md5_hex.h"
#include "tests/server/range_scripts.h"
#include "tests/server/test/server_test_fixture.h"

#include <gtest/gtest.h>

namespace testserver {
namespace {

// The first two slices of the 60 MB file are expected to be this size.
constexpr std::uint64_t kRange = 25'000'000;

class TestServerRangeScripts : public ServerTest {
protected:
    // The URL the client builds for the download host (with md5) or the
    // update server (without).
    std::string HostUrl(const StoredFile &file, const std::string &range, const std::string &md5) const
    {
        // file_param goes into the URL raw, leading "./" included and without escaping.
        return server_.Url("update7/download.php?md5=" + md5 + "&file=" + file.file_param + "&range=" + range);
    }
    std::string ServerUrl(const StoredFile &file, const std::string &range) const
    {
        return server_.Url("download.php?file=" + file.file_param + "&range=" + range);
    }
};

TEST_F(TestServerRangeScripts, PlainFileIsKeptAsItsGzipCopy)
{
    const std::string plain = "MZ" + PatternBytes(1000);
    // AddPlain keeps the gzip copy under "_cache/<md5 of the plain bytes>.gz": size is the plain
    // length, remote_size the packed length the scripts serve.
    const StoredFile stored = server_.Store().AddPlain(plain);
    EXPECT_EQ(stored.md5, Md5Hex(plain));
    EXPECT_EQ(stored.name, "_cache/" + stored.md5 + ".gz");
    EXPECT_EQ(stored.file_param, "./_cache/" + stored.md5 + ".gz");
    EXPECT_EQ(stored.size, plain.size());
    EXPECT_EQ(stored.remote_size, Gzip(plain).size());

    // "0-0" asks for the whole file; the packed copy goes out as octet-stream without
    // Content-Encoding, so the client gets the gzip bytes themselves.
    const Fetched whole = PostEmptyForm(HostUrl(stored, "0-0", stored.md5));
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.Header("Content-Type"), "application/octet-stream");
    EXPECT_FALSE(whole.Header("Content-Encoding"));
    EXPECT_EQ(whole.body.size(), stored.remote_size);
    EXPECT_EQ(Gunzip(whole.body), plain);
}

struct RangeCase {
    const char *range;
    long status;
    std::uint64_t from; // expected slice of the 1000-byte file when status is 200
    std::uint64_t length;
};

void PrintTo(const RangeCase &c, std::ostream *os)
{
    *os << "range=" << c.range;
}

class TestServerRanges : public TestServerRangeScripts, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(TestServerRanges, BothScriptsServeTheSameSlice)
{
    const std::string bytes = PatternBytes(1000);
    const StoredFile stored = server_.Store().AddFile("bazy/Lumio/tiles.fdb", bytes);
    const RangeCase c = GetParam();
    // Both scripts must give the same status and slice for each range.
    for (const std::string &url : {HostUrl(stored, c.range, stored.md5), ServerUrl(stored, c.range)}) {
        const Fetched fetched = PostEmptyForm(url);
        ASSERT_EQ(fetched.code, CURLE_OK) << url;
        EXPECT_EQ(fetched.status, c.status) << url;
        if (c.status == 200) {
            EXPECT_EQ(fetched.body, bytes.substr(c.from, c.length)) << url;
        }
    }
}

// Traced on 1000 bytes: "900-0" reads 900 to the end, 100 bytes; "900-5000" is cut at 1000, also
// 100; "1000-0" starts at the end and gives an empty 200, while "1001-0" and "5000-…" start past
// it and give 416; equal or backwards bounds, a missing side, a sign, hex and a number too large
// for 64 bits give 400.
INSTANTIATE_TEST_SUITE_P(Ranges, TestServerRanges, ::testing::Values(
    RangeCase{"0-100", 200, 0, 100},
    RangeCase{"100-250", 200, 100, 150},
    RangeCase{"900-0", 200, 900, 100},
    RangeCase{"0-0", 200, 0, 1000},
    RangeCase{"900-5000", 200, 900, 100},
    RangeCase{"1000-0", 200, 1000, 0},
    RangeCase{"1001-0", 416, 0, 0},
    RangeCase{"5000-25005000", 416, 0, 0},
    RangeCase{"100-100", 400, 0, 0},
    RangeCase{"200-100", 400, 0, 0},
    RangeCase{"-100", 400, 0, 0},
    RangeCase{"100-", 400, 0, 0},
    RangeCase{"+1-5", 400, 0, 0},
    RangeCase{"0x10-0", 400, 0, 0},
    RangeCase{"99999999999999999999-0", 400, 0, 0},
    RangeCase{"abc", 400, 0, 0}));

// The sizes the client really uses: three ranges, the last one short.
TEST_F(TestServerRangeScripts, ClientSizedRangesWithAShortLastOne)
{
    const std::string bytes = PatternBytes(60'000'000);
    const StoredFile stored = server_.Store().AddFile("bazy/big.fdb", bytes);
    std::string joined;
    // "50000000-0" reads to the end: 60,000,000 − 50,000,000 = 10,000,000 bytes, shorter than
    // kRange.
    for (const char *range : {"0-25000000", "25000000-50000000", "50000000-0"}) {
        const Fetched fetched = PostEmptyForm(HostUrl(stored, range, stored.md5));
        ASSERT_EQ(fetched.status, 200) << range;
        joined += fetched.body;
        if (joined.size() < 50'000'000) {
            EXPECT_EQ(fetched.body.size(), kRange) << range;
        }
    }
    EXPECT_EQ(joined.size(), bytes.size());
    EXPECT_TRUE(joined == bytes);
}

TEST_F(TestServerRangeScripts, ResumingClientsRandomSuffixIsIgnored)
{
    const StoredFile stored = server_.Store().AddPlain(PatternBytes(500));
    // "&12345" is a bare token without '=', which the script ignores.
    const Fetched fetched = PostEmptyForm(HostUrl(stored, "10-20", stored.md5) + "&12345");
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body.size(), 10u);
}

TEST_F(TestServerRangeScripts, HostChecksTheMd5AndTheServerScriptDoesNot)
{
    const StoredFile stored = server_.Store().AddPlain("setup bytes");
    std::string upper = stored.md5;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string wrong(32, '0');
    // md5 compares without regard to case; a wrong or empty md5 gives 404, and leaving md5 out on
    // the host script is a missing parameter, 400.
    EXPECT_EQ(PostEmptyForm(HostUrl(stored, "0-0", upper)).status, 200);
    EXPECT_EQ(PostEmptyForm(HostUrl(stored, "0-0", wrong)).status, 404);
    EXPECT_EQ(PostEmptyForm(HostUrl(stored, "0-0", "")).status, 404);
    EXPECT_EQ(PostEmptyForm(server_.Url("update7/download.php?file=" + stored.file_param + "&range=0-0")).status, 400);
    EXPECT_EQ(PostEmptyForm(ServerUrl(stored, "0-0")).status, 200);
    // The plain script does not look at md5, even a wrong one.
    EXPECT_EQ(PostEmptyForm(ServerUrl(stored, "0-0") + "&md5=" + wrong).status, 200);
}

TEST_F(TestServerRangeScripts, UnknownOrEscapingFileIs404AndMissingParameters400)
{
    WriteFixture("secret.txt", "not in the store's reach");
    const StoredFile unknown{"_cache/none.gz", "./_cache/none.gz", std::string(32, 'a'), 1, 1};
    EXPECT_EQ(PostEmptyForm(HostUrl(unknown, "0-0", unknown.md5)).status, 404);
    EXPECT_EQ(PostEmptyForm(ServerUrl(unknown, "0-0")).status, 404);
    // The "../.." name fails the relative-name check and gives 404, though secret.txt exists in
    // the fixture folder.
    const StoredFile escaping{"", "./_cache/../../secret.txt", "", 0, 0};
    EXPECT_EQ(PostEmptyForm(ServerUrl(escaping, "0-0")).status, 404);
    // A missing file or range parameter gives 400.
    EXPECT_EQ(PostEmptyForm(server_.Url("download.php?range=0-0")).status, 400);
    EXPECT_EQ(PostEmptyForm(server_.Url("download.php?file=./x")).status, 400);
}

TEST_F(TestServerRangeScripts, FilesOnDiskBelowTheFixtureRoot)
{
    const std::string plain = PatternBytes(3000, 7);
    const std::string md5 = Md5Hex(plain);
    // Nothing is in the store, so the scripts read the file named by file_param below the fixture
    // root.
    WriteFixture("_cache/" + md5 + ".gz", Gzip(plain));
    const std::string package = PatternBytes(2000, 8);
    WriteFixture("bazy/Vantor/agd.7z", package);

    const StoredFile copy{"", "./_cache/" + md5 + ".gz", md5, 0, 0};
    const Fetched packed = PostEmptyForm(HostUrl(copy, "0-0", md5));
    ASSERT_EQ(packed.status, 200);
    EXPECT_EQ(Gunzip(packed.body), plain);

    const StoredFile base{"", "./bazy/Vantor/agd.7z", Md5Hex(package), 0, 0};
    const Fetched slice = PostEmptyForm(HostUrl(base, "1000-1500", base.md5));
    ASSERT_EQ(slice.status, 200);
    EXPECT_EQ(slice.body, package.substr(1000, 500));
    // The md5 of another file gives 404 although this file exists.
    EXPECT_EQ(PostEmptyForm(HostUrl(base, "0-0", md5)).status, 404);
    EXPECT_EQ(PostEmptyForm(ServerUrl(base, "1500-0")).body, package.substr(1500));
}

TEST_F(TestServerRangeScripts, MemoryComesBeforeDiskAndGetWorksToo)
{
    WriteFixture("bazy/x.fdb", "on disk");
    // AddFile cleans "./bazy/x.fdb" to "bazy/x.fdb"; the store is checked before the disk, so
    // Clear uncovers the file on disk.
    const StoredFile stored = server_.Store().AddFile("./bazy/x.fdb", "in memory");
    EXPECT_EQ(stored.name, "bazy/x.fdb");
    EXPECT_EQ(Fetch(ServerUrl(stored, "0-0")).body, "in memory");
    server_.Store().Clear();
    EXPECT_EQ(Fetch(ServerUrl(stored, "0-0")).body, "on disk");
    // A name with ".." fails the same check and throws instead of being stored.
    EXPECT_THROW(server_.Store().AddFile("../x", "y"), std::invalid_argument);
}

TEST_F(TestServerRangeScripts, A503OnOneRangeOfTheHost)
{
    const std::string bytes = PatternBytes(300);
    const StoredFile stored = server_.Store().AddFile("bazy/y.fdb", bytes);
    // Only the host script's "100-200" range fails, once by default; the same range through the
    // plain script is untouched and a repeat on the host succeeds.
    server_.Fail(RequestMatch(std::string(kHostScriptPath)).Param("range", "100-200"), Fault::Status(503));
    EXPECT_EQ(PostEmptyForm(HostUrl(stored, "0-100", stored.md5)).status, 200);
    EXPECT_EQ(PostEmptyForm(HostUrl(stored, "100-200", stored.md5)).status, 503);
    EXPECT_EQ(PostEmptyForm(ServerUrl(stored, "100-200")).body, bytes.substr(100, 100));
    EXPECT_EQ(PostEmptyForm(HostUrl(stored, "100-200", stored.md5)).body, bytes.substr(100, 100));
}

TEST(TestServerByteRange, ParsesDecimalPairs)
{
    const auto range = ParseByteRange("25000000-50000000");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->from, 25'000'000u);
    EXPECT_EQ(range->to, 50'000'000u);
    // The 0 stays as given; reading to the end is left to the scripts.
    EXPECT_EQ(ParseByteRange("50000000-0")->to, 0u);
    EXPECT_FALSE(ParseByteRange(""));
    // A third number makes the range malformed, and an empty string is refused too.
    EXPECT_FALSE(ParseByteRange("1-2-3"));
}

} // namespace
} // namespace testserver
