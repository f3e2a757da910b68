#pragma once

#include <QDateTime>
#include <QString>

// What the agreement dialog needs to know and do around the licence text.
class IAgreementTerms {
public:
    virtual ~IAgreementTerms() = default;
    // The user has to accept the agreement in this run.
    virtual bool IsNeeded() const = 0;
    // The text on disk is missing or out of date and is fetched first.
    virtual bool IsDownloadNeeded() const = 0;
    virtual QString TextPath() const = 0;
    // True when a new text was stored at TextPath.
    virtual bool DownloadText() = 0;
    // The user accepted: the date of the accepted text is remembered.
    virtual void Accepted() = 0;
};

// The current product's "license.rtf"; the updater's own folder when it
// serves no product, so the text has one place to live either way.
QString AgreementTextPath();

// The date of the agreement the user last accepted, under the program's key
// of the current user (value "LicenceDate"); invalid when none is stored.
QDateTime ReadAcceptedLicenceDate();
void StoreAcceptedLicenceDate(const QDateTime &date);

// The terms of this run: whether acceptance and a fresh text are needed is
// the licence manager's one decision of the run; an acceptance is remembered
// by the dialog. The text goes through the banner manager's download, and an
// acceptance stores the server's agreement date.
class TAgreementTerms : public IAgreementTerms {
public:
    bool IsNeeded() const override;
    bool IsDownloadNeeded() const override;
    QString TextPath() const override { return AgreementTextPath(); }
    bool DownloadText() override;
    void Accepted() override;
};

inline const QString kLicenceKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna7\\");
