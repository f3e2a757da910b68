/*
 * Tests window messaging. RegisterWindowMessage turns a name into a number of 0xC000 or more,
 * ignoring case, and gives 0 for an empty name. A WindowMessageListener made under a class name
 * creates a window that FindWindow can locate, and PostMessage delivers to it a datagram that
 * Receive returns as "NAME wparam lparam". Stale handles, names with path parts, lookups that must
 * create no folder, and posting to a full queue are also covered.
 */
#include "platform/window_messages.h"
#include "tests/support/test_environment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;

TEST(WindowMessages, RegisteredNumbersAreStableAndIgnoreCase)
{
    const WindowMessage run = RegisterWindowMessage(QStringLiteral("C_RUN"));
    EXPECT_GE(run, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("c_run")), run);
    EXPECT_NE(RegisterWindowMessage(QStringLiteral("C_HIDE")), run);
    // The number maps back to the spelling "C_RUN", not to the lowercase one registered
    // afterwards.
    EXPECT_EQ(WindowMessageName(run), QStringLiteral("C_RUN"));
    EXPECT_EQ(RegisterWindowMessage(QString()), 0u);
}

TEST(WindowMessages, ListenerReceivesThePostedDatagram)
{
    testsupport::TestEnvironment env;
    WindowMessageListener listener(QStringLiteral("TFakeForm"));
    ASSERT_TRUE(listener.IsListening());
    const auto window = FindWindow(QStringLiteral("TFakeForm"));
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(PostMessage(*window, RegisterWindowMessage(QStringLiteral("C_RUN")), 0, 0));
    EXPECT_TRUE(PostMessage(*window, RegisterWindowMessage(QStringLiteral("C_LOCK")), 7, -1));
    // Messages arrive in the order they were posted, with both parameters written in decimal and
    // -1 kept signed.
    EXPECT_EQ(listener.Receive(1000), QStringLiteral("C_RUN 0 0"));
    EXPECT_EQ(listener.Receive(1000), QStringLiteral("C_LOCK 7 -1"));
}

TEST(WindowMessages, NoListenerMeansNoWindowAndPostFails)
{
    testsupport::TestEnvironment env;
    EXPECT_FALSE(FindWindow(QStringLiteral("TFakeForm")).has_value());
    WindowHandle stale;
    {
        WindowMessageListener gone(QStringLiteral("TFakeForm"));
        // The handle is copied while the listener lives, and posting to it after the listener is
        // gone fails.
        stale = *FindWindow(QStringLiteral("TFakeForm"));
    }
    EXPECT_FALSE(PostMessage(stale, RegisterWindowMessage(QStringLiteral("C_RUN")), 0, 0));
    // A class name that climbs out of its folder finds nothing.
    EXPECT_FALSE(FindWindow(QStringLiteral("../escape")).has_value());
}

// Looking for a window makes no folder: one made by a process of another
// user (root looking for an ordinary user's window) would be closed to the
// user whose window is to listen there.
TEST(WindowMessages, LookingForAWindowCreatesNoFolder)
{
    testsupport::TestEnvironment env;
    const QString runtime = env.FilePath(QStringLiteral("xdg-run/quillon"));
    EXPECT_FALSE(FindWindow(QStringLiteral("TFormStart")).has_value());
    EXPECT_FALSE(QFileInfo::exists(runtime));
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());
    // Even with XDG_RUNTIME_DIR unset, a lookup must still create nothing, which is checked under
    // the environment's root folder.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(FindWindow(QStringLiteral("TFormStart")).has_value());
    EXPECT_FALSE(QFileInfo::exists(env.FilePath(QStringLiteral("root"))));
    // The listener makes it.
    WindowMessageListener listener(QStringLiteral("TFormStart"));
    EXPECT_TRUE(listener.IsListening());
    EXPECT_TRUE(FindWindow(QStringLiteral("TFormStart")).has_value());
}

TEST(WindowMessages, PostNeverBlocksOnAFullListener)
{
    testsupport::TestEnvironment env;
    WindowMessageListener listener(QStringLiteral("Busy"));
    const auto window = FindWindow(QStringLiteral("Busy"));
    ASSERT_TRUE(window.has_value());
    const WindowMessage alive = RegisterWindowMessage(QStringLiteral("C_ALIVE"));
    // The loop stops at the first failure, and 5000 posts bound it. Exactly one failure shows that
    // the queue filled and PostMessage returned false instead of blocking.
    int failures = 0;
    for (int i = 0; i < 5000 && failures == 0; ++i)
        failures += PostMessage(*window, alive, 0, 0) ? 0 : 1;
    EXPECT_EQ(failures, 1) << "the queue never filled up";
}
