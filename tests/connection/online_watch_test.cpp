/*
 * Checks how the download module follows whether the machine is online. A poll timer on this
 * thread's event loop reads the online state. The fixture flips that state and pumps events until
 * the module has seen the change, then checks the no-internet prompt hooks and whether form posts
 * reach the test server. Other tests check that a poll starts only on the thread that owns a
 * QCoreApplication, and that loopback URLs always count as online.
 */
#include "connection/online_watch.h"
#include "tests/connection/ruv_dm_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using testserver::Reply;

namespace conntest {
namespace {

// Runs this thread's event loop until `done` holds or ten seconds pass.
template <typename Condition>
bool RunEventsUntil(Condition done)
{
    // Each pass waits at most 20 ms for events, so the condition and the deadline are checked
    // again even when nothing arrives.
    for (const QDeadlineTimer deadline(10000); !done() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// QCoreApplication keeps a reference to argc and uses argv, so both are members declared before
// app_, which makes them built first and destroyed last.
class TestApplication {
public:
    TestApplication() : app_(argc_, argv_) {}

private:
    int argc_ = 1;
    char name_[5] = "test";
    char *argv_[2] = {name_, nullptr};
    QCoreApplication app_;
};

// A module created with an application on this thread, on a machine that
// starts offline, looking at the online state every few milliseconds.
class OnlinePollTest : public RuvDMFixture {
protected:
    // The fixture's app_ exists before SetUp runs, so Recreate builds the module on a thread that
    // already has an application, and the 5 ms poll keeps the waits short.
    void SetUp() override
    {
        RuvDMFixture::SetUp();
        online_->online = false;
        TRuvDMSetup setup = FixtureSetup();
        setup.onlineWaitMs = 0;
        setup.onlinePollMs = 5;
        setup.hooks.showNoInternet = [this](const QString &text, const QString &) { shown_.append(text); };
        setup.hooks.closeNoInternet = [this] { ++closed_; };
        Recreate(setup);
    }

    bool RunUntilOnlineIs(bool online)
    {
        return RunEventsUntil([&] { return dm_->IsOnline() == online; });
    }

    TestApplication app_;
    QStringList shown_;
    int closed_ = 0;
};

} // namespace

TEST_F(OnlinePollTest, AMachineThatStartsOfflineIsFollowedWhileTheProgramRuns)
{
    server_.Serve("/update6/saveUsage.php", Reply::Text("ok"));
    const QString url = Url("update6/saveUsage.php");
    EXPECT_FALSE(dm_->IsOnline());
    // While offline the post fails and never reaches the server: later only one request, ucid=2,
    // is recorded.
    EXPECT_FALSE(dm_->PostForm(url, QStringLiteral("ucid=1")));

    online_->online = true;
    ASSERT_TRUE(RunUntilOnlineIs(true));
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(dm_->StatusText(), QStringLiteral("Resuming the download"));
    EXPECT_TRUE(dm_->PostForm(url, QStringLiteral("ucid=2")));
    const auto requests = server_.RequestsTo("/update6/saveUsage.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "ucid=2");

    online_->online = false;
    // Going offline again shows the prompt once and leaves closed_ at 1.
    ASSERT_TRUE(RunUntilOnlineIs(false));
    EXPECT_EQ(shown_, QStringList {QStringLiteral("No internet connection. Do you want to exit?")});
    EXPECT_EQ(closed_, 1);
}

TEST(OnlinePoll, RunsOnlyOnTheThreadOfTheEventLoop)
{
    // With no application yet there is no poll, and a worker thread gets none even after the
    // application exists.
    EXPECT_FALSE(StartOnlinePoll(5, [] {}));
    TestApplication app;
    std::unique_ptr<QTimer> onWorker;
    std::thread([&] { onWorker = StartOnlinePoll(5, [] {}); }).join();
    EXPECT_FALSE(onWorker);

    int looks = 0;
    const std::unique_ptr<QTimer> poll = StartOnlinePoll(5, [&] { ++looks; });
    ASSERT_TRUE(poll);
    EXPECT_TRUE(RunEventsUntil([&] { return looks >= 3; }));
}

TEST(OnlineWatch, AServerOnThisMachineIsAlwaysReachable)
{
    const struct {
        const char *url;
        bool loopback;
    } cases[] = {
        {"http://localhost:8080/index.php", true},
        {"http://127.0.0.1/index.php", true},
        {"http://127.45.0.9/index.php", true},
        {"http://[::1]:81/index.php", true},
        {"http://128.0.0.1/index.php", false},
        {"http://example.test/index.php", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsLoopbackUrl(QString::fromLatin1(c.url)), c.loopback);
        if (c.loopback) {
            EXPECT_TRUE(InterfaceOnlineWatch(QString::fromLatin1(c.url)).IsOnline());
        }
    }
}

} // namespace conntest
