/*
 * Tests the licence agreement text. It checks the address built from language and product, where
 * the downloaded file is saved, that a failed or empty download leaves the old file in place, and
 * that accepting stores the server's licence date in the registry as a binary value.
 * AgreementDownloadTest adds MakeCurrent, which leaves exactly one product in the download
 * manager's list.
 */
#include "environment/translation.h"
#include "platform/registry.h"
#include "platform/tdatetime.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/tile_products.h"
#include "tests/ui/advert_fixture.h"
#include "ui/agreement_terms.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace uitest {
namespace {

class AgreementDownloadTest : public AdvertFixture {
protected:
    template <class Product>
    void MakeCurrent()
    {
        // Clearing first leaves the new product alone in the list.
        dm_->Products.clear();
        dm_->Products.push_back(std::make_shared<Product>(TDownloadManager::GetExeDir()));
    }
};

TEST_F(AgreementDownloadTest, AddressFollowsLanguageAndProduct)
{
    const QString base = QString::fromStdString(server_.BaseUrl()) + QStringLiteral("license/");
    TZorvLumioPro pro(TDownloadManager::GetExeDir());
    TZorvVantor6 kitchen(TDownloadManager::GetExeDir());
    TZorvLumio2 tiles(TDownloadManager::GetExeDir());
    TZorvFerrin interiors(TDownloadManager::GetExeDir());
    struct Case {
        int language;
        const TAplikacja *product;
        const char *path;
    } cases[] = {
        {0, &kitchen, "PL/license.rtf"},
        {1, nullptr, "ENG/license.rtf"},
        {2, &tiles, "CZE/license.rtf"},
        {3, nullptr, "ENG/license.rtf"},
        {4, nullptr, "ENG/license.rtf"},
        {5, nullptr, "RUS/license.rtf"},
        {14, nullptr, "SK/license.rtf"},
        {9, nullptr, "ESP/license.rtf"},
        {9, &pro, "ESP/ZORV_Lumio_PRO_ESP/license.rtf"},
        {9, &kitchen, "ESP/Halvern_ESP/license.rtf"},
        {9, &tiles, "ESP/ZORV_Lumio_ESP/license.rtf"},
        {9, &interiors, "ESP/ZORV_Lumio_PRO_ESP/license.rtf"},
    };
    // Languages without their own folder (1, 3 and 4 here) fall back to ENG. Only language 9 adds
    // a product subfolder, and interiors shares the folder of pro.
    for (const Case &c : cases)
        EXPECT_EQ(TAdvertManager::AgreementTextUrl(c.language, c.product), base + QString::fromLatin1(c.path))
            << c.language << " " << c.path;
}

TEST_F(AgreementDownloadTest, TextGoesToTheCurrentProductOrTheProgramFolder)
{
    EXPECT_EQ(AgreementTextPath(), TDownloadManager::GetExeDir() + QStringLiteral("license.rtf"));
    MakeCurrent<TZorvVantor6>();
    // The kitchen product still saves to the program folder, like having no product at all.
    EXPECT_EQ(AgreementTextPath(), TDownloadManager::GetExeDir() + QStringLiteral("license.rtf"));

    // Cuts the address down to its path. With a base URL of n characters ending in "/", mid(n - 1)
    // starts at that slash, giving "/license/...".
    const std::string path = TAdvertManager::AgreementTextUrl(TLUM->Language(), nullptr).mid(int(server_.BaseUrl().size()) - 1).toStdString();
    server_.Serve(path, testserver::Reply::Binary("{\\rtf1 text}"));
    // Both flags are raised beforehand to show that DownloadText clears them.
    dm_->StopRequested = true;
    dm_->Aborted = true;
    TAgreementTerms terms;
    EXPECT_TRUE(terms.DownloadText());
    EXPECT_EQ(ReadFile(AgreementTextPath()), QByteArray("{\\rtf1 text}"));
    EXPECT_FALSE(dm_->StopRequested);
    EXPECT_FALSE(dm_->Aborted);
}

TEST_F(AgreementDownloadTest, OnlyAWholeNonEmptyTextReplacesTheOldOne)
{
    const std::string path = TAdvertManager::AgreementTextUrl(TLUM->Language(), nullptr).mid(int(server_.BaseUrl().size()) - 1).toStdString();
    WriteFile(AgreementTextPath(), "old text");
    // First an HTTP 404, then a reply with an empty body; neither may overwrite the file.
    for (const testserver::Reply &reply : {testserver::Reply::Error(404), testserver::Reply::Binary("")}) {
        server_.Serve(path, reply);
        EXPECT_FALSE(TAdvertManager::GetInstance()->DownloadAgreementText(AgreementTextPath()));
        EXPECT_EQ(ReadFile(AgreementTextPath()), QByteArray("old text"));
    }
    // The failures asked whether to try again.
    EXPECT_EQ(dialogTexts_.size(), 1);
    // An empty target path fails at once.
    EXPECT_FALSE(TAdvertManager::GetInstance()->DownloadAgreementText(QString()));
}

TEST_F(AgreementDownloadTest, AcceptanceStoresTheServersAgreementDate)
{
    EXPECT_FALSE(ReadAcceptedLicenceDate().isValid());
    // The licence date comes from the server settings and must be read before Accepted stores it.
    ServeSettings("[value6]\r\nLicenseDate=2024-05-06\r\n");
    manager_->ReadServerSettings();
    TAgreementTerms terms;
    terms.Accepted();
    // A date without a time is stored as midnight.
    EXPECT_EQ(ReadAcceptedLicenceDate(), QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\VELDMARK\\Ruvenna7"), false));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("LicenceDate")), rdBinary);
}

} // namespace
} // namespace uitest
