#include "tests/app/program_run.h"

#include "environment/my_setup.h"
#include "platform/clock.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/tdatetime.h"
#include "platform/window_messages.h"
#include "tests/support/confined_changes.h"
#include "ui/window/banner_browser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace apptest {

namespace {

constexpr int kRunTimeoutMs = 60000;

// A visible run lasts until someone closes its window.
void CloseMainWindowWhen(const std::function<bool()> &ready)
{
    const auto window = platform::FindWindow(QStringLiteral("TFormStart"));
    if (window && (!ready || ready()))
        platform::PostMessage(*window, 0x0010, 0, 0);
}

bool AnyProgramRunsFrom(const QString &folder)
{
    for (const platform::ProcessEntry &process : platform::ListProcesses()) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(process.pid)).symLinkTarget();
        if (exe.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

void CopyExecutable(const QString &source, const QString &target)
{
    testsupport::Remove(target);
    ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &status), 0) << source.toStdString();
    ASSERT_TRUE(testsupport::SetMode(target, status.st_mode & 07777));
}

// The user "nobody" and its group.
constexpr uid_t kUnprivilegedId = 65534;

void HandOver(const QString &folder)
{
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kUnprivilegedId, kUnprivilegedId), 0);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(entries.next()).constData(), kUnprivilegedId, kUnprivilegedId), 0);
}

template <typename Change>
void WithProgramKey(Change change)
{
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kProgramKey, true));
    change(reg);
}

} // namespace

ProgramFolder::ProgramFolder()
    : folder_(env_.FilePath(QStringLiteral("program"))), trace_(env_.FilePath(QStringLiteral("trace.txt")))
{
    QDir().mkpath(folder_);
}

QString ProgramFolder::FilePath(const QString &name) const
{
    return folder_ + QLatin1Char('/') + name;
}

// With the banner strip's module and the archiver's tether beside it, as the
// program is installed.
void ProgramFolder::InstallProgram(const QString &name) const
{
    CopyExecutable(QStringLiteral(QUILLON_APP_PATH), FilePath(name));
    CopyExecutable(QStringLiteral(QUILLON_BANNER_BROWSER_MODULE), FilePath(QString::fromLatin1(kBannerBrowserModule)));
    CopyExecutable(QStringLiteral(QUILLON_TETHER), FilePath(QStringLiteral("tethered-exec")));
}

void ProgramFolder::InstallCopyOf(const QString &program, const QString &name) const
{
    CopyExecutable(program, FilePath(name));
}

RunResult ProgramFolder::Run(const QStringList &arguments, const QString &name, const QString &workingFolder) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLON_TRACE"), trace_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform_);
    // The window's banner strip is a Chromium browser (not started as root,
    // as the program decides for itself): it frees some objects through a
    // base of another size, and keeps allocations until the process ends
    // (see tests/ui_webview).
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:abort_on_error=1"))
                           + QStringLiteral(":new_delete_type_mismatch=0"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" QUILLON_BROWSER_LSAN_SUPP));
    // On a display the desktop's graphics libraries are unloaded before the
    // leak check, so what they keep has no library to be suppressed by; the
    // offscreen runs of the same program keep the check.
    if (platform_ != QStringLiteral("offscreen"))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    const bool dropRoot = unprivileged_ && ::geteuid() == 0;
    if (dropRoot) {
        HandOver(env_.Path());
        environment.insert(QStringLiteral("HOME"), env_.Path());
    }
    // A signal sent before the program runs stays pending, blocked, across
    // its exec.
    const int pending = pendingSignal_;
    // A group of its own, so a run that outlives its time is ended with
    // whatever it started: a child left behind would keep running after the
    // test, parented to init. Out of the terminal's group, it no longer
    // gets the terminal's interrupt, so the test's own end kills it; that
    // is set after the change of user, which clears it.
    const pid_t test = ::getpid();
    process.setChildProcessModifier([dropRoot, pending, test] {
        if (::setpgid(0, 0) != 0)
            ::_exit(126);
        if (dropRoot
            && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0))
            ::_exit(126);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test)
            ::_exit(126);
        if (pending != 0) {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, pending);
            if (::sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0 || ::raise(pending) != 0)
                ::_exit(126);
        }
    });
    for (const QString &name : leftOut_)
        environment.remove(name);
    environment.insert(set_);
    // Only this environment's folder is handed over: a root or runtime folder
    // named elsewhere (another environment made after this one) stays
    // root's, the run can neither keep its settings nor bind its window's
    // socket, and a test that drives it once its window is found would wait
    // out the run's whole time.
    for (const char *name : {"QUILLON_ROOT", "XDG_RUNTIME_DIR"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (dropRoot && environment.contains(QString::fromLatin1(name))
            && !value.startsWith(env_.Path() + QLatin1Char('/'))) {
            ADD_FAILURE() << name << "=" << value.toStdString() << " is not below the program's environment "
                          << env_.Path().toStdString() << ", which alone is handed to the user the run runs as";
            return {};
        }
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder.isEmpty() ? folder_ : workingFolder);
    process.start(FilePath(name), arguments);
    RunResult result;
    const QDeadlineTimer deadline(runTimeoutMs_);
    const bool started = process.waitForStarted(runTimeoutMs_);
    bool signalled = false;
    while (started && process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        CloseMainWindowWhen(closeWhen_);
        if (signal_ != 0 && !signalled && signalWhen_()) {
            ::kill(pid_t(process.processId()), signal_);
            signalled = true;
        }
        process.waitForFinished(50);
    }
    result.finished = started && process.state() == QProcess::NotRunning;
    result.exitCode = process.exitCode();
    result.normalExit = process.exitStatus() == QProcess::NormalExit;
    result.errorOutput = process.readAllStandardError();
    if (started && !result.finished) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
    return result;
}

