#include "platform/processes.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace platform {

namespace {

// At most `limit` bytes; none unless given: an environment can be long.
QByteArray ReadProcFile(const QString &path, qint64 limit = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return limit < 0 ? file.readAll() : file.read(limit);
}

// Test runs share the machine's process list; each one names its programs'
// scope, and then sees only processes of that scope. Unset, every process.
constexpr char kScopeVariable[] = "QUILLON_PROCESS_SCOPE";

bool InScope(qint64 pid, const QByteArray &scopeEntry)
{
    const QByteArray environment = ReadProcFile(QStringLiteral("/proc/%1/environ").arg(pid));
    return environment.split('\0').contains(scopeEntry);
}

QString LastComponent(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

QString ProcessExeName(qint64 pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    const QByteArray cmdline = ReadProcFile(base + QStringLiteral("cmdline"), 4096);
    const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0'));
    QString name = LastComponent(QString::fromLocal8Bit(argv0));
    if (name.isEmpty())
        name = QString::fromLocal8Bit(ReadProcFile(base + QStringLiteral("comm"), 4096)).trimmed();
    return name;
}

QList<ProcessEntry> ListProcesses()
{
    QList<ProcessEntry> processes;
    const QByteArray scope = qgetenv(kScopeVariable);
    const QByteArray scopeEntry = QByteArray(kScopeVariable) + '=' + scope;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        if (!scope.isEmpty() && !InScope(pid, scopeEntry))
            continue;
        const QString name = ProcessExeName(pid);
        if (!name.isEmpty())
            processes.append({pid, name});
    }
    return processes;
}

} // namespace platform
