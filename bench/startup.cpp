// Start-up: from the launch of Quillon.exe to its first request at the test
// server, less the step timer's ticks that come before it by design, against
// a bare Qt program that shows a window and sends one request; also the time
// with the ticks, and each side's processor time up to its request.
// Usage: bench_startup [rounds]  (see README.md)
#include "bench/bench_support.h"
#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "ui/window/banner_browser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>
#include <spawn.h>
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
};

// Its own process group, so that whatever it started ends with it.
pid_t Spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &extraEnvironment)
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
                               bool endsByItself)
{
    firstRequest = 0;
    clockReady = false;
    cpuAtRequest = -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(arguments, environment);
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
    return Launched {std::chrono::duration<double>(Clock::duration(arrived) - start.time_since_epoch()).count(),
                     cpuAtRequest};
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
    return true;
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
