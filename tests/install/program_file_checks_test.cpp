/*
 * Tests how the download manager judges a product's files against the list of files to update, the
 * cache folders and the server's download limit. SetUp registers one product whose folder is the
 * executable's folder and adds a cache folder. AddFile appends a 4-byte entry to that product's
 * list, which the manager then reads. Each check is asked through manager_, while dm_ gives access
 * to the shared product list, online state and counters.
 */
#include "connection/ruv_dm.h"
#include "platform/drive_path.h"
#include "products/interiors_product.h"
#include "tests/install/download_manager_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace installtest {
namespace {

class ProgramFileChecksTest : public DownloadManagerFixture {
protected:
    void SetUp() override
    {
        DownloadManagerFixture::SetUp();
        // The product's folder and the hook's answer are both the executable's folder, so its
        // files and the folder the manager looks in agree.
        product_ = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
        dm_->Products.push_back(product_);
        dm_->Hooks().currentProductFolder = [] { return TDownloadManager::GetExeDir(); };
        dm_->AddCacheFolder();
    }

    // The returned reference points into FilesToUpdate and stays valid only until the next
    // AddFile, because push_back may move the elements.
    TRemoteFile &AddFile(const QString &name, bool runFile = false)
    {
        TRemoteFile file;
        file.Name = name;
        file.Size = 4;
        file.RunFile = runFile;
        product_->FilesToUpdate.push_back(file);
        return product_->FilesToUpdate.back();
    }

    std::shared_ptr<TAplikacja> product_;
};

TEST_F(ProgramFileChecksTest, FilesToUpdateAndProgramCopies)
{
    EXPECT_FALSE(manager_->HasFilesToUpdate());
    // A run file alone counts as a file to update but, per the next check, not as an application
    // update; adding a.dll makes it one.
    AddFile(QStringLiteral("setup.exe"), true);
    EXPECT_TRUE(manager_->HasFilesToUpdate());
    EXPECT_FALSE(manager_->HasApplicationUpdate());
    AddFile(QStringLiteral("a.dll"));
    EXPECT_TRUE(manager_->HasApplicationUpdate());
    // Going offline makes the same list report nothing to update.
    online_->online = false;
    dm_->CheckOnlineState();
    EXPECT_FALSE(manager_->HasFilesToUpdate());
    dm_->Products.clear();
    EXPECT_FALSE(manager_->HasApplicationUpdate());
}

// A copy in the cache counts; the first file without one answers; a reached
// download limit asks for nothing.
TEST_F(ProgramFileChecksTest, MissingFilesLookedForInTheCache)
{
    // With MaxDownload 5 and CurrentDownload 5 the limit is not reached, because equal counts
    // pass, so files are still looked for; UpdateId 41 is the identifier checked at LoadInstallId.
    ServeSettings("[value1]\r\nMaxDownload=5\r\n[value2]\r\nCurrentDownload=5\r\n[value3]\r\nUpdateId=41\r\n");
    manager_->ReadServerSettings();
    // The cached copy holds four bytes ("data"), the same as the Size of 4 that AddFile gives
    // every entry.
    WriteFile(dm_->GetCacheFolders().front() + QStringLiteral("/a.dll"), "data");
    AddFile(QStringLiteral("a.dll"));
    EXPECT_FALSE(manager_->HasMissingFiles());
    EXPECT_TRUE(product_->FilesToUpdate[0].IsDownloaded());
    EXPECT_EQ(manager_->LoadInstallId(), 41);
    EXPECT_TRUE(manager_->AreAllFilesDownloaded(false)); // its copy passes the test before the installation

    AddFile(QStringLiteral("b.dll"));
    EXPECT_TRUE(manager_->HasMissingFiles());
    EXPECT_FALSE(product_->FilesToUpdate[1].IsDownloaded());
    // The "[m/n]" counters of the status text end at "no check" again.
    EXPECT_EQ(dm_->Md5Total, -1);
    EXPECT_EQ(dm_->Md5Index, -1);
    EXPECT_FALSE(manager_->AreAllFilesDownloaded(false));

    // CurrentDownload 6 exceeds MaxDownload 5, so b.dll, still absent, is no longer asked for.
    ServeSettings("[value1]\r\nMaxDownload=5\r\n[value2]\r\nCurrentDownload=6\r\n");
    manager_->ReadServerSettings();
    EXPECT_FALSE(manager_->HasMissingFiles());
}

TEST_F(ProgramFileChecksTest, NothingToDownloadIsAllDownloaded)
{
    EXPECT_TRUE(manager_->AreAllFilesDownloaded(false));
    EXPECT_TRUE(manager_->AreAllFilesDownloaded(true));
    // With no files listed, everything counts as downloaded, yet CheckFilesReady(false) still
    // answers false.
    EXPECT_FALSE(manager_->CheckFilesReady(false));
    dm_->Products.clear();
    // With no product at all, the answer turns to false.
    EXPECT_FALSE(manager_->AreAllFilesDownloaded(false));
}

// Only a file listed for the system folder can be missing there, and only
// while the folder itself is there; names are matched without regard to case.
TEST_F(ProgramFileChecksTest, SystemFileMissing)
{
    const QString folder = platform::SystemFolder();
    const struct {
        const char *name;
        bool systemFolder;
        bool folderThere;
        bool missing;
    } cases[] = {
        {"absent.dll", true, false, false},
        {"absent.dll", true, true, true},
        {"absent.dll", false, true, false},
        {"kernel.dll", true, true, false},
        {"../absent.dll", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.systemFolder ? " system" : "") + (c.folderThere ? " there" : ""));
        // Each case starts with no system folder, so no case sees the previous case's file.
        testsupport::Remove(folder);
        if (c.folderThere)
            WriteFile(folder + QStringLiteral("/KERNEL.DLL"), "x");
        TRemoteFile file;
        file.Name = QString::fromLatin1(c.name);
        file.SystemFolder = c.systemFolder;
        EXPECT_EQ(manager_->IsSystemFileMissing(file), c.missing);
    }
}

} // namespace
} // namespace installtest