// The user the engine runs as reaches its folder: the environment is handed
// over to it first.
std::unique_ptr<FakeProcess> ProgramFolder::StartEngine() const
{
    const bool dropRoot = unprivileged_ && ::geteuid() == 0;
    if (dropRoot)
        HandOver(env_.Path());
    return std::make_unique<FakeProcess>(env_.FilePath(QStringLiteral("engine")), QStringLiteral("icad.exe"), dropRoot);
}

// A process in the middle of exec briefly has no readable executable link,
// so "nothing runs" must be seen a few times in a row to be believed.
bool ProgramFolder::WaitForProgramsToEnd() const
{
    const QDeadlineTimer deadline(kRunTimeoutMs);
    for (int quietLooks = 0; quietLooks < 5;) {
        quietLooks = AnyProgramRunsFrom(folder_) ? 0 : quietLooks + 1;
        CloseMainWindowWhen(closeWhen_);
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QString ProgramFolder::Trace() const
{
    return QString::fromUtf8(testsupport::ReadFile(trace_));
}

int ProgramFolder::CountTraceLines(const QString &text) const
{
    int count = 0;
    for (const QString &line : Trace().split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char(' ') + text))
            ++count;
    }
    return count;
}

// The number is the next line the run writes itself; lines of the web
// engine's threads and helper processes, which share a trace file, may stand
// between.
int ProgramFolder::LastTracedStep() const
{
    const QStringList trace = Trace().split(QLatin1Char('\n'));
    for (qsizetype i = trace.size() - 2; i >= 0; --i) {
        if (trace[i] != QStringLiteral("step: "))
            continue;
        for (qsizetype next = i + 1; next < trace.size(); ++next) {
            bool number = false;
            const int step = trace[next].toInt(&number);
            if (number)
                return step;
        }
    }
    return -1;
}

FakeProcess::FakeProcess(const QString &folder, const QString &name, bool unprivileged)
{
    if (unprivileged && ::geteuid() == 0) {
        process_.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)
                ::_exit(126);
        });
    }
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString path = folder + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    CopyExecutable(sleep, path);
    process_.start(path, {QStringLiteral("60")});
    EXPECT_TRUE(process_.waitForStarted());
    // Named by its first argument once exec has replaced the fork.
    const QDeadlineTimer deadline(5000);
    while (platform::ProcessExeName(process_.processId()) != name && !deadline.hasExpired())
        QThread::msleep(5);
}

FakeProcess::~FakeProcess()
{
    process_.kill();
    process_.waitForFinished();
}

QByteArray MapsOfProgram(const QString &program)
{
    for (const platform::ProcessEntry &process : platform::ListProcesses()) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(process.pid)).symLinkTarget() != program)
            continue;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.pid));
        if (maps.open(QIODevice::ReadOnly))
            return maps.readAll();
    }
    return {};
}

void SetLastUpdateDaysAgo(double days)
{
    WithProgramKey([days](TRegistry &reg) {
        reg.WriteDateTime(kLastUpdateValue, platform::ToTDateTime(platform::Now()) - days);
    });
}

void SetAllowSilentMode(int value)
{
    WithProgramKey([value](TRegistry &reg) { reg.WriteInteger(QStringLiteral("AllowSilentMode"), value); });
}

void SetProgramValue(const QString &name, const QString &value)
{
    WithProgramKey([&](TRegistry &reg) { reg.WriteString(name, value); });
}

QString ProgramString(const QString &name)
{
    TRegistry reg(HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(kProgramKey) && reg.GetDataType(name) == rdString ? reg.ReadString(name) : QString();
}

int ProgramInteger(const QString &name)
{
    TRegistry reg(HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(kProgramKey) && reg.GetDataType(name) == rdInteger ? reg.ReadInteger(name) : -1;
}

bool ProgramValueExists(const QString &name)
{
    TRegistry reg(HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(kProgramKey) && reg.ValueExists(name);
}

} // namespace apptest
