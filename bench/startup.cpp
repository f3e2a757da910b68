// Start-up: from the launch of Quillon.exe to its first request at the test
// server, less the step timer's ticks that come before it by design, against
// a bare Qt program that shows a window and sends one request; also the time
// with the ticks, and each side's processor time up to its request. Then on
// an X display of its own (Xvfb), as an ordinary user and as root, with the
// banner strip's module installed: the time to the first frame on the
// screen and to the first request, against a minimal Qt Widgets window with
// a label and a tree.
// Usage: bench_startup [rounds]  (see README.md)
#include "bench/bench_support.h"
#include "bench/first_frame.h"
#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "ui/window/banner_browser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMinimumRounds = 7;
// The step machine's timer ticks every 500 ms and the server check is its
// second tick: the program's own start is what lies beyond that.
constexpr double kTicksBeforeFirstRequest = 2 * 0.5;
constexpr auto kWaitLimit = std::chrono::seconds(60);
const std::string kProgramPath = "/update7-general.php";
const std::string kBarePath = "/bare-start";

// When the first request of a launch arrived; zero before.
std::atomic<Clock::rep> firstRequest {0};
// The launched process's processor clock (user + system of all its threads,
// ended ones too), read when its first request arrives: the same measure for
// both sides, as neither has ended then. Set once the launch has it.
std::atomic<bool> clockReady {false};
std::atomic<clockid_t> launchedClock {};
std::atomic<double> cpuAtRequest {-1};

// What a launch took up to its first request.
struct Launched {
    double seconds = 0;
    double cpuSeconds = 0; // user + system
    double frameSeconds = 0; // to the first frame on the X display, where watched
};

