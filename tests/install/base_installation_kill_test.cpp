#include "platform/clock.h"
#include "tests/install/base_install_fixture.h"
#include "tests/install/file_op_fixture.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace installtest {
namespace {

QByteArray Filled(int size, char fill)
{
    return QByteArray(size, fill);
}

// One installed database and its package: each file is old, new or (only
// where the package brings it first) not there yet.
struct Installation {
    QString folder;      // below the product
    FileSet old;
    FileSet fresh;
    QString ini;         // goes in last
    QStringList dropped; // old files the post-processing removes

    // Every file is whole; the ini is new only once all else is, and the
    // files the post-processing removes go after the rest of the package
    // is in and before the ini.
    void ExpectConsistent(const FileSet &now) const
    {
        const bool iniNew = IsIniNew(now);
        for (const auto &[name, bytes] : fresh) {
            SCOPED_TRACE(name.toStdString());
            if (!now.count(name)) {
                EXPECT_FALSE(iniNew || old.count(name));
                continue;
            }
            EXPECT_TRUE(now.at(name) == bytes || (old.count(name) && now.at(name) == old.at(name)));
            if (iniNew) {
                EXPECT_EQ(now.at(name), bytes);
            }
        }
        for (const auto &[name, bytes] : old) {
            SCOPED_TRACE(name.toStdString());
            if (fresh.count(name))
                continue;
            if (!dropped.contains(name)) {
                EXPECT_EQ(now.count(name) ? now.at(name) : QByteArray("missing"), bytes);
            } else if (iniNew) {
                EXPECT_FALSE(now.count(name));
            } else if (now.count(name)) {
                EXPECT_EQ(now.at(name), bytes);
            } else {
                EXPECT_TRUE(IsAllButIniNew(now));
            }
        }
    }
    bool IsIniNew(const FileSet &now) const { return now.count(ini) && now.at(ini) == fresh.at(ini); }
    bool IsAllButIniNew(const FileSet &now) const
    {
        return std::all_of(fresh.begin(), fresh.end(), [&](const auto &file) {
            return file.first == ini || (now.count(file.first) && now.at(file.first) == file.second);
        });
    }
    // Files of the package that are in and differ from what was there.
    int NewFiles(const FileSet &now) const
    {
        int count = 0;
        for (const auto &[name, bytes] : fresh)
            count += now.count(name) && now.at(name) == bytes && !(old.count(name) && old.at(name) == bytes);
        return count;
    }
};

class BaseInstallationKillTest : public BaseInstallFixture {
protected:
    // The installed files, hidden leftovers of a dead run and backups aside.
    static FileSet Installed(const QString &folder)
    {
        FileSet files;
        for (const auto &[name, bytes] : Files(folder)) {
            if (!name.startsWith(QLatin1Char('.')) && !name.contains(QStringLiteral("/.")) && !name.endsWith(QStringLiteral(".7z")))
                files[name] = bytes;
        }
        return files;
    }
    // Some backup beside or in the folder holds the old files that the
    // package replaces (stamped names read without their stamp; the ini by
    // its date, as the backup renames the database in it).
    bool BackedUp(const QString &where, const Installation &installation)
    {
        // A backup is never written again, so one found good stays good.
        QString &good = goodBackups_[&installation];
        if (!good.isEmpty() && QFileInfo::exists(good))
            return true;
        for (const QString &name : QDir(where).entryList({QStringLiteral("*.7z")}, QDir::Files)) {
            FileSet held;
            for (const auto &[path, bytes] : Unpacked(where + QLatin1Char('/') + name))
                held[Unstamped(path)] = bytes;
            FileSet expected = installation.old;
            for (const QString &dropped : installation.dropped)
                expected.erase(dropped);
            const QByteArray ini = held.count(installation.ini) ? held[installation.ini] : QByteArray();
            held[installation.ini] = expected[installation.ini];
            if (held == expected && ini.contains("DATA=2020-01-01")) {
                good = where + QLatin1Char('/') + name;
                return true;
            }
        }
        return false;
    }
    // "kafle_2026-1-2_3-4-5_6.fdb" -> "kafle.fdb".
    static QString Unstamped(const QString &path)
    {
        const int stamp = path.indexOf(QLatin1Char('_'));
        return stamp < 0 ? path : path.left(stamp) + path.mid(path.lastIndexOf(QLatin1Char('.')));
    }

