/*
 * Checks when TProfileIni and WriteLanguageFile will write an ini file. A file over the read limit
 * or a path that is no regular file is read in part or not at all and is then never saved, to its
 * own path or another; a file up to the limit, a missing file, or one built in memory by
 * LanguageFileFor is saved. Results are checked by reading the bytes back or by opening a fresh
 * TProfileIni.
 */
#include "environment/language_choice.h"
#include "environment/profile_ini.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

// A file of exactly this size still counts as read whole.
constexpr qint64 kReadLimit = 1024 * 1024;

// An ini file of `size` bytes: a section with one key, then comment lines.
QByteArray IniOfSize(qint64 size)
{
    QByteArray bytes = "[jezyki]\r\ndomyslny=lang1\r\n";
    while (bytes.size() < size)
        bytes += "; " + QByteArray(std::min<qint64>(60, size - bytes.size()), 'x') + "\r\n";
    // The last comment line may be cut: for 100 bytes the 26-byte header plus one 64-byte line
    // makes 90, a 14-byte line makes 104, and truncating leaves eight x's with no line end.
    bytes.truncate(size);
    return bytes;
}

} // namespace

TEST(ProfileIni, AFileReadOnlyInPartIsNeverSavedOver)
{
    TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("jezyk.ini"));
    const QString other = env.FilePath(QStringLiteral("other.ini"));
    const QByteArray large = IniOfSize(kReadLimit + 100);
    WriteFile(path, large);
    TProfileIni ini(path);
    EXPECT_TRUE(ini.FileExisted());
    EXPECT_FALSE(ini.ReadWhole());
    // Keys in the part that was read still answer, though the file as a whole was not read.
    EXPECT_EQ(ini.ReadString(QStringLiteral("jezyki"), QStringLiteral("domyslny"), {}), QStringLiteral("lang1"));
    ini.WriteString(QStringLiteral("jezyki"), QStringLiteral("domyslny"), QStringLiteral("lang2"));
    EXPECT_FALSE(ini.Save(path));
    EXPECT_FALSE(ini.Save(other));
    EXPECT_EQ(ReadFile(path), large);
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(WriteLanguageFile(path, 3));
    EXPECT_EQ(ReadFile(path), large);
}

TEST(ProfileIni, AFileOfExactlyTheLimitIsReadWholeAndSaved)
{
    TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("jezyk.ini"));
    WriteFile(path, IniOfSize(kReadLimit));
    TProfileIni ini(path);
    EXPECT_TRUE(ini.ReadWhole());
    ini.WriteString(QStringLiteral("jezyki"), QStringLiteral("domyslny"), QStringLiteral("lang2"));
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(TProfileIni(path).ReadString(QStringLiteral("jezyki"), QStringLiteral("domyslny"), {}),
              QStringLiteral("lang2"));
}

// A FIFO would block the read, a link to /dev/zero never end it; neither is
// replaced by a save.
TEST(ProfileIni, AnIniThatIsNoRegularFileReadsEmptyAndIsNotSavedOver)
{
    TestEnvironment env;
    for (const testsupport::StandIn kind : testsupport::kNonRegularStandIns) {
        SCOPED_TRACE(testsupport::StandInName(kind));
        const QString path = env.FilePath(QString::fromLatin1(testsupport::StandInName(kind)) + "/jezyk.ini");
        testsupport::MakeStandIn(path, kind);
        TProfileIni ini(path);
        EXPECT_FALSE(ini.FileExisted());
        EXPECT_FALSE(ini.ReadWhole());
        EXPECT_EQ(ini.ReadString(QStringLiteral("jezyki"), QStringLiteral("ile"), QStringLiteral("none")),
                  QStringLiteral("none"));
        EXPECT_FALSE(ini.Save(path));
        EXPECT_FALSE(WriteLanguageFile(path, 1));
        EXPECT_TRUE(testsupport::HoldsStandIn(path, kind));
    }
}

TEST(ProfileIni, AMissingFileOrOneBuiltInMemoryIsSaved)
{
    TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("new/jezyk.ini"));
    TProfileIni missing(path);
    EXPECT_FALSE(missing.FileExisted());
    // A missing file counts as read whole, which lets it be saved, unlike the non-regular paths,
    // which also report no existing file.
    EXPECT_TRUE(missing.ReadWhole());
    ASSERT_TRUE(WriteLanguageFile(path, 2));
    EXPECT_EQ(TProfileIni(path).ReadString(QStringLiteral("jezyki"), QStringLiteral("domyslny"), {}),
              QStringLiteral("lang2"));
    const QString built = env.FilePath(QStringLiteral("built.ini"));
    ASSERT_TRUE(LanguageFileFor(5).Save(built));
    // The in-memory file uses CRLF line ends and puts domyslny before ile.
    EXPECT_TRUE(ReadFile(built).startsWith("[jezyki]\r\ndomyslny=lang5\r\nile=8\r\n"));
}
