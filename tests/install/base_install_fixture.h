#pragma once

#include "tests/install/install_job_fixture.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace installtest {

// Files by path relative to a folder.
using FileSet = std::map<QString, QByteArray>;

// The download manager of InstallJobFixture with databases offered as real
// 7-Zip packages, downloaded through the databases job, installed into the
// current product (tile module 3.0) at a fixed time.
class BaseInstallFixture : public InstallJobFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static QString Program() { return TDownloadManager::GetExeDir(); }
    // The time stamp of every backup made meanwhile.
    static QString Stamp() { return QStringLiteral("_2026-3-4_5-6-7_89"); }
    // A 7-Zip archive of `files`, made now.
    std::string Package(const FileSet &files);
    // A database for the product folder `dir`; its ini is named after the
    // package without its extension, dated later than any installed copy.
    TRemoteBase &OfferDatabase(const QString &name, const QString &dir, int category, const std::string &package,
                               int choice, const QByteArray &ini);
    // Fetches the chosen databases and leaves them waiting to be installed,
    // recorded as pending for this program.
    void DownloadAll();

    // Every file below `folder`, hidden ones too.
    static FileSet Files(const QString &folder);
    static void WriteFiles(const QString &folder, const FileSet &files);
    // What an archive holds, extracted into a fresh folder.
    FileSet Unpacked(const QString &archive);

private:
    QString oldSaveBases_;
    int packages_ = 0;
};

} // namespace installtest
