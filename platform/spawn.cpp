// Spawn: posix_spawn, whose child (a vfork-like clone in the C library) runs
// only the library's own code until the exec, so no kernel layout or ABI of
// ours is assumed; the signal reset and the descriptors are file actions and
// attributes the library carries out in the child.
#include "platform/spawn.h"

#include "platform/file_descriptor.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The C library's header of 2.36 declares pidfd_open without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

extern char **environ;

namespace platform {

namespace {

constexpr char kTetherName[] = "tethered-exec";

std::vector<char *> Pointers(std::vector<QByteArray> &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// posix_spawn's objects, destroyed at the end of the scope.
struct SpawnObjects {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool ok = false;
    SpawnObjects()
    {
        if (::posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (::posix_spawnattr_init(&attributes) != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ok = true;
    }
    ~SpawnObjects()
    {
        if (!ok)
            return;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    SpawnObjects(const SpawnObjects &) = delete;
    SpawnObjects &operator=(const SpawnObjects &) = delete;
};

// A descriptor to become one of the child's standard three; one that already
// has a number the child's standard three take would be overwritten before its
// turn, so it is copied above them first.
int AboveStandard(int fd, std::optional<FileDescriptor> &holder)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    holder.emplace(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    return holder->get();
}

bool Describe(SpawnObjects &spawn, const SpawnRequest &request, int input, int output, int errors)
{
    posix_spawn_file_actions_t *actions = &spawn.actions;
    // The actions run in order: the folder first, while its descriptor is
    // still open in the child.
    if (request.workingFolder >= 0) {
        if (::posix_spawn_file_actions_addfchdir_np(actions, request.workingFolder) != 0)
            return false;
    } else if (!request.workingFolderPath.isEmpty()) {
        if (::posix_spawn_file_actions_addchdir_np(actions, QFile::encodeName(request.workingFolderPath).constData()) != 0)
            return false;
    }
    const int standard[3] = {input, output, errors};
    for (int number = 0; number < 3; ++number) {
        // adddup2 onto its own number clears close-on-exec (C library 2.29 on).
        const int result = standard[number] >= 0
            ? ::posix_spawn_file_actions_adddup2(actions, standard[number], number)
            : ::posix_spawn_file_actions_addopen(actions, number, "/dev/null", number == 0 ? O_RDONLY : O_WRONLY, 0);
        if (result != 0)
            return false;
    }
    // Everything else of ours is closed, the one kept descriptor aside: one
    // opened somewhere without close-on-exec (a library's socket) does not
    // reach the child. A close of a number that is not open is no error.
    const int kept = request.inherited > STDERR_FILENO ? request.inherited : -1;
    if (kept > 0) {
        if (::posix_spawn_file_actions_adddup2(actions, kept, kept) != 0)
            return false;
        for (int fd = STDERR_FILENO + 1; fd < kept; ++fd) {
            if (::posix_spawn_file_actions_addclose(actions, fd) != 0)
                return false;
        }
    }
    if (::posix_spawn_file_actions_addclosefrom_np(actions, kept > 0 ? kept + 1 : STDERR_FILENO + 1) != 0)
        return false;
    // Every signal at its default and none blocked: what we ignore or block
    // is ours, not the child's.
    sigset_t all, none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | (request.ownSession ? POSIX_SPAWN_SETSID : 0);
    return ::posix_spawnattr_setflags(&spawn.attributes, flags) == 0
        && ::posix_spawnattr_setsigdefault(&spawn.attributes, &all) == 0
        && ::posix_spawnattr_setsigmask(&spawn.attributes, &none) == 0;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        Kill();
        Wait();
    }
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        ChildProcess gone(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

void ChildProcess::Kill() const
{
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
}

int ChildProcess::Wait()
{
    if (pid_ <= 0)
        return -1;
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return result > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::WaitFor(int milliseconds, int &exitCode)
{
    if (pid_ <= 0)
        return false;
    const FileDescriptor process(::pidfd_open(pid_, 0));
    if (process.get() >= 0) {
        pollfd end {process.get(), POLLIN, 0};
        int ready;
        while ((ready = ::poll(&end, 1, milliseconds)) < 0 && errno == EINTR) {
        }
        if (ready <= 0)
            return false;
    }
    exitCode = Wait();
    return true;
}

pid_t ChildProcess::Release()
{
    const pid_t pid = std::exchange(pid_, -1);
    if (pid > 0) {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return pid;
}

QString TetherPath()
{
    static const QString path = [] {
        const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        return self.isEmpty() ? QString() : self.left(self.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1String(kTetherName);
    }();
    return path;
}

ChildProcess Spawn(const SpawnRequest &request)
{
    std::optional<FileDescriptor> inputHolder, outputHolder, errorsHolder;
    const int input = AboveStandard(request.input, inputHolder);
    const int output = AboveStandard(request.output, outputHolder);
    const int errors = AboveStandard(request.errors, errorsHolder);
    if ((request.input >= 0 && input < 0) || (request.output >= 0 && output < 0) || (request.errors >= 0 && errors < 0))
        return ChildProcess();

    std::vector<QByteArray> argv;
    if (request.diesWithStarter) {
        const QString tether = TetherPath();
        if (tether.isEmpty() || ::access(QFile::encodeName(tether).constData(), X_OK) != 0) {
            qWarning("%s cannot start: %s is missing beside the program", qPrintable(request.program),
                     qPrintable(tether.isEmpty() ? QString::fromLatin1(kTetherName) : tether));
            errno = ENOENT;
            return ChildProcess();
        }
        argv.push_back(QFile::encodeName(tether));
        argv.push_back(QByteArray::number(::getpid()));
    }
    argv.push_back(QFile::encodeName(request.program));
    for (const QString &argument : request.arguments)
        argv.push_back(argument.toUtf8());
    std::vector<QByteArray> environment = request.environment;
    std::vector<char *> argPointers = Pointers(argv);
    std::vector<char *> envPointers = Pointers(environment);

    SpawnObjects spawn;
    if (!spawn.ok || !Describe(spawn, request, input, output, errors))
        return ChildProcess();
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, argPointers.front(), &spawn.actions, &spawn.attributes, argPointers.data(),
                                     request.environment.empty() ? environ : envPointers.data());
    if (result != 0) {
        errno = result;
        return ChildProcess();
    }
    return ChildProcess(pid);
}

} // namespace platform
