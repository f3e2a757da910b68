#include "platform/debug_trace.h"

#include "platform/file_descriptor.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

// A sanitizer build's reports go where the run's own words go (see
// SendOthersStderrToTrace); other builds have no such function.
extern "C" void __sanitizer_set_report_fd(void *fd) __attribute__((weak));

namespace platform {

namespace {

std::mutex gTraceMutex;
// The stderr the process started with, once what others write there goes to
// the trace file instead; -1 until then.
std::atomic<int> gOwnStderr{-1};

bool TracedToStderr()
{
    return qgetenv("QUILLON_TRACE") == "-";
}

// What Qt says on the way that is no news to whoever started the run: each
// line named whole (its category, then its text up to the part that
// varies), so that every other warning, and any new one, still reaches
// stderr.
struct Chatter {
    const char *category;
    const char *text;
};
constexpr Chatter kChatter[] = {
    // The offscreen platform, on which a run without a display draws, notes
    // each window's request that it cannot carry out on a screen it has not.
    {"default", "This plugin does not support propagateSizeHints()"},
    {"default", "This plugin does not support raise()"},
    {"default", "This plugin does not support lower()"},
    {"default", "This plugin does not support grabbing the keyboard"},
    {"default", "This plugin does not support grabbing the mouse"},
    {"default", "This plugin does not support setting window opacity"},
    // Without XDG_RUNTIME_DIR (a run under `su -`) Qt makes a folder of its
    // own under /tmp, and says so.
    {"default", "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '"},
};

bool IsChatter(const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "default";
    return std::any_of(std::begin(kChatter), std::end(kChatter), [&](const Chatter &chatter) {
        return std::strcmp(category, chatter.category) == 0 && message.startsWith(QLatin1String(chatter.text));
    });
}

// The run's own warnings and Qt's reasons for what failed reach whoever
// started the run; notes and debugging lines stay in the trace.
bool ForStderr(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    switch (type) {
    case QtFatalMsg:
        return true;
    case QtWarningMsg:
    case QtCriticalMsg:
        return !IsChatter(context, message);
    case QtDebugMsg:
    case QtInfoMsg:
        return false;
    }
    return true;
}

void TraceQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message that writing the trace itself raised would wait for the
    // trace's own lock.
    thread_local bool writing = false;
    if (writing)
        return;
    const QString line = qFormatLogMessage(type, context, message);
    const bool toStderr = ForStderr(type, context, message);
    if (toStderr)
        WriteToStderr(line.toLocal8Bit() + '\n');
    // A trace on stderr has the line already.
    if (toStderr && TracedToStderr())
        return;
    writing = true;
    OutputDebugString(line);
    writing = false;
}

} // namespace

void OutputDebugString(const QString &text)
{
    const QByteArray target = qgetenv("QUILLON_TRACE");
    if (target.isEmpty())
        return;
    const QByteArray line = text.toUtf8() + '\n';
    std::lock_guard lock(gTraceMutex);
    if (target == "-") {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return;
    }
    // Opened per line so that several processes can share one trace file.
    QFile file(QFile::decodeName(target));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

void TraceQtMessages()
{
    qInstallMessageHandler(TraceQtMessage);
}

void WriteToStderr(const QByteArray &text)
{
    const int own = gOwnStderr.load();
    WriteWhole(own >= 0 ? own : STDERR_FILENO, text.constData(), text.size());
}

bool SendOthersStderrToTrace()
{
    const QByteArray target = qgetenv("QUILLON_TRACE");
    if (target.isEmpty() || target == "-")
        return false;
    const std::lock_guard lock(gTraceMutex);
    if (gOwnStderr.load() >= 0)
        return true;
    // As the trace's own lines open it (QFile's mode).
    const FileDescriptor trace(::open(target.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    const int own = trace.get() >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (own < 0)
        return false;
    // Our own lines go to the saved stderr before fd 2 changes, so none
    // written meanwhile (a worker's warning) lands in the trace. Should the
    // change fail, the saved stderr is still the true one.
    gOwnStderr = own;
    std::fflush(stderr);
    if (::dup2(trace.get(), STDERR_FILENO) < 0)
        return false;
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void *>(std::intptr_t(own)));
    return true;
}

} // namespace platform

void DebugTrace(std::string_view sourceFile, int line, const QString &text)
{
    constexpr int kBufferChars = 256;
    QString composed = QStringLiteral("Quillon.EXE: %1:%2 %3")
                           .arg(QString::fromUtf8(sourceFile.data(), qsizetype(sourceFile.size())))
                           .arg(line)
                           .arg(text);
    composed.truncate(kBufferChars - 1);
    platform::OutputDebugString(composed);
}
