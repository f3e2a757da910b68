// A digest taken while a download writes its file stands for the file only
// where nobody else can have written it meanwhile; elsewhere the file is
// read back.
#include "connection/download_md5.h"
#include "connection/md5_file.h"
#include "connection/remote_base.h"
#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "tests/connection/remote_fixture.h"
#include "tests/server/range_scripts.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conntest {

namespace {

// Runs `act` once, on the download's own thread, when the module next
// pumps (after every block it wrote) while `ready` holds: in the middle of
// a range, with its file open.
class DuringDownload {
public:
    DuringDownload(TRuvDM &dm, std::function<bool()> ready, std::function<void()> act)
        : dm_(dm), ready_(std::move(ready)), act_(std::move(act))
    {
        context_.pump = [this] {
            if (!acted_ && ready_()) {
                acted_ = true;
                act_();
            }
        };
        dm_.BindThreadContext(&context_);
    }
    ~DuringDownload() { dm_.BindThreadContext(nullptr); }
    DuringDownload(const DuringDownload &) = delete;
    DuringDownload &operator=(const DuringDownload &) = delete;

    bool Acted() const { return acted_; }

private:
    TRuvDM &dm_;
    std::function<bool()> ready_;
    std::function<void()> act_;
    TRuvDMThreadContext context_;
    bool acted_ = false;
};

// Another byte at `at`, written through `fd`.
void ChangeByteAt(int fd, off_t at)
{
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
    byte = char(byte ^ 0x55);
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
}

void ChangeByteAt(const QString &path, off_t at)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ChangeByteAt(fd, at);
    ::close(fd);
}

} // namespace

using DownloadDigestTrustTest = RemoteFixture;

// A byte of the package changed by another writer while its second range is
// written: the digest of what came in is not the file's, so the file is read
// back and fails. The tests run as one user, who can always write; each case
// stands for a way another user could, which the file itself shows.
TEST_F(DownloadDigestTrustTest, PackageWrittenByAnotherWhileDownloadedIsReadBack)
{
    enum class Way { WritableByOthers, ThereBefore, SecondName };
    struct Case {
        const char *what;
        Way way;
    };
    const Case cases[] = {
        {"created writable by group and others (umask 0)", Way::WritableByOthers},
        {"there before the download, held open by the other writer", Way::ThereBefore},
        {"given a second name in another folder", Way::SecondName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        TRemoteBase base = AddBase(30000000, bytes);
        const QString target = Target(base.Name, QStringLiteral("Bazy"));
        const QString elsewhere = env_.FilePath(QStringLiteral("elsewhere.fdb"));
        testsupport::Remove(target);
        testsupport::Remove(elsewhere);
        const mode_t mask = ::umask(c.way == Way::WritableByOthers ? 0 : 022);
        const auto restore = qScopeGuard([mask] { ::umask(mask); });
        QFile held(target);
        if (c.way == Way::ThereBefore) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
            ASSERT_TRUE(held.open(QIODevice::ReadWrite | QIODevice::NewOnly));
        }

        DuringDownload during(
            *dm_, [&] { return QFileInfo(target).size() > 25000000; },
            [&] {
                if (c.way == Way::ThereBefore) {
                    ChangeByteAt(held.handle(), 1000);
                } else if (c.way == Way::SecondName) {
                    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(elsewhere).constData()), 0);
                    ChangeByteAt(elsewhere, 1000);
                } else {
                    ChangeByteAt(target, 1000);
                }
            });
        EXPECT_FALSE(base.DownloadInChunks(Base()));
        EXPECT_TRUE(during.Acted());
        EXPECT_FALSE(base.IsDownloaded());
        EXPECT_TRUE(RecordedDownloadMd5(target).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target)); // damaged: discarded
        server_.ClearRequests();
    }
}

