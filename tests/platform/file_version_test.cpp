/*
 * Checks reading of a PE file's version resource, built by the PE builder with chosen strings and
 * options, and the parsing, printing and comparing of the four-part TFileVersion. Version text is
 * parsed three ways: into an existing value, by the constructor and from bytes. All three must
 * agree.
 */
#include "platform/file_version.h"
#include "tests/support/pe_builder.h"
#include "tests/support/test_environment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace platform {
// Readable failure messages.
void PrintTo(const TFileVersion &v, std::ostream *os)
{
    *os << VersionToString(v).toStdString();
}
} // namespace platform

using platform::TFileVersion;
using testsupport::PeVersionOptions;

namespace {

// Every built file gets this string table. ProductName's seven characters are the length that the
// case-blind lookup further down expects.
PeVersionOptions WithFileVersion(const QString &text)
{
    PeVersionOptions options;
    options.strings = {{QStringLiteral("FileVersion"), text},
                    {QStringLiteral("ProductName"), QStringLiteral("Ruvenna")}};
    return options;
}

TEST(ParseVersion, Table)
{
    const struct {
        const char *text;
        TFileVersion expected;
    } cases[] = {
        {"2.0.6.0", {2, 0, 6, 0}},
        {"2, 0, 4, 3", {2, 0, 4, 3}},
        {"2.0", {2, 0, 0, 0}},
        {"x.1", {-1, 1, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"2..6", {2, 6, 0, 0}},
        {",.2", {2, 0, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1.2.x.4.5", {1, 2, -1, 4}},
        {" 7 . 1 ,\t2\t", {7, 1, 2, 0}},
        {"7\r\n8\n9", {7, 8, 9, 0}},
        {"1. .3", {1, 3, 0, 0}},
        {"3 4.1", {-1, 1, 0, 0}},
        {"+5.-2.007", {5, -2, 7, 0}},
        {"-.+.5", {-1, -1, 5, 0}},
        {"2147483647.-2147483648", {2147483647, -2147483648, 0, 0}},
        {"2147483648.-2147483649.99999999999999999999", {-1, -1, -1, 0}},
        {"0x10.$10.1e2", {-1, -1, -1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TFileVersion v(1, 1, 1, 1);
        platform::ParseVersion(v, QString::fromLatin1(c.text));
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(TFileVersion(QString::fromLatin1(c.text)), c.expected);
        EXPECT_EQ(platform::VersionFromText(c.text), c.expected);
    }
}

// Bytes above 127 and a non-ASCII digit are no digits, so their part becomes -1.
TEST(ParseVersion, AnsiTextNonAsciiIsNoDigit)
{
    TFileVersion v;
    platform::ParseVersionA(v, QByteArray("3.\xb9\xb2.1"));
    EXPECT_EQ(v, TFileVersion(3, -1, 1, 0));
    EXPECT_EQ(TFileVersion(QStringLiteral("٣.1")), TFileVersion(-1, 1, 0, 0));
}

TEST(VersionToString, SignedDecimals)
{
    EXPECT_EQ(platform::VersionToString(TFileVersion(2, 0, 6, 0)), QStringLiteral("2.0.6.0"));
    EXPECT_EQ(platform::VersionToString(TFileVersion(-1, 12, 0, 2147483647)),
              QStringLiteral("-1.12.0.2147483647"));
}

TEST(CompareVersions, StrictPartByPart)
{
    const struct {
        TFileVersion a, b;
        bool lower, higher;
    } cases[] = {
        {{2, 0, 6, 0}, {2, 0, 6, 0}, false, false},
        {{2, 0, 5, 9}, {2, 0, 6, 0}, true, false},
        {{3, 0, 0, 0}, {2, 9, 9, 9}, false, true},
        {{2, 0, 6, 1}, {2, 0, 6, 0}, false, true},
        {{-1, 0, 0, 0}, {0, 0, 0, 0}, true, false},
        {{1, -1, 9, 9}, {1, 0, 0, 0}, true, false},
    };
    // Parts are compared as signed numbers from first to last, and the first difference decides,
    // so 1.-1.9.9 is below 1.0.0.0. Equal versions are neither lower nor higher.
    for (const auto &c : cases) {
        SCOPED_TRACE(platform::VersionToString(c.a).toStdString() + " vs "
                     + platform::VersionToString(c.b).toStdString());
        EXPECT_EQ(platform::IsVersionLower(c.a, c.b), c.lower);
        EXPECT_EQ(platform::IsVersionHigher(c.a, c.b), c.higher);
    }
}

TEST(GetFileVersionString, CopiesBufferLengthMinusOneCountingTheTerminator)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("prog.exe"));
    testsupport::WritePeWithVersion(path, WithFileVersion(QStringLiteral("2.0.6.0")));

    const struct {
        int bufferLength;
        const char *expected;
    } cases[] = {{0, ""}, {1, ""}, {2, ""}, {3, "2"}, {8, "2.0.6."}, {9, "2.0.6.0"}, {260, "2.0.6.0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bufferLength);
        QString text = QStringLiteral("stale");
        EXPECT_EQ(platform::GetFileVersionString(path, QStringLiteral("FileVersion"), &text,
                                                 c.bufferLength),
                  7);
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
    }
    // Value names match without regard to case, and a null text with length 0 still gets the
    // length.
    EXPECT_EQ(platform::GetFileVersionString(path, QStringLiteral("productname"), nullptr, 0), 7);
}

TEST(GetFileVersionString, NothingWithoutTableOrValue)
{
    testsupport::TestEnvironment env;
    PeVersionOptions noTable = WithFileVersion(QStringLiteral("2.0.6.0"));
    noTable.translation.reset();
    PeVersionOptions otherTable = WithFileVersion(QStringLiteral("2.0.6.0"));
    otherTable.stringTableKey = QStringLiteral("040904b0");
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("notable.exe")), noTable);
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("other.exe")), otherTable);
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("prog.exe")), WithFileVersion({}));

    const struct {
        const char *file;
        const char *value;
    } cases[] = {{"notable.exe", "FileVersion"}, {"other.exe", "FileVersion"},
                 {"prog.exe", "FileVersion"}, {"prog.exe", "Comments"}, {"missing.exe", "FileVersion"}};
    // Zero and an emptied text come back when there is no translation table, when the string
    // table's key differs from the one the translation names, when the value is empty or absent,
    // or when the file is missing.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.value);
        QString text = QStringLiteral("stale");
        EXPECT_EQ(platform::GetFileVersionString(env.FilePath(QString::fromLatin1(c.file)),
                                                 QString::fromLatin1(c.value), &text, 260),
                  0);
        EXPECT_TRUE(text.isEmpty());
    }
}

