// The sample update offer, one interiors product made from the PE fixtures in the updater's folder,
// a newer add-on module on the server and a furniture database on offer. It writes the product's
// files and the server's replies as a fixture folder (update7-general.php, index-test.php, the
// product's file list, update6-bazy.php, the module's _cache/<MD5>.gz for the range scripts),
// so the in-process test server and the server program for a demo serve the same offer. The tools
// of a run by hand (ruv-sample-offer, ruv-post-message, ruv-screenshot, and
// server/'s ruv-test-server) are built without the tests too (QUILLON_TOOLS).
// tests/ui/update_run_fixture.h runs whole update runs over it (tests/ui/update_run_test.cpp with
// scripted dialogs, tests/ui_mainwindow/agreement_run_test.cpp with the real message dialog
// answered by mouse); tests/ui/update_run_fakes.* hold the fakes of the window's interfaces.
#include "tests/support/sample_offer.h"

#include "tests/server/gzip.h"
#include "tests/server/md5_hex.h"
#include "tests/support/pe_builder.h"
#include "tests/support/test_environment.h"
#include "ui/agreement_terms.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

QByteArray Module(const char *version)
{
    PeVersionOptions options;
    options.strings = {{QStringLiteral("FileVersion"), QString::fromLatin1(version)}};
    return BuildPeWithVersion(options);
}

void WriteReply(const QString &root, const QString &name, const QString &text)
{
    WriteFile(QDir(root).filePath(name), text.toUtf8());
}

QString FileList(const SampleOffer &offer, qsizetype packedSize)
{
    QString list = QStringLiteral("[info]\r\nFileCount=%1\r\n").arg(offer.modules.size());
    const QString time = offer.offeredTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (qsizetype i = 0; i < offer.modules.size(); ++i) {
        list += QStringLiteral("[File%1]\r\nName=%2\r\nTime=%3\r\nRemoteName=%2\r\nSize=%4\r\nMD5=%5\r\nRemoteSize=%6\r\n")
                    .arg(i)
                    .arg(offer.modules.at(i), time)
                    .arg(offer.offeredModule.size())
                    .arg(offer.offeredMd5)
                    .arg(packedSize);
    }
    return list;
}

QString BaseList(const QString &baseUrl, bool required)
{
    return QStringLiteral("[info]\r\nBaseCount=1\r\n[WebSource]\r\nURL=%1\r\n"
                          "[base0]\r\nID=7\r\nDisplayName=Meble kuchenne\r\nDir=Meble\r\nName=%2\r\n"
                          "IniName=meble.ini\r\nTime=2024-04-01\r\nOriginalSize=4096\r\n"
                          "MD5=0123456789abcdef0123456789abcdef\r\nRemoteName=bazy/Interior/%2\r\n"
                          "RemoteIniName=web/meble.ini\r\nRemoteDir=bazy/Interior\r\n%3")
        .arg(baseUrl, SampleOffer::kBaseName, required ? QStringLiteral("Force=1\r\n") : QString());
}

} // namespace

SampleOffer SampleOffer::Make()
{
    SampleOffer offer;
    offer.installedModule = Module("1.0.0.0");
    offer.offeredModule = Module("1.1.0.0");
    offer.offeredMd5 = QString::fromStdString(testserver::Md5Hex(offer.offeredModule.toStdString()));
    offer.installedTime = QDateTime(QDate(2020, 1, 2), QTime(10, 0));
    offer.offeredTime = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    return offer;
}

void SampleOffer::WriteProduct(const QString &programFolder) const
{
    WriteFile(QDir(programFolder).filePath(kProgram), Module("7.0.0.0"));
    for (const QString &name : modules) {
        const QString module = QDir(programFolder).filePath(name);
        WriteFile(module, installedModule);
        QFile file(module);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(installedTime, QFileDevice::FileModificationTime));
    }
}

void SampleOffer::AcceptLicence(const QString &programFolder) const
{
    WriteFile(QDir(programFolder).filePath(QStringLiteral("license.rtf")), "{\\rtf1\\ansi Sample licence agreement.}");
    StoreAcceptedLicenceDate(QDate::fromString(kLicenseDate, Qt::ISODate).startOfDay());
}

void SampleOffer::WriteServer(const QString &serverRoot, const QString &baseUrl) const
{
    WriteReply(serverRoot, QStringLiteral("update7-general.php"),
               QStringLiteral("[value6]\r\nLicenseDate=%1\r\n[value9]\r\nNoDelay=0\r\n").arg(kLicenseDate));
    WriteReply(serverRoot, QStringLiteral("index-test.php"),
               QStringLiteral("[zorvferrin]\r\nFileListURL=%1files-zorvferrin.php\r\nURL=%1files/\r\n").arg(baseUrl));
    const std::string packed = testserver::Gzip(offeredModule.toStdString());
    WriteFile(QDir(serverRoot).filePath(QStringLiteral("_cache/%1.gz").arg(offeredMd5)), QByteArray::fromStdString(packed));
    WriteReply(serverRoot, QStringLiteral("files-zorvferrin.php"), FileList(*this, qsizetype(packed.size())));
    WriteReply(serverRoot, QStringLiteral("update6-bazy.php"), BaseList(baseUrl, baseRequired));
    // No banners: a missing list would stop a visible run at its error dialog.
    WriteReply(serverRoot, QStringLiteral("baneryNew-test.php"), QStringLiteral("[info]\r\nBannersCount=0\r\n"));
    // The statistics server takes the download's log; nobody reads its answer.
    WriteReply(serverRoot, QStringLiteral("update6/saveLog.php"), QString());
}

} // namespace testsupport
