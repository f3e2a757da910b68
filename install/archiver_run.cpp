// One 7zz child from an argument vector, started through the project's spawn in a folder given by
// descriptor when asked, its input written before it starts, its output read while the caller's
// pump runs every 50 ms; cancel kills it by its process id; it dies with the thread that started
// it (through the tether).
#include "install/archiver_run.h"

#include "platform/proc_self.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/spawn.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kWaitMs = 50;
constexpr qsizetype kErrorTail = 4096;

// Both ends of a pipe, each closed once: at the end of the scope, or
// earlier when it has been handed to the child.
class Pipe {
public:
    Pipe() { ok_ = ::pipe2(ends_, O_CLOEXEC) == 0; }
    ~Pipe() { CloseRead(); CloseWrite(); }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    bool Ok() const { return ok_; }
    int Read() const { return ends_[0]; }
    int Write() const { return ends_[1]; }
    void CloseRead() { Close(ends_[0]); }
    void CloseWrite() { Close(ends_[1]); }

private:
    static void Close(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int ends_[2] = {-1, -1};
    bool ok_ = false;
};

// The environment of the child: ours, with a UTF-8 locale so that names
// outside ASCII are neither mangled on disk nor in the listing.
std::vector<QByteArray> ChildEnvironment()
{
    std::vector<QByteArray> entries;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("LC_ALL=") && !entry.startsWith("LANG="))
            entries.push_back(entry);
    }
    entries.push_back("LC_ALL=C.UTF-8");
    return entries;
}

// The input goes into the pipe while we still hold its read end, so the
// write cannot meet a child that has already gone; the pipe's end is not
// blocking, so input beyond what the pipe holds fails here instead of
// waiting for ever on a child that is not there yet.
bool FillInput(int fd, const QByteArray &input)
{
    if (input.size() > ::fcntl(fd, F_GETPIPE_SZ) || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0)
        return false;
    qsizetype done = 0;
    while (done < input.size()) {
        const ssize_t n = ::write(fd, input.constData() + done, size_t(input.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads what is there on one descriptor; false once it is at its end.
bool Drain(int fd, const std::function<void(const QByteArray &)> &take)
{
    char buffer[16384];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n > 0)
        take(QByteArray(buffer, n));
    return n > 0;
}

} // namespace

QString ArchiverOutcome::Describe() const
{
    if (!started)
        return QStringLiteral("%1 could not be started").arg(kArchiverProgram);
    if (cancelled)
        return QStringLiteral("%1 stopped on request").arg(kArchiverProgram);
    QString last;
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    if (!lines.isEmpty())
        last = QString::fromUtf8(lines.last().trimmed());
    return QStringLiteral("%1 ended with code %2%3")
        .arg(kArchiverProgram)
        .arg(exitCode)
        .arg(last.isEmpty() ? QString() : QStringLiteral(": ") + last);
}

QString SharedFileName(int sharedFile)
{
    const bool procMounted = platform::ProcSelfMounted();
    return procMounted && sharedFile > STDERR_FILENO ? QStringLiteral("/proc/self/fd/%1").arg(sharedFile) : QString();
}

ArchiverOutcome RunArchiver(const QStringList &arguments, const QByteArray &input, const ArchiverCalls &calls,
                            int workingFolder, int sharedFile)
{
    ArchiverOutcome outcome;
    Pipe in, out, err;
    if (!in.Ok() || !out.Ok() || !err.Ok() || !FillInput(in.Write(), input))
        return outcome;
    in.CloseWrite();
    const QString program = QStandardPaths::findExecutable(kArchiverProgram);
    if (program.isEmpty())
        return outcome;
    // A descriptor among the standard three would be replaced in the child.
    if (sharedFile >= 0 && sharedFile <= STDERR_FILENO)
        return outcome;
    platform::SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = ChildEnvironment();
    request.input = in.Read();
    request.output = out.Write();
    request.errors = err.Write();
    request.workingFolder = workingFolder;
    request.inherited = sharedFile;
    request.diesWithStarter = true;
    platform::ChildProcess child = platform::Spawn(request);
    if (!child.Started())
        return outcome;
    outcome.started = true;
    // Only the child holds the writing ends now, so our reads end with it.
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();
    const auto takeOutput = [&](const QByteArray &chunk) {
        if (calls.onOutput)
            calls.onOutput(chunk);
        else
            outcome.output += chunk;
    };
    const auto takeErrors = [&](const QByteArray &chunk) {
        outcome.errors += chunk;
        if (outcome.errors.size() > kErrorTail)
            outcome.errors = outcome.errors.right(kErrorTail);
    };
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? out.Read() : -1, POLLIN, 0}, {errOpen ? err.Read() : -1, POLLIN, 0}};
        if (::poll(fds, 2, kWaitMs) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            outOpen = Drain(out.Read(), takeOutput);
        if (fds[1].revents)
            errOpen = Drain(err.Read(), takeErrors);
        if (calls.shouldStop && calls.shouldStop()) {
            child.Kill();
            outcome.cancelled = true;
            break;
        }
    }
    outcome.exitCode = child.Wait();
    return outcome;
}
