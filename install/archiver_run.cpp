// One 7zz child from an argument vector, started in a folder given by descriptor when asked
// (fchdir in the child), its input written before it starts, its output read while the caller's
// pump runs every 50 ms; cancel kills it by its process id; it dies with the thread that started
// it.
#include "install/archiver_run.h"

#include "platform/proc_self.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

std::vector<char *> Pointers(std::vector<QByteArray> &texts)
{
    std::vector<char *> pointers;
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What the child does between its start and the archiver's: everything it
// needs is made before it starts.
struct ChildStart {
    char *const *argv;
    char *const *envp;
    int input, output, errors, workingFolder, sharedFile;
    pid_t parent;
    const sigset_t *mask;
};

// A descriptor of ours as one of the child's standard three, open across
// the exec even where it already has that number.
[[gnu::no_sanitize("address,undefined")]] long OnStandardNumber(int from, int to)
{
    return from == to ? ::syscall(SYS_fcntl, from, F_SETFD, 0) : ::syscall(SYS_dup3, from, to, 0);
}

// The child, until it becomes the archiver, runs in its parent's memory
// while the parent's thread waits (vfork): raw system calls only, nothing
// that allocates or touches the library's state. It starts with every
// signal blocked, so no handler of the parent's runs on that shared memory;
// the handlers go back to the default (the child's table is its own) before
// the caller's mask is restored for the archiver.
[[noreturn, gnu::noinline, gnu::no_sanitize("address,undefined")]] void BecomeArchiver(const ChildStart &start)
{
    struct KernelSigaction {
        unsigned long handler;
        unsigned long flags;
        unsigned long restorer;
        unsigned long mask;
    };
    constexpr unsigned long kDefault = 0, kIgnore = 1;
    for (int signal = 1; signal < 65; ++signal) {
        KernelSigaction action {};
        if (::syscall(SYS_rt_sigaction, signal, nullptr, &action, sizeof action.mask) == 0 && action.handler != kDefault
            && action.handler != kIgnore) {
            const KernelSigaction fallback {};
            ::syscall(SYS_rt_sigaction, signal, &fallback, nullptr, sizeof action.mask);
        }
    }
    // The child dies with the thread that started it: a program that is
    // killed while it extracts leaves no archiver writing on behind it.
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) == 0 && ::syscall(SYS_getppid) == start.parent
        && OnStandardNumber(start.input, STDIN_FILENO) >= 0 && OnStandardNumber(start.output, STDOUT_FILENO) >= 0
        && OnStandardNumber(start.errors, STDERR_FILENO) >= 0
        && (start.workingFolder < 0 || ::syscall(SYS_fchdir, start.workingFolder) == 0)
        && (start.sharedFile < 0 || ::syscall(SYS_fcntl, start.sharedFile, F_SETFD, 0) == 0)
        && ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, start.mask, nullptr, sizeof(unsigned long)) == 0)
        ::syscall(SYS_execve, start.argv[0], start.argv, start.envp);
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// vfork, not fork: a copy of the caller's address space (page tables and
// all, then a fault for each page either side writes) costs the start of
// every archiver run several milliseconds, and the child needs none of it.
pid_t StartChild(const ChildStart &start)
{
    const pid_t pid = ::vfork();
    if (pid == 0)
        BecomeArchiver(start);
    return pid;
}

pid_t Spawn(const QString &program, const QStringList &arguments, int input, int output, int errors,
            int workingFolder, int sharedFile)
{
    std::vector<QByteArray> argv {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        argv.push_back(argument.toUtf8());
    std::vector<QByteArray> env = ChildEnvironment();
    std::vector<char *> argPointers = Pointers(argv);
    std::vector<char *> envPointers = Pointers(env);

    sigset_t all, mask;
    ::sigfillset(&all);
    if (::pthread_sigmask(SIG_SETMASK, &all, &mask) != 0)
        return -1;
    const ChildStart start {argPointers.data(), envPointers.data(), input, output, errors, workingFolder, sharedFile,
                            ::getpid(), &mask};
    const pid_t pid = StartChild(start);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return pid;
}

// The input goes into the pipe while we still hold its read end, so the
// write can neither block (it is far below a pipe's capacity) nor meet a
// child that has already gone.
bool FillInput(int fd, const QByteArray &input)
{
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

int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    const pid_t pid = Spawn(program, arguments, in.Read(), out.Write(), err.Write(), workingFolder, sharedFile);
    if (pid < 0)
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
            ::kill(pid, SIGKILL);
            outcome.cancelled = true;
            break;
        }
    }
    outcome.exitCode = WaitFor(pid);
    return outcome;
}