    std::map<const Installation *, QString> goodBackups_;
};

// The program dies at ever later points of the installation and starts
// again, as the next run would: every installed file is the old or the new
// one, never missing or cut short, and once anything is new the old copy
// lies in a backup.
TEST_F(BaseInstallationKillTest, KilledAtManyPoints)
{
    // Stamps must differ between runs, as they do in life.
    platform::SetNowSourceForTests({});
    const QByteArray oldIni = "[info]\r\nBAZA=Kafle\r\nDATA=2020-01-01\r\n";
    const QByteArray newIni = "[info]\r\nBAZA=Kafle\r\nDATA=2025-01-01\r\n";
    const Installation tiles {QStringLiteral("Bazy/Plytki"),
                              {{QStringLiteral("kafle.ini"), oldIni},
                               {QStringLiteral("kafle.fdb"), Filled(1 << 20, 'o')},
                               {QStringLiteral("kafle.mdb"), Filled(64 << 10, 'm')}},
                              {{QStringLiteral("kafle.ini"), newIni},
                               {QStringLiteral("kafle.fdb"), Filled(1 << 20, 'n')},
                               {QStringLiteral("tekstury/a.jpg"), Filled(16 << 10, 'a')},
                               {QStringLiteral("tekstury/b.jpg"), Filled(16 << 10, 'b')}},
                              QStringLiteral("kafle.ini"),
                              {QStringLiteral("kafle.mdb")}};
    const QByteArray oldFurniture = "[info]\r\nBAZA=Meble\r\nDATA=2020-01-01\r\n";
    const QByteArray newFurniture = "[info]\r\nBAZA=Meble\r\nDATA=2025-01-01\r\n";
    const Installation furniture {QStringLiteral("Meble/Kuchnie"),
                                  {{QStringLiteral("meble.ini"), oldFurniture},
                                   {QStringLiteral("a.dwx"), Filled(500 << 10, '1')},
                                   {QStringLiteral("sub/b.dwx"), Filled(16 << 10, '2')}},
                                  {{QStringLiteral("meble.ini"), newFurniture},
                                   {QStringLiteral("a.dwx"), Filled(500 << 10, '3')},
                                   {QStringLiteral("sub/b.dwx"), Filled(16 << 10, '4')},
                                   {QStringLiteral("sub/c.dwx"), Filled(16 << 10, '5')}},
                                  QStringLiteral("meble.ini"),
                                  {}};
    FileSet tilePackage = tiles.fresh;
    tilePackage.erase(tiles.ini);
    OfferDatabase(QStringLiteral("kafle.fdb"), tiles.folder, 0, Package(tilePackage), 1, newIni);
    OfferDatabase(QStringLiteral("meble.7z"), furniture.folder, 1, Package(furniture.fresh), 1, newFurniture);
    WriteFiles(Program() + tiles.folder, tiles.old);
    WriteFiles(Program() + furniture.folder, furniture.old);
    DownloadAll();

    const std::vector<const Installation *> installations {&tiles, &furniture};
    // Read at every turn of the pump: only the package's files.
    const auto newFiles = [&] {
        int count = 0;
        for (const Installation *installation : installations) {
            FileSet now;
            for (const auto &[name, bytes] : installation->fresh) {
                const QString path = Program() + installation->folder + QLatin1Char('/') + name;
                if (QFileInfo(path).size() == bytes.size())
                    now[name] = testsupport::ReadFile(path);
            }
            count += installation->NewFiles(now);
        }
        return count;
    };
    std::map<const Installation *, int> halfCopied;
    std::map<const Installation *, int> allButIni;
    const auto check = [&] {
        for (const Installation *installation : installations) {
            const QString folder = Program() + installation->folder;
            const FileSet now = Installed(folder);
            installation->ExpectConsistent(now);
            if (installation->NewFiles(now) == 0)
                continue;
            const QString where = installation == &tiles ? folder : QFileInfo(folder).path();
            EXPECT_TRUE(BackedUp(where, *installation));
            const bool iniOld = !installation->IsIniNew(now);
            halfCopied[installation] += iniOld;
            allButIni[installation] += iniOld && installation->IsAllButIniNew(now);
        }
    };
    const auto install = [this] { manager_->InstallDownloadedBases(); };
    MyFileOp &fileOp = manager_->GetFileOp();

    // The run dies at ever later turns of the pump, in the scratch folder
    // and the backups, at the latest just after the first new file is in;
    // then just after the second, third, ... new file, in the middle of the
    // copies. Each run starts from what the one before left.
    ChildEnd end = ChildEnd::Killed;
    for (int turn = 1; end == ChildEnd::Killed && newFiles() == 0 && turn < 1000; turn += turn / 2 + 1) {
        SCOPED_TRACE(turn);
        int turns = 0;
        end = RunInChildKilledWhen(fileOp, [&] { return ++turns == turn || newFiles() > 0; }, install);
        check();
    }
    for (int wanted = 2; end == ChildEnd::Killed && wanted < 100; ++wanted) {
        SCOPED_TRACE(wanted);
        end = RunInChildKilledWhen(fileOp, [&] { return newFiles() >= wanted; }, install);
        check();
    }
    ASSERT_EQ(end, ChildEnd::Finished);
    // Backup folders a dead run left went with the next backup of the name.
    // (The note of a backup stays when the run died just after the new ini
    // went in; the next install of the database drops it.)
    for (const QString &top : {QStringLiteral("Bazy"), QStringLiteral("Meble")}) {
        const QStringList left = TreeOf(Program() + top).filter(QRegularExpression(QStringLiteral("\\.backup-[^/]*/$")));
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
    // However often it died, each database has one backup: a later run
    // keeps the one made of the same installed copy.
    EXPECT_EQ(QDir(Program() + tiles.folder).entryList({QStringLiteral("kafle_*.7z")}, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(Program() + QStringLiteral("Meble")).entryList({QStringLiteral("Kuchnie_*.7z")}, QDir::Files).size(), 1);
    EXPECT_GT(halfCopied[&tiles], 0);
    EXPECT_GT(halfCopied[&furniture], 0);
    // Some run died with everything but the ini in, and the database stayed
    // out of date.
    EXPECT_GT(allButIni[&tiles], 0);
    EXPECT_GT(allButIni[&furniture], 0);
    EXPECT_EQ(Installed(Program() + tiles.folder), tiles.fresh);
    EXPECT_EQ(Installed(Program() + furniture.folder), furniture.fresh);
}

} // namespace
} // namespace installtest
