/*
 * Tests that ReadVersionInfo finds the version resource of PE images made by the test support
 * builder, in both the 32-bit and 64-bit layouts, and that VersionInfoBlock answers translation
 * and string queries on it. ProductSpec gives the fixed set of strings each test starts from, and
 * ReadBytes feeds an in-memory image through a QBuffer, while other tests go through a path on
 * disk. The remaining tests cut, damage, pad or replace the input; they expect no result, or in
 * the damage test simply no crash, whatever the reader answers.
 */
#include "platform/pe_version_resource.h"
#include "tests/support/pe_builder.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QDir>

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::ReadVersionInfo;
using platform::VersionInfoBlock;
using testsupport::PeVersionOptions;

namespace {

// Three version strings, one of them non-ASCII; pe64 picks the image layout, and the translation
// keeps the PeVersionOptions default, which the first test reads back as 0x041504e2.
PeVersionOptions ProductSpec(bool pe64 = false)
{
    PeVersionOptions options;
    options.pe64 = pe64;
    options.strings = {{QStringLiteral("CompanyName"), QStringLiteral("Veldmark")},
                    {QStringLiteral("FileVersion"), QStringLiteral("2.0.6.0")},
                    {QStringLiteral("ProductName"), QStringLiteral("Łazienki 3D")}};
    return options;
}

// Takes the array by value so the QBuffer has a modifiable array of its own to point at while it
// is read; the buffer is opened read-only, so ReadVersionInfo sees exactly these bytes.
std::optional<VersionInfoBlock> ReadBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadVersionInfo(buffer);
}

// The bool parameter is pe64: false runs the 32-bit layout, true the 64-bit one, through the Bool
// instantiation below.
class PeFormats : public ::testing::TestWithParam<bool> {};

TEST_P(PeFormats, ReadsTranslationAndStringsCaseInsensitively)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("prog.exe"));
    testsupport::WritePeWithVersion(path, ProductSpec(GetParam()));

    const std::optional<VersionInfoBlock> info = ReadVersionInfo(path);
    ASSERT_TRUE(info);
    // The translation is one 32-bit value, and the string paths below carry the same value as
    // eight hex digits.
    EXPECT_EQ(info->QueryTranslation(), 0x041504e2u);
    EXPECT_EQ(info->QueryString(QStringLiteral("\\StringFileInfo\\041504e2\\FileVersion")),
              QStringLiteral("2.0.6.0"));
    // Path segments, hex digits and the value name all match regardless of case.
    EXPECT_EQ(info->QueryString(QStringLiteral("\\stringfileinfo\\041504E2\\productname")),
              QStringLiteral("Łazienki 3D"));
    EXPECT_EQ(info->QueryString(QStringLiteral("\\StringFileInfo\\041504e2\\Comments")), std::nullopt);
    // A language and code page other than the stored one find nothing, even for a name that exists
    // under the stored one.
    EXPECT_EQ(info->QueryString(QStringLiteral("\\StringFileInfo\\040904b0\\FileVersion")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Pe32AndPe64, PeFormats, ::testing::Bool());

TEST(PeVersionResource, WithoutTranslationTableTheStringsStayButNoTranslation)
{
    PeVersionOptions options = ProductSpec();
    // Dropping the translation table leaves the strings in place; the query below uses 040904b0
    // and still finds FileVersion.
    options.translation.reset();
    const std::optional<VersionInfoBlock> info = ReadBytes(testsupport::BuildPeWithVersion(options));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->QueryTranslation(), std::nullopt);
    EXPECT_EQ(info->QueryString(QStringLiteral("\\StringFileInfo\\040904b0\\FileVersion")),
              QStringLiteral("2.0.6.0"));
}

TEST(PeVersionResource, FilesWithoutVersionGiveNothing)
{
    testsupport::TestEnvironment env;
    PeVersionOptions noResource = ProductSpec();
    noResource.versionResource = false;
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("bare.exe")), noResource);
    testsupport::WriteFile(env.FilePath(QStringLiteral("readme.txt")), "MZ is not enough\n");
    testsupport::WriteFile(env.FilePath(QStringLiteral("empty.dll")), QByteArray());
    QDir(env.Path()).mkdir(QStringLiteral("folder.exe"));
    // Opening a FIFO would wait for a writer forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(env.FilePath(QStringLiteral("pipe.exe"))).constData(), 0600), 0);

    // One way each for a path to hold no version: a valid PE without the resource, a text file
    // that starts with MZ, an empty file, a directory, a FIFO and a path that does not exist;
    // every one must give no result.
    for (const char *name : {"bare.exe", "readme.txt", "empty.dll", "folder.exe", "pipe.exe", "missing.exe"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ReadVersionInfo(env.FilePath(QString::fromLatin1(name))));
    }
}

