#include "environment/running_programs.h"

#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/processes.h"
#include "platform/window_messages.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

int CountProcesses(const QString &fileName)
{
    const QString base = QFileInfo(fileName).completeBaseName().toLower();
    int count = 0;
    for (const platform::ProcessEntry &process : platform::ListProcesses()) {
        if (process.exeName.toLower().contains(base))
            ++count;
    }
    return count;
}

TEngineCheck::TEngineCheck(QStringList engineFiles) : engineFiles_(std::move(engineFiles)) {}

bool TEngineCheck::IsRunning()
{
    const uint32_t now = platform::GetTickCount();
    // Unsigned difference: the wrap of the tick counter is harmless.
    if (evaluated_ && now - lastTick_ < kReuseMs)
        return lastResult_;
    lastResult_ = std::any_of(engineFiles_.cbegin(), engineFiles_.cend(),
                              [](const QString &file) { return CountProcesses(file) > 0; });
    lastTick_ = now;
    evaluated_ = true;
    if (lastResult_) {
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
    static TEngineCheck check;
    return check.IsRunning();
}

void NotifyRunningInstance()
{
    const platform::WindowMessage message = platform::RegisterWindowMessage(QStringLiteral("C_RUN"));
    const auto window = platform::FindWindow(QStringLiteral("TFakeForm"));
    if (window && platform::PostMessage(*window, message, 0, 0))
        DebugTrace("my_setup", __LINE__, QStringLiteral("PostMessage done"));
}
