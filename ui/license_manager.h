#pragma once

#include <QDateTime>
#include <QString>

// Whether the licence agreement has to be shown: its text is missing from
// the current product's folder, or the server's agreement is newer than the
// one last accepted (no accepted date counts as older). One instance for the
// run, made on first use, once the server's settings are in; it checks once,
// when it is made, so that neither a text fetched by a refused showing nor a
// missing server date can let a refusal pass. Main thread only.
class TLicenseManager {
public:
    static TLicenseManager *GetInstance();
    static void DeleteInstance();

    void Check();
    bool IsAgreementNeeded() const { return agreementNeeded_; }
    bool IsTextDownloadNeeded() const { return textDownloadNeeded_; }
    // Invalid when none was stored.
    QDateTime ReadAcceptedDate() const;
    // The server's agreement date becomes the accepted one.
    void StoreAcceptedDate();
    // "license.rtf" in the current product's folder (the updater's own without one).
    QString GetAgreementPath() const;

    // The rule itself: a missing text is fetched and shown; a newer server
    // date is fetched and shown again.
    static bool IsNewerThanAccepted(const QDateTime &serverDate, const QDateTime &accepted);

private:
    TLicenseManager();

    static TLicenseManager *instance_;
    bool agreementNeeded_ = true;
    bool textDownloadNeeded_ = false;
};
