// The database installation under attack by a process that can write the
// product's download cache but nothing else of the product: it links the
// download folder out, or swaps the scratch folder or a checked package
// while the install runs. Nothing outside the product changes, nothing but
// the checked package's bytes reach the product, and a database is reported
// installed only when they did.
#include "connection/ruv_dm.h"
#include "tests/install/base_install_fixture.h"
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;

namespace installtest {
namespace {

constexpr int kTileCategory = 0;

const QByteArray kOldTileIni = "[info]\r\nBAZA=Stara\r\nDATA=2020-01-01\r\n";
const QByteArray kNewTileIni = "[info]\r\nBAZA=Nowa\r\nDATA=2025-01-01\r\n";

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

class DownloadFolderAttackTest : public BaseInstallFixture {
protected:
    // A tile database replacing its installed copy in Bazy/<folder>.
    TRemoteBase &OfferTiles(const QString &name, const QString &folder, const QByteArray &bytes)
    {
        const QString stem = QFileInfo(name).completeBaseName();
        const FileSet package {{stem + QStringLiteral(".fdb"), bytes}, {QStringLiteral("tekstury/a.jpg"), "jpg"}};
        TRemoteBase &base = OfferDatabase(name, QStringLiteral("Bazy/") + folder, kTileCategory, Package(package), 0, kNewTileIni);
        WriteFiles(Installed(folder), Old(name));
        return base;
    }
    static FileSet Old(const QString &name)
    {
        const QString stem = QFileInfo(name).completeBaseName();
        return {{stem + QStringLiteral(".ini"), kOldTileIni}, {stem + QStringLiteral(".fdb"), "old fdb"}};
    }
    static FileSet New(const QString &name, const QByteArray &bytes)
    {
        const QString stem = QFileInfo(name).completeBaseName();
        return {{stem + QStringLiteral(".ini"), kNewTileIni},
                {stem + QStringLiteral(".fdb"), bytes},
                {QStringLiteral("tekstury/a.jpg"), "jpg"}};
    }
    static QString Installed(const QString &folder) { return Program() + QStringLiteral("Bazy/") + folder; }
    QString Download(const QString &folder) const { return dm_->CacheFolder + QStringLiteral("/Bazy/") + folder; }
    // A folder outside the product with a file readable by its owner only.
    QString Outside(const QString &name)
    {
        const QString folder = env_.FilePath(QStringLiteral("outside/") + name);
        WriteFiles(folder, {{QStringLiteral("unpack/victim.txt"), "victim"}, {QStringLiteral("secret.ini"), "secret"}});
        EXPECT_TRUE(testsupport::SetMode(folder + QStringLiteral("/secret.ini"), 0600));
        return folder;
    }
    static void ExpectInstalled(const TRemoteBase &base, bool installed)
    {
        EXPECT_EQ(base.IsInstalled(), installed) << base.Name.toStdString();
        EXPECT_EQ(base.IsInstallPending(), !installed) << base.Name.toStdString();
    }
};

// The download folder, or a folder above it in the cache, stands as a link
// when the install begins: outside the product or to another folder inside
// it, it is never entered, and the database stays as it was.
TEST_F(DownloadFolderAttackTest, ADownloadFolderReachedThroughALinkIsNeverEntered)
{
    const struct {
        const char *what;
        QString linked; // below the program's folder
        bool intoProduct;
    } cases[] = {
        {"the download folder linked out", QStringLiteral("TEMP/TFILES/Bazy/T0"), false},
        {"the cache folder above it linked out", QStringLiteral("TEMP/TFILES/Bazy"), false},
        {"the download folder linked to another folder of the product", QStringLiteral("TEMP/TFILES/Bazy/T2"), true},
    };
    std::vector<TRemoteBase *> bases;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        bases.push_back(&OfferTiles(QStringLiteral("kafle%1.fdb").arg(i), QStringLiteral("T%1").arg(i), "new fdb"));
    DownloadAll();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // One row at a time: each row's link is put back before the next.
        const QString linked = Program() + cases[i].linked;
        const QString moved = cases[i].intoProduct ? Program() + QStringLiteral("elsewhere") : Outside(QStringLiteral("%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(moved));
        const QString target = moved + QStringLiteral("/") + QFileInfo(linked).fileName();
        ASSERT_TRUE(testsupport::Move(linked, target));
        ASSERT_EQ(::symlink(Native(target).constData(), Native(linked).constData()), 0);
        const QString folder = QStringLiteral("T%1").arg(i);
        // Written through the link, where the download folder now lies.
        WriteFiles(Download(folder), {{QStringLiteral("unpack/victim.txt"), "victim"}});
        const FileSet before = Files(moved);

        for (std::size_t j = 0; j < bases.size(); ++j) {
            bases[j]->SetInstallPending(i == j);
            bases[j]->InstallChoice = i == j ? 0 : 2;
        }
        manager_->InstallDownloadedBases();

        EXPECT_EQ(Files(moved), before);
        EXPECT_EQ(Files(Installed(folder)), Old(bases[i]->Name));
        ExpectInstalled(*bases[i], false);
        ASSERT_TRUE(testsupport::Remove(linked));
        ASSERT_TRUE(testsupport::Move(target, linked));
    }
}

// The second database's package is swapped for another archive after
// the run checked it, while the first one's files move in: the swapped
// bytes never reach the product and the database is not reported
// installed. A package others could write is installed from a copy that
// is checked, and is refused just the same when swapped.
TEST_F(DownloadFolderAttackTest, APackageSwappedAfterItsCheckIsNotInstalled)
{
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "package writable by its group" : "package writable by its owner only");
        const QString tag = shared ? QStringLiteral("s") : QStringLiteral("o");
        TRemoteBase &first = OfferTiles(QStringLiteral("pierwsza%1.fdb").arg(tag), QStringLiteral("A") + tag, "first");
        TRemoteBase &second = OfferTiles(QStringLiteral("druga%1.fdb").arg(tag), QStringLiteral("B") + tag, "second");
        const QString evilPath = env_.FilePath(QStringLiteral("evil%1.7z").arg(tag));
        testsupport::WriteFile(evilPath, QByteArray::fromStdString(Package(
                                             {{QStringLiteral("druga%1.fdb").arg(tag), "swapped"}, {QStringLiteral("evil.txt"), "evil"}})));
        DownloadAll();
        const QString package = Download(QStringLiteral("B") + tag) + QStringLiteral("/druga%1.fdb").arg(tag);
        if (shared) {
            for (const TRemoteBase *base : {&first, &second}) {
                const QString path = Download((base == &first ? QStringLiteral("A") : QStringLiteral("B")) + tag) + QLatin1Char('/') + base->Name;
                ASSERT_TRUE(testsupport::SetMode(path, 0664));
            }
        }
        int swaps = 0;
        manager_->GetFileOp().SetMoveCheckedHookForTests([&](const QString &) {
            if (swaps++ == 0) {
                ASSERT_TRUE(testsupport::Move(evilPath, package));
            }
        });
        manager_->InstallDownloadedBases();
        manager_->GetFileOp().SetMoveCheckedHookForTests({});

        EXPECT_GT(swaps, 0);
        EXPECT_EQ(Files(Installed(QStringLiteral("A") + tag)), New(first.Name, "first"));
        ExpectInstalled(first, true);
        EXPECT_EQ(Files(Installed(QStringLiteral("B") + tag)), Old(second.Name));
        ExpectInstalled(second, false);
        dm_->RemoteBases.clear();
    }
}

// The package changes in the last moment before the archiver reads it,
// after its check: another archive renamed over its name, or, where its
// group may write it, new bytes written into it. The archiver reads the
// bytes checked (the very file, or a copy of a file others could write),
// and nothing of the other archive reaches the product.
TEST_F(DownloadFolderAttackTest, APackageChangedJustBeforeTheArchiverReadsItInstallsTheCheckedBytes)
{
    const struct {
        const char *what;
        bool shared; // writable by its group
        bool inPlace; // new bytes into the file itself, else a file renamed over it
    } cases[] = {
        {"renamed over, writable by its owner only", false, false},
        {"renamed over, writable by its group", true, false},
        {"rewritten in place, writable by its group", true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("C%1").arg(i);
        const QString name = QStringLiteral("zmieniana%1.fdb").arg(i);
        TRemoteBase &base = OfferTiles(name, folder, "checked");
        const QByteArray evil = QByteArray::fromStdString(Package({{name, "swapped"}, {QStringLiteral("evil.txt"), "evil"}}));
        DownloadAll();
        const QString package = Download(folder) + QLatin1Char('/') + name;
        if (c.shared) {
            ASSERT_TRUE(testsupport::SetMode(package, 0664));
        }
        int changes = 0;
        manager_->GetFileOp().SetArchiverStartingHookForTests([&] {
            if (changes++ > 0)
                return;
            if (c.inPlace) {
                QFile file(package);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(file.write(evil), evil.size());
            } else {
                const QString other = env_.FilePath(QStringLiteral("other%1.7z").arg(i));
                testsupport::WriteFile(other, evil);
                ASSERT_TRUE(testsupport::Move(other, package));
            }
        });
        manager_->InstallDownloadedBases();
        manager_->GetFileOp().SetArchiverStartingHookForTests({});

        EXPECT_EQ(changes, 1);
        EXPECT_EQ(Files(Installed(folder)), New(name, "checked"));
        ExpectInstalled(base, true);
        dm_->RemoteBases.clear();
    }
}

// The scratch folder is swapped for a link to a folder outside while its
// files move in: the package's files arrive, nothing of the outside folder
// moves or changes.
TEST_F(DownloadFolderAttackTest, AScratchFolderSwappedDuringTheMoveBringsNothingIn)
{
    TRemoteBase &base = OfferTiles(QStringLiteral("kafle.fdb"), QStringLiteral("T"), "new fdb");
    DownloadAll();
    const QString outside = Outside(QStringLiteral("scratch"));
    const FileSet before = Files(outside);
    const QString unpack = Download(QStringLiteral("T/unpack"));
    int swaps = 0;
    manager_->GetFileOp().SetMoveCheckedHookForTests([&](const QString &) {
        if (swaps++ > 0)
            return;
        ASSERT_TRUE(testsupport::Move(unpack, unpack + QStringLiteral(".moved")));
        ASSERT_EQ(::symlink(Native(outside).constData(), Native(unpack).constData()), 0);
    });
    manager_->InstallDownloadedBases();
    manager_->GetFileOp().SetMoveCheckedHookForTests({});

    EXPECT_GT(swaps, 0);
    EXPECT_EQ(Files(outside), before);
    EXPECT_FALSE(QFileInfo(outside + QStringLiteral("/secret.ini")).permissions().testFlag(QFileDevice::ReadOther));
    EXPECT_EQ(Files(Installed(QStringLiteral("T"))), New(base.Name, "new fdb"));
    ExpectInstalled(base, true);
}

// A folder planted at a database file's name after the file was checked
// makes its final move fail: the file stays in the scratch folder, and the
// run's log on disk, not only memory, says where.
TEST_F(DownloadFolderAttackTest, WhereAFailedMoveLeftAFileIsInTheRunsLog)
{
    TRemoteBase &base = OfferTiles(QStringLiteral("kafle.fdb"), QStringLiteral("T"), "new fdb");
    DownloadAll();
    const QString target = Installed(QStringLiteral("T")) + QStringLiteral("/kafle.fdb");
    QString kept;
    manager_->GetFileOp().SetMoveCheckedHookForTests([&](const QString &source) {
        if (!source.endsWith(QStringLiteral("/kafle.fdb")) || !kept.isEmpty())
            return;
        kept = source;
        ASSERT_TRUE(testsupport::Remove(target));
        ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/blocks")));
    });
    manager_->InstallDownloadedBases();
    manager_->GetFileOp().SetMoveCheckedHookForTests({});
    dm_->SaveLog();

    ASSERT_FALSE(kept.isEmpty());
    ExpectInstalled(base, false);
    EXPECT_EQ(ReadFile(kept), "new fdb");
    const QString log = QString::fromLatin1(ReadFile(dm_->ProgramLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("'%1' stays where it was").arg(kept))) << log.toStdString();
}

} // namespace
} // namespace installtest
