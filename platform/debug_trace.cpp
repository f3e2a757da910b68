#include "platform/debug_trace.h"

#include <QFile>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex gTraceMutex;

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

} // namespace platform

void DebugTrace(const char *sourceFile, int line, const QString &text)
{
    constexpr int kBufferChars = 256;
    QString composed = QStringLiteral("Quillon.EXE: %1:%2 %3")
                           .arg(QString::fromUtf8(sourceFile))
                           .arg(line)
                           .arg(text);
    composed.truncate(kBufferChars - 1);
    platform::OutputDebugString(composed);
}
