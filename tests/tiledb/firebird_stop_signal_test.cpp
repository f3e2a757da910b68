// A stop signal while a Firebird database is open is the run's: the client
// library's own handlers, which shut the engine down, are kept off.
#include "tests/tiledb/firebird_test_support.h"

#include "platform/stop_signals.h"
#include "tests/support/test_application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>

using testsupport::CreateTileDatabase;
using testsupport::TileSchema;

TEST_F(FirebirdTest, AStopSignalReachesTheRunAndLeavesTheEngineUp)
{
    testsupport::EnsureApplication<QCoreApplication>();
    const QString path = DatabasePath(QStringLiteral("stop.fdb"));
    CreateTileDatabase(path, TileSchema::Current, QStringLiteral("INSERT INTO INFO VALUES ('IDBAZY', '42', 0);\n"));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        int received = 0;
        platform::StopSignals stop([&received](int s) { received = s; });
        struct sigaction ours {};
        ASSERT_EQ(::sigaction(signal, nullptr, &ours), 0);
        auto engine = Engine(0);
        ASSERT_TRUE(engine->OpenDB(path));
        ASSERT_EQ(engine->GetInfo(QStringLiteral("IDBAZY"), QString()), QStringLiteral("42"));
        struct sigaction now {};
        ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, ours.sa_handler) << "the client library took the signal over";

        ASSERT_EQ(::raise(signal), 0);
        for (const QDeadlineTimer deadline(10000); received == 0 && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(received, signal);
        // Whatever the library would have done on its own threads has had
        // its time; the connection still answers.
        QThread::msleep(300);
        EXPECT_EQ(engine->GetInfo(QStringLiteral("IDBAZY"), QString()), QStringLiteral("42"));
        engine->CloseDB();
    }
}
