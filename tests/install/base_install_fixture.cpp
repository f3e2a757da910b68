/*
 * Sets up tests that offer databases as real archives. SetUp and TearDown swap the global
 * UrlSaveBases and the clock source, and TearDown puts both back. Package and Unpacked each make
 * archives or extract them in a folder numbered by a shared counter, and Files reads a tree back
 * into a FileSet.
 */
#include "tests/install/base_install_fixture.h"

#include "connection/ruv_dm.h"
#include "environment/url_table.h"
#include "platform/clock.h"
#include "tests/install/file_op_fixture.h"
#include "tests/support/test_application.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace installtest {

void BaseInstallFixture::SetUp()
{
    testsupport::EnsureApplication<QCoreApplication>();
    InstallJobFixture::SetUp();
    // This is kept so that TearDown can put the global back for later tests.
    oldSaveBases_ = UrlSaveBases;
    UrlSaveBases = Url("saveBases.php");
    product_->WersjaKafli = {3, 0, 0, 0};
    // The clock is fixed so that backup names come out the same on every run, matching Stamp().
    platform::SetNowSourceForTests([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)); });
}

void BaseInstallFixture::TearDown()
{
    // The clock source is cleared before the base TearDown runs.
    platform::SetNowSourceForTests({});
    UrlSaveBases = oldSaveBases_;
    InstallJobFixture::TearDown();
}

std::string BaseInstallFixture::Package(const FileSet &files)
{
    // packages_ is shared with Unpacked, so every call gets a fresh folder: for example
    // packages/1, then unpacked/2.
    const QString folder = env_.FilePath(QStringLiteral("packages/%1").arg(++packages_));
    WriteFiles(folder, files);
    const QString archive = folder + QStringLiteral(".7z");
    // The -bso0 and -bsp0 switches silence the tool's standard output and progress. The names are
    // relative to `folder`, which is passed to RunSevenZip.
    QStringList arguments {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive};
    for (const auto &[name, bytes] : files)
        arguments.append(name);
    RunSevenZip(arguments, folder);
    return testsupport::ReadFile(archive).toStdString();
}

TRemoteBase &BaseInstallFixture::OfferDatabase(const QString &name, const QString &dir, int category,
                                               const std::string &package, int choice, const QByteArray &ini)
{
    TRemoteBase &base = OfferBase(name, package, choice, ini.toStdString());
    base.Dir = dir;
    base.BaseIniName = QFileInfo(name).completeBaseName() + QStringLiteral(".ini");
    base.SetTimeText(QStringLiteral("2025-01-01"));
    base.SetCategory(category);
    return base;
}

void BaseInstallFixture::DownloadAll()
{
    manager_->StartBasesJob();
    ASSERT_TRUE(RunToEnd());
    manager_->FinishInstallThread();
    for (const auto &base : dm_->RemoteBases) {
        // A choice of 2 means the base is not fetched; every other base must have been downloaded.
        ASSERT_TRUE(base->InstallChoice == 2 || base->IsDownloaded()) << base->Name.toStdString();
        base->SetInstallPending(base->InstallChoice != 2);
        base->SetDownloadPending(false);
    }
    manager_->SaveBasesToInstall();
}

FileSet BaseInstallFixture::Files(const QString &folder)
{
    FileSet files;
    for (const QString &name : TreeOf(folder)) {
        // TreeOf marks folders with a trailing slash, so they are skipped and only files are read.
        if (!name.endsWith(QLatin1Char('/')))
            files[name] = testsupport::ReadFile(folder + QLatin1Char('/') + name);
    }
    return files;
}

void BaseInstallFixture::WriteFiles(const QString &folder, const FileSet &files)
{
    for (const auto &[name, bytes] : files)
        testsupport::WriteFile(folder + QLatin1Char('/') + name, bytes);
}

FileSet BaseInstallFixture::Unpacked(const QString &archive)
{
    const QString folder = env_.FilePath(QStringLiteral("unpacked/%1").arg(++packages_));
    // The folder is created before extracting so that the tool has somewhere to write.
    QDir().mkpath(folder);
    RunSevenZip({QStringLiteral("x"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive}, folder);
    return Files(folder);
}

} // namespace installtest