TEST(PeVersionResource, TruncatedFilesGiveNothing)
{
    for (const bool pe64 : {false, true}) {
        const testsupport::PeImageFixture image = testsupport::BuildPeImage(ProductSpec(pe64));
        // The whole image reads, so each refusal below comes from the cut alone.
        ASSERT_TRUE(ReadBytes(image.bytes));
        // Cuts fall at the very start, at small offsets in the first header bytes, one byte short
        // of the headers' end, at and inside the resource data, and at, halfway into, and one byte
        // short of the end of the version block.
        const qsizetype cuts[] = {0, 1, 2, 0x3c, 0x40, 0x44, 0x58, 0x60, image.headersEnd - 1,
                                  image.resourceOffset, image.resourceOffset + 0x18,
                                  image.resourceOffset + 0x64, image.versionOffset,
                                  image.versionOffset + image.versionSize / 2,
                                  image.versionOffset + image.versionSize - 1};
        for (const qsizetype cut : cuts) {
            SCOPED_TRACE(testing::Message() << "pe64 " << pe64 << " cut " << cut);
            EXPECT_FALSE(ReadBytes(image.bytes.left(cut)));
        }
    }
}

TEST(PeVersionResource, TruncatedFileOnDiskGivesNothing)
{
    testsupport::TestEnvironment env;
    PeVersionOptions options = ProductSpec();
    // The length comes from building the same image in memory first, so the file on disk keeps
    // only 8 bytes of its version block.
    options.truncateTo = testsupport::BuildPeImage(options).versionOffset + 8;
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("cut.exe")), options);
    EXPECT_FALSE(ReadVersionInfo(env.FilePath(QStringLiteral("cut.exe"))));
}

TEST(VersionInfoBlock, RefusesOversizedAndForeignBlocks)
{
    const QByteArray block = testsupport::BuildVersionInfo(ProductSpec());
    QByteArray padded = block;
    // Zero padding up to exactly kMaxSize is accepted and one byte more is refused, so the limit
    // is inclusive.
    padded.resize(VersionInfoBlock::kMaxSize, '\0');
    EXPECT_TRUE(VersionInfoBlock::FromBytes(padded));
    padded.append('\0');
    EXPECT_FALSE(VersionInfoBlock::FromBytes(padded));

    QByteArray renamed = block;
    renamed[6] = 'X';  // first character of the root key
    EXPECT_FALSE(VersionInfoBlock::FromBytes(renamed));
}

// Deterministic damage all over the headers and the resources of a valid
// image: every variant must be read without crash or stray access (the
// sanitizers watch), whatever it answers.
TEST(PeVersionResource, DamagedImagesNeverCrash)
{
    for (const bool pe64 : {false, true}) {
        const testsupport::PeImageFixture image = testsupport::BuildPeImage(ProductSpec(pe64));
        const qsizetype end = image.versionOffset + image.versionSize;
        // A fixed seed and a linear congruential step make the 400 rounds the same on every run,
        // so a failure reproduces; the uint32_t arithmetic wraps modulo 2^32.
        uint32_t state = 12345;
        const auto next = [&state] { return state = state * 1103515245u + 12345u; };
        const char values[] = {'\x00', '\xff', '\x7f', '\x80', '\x01'};
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = image.bytes;
            // One to three bytes change per round: odd rounds hit the headers, even rounds the
            // span from the resources to the end of the version block; rounds not divisible by 3
            // write one of the listed values, the others flip a single bit.
            for (uint32_t flips = 1 + next() % 3; flips > 0; --flips) {
                const qsizetype at = round % 2 ? next() % image.headersEnd
                                               : image.resourceOffset + next() % (end - image.resourceOffset);
                bytes[at] = round % 3 ? values[next() % std::size(values)]
                                      : char(bytes[at] ^ (1 << (next() % 8)));
            }
            // Every seventh round also truncates to a random length strictly shorter than the
            // image, so damage and cuts meet.
            if (round % 7 == 0)
                bytes.truncate(next() % bytes.size());
            const std::optional<VersionInfoBlock> info = ReadBytes(bytes);
            // The queries only exercise whatever was accepted; their answers are not checked.
            if (info) {
                info->QueryTranslation();
                info->QueryString(QStringLiteral("\\StringFileInfo\\041504e2\\FileVersion"));
            }
        }
    }
}

} // namespace
