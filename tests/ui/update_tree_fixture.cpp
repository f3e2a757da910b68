/*
 * Sets up one checked product in the executable's folder, registers it with the download manager
 * together with a cache folder and the client id "C1", and points the database-choice post at a
 * relative saveBases.php until TearDown puts the global URL back. AddFile and AddBase then fill
 * the product's file list and the manager's database offers, which a test's tree is built from.
 */
#include "tests/ui/update_tree_fixture.h"

#include "connection/ruv_dm.h"
#include "environment/url_table.h"
#include "products/interiors_product.h"
#include "tests/support/test_environment.h"

namespace uitest {

void UpdateTreeFixture::SetUp()
{
    DownloadManagerFixture::SetUp();
    auto product = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
    product->WersjaKafli = {2, 0, 6, 0};
    product->Checked = true;  // the list is the test's, not the server's
    product_ = product;
    dm_->Products.push_back(product_);
    // This is the same folder AddBase writes baza.ini into, so an installed copy lies in the
    // product folder.
    dm_->Hooks().currentProductFolder = [] { return TDownloadManager::GetExeDir(); };
    dm_->AddCacheFolder();
    dm_->ClientId = QStringLiteral("C1");
    // Saved so that TearDown can restore this process-wide URL for later tests.
    oldSaveBases_ = UrlSaveBases;
    UrlSaveBases = Url("saveBases.php");
}

void UpdateTreeFixture::TearDown()
{
    UrlSaveBases = oldSaveBases_;
    DownloadManagerFixture::TearDown();
}

void UpdateTreeFixture::AddFile(const QString &name, int32_t remoteSize)
{
    TRemoteFile file;
    file.Name = name;
    file.Size = remoteSize;
    file.RemoteSize = remoteSize;
    product_->FilesToUpdate.push_back(file);
}

TRemoteBase &UpdateTreeFixture::AddBase(int id, const QString &name, const QString &date,
                                         const QString &installedDate)
{
    auto base = std::make_shared<TRemoteBase>();
    base->ID = id;
    base->Name = name + QStringLiteral(".7z");
    base->Dir = QStringLiteral("Bazy/") + name;
    base->SetIniName(QStringLiteral("baza.ini"));
    base->SetDisplayName(name);
    base->SetTimeText(date);
    base->SetCategory(6);
    base->OriginalSize = 2048;
    // The tests treat 2 as leaving a database out.
    base->InstallChoice = 2;
    if (!installedDate.isEmpty()) {
        testsupport::WriteFile(TDownloadManager::GetExeDir() + base->Dir + QStringLiteral("/baza.ini"),
                               QByteArray("[info]\r\nDATA=") + installedDate.toLatin1() + "\r\n");
    }
    dm_->RemoteBases.push_back(base);
    // The object is shared with dm_->RemoteBases, so a caller may change its choice or state
    // before building the tree.
    return *base;
}

} // namespace uitest
