/*
 * Checks the gzip helpers, the MD5 hex digest and the relative-name check directly, without a
 * running server. The name cases run as a parameterized suite.
 */
#include "tests/server/gzip.h"
#include "tests/server/md5_hex.h"
#include "tests/server/safe_relative_path.h"
#include "tests/server/test/server_test_fixture.h"

#include <gtest/gtest.h>

namespace testserver {
namespace {

TEST(TestServerCodec, GzipRoundTripsAndIsStable)
{
    // Covers an empty input, a short text and 300000 pattern bytes.
    for (const std::string &plain : {std::string(), std::string("[info]\nFileCount=1\n"), PatternBytes(300000)}) {
        const std::string packed = Gzip(plain);
        // 18 bytes is the smallest gzip member: a 10-byte header and an 8-byte trailer, which is
        // why even the empty input packs to at least that.
        ASSERT_GE(packed.size(), 18u);
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
        // Packing the same input twice must give identical bytes, so packed fixtures and expected
        // values can be compared directly.
        EXPECT_EQ(Gzip(plain), packed);
        EXPECT_EQ(Gunzip(packed), plain);
    }
}

TEST(TestServerCodec, GunzipRefusesDamagedTruncatedAndOversizedInput)
{
    const std::string packed = Gzip(std::string(100000, 'x'));
    EXPECT_FALSE(Gunzip(""));
    EXPECT_FALSE(Gunzip("plain text, not gzip"));
    EXPECT_FALSE(Gunzip(packed.substr(0, packed.size() / 2)));
    std::string damaged = packed;
    damaged[packed.size() - 5] ^= 0x55; // the length in the trailer
    EXPECT_FALSE(Gunzip(damaged));
    // The second argument caps the unpacked size: 99999 is one short of the 100000 bytes packed
    // and is refused, while exactly 100000 passes.
    EXPECT_FALSE(Gunzip(packed, 99999));
    EXPECT_TRUE(Gunzip(packed, 100000));
}

TEST(TestServerCodec, Md5OfKnownTexts)
{
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

struct RelativeCase {
    const char *name;
    const char *clean; // nullptr: refused
};

// gtest uses this to name each case; a newline is printed as \n so the "a\nb" case stays on one
// line.
void PrintTo(const RelativeCase &c, std::ostream *os)
{
    *os << '"';
    for (const char *p = c.name; *p; ++p)
        *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
    *os << '"';
}

class TestServerRelativeName : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(TestServerRelativeName, StaysBelowTheRoot)
{
    const RelativeCase c = GetParam();
    const auto clean = CleanRelative(c.name);
    if (!c.clean) {
        EXPECT_FALSE(clean) << c.name;
        // A refused name must fail JoinUnder as well, since both go through the same check.
        EXPECT_FALSE(JoinUnder("/root", c.name)) << c.name;
        return;
    }
    ASSERT_TRUE(clean) << c.name;
    EXPECT_EQ(*clean, c.clean);
    // JoinUnder joins the cleaned name, so "./_cache/abc.gz" becomes "/root/_cache/abc.gz".
    EXPECT_EQ(JoinUnder("/root", c.name), std::filesystem::path("/root") / c.clean);
}

INSTANTIATE_TEST_SUITE_P(Names, TestServerRelativeName, ::testing::Values(
    RelativeCase{"index-test.php", "index-test.php"},
    RelativeCase{"./_cache/abc.gz", "_cache/abc.gz"},
    RelativeCase{"bazy/Lumio/base.fdb", "bazy/Lumio/base.fdb"},
    RelativeCase{"", nullptr},
    RelativeCase{"./", nullptr},
    RelativeCase{"/etc/passwd", nullptr},
    RelativeCase{"../secret", nullptr},
    RelativeCase{"./a/../../b", nullptr},
    RelativeCase{"a//b", nullptr},
    RelativeCase{"a/./b", nullptr},
    RelativeCase{"a\\..\\b", nullptr},
    RelativeCase{"a\nb", nullptr}));

} // namespace
} // namespace testserver
