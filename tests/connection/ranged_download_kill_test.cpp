#include "connection/remote_base.h"
#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "tests/connection/remote_fixture.h"
#include "tests/server/range_scripts.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using testserver::RecordedRequest;
using testserver::Reply;

namespace conntest {

namespace {

const std::string kDownloadScript(testserver::kHostScriptPath);

// Runs `download` in a child process that the server kills (SIGKILL) as soon
// as it asks for a range starting at `killAt`: by then every earlier range
// is on disk. Returns whether the child died that way.
bool DownloadUntilKilled(testserver::TestServer &server, uint64_t killAt, const std::function<void()> &download)
{
    std::atomic<pid_t> child {0};
    server.Handle(kDownloadScript, [&](const RecordedRequest &request) {
        const auto range = testserver::ParseByteRange(request.QueryParam("range").value_or(""));
        if (range && range->from >= killAt && child.load() > 0)
            ::kill(child.load(), SIGKILL);
        return *testserver::ServeRangeScript(server.Store(), request);
    });
    // The child must open connections of its own: a kept one it shared with
    // this process would still carry the killed child's reply.
    RuvDM->HTTP().CloseConnections();
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            download();
        } catch (...) {
        }
        ::_exit(0);
    }
    child = pid;
    int status = 0;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    server.RemoveHandler(kDownloadScript);
    return waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

using RangedDownloadKillTest = RemoteFixture;

// A download whose process ends in the middle goes on in a new process from
// the ranges already on disk.
TEST_F(RangedDownloadKillTest, KilledDownloadResumesInANewProcess)
{
    struct Case {
        const char *name;
        bool database;
        bool exact;
    };
    const Case cases[] = {
        {"program file, whole ranges", false, false},
        {"program file, exact", false, true},
        {"database, exact", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearRequests();
        std::string content;
        TRemoteBase base;
        TRemoteFile file;
        if (c.database) {
            content = PseudoRandomBytes(60000000, 11);
            base = BaseRecord(server_.Store().AddFile("bazy/kill.fdb", content), QStringLiteral("bazy"),
                              QStringLiteral("kill.fdb"));
        } else {
            file = ProgramRecord(AddPackedOfSize(60000000, 12, content), c.exact ? QStringLiteral("e.dll")
                                                                                   : QStringLiteral("w.dll"));
        }
        TRemoteFile &record = c.database ? static_cast<TRemoteFile &>(base) : file;
        auto run = [&] { return c.exact ? record.ResumeInChunks(Base()) : record.DownloadInChunks(Base()); };

        ASSERT_TRUE(DownloadUntilKilled(server_, 50000000, [&] { run(); }));
        EXPECT_EQ(RangesAsked().size(), 3u);
        server_.ClearRequests();

        EXPECT_TRUE(run());
        EXPECT_EQ(RangesAsked(), (std::vector<std::string>{"50000000-0"}));
        const QString target = Base() + QStringLiteral("/") + record.Dir + QStringLiteral("/") + record.Name;
        EXPECT_EQ(testsupport::ReadFile(target).toStdString(), content);
        EXPECT_TRUE(record.IsDownloaded());
        server_.Store().Clear();
    }
}

} // namespace conntest
