// TLicenseManager, whether the agreement is needed: license.rtf missing (or empty) in the
// current product's folder, or the server's LicenseDate later than the stored LicenceDate (none
// stored counts as older); the same decides that the text is fetched again. One instance per run,
// made on first use (after the server check), which decides once, when it is made: a text fetched
// by a refused showing never turns a refusal into an install. Accepting stores the server's date;
// the dialog remembers the acceptance and asks no second time in the run, and asks again on the
// next pass after a refusal.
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
