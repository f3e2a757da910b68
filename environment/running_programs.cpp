/*
 * Processes are counted by matching the lowered base name against the platform's process list.
 * TEngineCheck caches its answer, and the free check keeps one static instance of it.
 * NotifyRunningInstance posts a registered message to a window found by its class name.
 */
#include "environment/running_programs.h"

#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/processes.h"
#include "platform/window_messages.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// completeBaseName drops only the last suffix: "icad.exe" gives "icad" and "a.b.exe" gives "a.b".
QString LowerBaseName(const QString &fileName)
{
    return QFileInfo(fileName).completeBaseName().toLower();
}

} // namespace

int CountProcesses(const QString &fileName)
{
    return int(platform::FindProcesses({LowerBaseName(fileName)}).size());
}

TEngineCheck::TEngineCheck(const QStringList &engineFiles)
{
    for (const QString &file : engineFiles)
        engineNames_.append(LowerBaseName(file));
}

bool TEngineCheck::IsRunning()
{
    const uint32_t now = platform::GetTickCount();
    // Unsigned difference: the wrap of the tick counter is harmless.
    if (evaluated_ && now - lastTick_ < kReuseMs)
        return lastResult_;
    lastResult_ = !platform::FindProcesses(engineNames_).isEmpty();
    // The tick moves only on a fresh read, so reused answers do not stretch the reuse window.
    lastTick_ = now;
    evaluated_ = true;
    if (lastResult_) {
        // The count saturates and is never reset: the first four running answers return untraced,
        // and the fifth and every later one are traced.
        runningCount_ = std::min(runningCount_ + 1, kQuietRunningAnswers);
        if (runningCount_ < kQuietRunningAnswers)
            return lastResult_;
    }
    DebugTrace("my_setup", __LINE__,
               lastResult_ ? QStringLiteral("SprawdzCzyUruchomionyIcad true")
                           : QStringLiteral("SprawdzCzyUruchomionyIcad fail"));
    return lastResult_;
}

bool SprawdzCzyUruchomionyIcad()
{
    // Built on first call with the default engine names.
    static TEngineCheck check;
    return check.IsRunning();
}

void NotifyRunningInstance()
{
    const platform::WindowMessage message = platform::RegisterWindowMessage(QStringLiteral("C_RUN"));
    const auto window = platform::FindWindow(QStringLiteral("TFakeForm"));
    // A missing window or a failed post leaves no trace.
    if (window && platform::PostMessage(*window, message, 0, 0))
        DebugTrace("my_setup", __LINE__, QStringLiteral("PostMessage done"));
}
