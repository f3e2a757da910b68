// Starting the archiver: RunArchiver (pipes, the C library's spawn, the
// tether's exec, then the archiver's, its end read and waited for) against
// the C library's posix_spawn of the same program alone, and against
// fork + exec, in a process whose memory is as large as the program's.
// The archiver is /bin/true under the name 7zz: the start is all there is.
// Usage: bench_archiver_start [resident megabytes] [rounds]  (see README.md)
#include "bench/bench_support.h"
#include "install/archiver_run.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kStarts = 200;
char kTrue[] = "/bin/true";

bool Ended(pid_t pid)
{
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SpawnAlone()
{
    char *argv[] = {kTrue, nullptr};
    for (int i = 0; i < kStarts; ++i) {
        pid_t pid = -1;
        if (::posix_spawn(&pid, kTrue, nullptr, nullptr, argv, environ) != 0 || !Ended(pid))
            return false;
    }
    return true;
}

bool ForkAndExec()
{
    char *argv[] = {kTrue, nullptr};
    for (int i = 0; i < kStarts; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execve(kTrue, argv, environ);
            ::_exit(127);
        }
        if (!Ended(pid))
            return false;
    }
    return true;
}

bool ThroughRunArchiver()
{
    for (int i = 0; i < kStarts; ++i) {
        if (!RunArchiver({}, {}, {}).Succeeded())
            return false;
    }
    return true;
}

bool Run(const bench::Settings &settings, const QString &folder)
{
    // The archiver is found in PATH, as the program finds it.
    if (!QFile::link(QString::fromLatin1(kTrue), folder + QStringLiteral("/7zz")))
        return false;
    qputenv("PATH", QFile::encodeName(folder));
    // Every page written, so that a fork has them all to map.
    std::vector<char> resident(size_t(settings.Bytes()));
    std::memset(resident.data(), 1, resident.size());
    std::printf("%d starts a round, %lld MB resident, %d rounds\n", kStarts, static_cast<long long>(settings.megabytes),
                settings.rounds);
    bench::Comparison alone {"archiver start", "posix_spawn alone", {}, {}};
    bench::Comparison forked {"archiver start", "fork + exec", {}, {}};
    for (int round = 0; round < settings.rounds; ++round) {
        bench::Measured ours, spawned, forkedRound;
        bench::InTurn(round, [&] { ours = bench::MeasureInChild(ThroughRunArchiver); },
                      [&] {
                          spawned = bench::MeasureInChild(SpawnAlone);
                          forkedRound = bench::MeasureInChild(ForkAndExec);
                      });
        if (!alone.Add(ours, spawned) || !forked.Add(ours, forkedRound))
            return false;
    }
    alone.PrintSummary(kStarts, 1, "starts/s");
    forked.PrintSummary(kStarts, 1, "starts/s");
    alone.PrintProcessorTime();
    forked.PrintProcessorTime();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 && !qEnvironmentVariableIsSet("QUILLON_BENCH_MB"))
        qputenv("QUILLON_BENCH_MB", "200");
    return bench::RunBenchmark(argc, argv, 4096, Run);
}
