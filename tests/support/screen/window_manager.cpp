/*
 * Runs openbox as a child process and polls a second connection to the root window until a manager
 * announces itself; the destructor stops the process.
 */
#include "tests/support/screen/window_manager.h"

#include "tests/support/screen/root_window.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace testsupport {

bool WindowManager::Start()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        return false;
    process_.start(openbox, {QStringLiteral("--sm-disable")});
    // Managing once it names itself on the root window.
    const QDeadlineTimer deadline(20000);
    const RootWindow root;
    // Stops early when openbox exits, so a crash does not cost the whole 20 seconds.
    while (!root.HasWindowManager() && !deadline.hasExpired() && process_.state() != QProcess::NotRunning)
        QThread::msleep(20);
    return root.HasWindowManager();
}

WindowManager::~WindowManager()
{
    process_.terminate();
    // Kills openbox when it ignores terminate for 5 seconds.
    if (!process_.waitForFinished(5000))
        process_.kill();
    process_.waitForFinished(5000);
}

} // namespace testsupport
