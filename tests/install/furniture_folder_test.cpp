#include "tests/install/download_manager_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace installtest {
namespace {

const QString kOld = QStringLiteral("dodatki/WYPOSAZENIE_WNETRZ - BAZA UNIWERSALNA/");
const QString kNew = QStringLiteral("dodatki/WYPOSAZENIE_WNETRZ-BAZA_UNIWERSALNA/");
const QByteArray kOldText = "dodatki\\WYPOSAZENIE_WNETRZ - BAZA UNIWERSALNA";
const QByteArray kNewText = "dodatki\\WYPOSAZENIE_WNETRZ-BAZA_UNIWERSALNA";

class FurnitureFolderTest : public DownloadManagerFixture {
protected:
    static QString Program() { return TDownloadManager::GetExeDir(); }
    static ino_t Inode(const QString &path)
    {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    }
};

// The palette files name the folder as the design programs read it, with
// backslashes; only the first mention in a line changes, and every other
// byte (code page, line ends, a last line without one) stays.
TEST_F(FurnitureFolderTest, FolderRenamedAndPalettesRewritten)
{
    const QByteArray palette = "[paleta]\r\n"
                               "1=C:\\Program\\" + kOldText + "\\krzes\xb3o.dwx\r\n"
                               "2=" + kOldText + "\\a.dwx;" + kOldText + "\\b.dwx\n"
                               "3=bez zmian\r\n"
                               "4=" + kOldText + "\\ostatni.dwx";
    const QByteArray rewritten = "[paleta]\r\n"
                                 "1=C:\\Program\\" + kNewText + "\\krzes\xb3o.dwx\r\n"
                                 "2=" + kNewText + "\\a.dwx;" + kOldText + "\\b.dwx\n"
                                 "3=bez zmian\r\n"
                                 "4=" + kNewText + "\\ostatni.dwx";
    const QByteArray plain = "1=" + kOldText + "\\a.dwx\r\n";
    const QByteArray untouched = "1=nic\r\n";
    WriteFile(Program() + kOld + QStringLiteral("a.pal"), palette);
    WriteFile(Program() + kOld + QStringLiteral("sub/deeper/B.PAL"), palette);
    WriteFile(Program() + kOld + QStringLiteral("opis.txt"), plain);
    WriteFile(Program() + kOld + QStringLiteral("bez.pal"), untouched);
    const QString outside = env_.FilePath(QStringLiteral("outside.pal"));
    WriteFile(outside, plain);
    ASSERT_TRUE(QFile::link(outside, Program() + kOld + QStringLiteral("link.pal")));
    const ino_t before = Inode(Program() + kOld + QStringLiteral("bez.pal"));
    const ino_t rewrittenBefore = Inode(Program() + kOld + QStringLiteral("a.pal"));

    manager_->RenameUniversalFurnitureFolder();

    EXPECT_FALSE(QFileInfo::exists(Program() + kOld));
    EXPECT_EQ(ReadFile(Program() + kNew + QStringLiteral("a.pal")), rewritten);
    EXPECT_EQ(ReadFile(Program() + kNew + QStringLiteral("sub/deeper/B.PAL")), rewritten);
    EXPECT_EQ(ReadFile(Program() + kNew + QStringLiteral("opis.txt")), plain);
    EXPECT_EQ(ReadFile(outside), plain);
    EXPECT_TRUE(QFileInfo(Program() + kNew + QStringLiteral("link.pal")).isSymLink());
    // A file with nothing to change is not written again.
    EXPECT_EQ(Inode(Program() + kNew + QStringLiteral("bez.pal")), before);
    // A rewritten one is a new file renamed into place.
    EXPECT_NE(Inode(Program() + kNew + QStringLiteral("a.pal")), rewrittenBefore);
    EXPECT_EQ(ReadFile(Program() + kNew + QStringLiteral("bez.pal")), untouched);
}

// A palette far past any real one is not read whole: it is left as it is,
// with a line in the log, and the others are rewritten.
TEST_F(FurnitureFolderTest, AHugePaletteIsLeftAsItIs)
{
    const QByteArray plain = "1=" + kOldText + "\\a.dwx\r\n";
    WriteFile(Program() + kOld + QStringLiteral("a.pal"), plain);
    const qint64 huge = qint64(64) << 20;
    testsupport::MakeSparseFile(Program() + kOld + QStringLiteral("huge.pal"), huge);
    manager_->RenameUniversalFurnitureFolder();
    EXPECT_EQ(ReadFile(Program() + kNew + QStringLiteral("a.pal")), "1=" + kNewText + "\\a.dwx\r\n");
    EXPECT_EQ(QFileInfo(Program() + kNew + QStringLiteral("huge.pal")).size(), huge);
    EXPECT_EQ(manager_->GetFileOp().LogLines().filter(QStringLiteral("huge.pal: larger than")).size(), 1)
        << manager_->GetFileOp().LogLines().join(u'\n').toStdString();
}

TEST_F(FurnitureFolderTest, BothNamesPresentLeavesEverything)
{
    const QByteArray plain = "1=" + kOldText + "\\a.dwx\r\n";
    WriteFile(Program() + kOld + QStringLiteral("a.pal"), plain);
    WriteFile(Program() + kNew + QStringLiteral("b.pal"), plain);
    manager_->RenameUniversalFurnitureFolder();
    EXPECT_EQ(ReadFile(Program() + kOld + QStringLiteral("a.pal")), plain);
    EXPECT_EQ(ReadFile(Program() + kNew + QStringLiteral("b.pal")), plain);
    EXPECT_FALSE(QFileInfo::exists(Program() + kNew + QStringLiteral("a.pal")));

    // Without the old folder nothing happens at all.
    testsupport::Remove(Program() + kOld);
    manager_->RenameUniversalFurnitureFolder();
    EXPECT_EQ(ReadFile(Program() + kNew + QStringLiteral("b.pal")), plain);
}

} // namespace
} // namespace installtest
