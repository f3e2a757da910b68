#include "platform/debug_trace.h"

#include <QFile>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex gTraceMutex;

void TraceQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message that writing the trace itself raised would wait for the
    // trace's own lock.
    thread_local bool writing = false;
    if (writing)
        return;
    const QString line = qFormatLogMessage(type, context, message);
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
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