// A program file's gzip copy is unpacked and its unpacked bytes hashed as
// the ranges come: the digest recorded is the copy's, read back or not.
TEST_F(DownloadDigestTrustTest, ProgramFileIsUnpackedAndHashedAsItsRangesArrive)
{
    struct Case {
        const char *what;
        std::function<testserver::StoredFile(std::string &plain)> add;
    };
    const Case cases[] = {
        {"stored blocks in three ranges", [this](std::string &plain) { return AddPackedOfSize(60000000, 3, plain); }},
        {"deflated in one range",
         [this](std::string &plain) {
             plain.clear();
             for (int line = 0; plain.size() < (3u << 20); ++line)
                 plain += "line " + std::to_string(line * 7919 % 10007) + " of a text that packs well\n";
             return server_.Store().AddPlain(plain);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string plain;
        TRemoteFile file = ProgramRecord(c.add(plain));
        const QString target = Target(file.Name, QStringLiteral("Bin"));
        testsupport::Remove(target);
        ASSERT_TRUE(file.DownloadInChunks(Base()));
        EXPECT_TRUE(file.IsDownloaded());
        EXPECT_EQ(testsupport::ReadFile(target).toStdString(), plain);
        const QString readBack = Md5HexOfFile(target);
        EXPECT_EQ(readBack, file.MD5.toUpper());
        EXPECT_EQ(RecordedDownloadMd5(target), readBack);
        EXPECT_FALSE(QFileInfo::exists(Base() + QStringLiteral("/Bin/") + file.MD5 + QStringLiteral(".gz")));
        EXPECT_TRUE(QDir(QFileInfo(target).path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".part")).isEmpty());
        server_.ClearRequests();
    }
}

// A gzip copy whose bytes did not all come in order from its first one is
// unpacked from the disk after the transfer, and the copy is read back.
TEST_F(DownloadDigestTrustTest, ProgramFileResumedOrRepeatedIsUnpackedFromTheDisk)
{
    struct Case {
        const char *what;
        bool resumed;      // 1234 bytes of the gzip copy on disk before
        int shortReplies;  // of the second range, each asked again
    };
    const Case cases[] = {
        {"resumed after bytes on disk", true, 0},
        {"a range written again", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string plain;
        const testserver::StoredFile stored = AddPackedOfSize(60000000, 4, plain);
        TRemoteFile file = ProgramRecord(stored);
        const QString target = Target(file.Name, QStringLiteral("Bin"));
        const QString partial = Base() + QStringLiteral("/Bin/") + file.MD5 + QStringLiteral(".gz");
        testsupport::Remove(target);
        if (c.resumed) {
            QFile packed(DiskRoot() + QLatin1Char('/') + QString::fromStdString(stored.name));
            ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(partial).path()));
            testsupport::WriteFile(partial, packed.read(1234));
        }
        int shortReplies = 0;
        server_.Handle(std::string(testserver::kHostScriptPath), [&](const testserver::RecordedRequest &request) {
            testserver::Reply reply = *testserver::ServeRangeScript(server_.Store(), request);
            if (request.QueryParam("range") == "25000000-50000000" && shortReplies < c.shortReplies) {
                ++shortReplies;
                if (reply.file)
                    reply.file->length = 1000;
                else
                    reply.body.resize(1000);
            }
            return reply;
        });
        ASSERT_TRUE(c.resumed ? file.ResumeInChunks(Base()) : file.DownloadInChunks(Base()));
        EXPECT_EQ(shortReplies, c.shortReplies);
        EXPECT_TRUE(file.IsDownloaded());
        EXPECT_TRUE(RecordedDownloadMd5(target).isEmpty());
        EXPECT_EQ(testsupport::ReadFile(target).toStdString(), plain);
        server_.RemoveHandler(std::string(testserver::kHostScriptPath));
        server_.ClearRequests();
    }
}

// The unpacked copy changed by another writer while it is written: its
// digest is not recorded, the copy is read back and fails.
TEST_F(DownloadDigestTrustTest, ProgramFileCopyWrittenByAnotherIsReadBack)
{
    std::string plain;
    TRemoteFile file = ProgramRecord(AddPackedOfSize(60000000, 5, plain));
    const QString target = Target(file.Name, QStringLiteral("Bin"));
    testsupport::Remove(target);
    const mode_t mask = ::umask(0);
    const auto restore = qScopeGuard([mask] { ::umask(mask); });
    const auto copyBeingWritten = [&] {
        const QDir folder(QFileInfo(target).path());
        for (const QFileInfo &entry : folder.entryInfoList({QStringLiteral(".a.dll.*.part")}, QDir::Hidden | QDir::Files)) {
            if (entry.size() > (1 << 20))
                return entry.filePath();
        }
        return QString();
    };
    DuringDownload during(
        *dm_, [&] { return !copyBeingWritten().isEmpty(); }, [&] { ChangeByteAt(copyBeingWritten(), 1000); });
    EXPECT_FALSE(file.DownloadInChunks(Base()));
    EXPECT_TRUE(during.Acted());
    EXPECT_FALSE(file.IsDownloaded());
    EXPECT_TRUE(RecordedDownloadMd5(target).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace conntest
