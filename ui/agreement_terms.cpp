/*
 * Places the licence text in the current product's folder, keeps the accepted agreement's date in
 * the current user's registry, and lets TAgreementTerms answer the dialog by handing each question
 * to the licence manager and the download to the banner manager. Registry errors of type
 * ERegistryException are caught and logged as warnings, so neither the read nor the store passes
 * them on.
 */
#include "ui/agreement_terms.h"

#include "install/download_manager.h"
#include "platform/registry.h"
#include "platform/tdatetime.h"
#include "products/aplikacja.h"
#include "ui/advert_manager.h"
#include "ui/license_manager.h"

#include <QDir>

namespace {

const QString kLicenceDateValue = QStringLiteral("LicenceDate");

} // namespace

QString AgreementTextPath()
{
    const TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
    const QString folder = product ? product->ProductFolder : TDownloadManager::GetExeDir();
    return QDir(folder).filePath(QStringLiteral("license.rtf"));
}

QDateTime ReadAcceptedLicenceDate()
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        // A key that cannot be opened, a missing value or a caught exception all end at the
        // default, invalid QDateTime below.
        if (reg.OpenKeyReadOnly(QLatin1Char('\\') + kLicenceKey) && reg.ValueExists(kLicenceDateValue))
            return platform::FromTDateTime(reg.ReadDateTime(kLicenceDateValue));
    } catch (const ERegistryException &error) {
        qWarning("LicenceDate not read: %s", error.what());
    }
    return {};
}

void StoreAcceptedLicenceDate(const QDateTime &date)
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        // When the key cannot be opened nothing is written and nothing is logged.
        if (reg.OpenKey(QLatin1Char('\\') + kLicenceKey, true))
            reg.WriteDateTime(kLicenceDateValue, platform::ToTDateTime(date));
    } catch (const ERegistryException &error) {
        qWarning("LicenceDate not stored: %s", error.what());
    }
}

// The manager decided once, when it was made: a text fetched by a refused
// showing must not turn the agreement into one that is no longer needed.
bool TAgreementTerms::IsNeeded() const
{
    return TLicenseManager::GetInstance()->IsAgreementNeeded();
}

bool TAgreementTerms::IsDownloadNeeded() const
{
    return TLicenseManager::GetInstance()->IsTextDownloadNeeded();
}

bool TAgreementTerms::DownloadText()
{
    return TAdvertManager::GetInstance()->DownloadAgreementText(TextPath());
}

void TAgreementTerms::Accepted()
{
    TLicenseManager::GetInstance()->StoreAcceptedDate();
}
