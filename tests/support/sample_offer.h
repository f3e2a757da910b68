#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The update offer that the run tests, the window tests and the demo serve:
// one installed interiors product (its program and add-on modules made as
// small Windows executables), newer add-on modules on the server and one
// furniture database on offer, with the server's replies as files of a
// fixture folder that the test server (or its program, for the demo) serves.
namespace testsupport {

struct SampleOffer {
    // What the product holds and what the server offers instead.
    static inline const QString kProgram = QStringLiteral("ZorvNothing.exe");
    static inline const QString kModule = QStringLiteral("ferrinadd.dll");
    // A second module for an offer of two (the window shows a download half done).
    static inline const QString kOtherModule = QStringLiteral("ferrinext.dll");
    static inline const QString kBaseName = QStringLiteral("meble.7z");
    // The date of the licence agreement the server names.
    static inline const QString kLicenseDate = QStringLiteral("2024-05-06");
    // The add-on modules installed and offered newer: each one the same bytes,
    // so the server keeps a single gzip copy for them all.
    QStringList modules {kModule};
    QByteArray installedModule;
    QByteArray offeredModule;
    QString offeredMd5;
    QDateTime installedTime;   // the module's time in the product
    QDateTime offeredTime;     // the list's time, days later
    // The database is required (Force=1): the run downloads it unasked, and
    // the program files wait for it.
    bool baseRequired = false;

    // The product's files into `programFolder` (the updater's own folder).
    void WriteProduct(const QString &programFolder) const;
    // The product's user accepted the server's licence agreement before: its
    // text beside the product, its date stored (under $QUILLON_ROOT), so a
    // run goes on without anybody at the screen.
    void AcceptLicence(const QString &programFolder) const;
    // The replies below `serverRoot`, the addresses in them under `baseUrl`
    // ("http://127.0.0.1:<port>/"): update7-general.php, index-test.php, the
    // product's file list, update6-bazy.php, an empty banner list, an empty
    // update6/saveLog.php and the modules' gzip copy _cache/<MD5>.gz for the
    // range scripts.
    void WriteServer(const QString &serverRoot, const QString &baseUrl) const;

    static SampleOffer Make();
};

} // namespace testsupport
