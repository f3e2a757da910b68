#include "connection/md5_stream.h"

#include <openssl/evp.h>

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

QString OpensslMd5(const std::vector<unsigned char> &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr), 1);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
}

// The stream's digest of `bytes` handed over in pieces of the given sizes
// (the last piece takes the rest).
QString StreamMd5(const std::vector<unsigned char> &bytes, const std::vector<size_t> &pieces)
{
    Md5Stream md5;
    size_t at = 0;
    for (const size_t piece : pieces) {
        const size_t size = std::min(piece, bytes.size() - at);
        EXPECT_TRUE(md5.Add(bytes.data() + at, size));
        at += size;
    }
    EXPECT_TRUE(md5.Add(bytes.data() + at, bytes.size() - at));
    return md5.Hex();
}

std::vector<unsigned char> Bytes(const char *text)
{
    return std::vector<unsigned char>(text, text + std::strlen(text));
}

} // namespace

// RFC 1321's test suite, whole, a byte at a time and in uneven pieces.
TEST(Md5Stream, TheStandardsTestSuite)
{
    const std::pair<const char *, const char *> suite[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto &[text, digest] : suite) {
        const std::vector<unsigned char> bytes = Bytes(text);
        EXPECT_EQ(StreamMd5(bytes, {}), QLatin1String(digest)) << text;
        EXPECT_EQ(StreamMd5(bytes, std::vector<size_t>(bytes.size(), 1)), QLatin1String(digest)) << text;
        EXPECT_EQ(StreamMd5(bytes, {3, 61, 2}), QLatin1String(digest)) << text;
    }
}

// Every length around the padding's edges (55, 56, 63, 64 bytes and their
// like further on) and a few large ones, in pieces that start and end off
// the block's edges, against OpenSSL.
TEST(Md5Stream, AgreesWithOpensslOnRandomBytes)
{
    std::mt19937_64 random(20260101);
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 200; ++length)
        lengths.push_back(length);
    for (const size_t length : {1000u, 4095u, 65536u, 1048576u + 17u})
        lengths.push_back(length);
    for (const size_t length : lengths) {
        std::vector<unsigned char> bytes(length);
        for (unsigned char &byte : bytes)
            byte = static_cast<unsigned char>(random());
        const QString expected = OpensslMd5(bytes);
        EXPECT_EQ(StreamMd5(bytes, {}), expected) << length;
        std::vector<size_t> pieces;
        for (size_t at = 0; at < length;) {
            pieces.push_back(random() % 150);
            at += pieces.back();
        }
        EXPECT_EQ(StreamMd5(bytes, pieces), expected) << length;
    }
}

// Both builds of the compression make the same state of the same blocks;
// the processor's build is the one the stream runs above.
TEST(Md5Stream, BothCompressionsAgree)
{
    // "abc" padded by hand: the standard's digest comes straight out.
    unsigned char block[64] = {'a', 'b', 'c', 0x80};
    block[56] = 24;
    const uint32_t abc[4] = {0x98500190, 0xb04fd23c, 0x7d3f96d6, 0x727fe128};
    std::mt19937_64 random(7);
    std::vector<unsigned char> blocks(64 * 1000);
    for (unsigned char &byte : blocks)
        byte = static_cast<unsigned char>(random());
    uint32_t portable[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    md5::CompressPortable(portable, block, 1);
    EXPECT_EQ(std::memcmp(portable, abc, sizeof abc), 0);
    md5::CompressPortable(portable, blocks.data(), 1000);
    if (!md5::ProcessorHasAndNot())
        GTEST_SKIP() << "this processor has no BMI1";
    uint32_t andNot[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    md5::CompressAndNot(andNot, block, 1);
    EXPECT_EQ(std::memcmp(andNot, abc, sizeof abc), 0);
    md5::CompressAndNot(andNot, blocks.data(), 1000);
    EXPECT_EQ(std::memcmp(andNot, portable, sizeof portable), 0);
}

TEST(Md5Stream, EndsWithItsDigest)
{
    Md5Stream md5;
    EXPECT_TRUE(md5.Add("abc", 3));
    EXPECT_EQ(md5.Hex(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(md5.Add("d", 1));
    EXPECT_TRUE(md5.Hex().isEmpty());
}
