#include "platform/processes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>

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

// The kernel keeps a process's name in 15 characters; a longer one is cut.
constexpr qsizetype kShortNameLength = 15;

std::atomic<int> listReadings {0};

QString ProcFolder(qint64 pid)
{
    return QStringLiteral("/proc/%1/").arg(pid);
}

QString ShortName(qint64 pid)
{
    return QString::fromLocal8Bit(ReadProcFile(ProcFolder(pid) + QStringLiteral("comm"), 4096)).trimmed();
}

bool ContainsAny(const QString &name, const QStringList &parts)
{
    const QString lower = name.toLower();
    return std::any_of(parts.cbegin(), parts.cend(), [&lower](const QString &part) { return lower.contains(part); });
}

// Calls `visit` with every process id of the list, in scope.
template <typename Visit>
void ForEachProcess(Visit visit)
{
    ++listReadings;
    const QByteArray scope = qgetenv(kScopeVariable);
    const QByteArray scopeEntry = QByteArray(kScopeVariable) + '=' + scope;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            visit(pid, [&] { return scope.isEmpty() || InScope(pid, scopeEntry); });
    }
}

} // namespace

QString ProcessExeName(qint64 pid)
{
    const QByteArray cmdline = ReadProcFile(ProcFolder(pid) + QStringLiteral("cmdline"), 4096);
    const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0'));
    QString name = LastComponent(QString::fromLocal8Bit(argv0));
    if (name.isEmpty())
        name = ShortName(pid);
    return name;
}

QList<ProcessEntry> ListProcesses()
{
    QList<ProcessEntry> processes;
    ForEachProcess([&processes](qint64 pid, auto inScope) {
        if (!inScope())
            return;
        const QString name = ProcessExeName(pid);
        if (!name.isEmpty())
            processes.append({pid, name});
    });
    return processes;
}

// A program started through a Windows compatibility layer names itself in
// its short name too, so the command line is rarely needed.
QList<ProcessEntry> FindProcesses(const QStringList &parts)
{
    QList<ProcessEntry> processes;
    ForEachProcess([&](qint64 pid, auto inScope) {
        const QString shortName = ShortName(pid);
        if (shortName.isEmpty() || (shortName.size() < kShortNameLength && !ContainsAny(shortName, parts)))
            return;
        const QString name = ProcessExeName(pid);
        if (ContainsAny(name, parts) && inScope())
            processes.append({pid, name});
    });
    return processes;
}

int ProcessListReadings()
{
    return listReadings.load();
}

} // namespace platform
