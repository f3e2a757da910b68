#include "ui/license_manager.h"

#include "install/download_manager.h"
#include "ui/agreement_terms.h"

#include <QFileInfo>

TLicenseManager *TLicenseManager::instance_ = nullptr;

TLicenseManager *TLicenseManager::GetInstance()
{
    if (!instance_)
        instance_ = new TLicenseManager();
    return instance_;
}

void TLicenseManager::DeleteInstance()
{
    delete instance_;
    instance_ = nullptr;
}

TLicenseManager::TLicenseManager()
{
    Check();
}

bool TLicenseManager::IsNewerThanAccepted(const QDateTime &serverDate, const QDateTime &accepted)
{
    if (!serverDate.isValid())
        return false;
    return !accepted.isValid() || serverDate > accepted;
}

void TLicenseManager::Check()
{
    const QFileInfo text(GetAgreementPath());
    const bool textMissing = !text.isFile() || text.size() == 0;
    const bool newer = IsNewerThanAccepted(TDownloadManager::GetInstance()->Settings().LicenseDate, ReadAcceptedDate());
    textDownloadNeeded_ = textMissing || newer;
    agreementNeeded_ = textDownloadNeeded_;
}

QDateTime TLicenseManager::ReadAcceptedDate() const
{
    return ReadAcceptedLicenceDate();
}

void TLicenseManager::StoreAcceptedDate()
{
    StoreAcceptedLicenceDate(TDownloadManager::GetInstance()->Settings().LicenseDate);
}

QString TLicenseManager::GetAgreementPath() const
{
    return AgreementTextPath();
}
