#include "connection/remote_base.h"
#include "connection/remote_file.h"
#include "platform/exceptions.h"
#include "tests/connection/remote_file_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace conntest {

namespace {

void Link(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

} // namespace

class LinkConfinementTest : public RemoteFileFixture {
protected:
    // Files outside the program folder that links below it point at.
    void PlantOutside()
    {
        testsupport::Remove(Outside());
        testsupport::WriteFile(Outside() + QStringLiteral("/a.dll"), "precious");
        testsupport::WriteFile(Outside() + QStringLiteral("/partial.gz"), "precious partial");
        testsupport::SetMode(Outside() + QStringLiteral("/a.dll"), 0400);
    }
    QString Outside() const { return env_.FilePath(QStringLiteral("outside")); }
    QString Program() const { return dm_->ProgramFolder(); }
};

// A symbolic link planted below the program folder or the download cache
// never lets a write, a deletion or a permission change land outside it; an
// absolute link is not followed even where it would stay inside.
TEST_F(LinkConfinementTest, LinksLeadingOutAreNotFollowed)
{
    enum class Operation { Install, CanOpenExclusive, IsDownloadedIn, DownloadDirect, DownloadInChunks, DatabaseResume };
    struct Case {
        const char *what;
        const char *link;     // below the program folder
        const char *target;   // "@" stands for the outside folder
        Operation operation;
    };
    const Case cases[] = {
        {"file link out", "Bin/a.dll", "@/a.dll", Operation::Install},
        {"folder link out", "Bin", "@", Operation::Install},
        {"folder link out, other letter case", "bin", "@", Operation::Install},
        {"read-only bit cleared through a file link", "Bin/a.dll", "@/a.dll", Operation::CanOpenExclusive},
        {"read-only bit cleared through a folder link", "Bin", "@", Operation::IsDownloadedIn},
        {"folder link in the download cache", "TEMP/TFILES/Bin", "@", Operation::DownloadDirect},
        {"partial file link in the download cache", "TEMP/TFILES/Bin/<md5>.gz", "@/partial.gz",
         Operation::DownloadInChunks},
        {"database file link in the download cache", "TEMP/TFILES/Bazy/x.fdb", "@/partial.gz",
         Operation::DatabaseResume},
        {"absolute folder link, though it names a folder inside", "Bin", "Shared", Operation::Install},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string plain;
        TRemoteFile offered = Offered("new");
        TRemoteFile ranged = ProgramRecord(AddPackedOfSize(3000, 5, plain));
        TRemoteBase database = BaseRecord(server_.Store().AddFile("bazy/x.fdb", "package"), QStringLiteral("bazy"),
                                          QStringLiteral("x.fdb"));
        if (c.operation == Operation::Install) {
            ASSERT_TRUE(offered.DownloadDirect(Base(), true));
        }
        QDir(Program()).mkpath(QStringLiteral("Shared"));
        PlantOutside();
        QString link = Program() + QString::fromUtf8(c.link);
        link.replace(QStringLiteral("<md5>"), ranged.MD5);
        QString target = QString::fromUtf8(c.target);
        target = target.startsWith(QLatin1Char('@')) ? Outside() + target.mid(1) : Program() + target;
        Link(target, link);
        const auto before = testsupport::FolderSnapshot(Outside());

        const std::function<bool()> operations[] = {
            [&] { return offered.Install(QString()); },
            [&] {
                QString path;
                return offered.CanOpenExclusive(path);
            },
            [&] { return offered.IsDownloadedIn(Program(), true); },
            [&] { return offered.DownloadDirect(Base(), true); },
            [&] { return ranged.DownloadInChunks(Base()); },
            [&] { return database.ResumeInChunks(Base()); },
        };
        bool done = false;
        try {
            done = operations[int(c.operation)]();
        } catch (const Exception &) {
            done = false;
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(testsupport::FolderSnapshot(Outside()), before);
        EXPECT_FALSE(QFileInfo::exists(Program() + QStringLiteral("Shared/a.dll")));

        testsupport::Remove(link);
        testsupport::Remove(Program() + QStringLiteral("Bin"));
        testsupport::Remove(Program() + QStringLiteral("Shared"));
        testsupport::Remove(Base());
    }
}

// A product that keeps a folder under a second name inside itself (a
// relative link, as Linux packages lay them out) has the files behind it
// installed there, each with the mode of the file it replaces.
TEST_F(LinkConfinementTest, AFolderLinkThatStaysInsideIsInstalledThrough)
{
    TRemoteFile file = Offered("new");
    ASSERT_TRUE(file.DownloadDirect(Base(), true));
    PlantOutside();
    const QString behind = Program() + QStringLiteral("share/dodatki/a.dll");
    testsupport::WriteFile(behind, "old");
    ASSERT_TRUE(testsupport::SetMode(behind, 0740));
    Link(QStringLiteral("share/dodatki"), Program() + QStringLiteral("Bin"));
    const auto before = testsupport::FolderSnapshot(Outside());
    EXPECT_TRUE(file.Install(QString())) << dm_->ProgramLogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(file.IsInstalled());
    EXPECT_EQ(testsupport::ReadFile(behind), "new");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(behind).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0740u);
    EXPECT_TRUE(QFileInfo(Program() + QStringLiteral("Bin")).isSymLink());
    EXPECT_EQ(testsupport::FolderSnapshot(Outside()), before);
}

// A server file named like a folder of the product never replaces it.
TEST_F(LinkConfinementTest, AFolderIsNotReplacedByAFile)
{
    testsupport::WriteFile(Installed(QStringLiteral("Data/kept.txt")), "kept");
    TRemoteFile file = Offered("a file", QStringLiteral("Data"));
    ASSERT_TRUE(file.DownloadDirect(Base(), true));
    const qsizetype logged = dm_->ProgramLogLines().size();
    EXPECT_FALSE(file.Install(QString()));
    EXPECT_FALSE(file.IsInstalled());
    EXPECT_EQ(testsupport::ReadFile(Installed(QStringLiteral("Data/kept.txt"))), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("Data.old"))));
    ASSERT_EQ(dm_->ProgramLogLines().size(), logged + 1);
    EXPECT_TRUE(dm_->ProgramLogLines().last().contains(QStringLiteral("a folder is there")));
}

} // namespace conntest
