/*
 * Checks two rules the connection module applies to offered run files. IsEngineInstaller
 * recognises the engine's setup program by a case-sensitive name prefix and a case-insensitive
 * .exe extension. IsRunFileNeeded decides by kind of file: packages by whether they are present
 * under the program folder, non-programs always, other setup programs by packed DOS date, and the
 * engine's setup by version when an engine is installed.
 */
#include "connection/remote_file.h"
#include "platform/dos_datetime.h"
#include "tests/connection/ruv_dm_fixture.h"

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace conntest {
namespace {

using EngineRulesTest = RuvDMFixture;

// Packs a noon timestamp of the given day into a DOS file date, the form in which
// TRemoteFile::Time and local dates are compared.
int32_t Packed(int year, int month, int day)
{
    return int32_t(platform::DateTimeToFileDate(QDateTime(QDate(year, month, day), QTime(12, 0))));
}

// An offered file marked to run, dated 2020-06-01 unless told otherwise.
TRemoteFile Offer(const char *name, int32_t time = Packed(2020, 6, 1), const char *dir = "")
{
    TRemoteFile file;
    file.Name = QString::fromLatin1(name);
    file.Dir = QString::fromLatin1(dir);
    file.Time = time;
    file.RunFile = true;
    return file;
}

TEST_F(EngineRulesTest, EngineInstallerByNameAndExtension)
{
    const struct {
        const char *name;
        bool installer;
    } cases[] = {
        {"Brevix_setup_6.6.1.123.exe", true},
        {"Brevix_setup_6.6.1.123.EXE", true},
        {"brevix_setup_6.6.1.123.exe", false},
        {"Brevix_setup_6.6.1.123.msi", false},
        {"Brevix_setup_6.6.1.123.exe.zip", false},
        {"setup.exe", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dm_->IsEngineInstaller(Offer(c.name)), c.installer) << c.name;
}

TEST_F(EngineRulesTest, RunFileNeededTable)
{
    WriteFile(dm_->ProgramFolder() + QStringLiteral("Setup/present.msi"), "msi");
    // The table always offers `same`, so `older` means the offer is newer than the local file and
    // `newer` means it is older.
    const int32_t older = Packed(2020, 5, 1), same = Packed(2020, 6, 1), newer = Packed(2020, 7, 1);
    const TFileVersion none;
    const TFileVersion engine(6, 6, 1, 100);
    const struct {
        const char *name;
        const char *dir;
        TFileVersion engine;
        int32_t localDate;
        bool needed;
    } cases[] = {
        // Packages: only whether they are there.
        {"present.msi", "Setup", engine, older, false},
        {"PRESENT.MSI", "setup", none, older, false},
        {"missing.msi", "Setup", engine, newer, true},
        {"escape.msi", "../Setup", engine, older, false},
        // Anything but a program is always run.
        {"readme.txt", "", engine, newer, true},
        {"noextension", "", none, newer, true},
        // Other setup programs: by date.
        {"setup.exe", "", engine, older, true},
        {"setup.EXE", "", engine, same, false},
        {"setup.exe", "", engine, newer, false},
        // The engine's setup: by version when the engine is there, else by date.
        {"Brevix_setup_6.6.1.123.exe", "", TFileVersion(6, 6, 1, 100), newer, true},
        {"Brevix_setup_6.6.1.123.exe", "", TFileVersion(6, 6, 1, 123), older, false},
        {"Brevix_setup_6.6.1.123.exe", "", TFileVersion(6, 7, 0, 0), older, false},
        {"Brevix_setup_6.6.exe", "", TFileVersion(6, 5, 9, 9), same, true},
        {"Brevix_setup_6.6.1.123.exe", "", none, older, true},
        {"Brevix_setup_6.6.1.123.exe", "", none, same, false},
    };
    for (const auto &c : cases) {
        // EngineVersion is the installed engine's version; a default TFileVersion means no engine
        // is installed.
        dm_->EngineVersion = c.engine;
        EXPECT_EQ(dm_->IsRunFileNeeded(Offer(c.name, same, c.dir), c.localDate), c.needed)
            << c.name << " in '" << c.dir << "'";
    }
}

TEST_F(EngineRulesTest, DatesFromTheYear2044OnCountAsLater)
{
    const int32_t late = Packed(2050, 1, 1);
    // A DOS date keeps the year since 1980 in its top seven bits, so from 2044 on bit 31 is set
    // and the signed value is negative.
    ASSERT_LT(late, 0);
    // Despite the sign, a 2050 offer still counts as later than a 2020 local file, and the reverse
    // counts as earlier.
    EXPECT_TRUE(dm_->IsRunFileNeeded(Offer("setup.exe", late), Packed(2020, 1, 1)));
    EXPECT_FALSE(dm_->IsRunFileNeeded(Offer("setup.exe", Packed(2020, 1, 1)), late));
}

} // namespace
} // namespace conntest