// Its own process group, so that whatever it started ends with it; as the
// user `uid` (and its group) where that is not 0.
pid_t Spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &extraEnvironment, uid_t uid = 0)
{
    std::vector<std::string> environment = extraEnvironment;
    for (char **entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char *> argv, envp;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    if (uid != 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setpgid(0, 0) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Seconds from the launch to the first request, and the processor time
// until then; nothing when no request came or, for a program expected to
// end by itself, it ended badly. The program is ended once the request is in.
std::optional<Launched> Launch(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                               bool endsByItself, uid_t uid = 0, bench::FirstFrameWatch *frames = nullptr)
{
    firstRequest = 0;
    if (frames)
        frames->Reset();
    clockReady = false;
    cpuAtRequest = -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(arguments, environment, uid);
    if (pid < 0)
        return std::nullopt;
    clockid_t clock {};
    if (::clock_getcpuclockid(pid, &clock) == 0) {
        launchedClock = clock;
        clockReady = true;
    }
    int status = 0;
    bool ended = false;
    while (!ended && firstRequest == 0 && Clock::now() - start < kWaitLimit) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A frame flushed just before the request is seen a moment later.
    const Clock::time_point requested = Clock::now();
    while (frames && frames->FirstFrame() == 0 && !ended && Clock::now() - requested < std::chrono::seconds(3)) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (endsByItself && !ended)
        ended = ::waitpid(pid, &status, 0) == pid;
    if (!ended) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    const Clock::rep arrived = firstRequest;
    if (arrived == 0 || (endsByItself && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)))
        return std::nullopt;
    if (cpuAtRequest < 0) {
        std::fprintf(stderr, "the processor time at the first request could not be read\n");
        return std::nullopt;
    }
    if (frames && frames->FirstFrame() == 0) {
        std::fprintf(stderr, "%s: no frame reached the screen\n", arguments[0].c_str());
        return std::nullopt;
    }
    const auto since = [&](Clock::rep when) {
        return std::chrono::duration<double>(Clock::duration(when) - start.time_since_epoch()).count();
    };
    return Launched {since(arrived), cpuAtRequest, frames ? since(frames->FirstFrame()) : 0};
}

// Called where the first request arrives, while its sender waits for the
// reply.
void ReadProcessorClock()
{
    timespec used {};
    if (clockReady && ::clock_gettime(launchedClock, &used) == 0)
        cpuAtRequest = double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSide(const char *name, const std::vector<double> &seconds)
{
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    std::printf("    %-28s median %6.3f s (%6.3f - %6.3f)\n", name, Median(seconds), *low, *high);
}

// The program's folder: the program under its own name, with the banner
// strip's module, beside the sample installed product it updates (without one the run stops before it asks the
// server), and the language already chosen, so that a start on a display
// asks nothing.
bool PrepareProgram(const QString &folder)
{
    const QString program = folder + QStringLiteral("/Quillon.exe");
    QFile language(folder + QStringLiteral("/jezyk.ini"));
    if (!QDir().mkpath(folder))
        return false;
    testsupport::SampleOffer::Make().WriteProduct(folder);
    return QFileInfo::exists(folder + QLatin1Char('/') + testsupport::SampleOffer::kProgram)
        && QFile::copy(QStringLiteral(QUILLON_APP_PATH), program)
        && QFile::setPermissions(program, QFile::permissions(QStringLiteral(QUILLON_APP_PATH)))
        && QFile::copy(QStringLiteral(QUILLON_BANNER_BROWSER_MODULE), folder + QLatin1Char('/') + QLatin1String(kBannerBrowserModule))
        && language.open(QIODevice::WriteOnly) && language.write("[jezyki]\r\ndomyslny=lang0\r\n") > 0;
}

// The user "nobody" and its group.
constexpr uid_t kUnprivileged = 65534;

// Hands a folder and all in it to the unprivileged user.
bool HandOver(const QString &folder)
{
    if (::chown(QFile::encodeName(folder).constData(), kUnprivileged, kUnprivileged) != 0)
        return false;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        if (::lchown(QFile::encodeName(entries.next()).constData(), kUnprivileged, kUnprivileged) != 0)
            return false;
    }
    return true;
}

// On an X display of its own, as an ordinary user and as root, with the
// banner strip's module installed: each side's first frame on the screen and
// its first request, ours against a minimal window with a label and a tree.
bool RunOnDisplay(int rounds, const QString &folder, const testserver::TestServer &server)
{
    bench::VirtualDisplay display;
    bench::FirstFrameWatch frames;
    if (!display.Start() || !frames.Start(display.Name())) {
        std::fprintf(stderr, "no virtual X display (Xvfb with the DAMAGE extension) could be watched\n");
        return false;
    }
    std::printf("on the X display %s (Xvfb), ordinary user (uid %d) and root, banner module installed:\n",
                display.Name().c_str(), int(kUnprivileged));
    struct Side {
        const char *name;
        uid_t uid;
        QString program;
        std::vector<double> oursFrame, oursRequest, peerFrame, peerRequest;
    };
    Side sides[] = {{"ordinary user", kUnprivileged, folder + QStringLiteral("/program-user"), {}, {}, {}, {}},
                    {"root", 0, folder + QStringLiteral("/program-root"), {}, {}, {}, {}}};
    // The ordinary user reaches its folders through the benchmark's private
    // one, which it may pass through but not list.
    if (::chmod(QFile::encodeName(folder).constData(), 0711) != 0) {
        std::fprintf(stderr, "%s cannot be passed through\n", qPrintable(folder));
        return false;
    }
    for (const Side &side : sides) {
        if (!PrepareProgram(side.program) || (side.uid != 0 && !HandOver(side.program))) {
            std::fprintf(stderr, "the program could not be put in %s\n", qPrintable(side.program));
            return false;
        }
    }
    const std::vector<std::string> shown = {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb"};
    const std::vector<std::string> peer = {QUILLON_BARE_PATH, server.Url(kBarePath), "--label-tree"};
    const std::string url = server.BaseUrl();
    for (int round = 1; round <= rounds; ++round) {
        // The users take turns at going first, and so do the two sides.
        for (int turn = 0; turn < 2; ++turn) {
            Side &side = sides[(round + turn) % 2];
            const std::string root = (folder + QStringLiteral("/x-root-%1-%2").arg(side.uid).arg(round)).toStdString();
            if (!QDir().mkpath(QString::fromStdString(root)) || !QDir::setCurrent(side.program)
                || (side.uid != 0 && !HandOver(QString::fromStdString(root))))
                return false;
            std::vector<std::string> environment = {"QUILLON_ROOT=" + root, "HOME=" + root, "QUILLON_UPDATE_SERVER=" + url,
                                                    "QUILLON_STATS_SERVER=" + url, "QUILLON_DOWNLOAD_HOST=" + url,
                                                    "QUILLON_PROCESS_SCOPE=bench-" + std::to_string(::getpid())};
            environment.insert(environment.end(), shown.begin(), shown.end());
            std::vector<std::string> peerEnvironment = {"HOME=" + root};
            peerEnvironment.insert(peerEnvironment.end(), shown.begin(), shown.end());
            std::optional<Launched> ours, theirs;
            const auto runOurs = [&] {
                ours = Launch({(side.program + QStringLiteral("/Quillon.exe")).toStdString()}, environment, false,
                              side.uid, &frames);
            };
            const auto runPeer = [&] { theirs = Launch(peer, peerEnvironment, false, side.uid, &frames); };
            bench::InTurn(round, runOurs, runPeer);
            if (!ours || !theirs) {
                std::fprintf(stderr, "X round %d (%s): %s failed\n", round, side.name, ours ? "the label and tree window" : "ours");
                return false;
            }
            side.oursFrame.push_back(ours->frameSeconds);
            side.oursRequest.push_back(ours->seconds);
            side.peerFrame.push_back(theirs->frameSeconds);
            side.peerRequest.push_back(theirs->seconds);
            std::printf("  x round %d %s: ours first frame %.3f s, first request %.3f s | label and tree first frame "
                        "%.3f s, request %.3f s | frame ratio %.2f\n",
                        round, side.name, ours->frameSeconds, ours->seconds, theirs->frameSeconds, theirs->seconds,
                        ours->frameSeconds / theirs->frameSeconds);
        }
    }
    for (const Side &side : sides) {
        std::printf("on X as %s, %d rounds: first frame ratio of medians %.2f (goal at most 1.15), first request %.2f "
                    "against the label and tree window\n",
                    side.name, rounds, Median(side.oursFrame) / Median(side.peerFrame),
                    Median(side.oursRequest) / Median(side.peerRequest));
        PrintSide("ours, first frame", side.oursFrame);
        PrintSide("label and tree, first frame", side.peerFrame);
        PrintSide("ours, first request", side.oursRequest);
        PrintSide("label and tree, request", side.peerRequest);
    }
    return true;
}

int Rounds(int argc, char **argv)
{
    const char *text = argc > 1 ? argv[1] : std::getenv("QUILLON_BENCH_ROUNDS");
    return text && *text ? std::atoi(text) : kMinimumRounds;
}

bool Run(int rounds, const QString &folder)
{
    testserver::TestServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "the test server did not start\n");
        return false;
    }
    const auto record = [](const testserver::RecordedRequest &) {
        Clock::rep none = 0;
        const Clock::rep now = Clock::now().time_since_epoch().count();
        if (firstRequest == 0)
            ReadProcessorClock();
        firstRequest.compare_exchange_strong(none, now);
        return testserver::Reply::Error(503);
    };
    server.Handle(kProgramPath, record);
    server.Handle(kBarePath, record);
    const QString program = folder + QStringLiteral("/program");
    if (!PrepareProgram(program)) {
        std::fprintf(stderr, "the program could not be put in %s\n", qPrintable(program));
        return false;
    }
    const std::string url = server.BaseUrl();
    // The bare program sends its request as soon as its event loop runs,
    // before its window is drawn, or (drawn) once its window has been drawn,
    // as ours has been before its timer starts.
    const std::vector<std::string> bare = {QUILLON_BARE_PATH, server.Url(kBarePath)};
    const std::vector<std::string> drawn = {QUILLON_BARE_PATH, server.Url(kBarePath), "--drawn"};
    std::vector<double> ours, theirs, theirsDrawn, oursWhole, oursCpu, theirsCpu, drawnCpu;
    for (int round = 1; round <= rounds; ++round) {
        const std::string root = (folder + QStringLiteral("/root%1").arg(round)).toStdString();
        // The scope keeps other runs of the program on this machine from
        // counting as a second instance.
        const std::vector<std::string> environment = {"QUILLON_ROOT=" + root, "QUILLON_UPDATE_SERVER=" + url,
                                                      "QUILLON_STATS_SERVER=" + url, "QUILLON_DOWNLOAD_HOST=" + url,
                                                      "QUILLON_PROCESS_SCOPE=bench-" + std::to_string(::getpid())};
        if (!QDir().mkpath(QString::fromStdString(root)) || !QDir::setCurrent(program))
            return false;
        // The three sides take turns at going first.
        std::optional<Launched> oursRound, theirsRound, drawnRound;
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round - 1 + turn) % 3) {
            case 0:
                oursRound = Launch({(program + QStringLiteral("/Quillon.exe")).toStdString()}, environment, false);
                break;
            case 1:
                theirsRound = Launch(bare, {}, true);
                break;
            default:
                drawnRound = Launch(drawn, {}, true);
            }
        }
        if (!oursRound || !theirsRound || !drawnRound) {
            std::fprintf(stderr, "round %d: %s failed; no ratio\n", round, oursRound ? "the bare program" : "ours");
            return false;
        }
        const double own = oursRound->seconds - kTicksBeforeFirstRequest;
        if (own <= 0) {
            std::fprintf(stderr, "round %d: the first request came before the timer's ticks\n", round);
            return false;
        }
        ours.push_back(own);
        oursWhole.push_back(oursRound->seconds);
        theirs.push_back(theirsRound->seconds);
        theirsDrawn.push_back(drawnRound->seconds);
        oursCpu.push_back(oursRound->cpuSeconds);
        theirsCpu.push_back(theirsRound->cpuSeconds);
        drawnCpu.push_back(drawnRound->cpuSeconds);
        std::printf("  round %d ours %.3f s (first request at %.3f s, cpu %.3f s) | bare Qt %.3f s (cpu %.3f s), "
                    "drawn %.3f s (cpu %.3f s) | ratios %.2f, %.2f\n",
                    round, own, oursRound->seconds, oursRound->cpuSeconds, theirsRound->seconds, theirsRound->cpuSeconds,
                    drawnRound->seconds, drawnRound->cpuSeconds, own / theirsRound->seconds, own / drawnRound->seconds);
    }
    std::printf("start-up to the first request, %d rounds: ratio of medians %.2f against the bare program, "
                "%.2f against it with its window drawn (goal at most 2)\n",
                rounds, Median(ours) / Median(theirs), Median(ours) / Median(theirsDrawn));
    PrintSide("ours, less the timer's ticks", ours);
    PrintSide("bare Qt program", theirs);
    PrintSide("bare Qt program, window drawn", theirsDrawn);
    std::printf("with the timer's ticks: ratio of medians %.2f against the bare program, %.2f against it drawn\n",
                Median(oursWhole) / Median(theirs), Median(oursWhole) / Median(theirsDrawn));
    PrintSide("ours, launch to request", oursWhole);
    std::printf("processor time (user + system) up to the first request: ratio of medians %.2f against the bare "
                "program, %.2f against it drawn\n",
                Median(oursCpu) / Median(theirsCpu), Median(oursCpu) / Median(drawnCpu));
    PrintSide("ours", oursCpu);
    PrintSide("bare Qt program", theirsCpu);
    PrintSide("bare Qt program, window drawn", drawnCpu);
    // Timed only: under callgrind the display's server would be counted too.
    if (!qEnvironmentVariableIsEmpty("QUILLON_BENCH_COUNTING"))
        return true;
    return RunOnDisplay(rounds, folder, server);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = Rounds(argc, argv);
    if (rounds < kMinimumRounds) {
        std::fprintf(stderr, "usage: bench_startup [rounds]  (at least %d rounds)\n", kMinimumRounds);
        return 2;
    }
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillon-bench-XXXXXX"));
    if (!folder.isValid())
        return 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Both sides draw where the program would: offscreen without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::printf("Qt platform: %s\n", qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                         ? "the display's"
                                         : qgetenv("QT_QPA_PLATFORM").constData());
    bench::PrintLoadAverage("start");
    const bool ok = Run(rounds, folder.path());
    bench::PrintLoadAverage("end");
    return ok ? 0 : 1;
}
