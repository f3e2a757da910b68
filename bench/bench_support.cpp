#include "bench/bench_support.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

Measured WaitMeasured(pid_t pid, std::chrono::steady_clock::time_point start)
{
    // Waiting on -1 would reap any child at all.
    if (pid < 0) {
        std::perror("fork");
        return {};
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "child failed with status %d\n", status);
    return {seconds, usage.ru_maxrss};
}

} // namespace

Measured MeasureInChild(const std::function<void()> &work)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    return WaitMeasured(pid, start);
}

Measured MeasureCommand(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString &a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return WaitMeasured(pid, start);
}

QString MakeDataFile(const QString &path, qint64 bytes)
{
    if (QFileInfo(path).size() == bytes)
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray block(1 << 20, '\0');
    uint64_t state = 88172645463325252ull;
    for (qint64 written = 0; written < bytes; written += block.size()) {
        for (char &c : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = char(state);
        }
        file.write(block.constData(), std::min<qint64>(block.size(), bytes - written));
    }
    return path;
}

void PrintRow(const char *what, const Measured &ours, const Measured &theirs, const char *tool)
{
    std::printf("%-28s ours %.3f s, %ld KB peak | %s %.3f s, %ld KB peak | time ratio %.2f\n", what, ours.seconds,
                ours.peakKb, tool, theirs.seconds, theirs.peakKb, ours.seconds / theirs.seconds);
}

} // namespace bench
