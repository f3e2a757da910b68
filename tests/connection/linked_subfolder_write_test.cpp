#include "connection/local_file_ops.h"
#include "connection/remote_base.h"
#include "connection/remote_file.h"
#include "connection/verified_download.h"
#include "tests/connection/remote_file_fixture.h"
#include "platform/exceptions.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testserver::Reply;

namespace conntest {

namespace {

// What a step of the program file copy does in the test; the copy calls a
// plain function.
std::function<void(localfile::CopyStep)> atStep;

void AtStep(localfile::CopyStep step)
{
    if (atStep)
        atStep(step);
}

} // namespace

// A folder on the write path that is (or becomes, between the checks and the
// write) a symbolic link to a folder outside its base: nothing outside is
// written, the write fails and the log says a link was met.
class LinkedSubfolderWriteTest : public RemoteFileFixture {
protected:
    ~LinkedSubfolderWriteTest() override
    {
        localfile::SetCopyStepHook(nullptr);
        atStep = nullptr;
    }
    QString Outside(const QString &name = {}) const
    {
        return env_.FilePath(QStringLiteral("outside")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    // The folder `folder` moves outside with what it holds, and a link to it
    // takes its place, as a hostile local user would swap them.
    static void SwapForLink(const QString &folder, const QString &outside)
    {
        ASSERT_TRUE(testsupport::Move(folder, outside));
        ASSERT_TRUE(QFile::link(outside, folder));
    }
    QString InstalledFolder() const { return Installed(QString()).chopped(1); }
    bool LoggedALink() const
    {
        for (const QString &line : dm_->ProgramLogLines()) {
            if (line.contains(QStringLiteral("a symbolic link on the way is not followed")))
                return true;
        }
        return false;
    }
};

TEST_F(LinkedSubfolderWriteTest, NothingIsWrittenThroughTheLink)
{
    enum class Writer { ProgramFileCopy, ProgramFileSetAside, DatabaseIni, VerifiedDownload };
    struct Case {
        const char *what;
        Writer writer;
        QByteArray outsideFile; // the file outside as the link exposes it
    };
    const Case cases[] = {
        {"the copy of a program file, its folder swapped for a link before the rename", Writer::ProgramFileCopy,
         "old"},
        {"a program file in use set aside, its folder swapped for a link before", Writer::ProgramFileSetAside,
         "old"},
        {"a database ini whose subfolder in the download folder is a link", Writer::DatabaseIni, "precious"},
        {"a verified download (a banner picture) whose subfolder in the cache is a link", Writer::VerifiedDownload,
         "precious"},
    };
    localfile::SetCopyStepHook(AtStep);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Remove(Outside());
        testsupport::Remove(Base());
        testsupport::Remove(InstalledFolder());
        const qsizetype logged = dm_->ProgramLogLines().size();
        bool done = true;
        QString outsideFile;
        if (c.writer == Writer::DatabaseIni) {
            TRemoteBase database = BaseRecord(server_.Store().AddFile("bazy/x.fdb", "package"), QStringLiteral("bazy"),
                                              QStringLiteral("x.fdb"));
            server_.Serve("/web/x.ini", Reply::Binary("[ini]"));
            database.IniURL = QString::fromStdString(server_.Url("/web/x.ini"));
            database.BaseIniName = QStringLiteral("sub/x.ini");
            database.IniMD5 = Md5Of("[ini]"); // the file outside does not pass for it
            outsideFile = Outside(QStringLiteral("x.ini"));
            testsupport::WriteFile(outsideFile, c.outsideFile);
            const QString folder = QFileInfo(database.GetLocalPath(Base())).path();
            QDir().mkpath(folder);
            ASSERT_TRUE(QFile::link(Outside(), folder + QStringLiteral("/sub")));
            try {
                done = database.DownloadIni(Base());
            } catch (const Exception &) {
                done = false;
            }
        } else if (c.writer == Writer::VerifiedDownload) {
            server_.Serve("/files/pic.jpg", Reply::Binary("picture"));
            outsideFile = Outside(QStringLiteral("pic.jpg"));
            testsupport::WriteFile(outsideFile, c.outsideFile);
            QDir().mkpath(Base());
            ASSERT_TRUE(QFile::link(Outside(), Base() + QStringLiteral("/sub")));
            VerifiedDownload download {QString::fromStdString(server_.Url("/files/pic.jpg")),
                                       Base() + QStringLiteral("/sub/pic.jpg"), {}, {}};
            download.base = Base();
            done = DownloadVerified(*dm_, download);
        } else {
            TRemoteFile file = Offered("new");
            ASSERT_TRUE(file.DownloadDirect(Base(), true));
            testsupport::WriteFile(Installed(), "old");
            QDir().mkpath(Outside());
            outsideFile = Outside(QStringLiteral("Bin/a.dll"));
            std::unique_ptr<FileInUse> running;
            if (c.writer == Writer::ProgramFileSetAside)
                running = std::make_unique<FileInUse>(Installed());
            atStep = [&](localfile::CopyStep step) {
                if (step == localfile::CopyStep::CopyWritten)
                    SwapForLink(InstalledFolder(), Outside(QStringLiteral("Bin")));
            };
            done = file.Install(QString());
            atStep = nullptr;
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(testsupport::ReadFile(outsideFile), c.outsideFile);
        // The hidden copy written before the swap went out with the folder;
        // nothing else is there.
        const QStringList outside = QDir(QFileInfo(outsideFile).path())
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                                        .filter(QRegularExpression(QStringLiteral("^(?!\\..*\\.part$)")));
        EXPECT_EQ(outside, QStringList {QFileInfo(outsideFile).fileName()});
        EXPECT_GT(dm_->ProgramLogLines().size(), logged);
        EXPECT_TRUE(LoggedALink());
        testsupport::Remove(InstalledFolder()); // the link, when the test made one
    }
}

} // namespace conntest