TEST(ReadFileVersion, ParsesTheFileVersionValue)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("prog.exe"));
    PeVersionOptions options = WithFileVersion(QStringLiteral("2, 0, 4, 3"));
    // A 64-bit image is read too, and the comma-and-space text parses part by part.
    options.pe64 = true;
    testsupport::WritePeWithVersion(path, options);
    TFileVersion v;
    EXPECT_TRUE(platform::ReadFileVersion(v, path));
    EXPECT_EQ(v, TFileVersion(2, 0, 4, 3));
}

TEST(ReadFileVersion, FalseAndZeroWithoutUsableVersion)
{
    testsupport::TestEnvironment env;
    PeVersionOptions noTable = WithFileVersion(QStringLiteral("2.0.6.0"));
    noTable.translation.reset();
    PeVersionOptions noResource = WithFileVersion(QStringLiteral("2.0.6.0"));
    noResource.versionResource = false;
    PeVersionOptions truncated = WithFileVersion(QStringLiteral("2.0.6.0"));
    // Cuts the file 40 bytes after the start of the version resource, so the resource is
    // incomplete.
    truncated.truncateTo = testsupport::BuildPeImage(truncated).versionOffset + 40;
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("notable.exe")), noTable);
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("bare.exe")), noResource);
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("cut.exe")), truncated);
    testsupport::WritePeWithVersion(env.FilePath(QStringLiteral("empty.exe")), WithFileVersion({}));
    testsupport::WriteFile(env.FilePath(QStringLiteral("text.exe")), "2.0.6.0");

    for (const char *name : {"notable.exe", "bare.exe", "cut.exe", "empty.exe", "text.exe", "missing.exe"}) {
        SCOPED_TRACE(name);
        TFileVersion v(9, 9, 9, 9);
        EXPECT_FALSE(platform::ReadFileVersion(v, env.FilePath(QString::fromLatin1(name))));
        EXPECT_EQ(v, TFileVersion());
    }
}

TEST(OwnModule, IsThisExecutableWhoseVersionIsTheProjectVersion)
{
    // The test binary is an ELF file, so it has an absolute path and a version the project gives
    // it, but no PE resource to read.
    const QFileInfo self(platform::GetOwnModuleFileName());
    EXPECT_TRUE(self.isAbsolute());
    EXPECT_TRUE(self.isFile());
    EXPECT_EQ(self.fileName(), QStringLiteral("quillon_platform_tests"));
    EXPECT_EQ(platform::GetOwnFileVersion(), QStringLiteral("7.0.0.1"));
    TFileVersion v;
    EXPECT_FALSE(platform::ReadFileVersion(v, self.filePath()));  // ELF, not PE
}

} // namespace
