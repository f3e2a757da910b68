#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// Waits for `pid` and adds its processor time and peak to `measured`;
// false when it could not be waited for or did not exit with status 0.
bool WaitAdding(pid_t pid, Measured &measured)
{
    // Waiting on -1 would reap any child at all.
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return false;
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok)
        std::fprintf(stderr, "child failed with status %d\n", status);
    const auto toSeconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    measured.userSeconds += toSeconds(usage.ru_utime);
    measured.systemSeconds += toSeconds(usage.ru_stime);
    measured.peakKb = std::max(measured.peakKb, usage.ru_maxrss);
    measured.pids.push_back(long(pid));
    return ok;
}

Measured WaitMeasured(pid_t pid, std::chrono::steady_clock::time_point start)
{
    Measured measured;
    measured.ok = WaitAdding(pid, measured);
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return measured;
}

std::vector<QByteArray> Encoded(const QStringList &command)
{
    std::vector<QByteArray> encoded;
    for (const QString &part : command)
        encoded.push_back(part.toLocal8Bit());
    return encoded;
}

// Never returns: the child becomes `command` with the given ends as its
// standard input (-1: the benchmark's own) and output.
[[noreturn]] void ExecWith(std::vector<QByteArray> &command, int input, int output)
{
    std::vector<char *> argv;
    for (QByteArray &part : command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    if ((input >= 0 && dup2(input, STDIN_FILENO) < 0) || dup2(output, STDOUT_FILENO) < 0)
        _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
}

// A child leaves through _exit only: the parent's objects (the temporary
// folder above all) are not the child's to clean up.
[[noreturn]] void RunChild(const std::function<bool()> &work)
{
    bool ok = false;
    try {
        ok = work();
    } catch (...) {
        ok = false;
    }
    _exit(ok ? 0 : 1);
}

// "123 456": the processes of one side.
QByteArray PidList(const std::vector<long> &pids)
{
    QByteArray list;
    for (const long pid : pids) {
        if (!list.isEmpty())
            list += ' ';
        list += QByteArray::number(qlonglong(pid));
    }
    return list.isEmpty() ? QByteArray("-") : list;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The throughput as `amount` / `scale` units a second.
void PrintSide(const char *name, const std::vector<double> &seconds, qint64 amount, double scale, const char *unit)
{
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    const double median = Median(seconds);
    std::printf("    %-16s median %7.3f s (%7.3f - %7.3f) = %7.1f %s\n", name, median, *low, *high,
                double(amount) / median / scale, unit);
}

// Processor seconds per GiB of data; nothing for a side whose processor time
// is not known (all zero).
void PrintCpu(const char *name, const std::vector<double> &user, const std::vector<double> &cpu, qint64 bytes)
{
    if (user.empty() || Median(cpu) <= 0 || bytes <= 0)
        return;
    const double perGib = double(qint64(1) << 30) / double(bytes);
    std::printf("    %-16s cpu per GiB: user %7.3f s, user+system %7.3f s\n", name, Median(user) * perGib,
                Median(cpu) * perGib);
}

constexpr qint64 kSmallFileBytes = 100 << 10;

// The generator's start for a seed, spread by SplitMix64 so that nearby
// seeds start far apart in its sequence; never zero, where it would stay.
uint64_t StartState(uint64_t seed)
{
    if (seed == 0)
        return 88172645463325252ull;
    uint64_t z = seed * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z ? z : 1;
}

// A database text: rows of tiles that pack well.
bool WriteCompressibleFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray block;
    for (int row = 0; block.size() < (1 << 20); ++row)
        block += QStringLiteral("%1;KAFEL-%2;Kolekcja %3;30x60;%4.50\n").arg(row).arg(row * 7919 % 100000).arg(row % 97).arg(row % 300).toLatin1();
    for (qint64 done = 0; done < bytes; done += block.size()) {
        const qint64 n = std::min<qint64>(block.size(), bytes - done);
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

qint64 PositiveNumber(int argc, char **argv, int index, const char *variable, qint64 fallback)
{
    const char *text = argc > index ? argv[index] : std::getenv(variable);
    return text && *text ? std::atoll(text) : fallback;
}

} // namespace

Measured MeasureInChild(const std::function<bool()> &work)
{
    // A forked side starts with every page the parent holds resident, freed
    // heap included (the tile bases' scripts left some 50 MB at 99,999 rows):
    // handed back first, a side's peak is its own work's.
    malloc_trim(0);
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        RunChild(work);
    return WaitMeasured(pid, start);
}

Measured MeasureCommand(const QString &program, const QStringList &arguments, const QString &output)
{
    return MeasurePipeline({QStringList {program} + arguments}, output);
}

Measured MeasurePipeline(const std::vector<QStringList> &commands, const QString &output)
{
    std::vector<std::vector<QByteArray>> encoded;
    for (const QStringList &command : commands)
        encoded.push_back(Encoded(command));
    const QByteArray outputPath = output.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(output);
    const int flags = output.isEmpty() ? O_WRONLY : O_WRONLY | O_CREAT | O_EXCL;
    // Every descriptor is closed on exec: a tool that held another's pipe
    // end open would never see the end of its input.
    const int last = ::open(outputPath.constData(), flags | O_CLOEXEC, 0644);
    if (last < 0 || encoded.empty()) {
        std::perror(outputPath.constData());
        if (last >= 0)
            ::close(last);
        return {};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    int input = -1;
    for (size_t i = 0; i < encoded.size(); ++i) {
        int ends[2] = {-1, -1};
        const bool isLast = i + 1 == encoded.size();
        if (!isLast && ::pipe2(ends, O_CLOEXEC) != 0) {
            std::perror("pipe");
            break;
        }
        const int out = isLast ? last : ends[1];
        const pid_t pid = fork();
        if (pid == 0)
            ExecWith(encoded[i], input, out);
        pids.push_back(pid);
        if (input >= 0)
            ::close(input);
        if (!isLast)
            ::close(ends[1]);
        input = ends[0];
        if (pid < 0)
            break;
    }
    if (input >= 0)
        ::close(input);
    ::close(last);
    Measured measured;
    measured.ok = pids.size() == encoded.size();
    for (const pid_t pid : pids)
        measured.ok = WaitAdding(pid, measured) && measured.ok;
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return measured;
}

Measured Sum(std::initializer_list<Measured> steps)
{
    Measured sum;
    sum.ok = true;
    for (const Measured &step : steps) {
        sum.seconds += step.seconds;
        sum.userSeconds += step.userSeconds;
        sum.systemSeconds += step.systemSeconds;
        sum.peakKb = std::max(sum.peakKb, step.peakKb);
        sum.ok = sum.ok && step.ok;
        sum.pids.insert(sum.pids.end(), step.pids.begin(), step.pids.end());
    }
    return sum;
}

std::optional<QByteArray> CommandOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAll().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

void InTurn(int round, const std::function<void()> &ours, const std::function<void()> &theirs)
{
    if (round % 2 == 0) {
        ours();
        theirs();
    } else {
        theirs();
        ours();
    }
}

void PrintLoadAverage(const char *when)
{
    double load[3] = {};
    if (getloadavg(load, 3) != 3) {
        std::printf("load average at %s: unknown\n", when);
        return;
    }
    std::printf("load average at %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    std::fflush(stdout);
}

FileCheck CheckFile(const QString &path)
{
    FileCheck check;
    const QFileInfo info(path);
    if (!info.isFile())
        return check;
    const auto output = CommandOutput(QStringLiteral("md5sum"), {path});
    if (!output || output->size() < 32)
        return check;
    check.md5 = QString::fromLatin1(output->left(32)).toLower();
    check.size = info.size();
    return check;
}

bool WriteDataFile(const QString &path, qint64 bytes, uint64_t seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
    uint64_t state = StartState(seed);
    for (qint64 written = 0; written < bytes;) {
        for (uint64_t &word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const qint64 n = std::min<qint64>(qint64(block.size() * sizeof(uint64_t)), bytes - written);
        if (file.write(reinterpret_cast<const char *>(block.data()), n) != n)
            return false;
        written += n;
    }
    return file.flush();
}

bool WriteProgramLikeFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    uint64_t state = StartState(0);
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Repeats reach back at most 32 KiB, so a tail of 64 KiB is kept when
    // a block is written out.
    constexpr size_t kTail = 64 << 10, kBlock = 2 << 20;
    // Nearly half the steps repeat 3 to 41 bytes from up to 1 KiB back
    // (three in four) or up to 32 KiB; the rest are one to four literal
    // bytes, nearly a fifth of them any byte and the others skewed toward a
    // few common ones (opcodes, zeros), each half as likely as the last.
    constexpr uint64_t kRepeatIn65536 = 29491, kAnyByteIn256 = 48;
    std::vector<uint8_t> buffer;
    buffer.reserve(kBlock + 64);
    qint64 written = 0;
    while (written < bytes) {
        const uint64_t x = next();
        if (buffer.size() > 64 && (x & 0xffff) < kRepeatIn65536) {
            const size_t length = 3 + ((x >> 16) & 7) + (((x >> 19) & 3) == 0 ? ((x >> 21) & 31) : 0);
            const size_t distance = std::min<size_t>(buffer.size(), 1 + (((x >> 26) & 3) ? ((x >> 28) & 1023) : ((x >> 28) & 32767)));
            const size_t from = buffer.size() - distance;
            for (size_t i = 0; i < length; ++i)
                buffer.push_back(buffer[from + i]);
        } else {
            for (uint64_t run = 1 + ((x >> 16) & 3); run > 0; --run) {
                const uint64_t y = next();
                unsigned index = unsigned(__builtin_ctzll(y | (uint64_t(1) << 40)));
                if (index >= 16 || ((y >> 56) & 0xff) < kAnyByteIn256)
                    index = unsigned((y >> 44) & 0xff);
                buffer.push_back(uint8_t(index * 167 + 0x48));
            }
        }
        if (buffer.size() >= kBlock) {
            const qint64 n = std::min<qint64>(qint64(buffer.size() - kTail), bytes - written);
            if (file.write(reinterpret_cast<const char *>(buffer.data()), n) != n)
                return false;
            written += n;
            buffer.erase(buffer.begin(), buffer.end() - kTail);
        }
    }
    return file.flush();
}

bool FreshFolder(const QString &path)
{
    QDir folder(path);
    return (!folder.exists() || folder.removeRecursively()) && QDir().mkpath(path);
}

bool WritePackageSource(const QString &folder, qint64 bytes)
{
    const qint64 small = bytes / 10, compressible = bytes * 4 / 10;
    const qint64 random = bytes - small - compressible;
    // Every file has bytes of its own: copies of one another would pack
    // into far less than the data's size.
    uint64_t seed = 1;
    if (!QDir().mkpath(folder + QStringLiteral("/pics"))
        || !WriteDataFile(folder + QStringLiteral("/a.bin"), random / 2, seed++)
        || !WriteDataFile(folder + QStringLiteral("/b.bin"), random - random / 2, seed++)
        || !WriteCompressibleFile(folder + QStringLiteral("/base.fdb"), compressible))
        return false;
    for (qint64 i = 0; i * kSmallFileBytes < small; ++i) {
        if (!WriteDataFile(folder + QStringLiteral("/pics/%1.jpg").arg(i), kSmallFileBytes, seed++))
            return false;
    }
    return true;
}

QPair<qint64, qint64> FolderContents(const QString &folder)
{
    qint64 files = 0, bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        bytes += it.fileInfo().size();
    }
    return {files, bytes};
}

std::optional<std::map<QString, FileCheck>> FolderChecks(const QString &folder)
{
    std::map<QString, FileCheck> checks;
    QStringList paths;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        checks[QDir(folder).relativeFilePath(it.filePath())].size = it.fileInfo().size();
    }
    if (checks.empty())
        return checks;
    for (const auto &[path, check] : checks)
        paths.append(folder + QLatin1Char('/') + path);
    // One md5sum for all: it prints a line per file in the order given.
    const auto output = CommandOutput(QStringLiteral("md5sum"), QStringList {QStringLiteral("--")} + paths);
    const QList<QByteArray> lines = output ? output->split('\n') : QList<QByteArray> {};
    if (lines.size() < qsizetype(checks.size()))
        return std::nullopt;
    qsizetype line = 0;
    for (auto &[path, check] : checks)
        check.md5 = QString::fromLatin1(lines[line++].left(32)).toLower();
    return checks;
}

int RunBenchmark(int argc, char **argv, qint64 maxMegabytes,
                 const std::function<bool(const Settings &settings, const QString &folder)> &run)
{
    QCoreApplication app(argc, argv);
    Settings settings;
    settings.megabytes = PositiveNumber(argc, argv, 1, "QUILLON_BENCH_MB", settings.megabytes);
    settings.rounds = int(PositiveNumber(argc, argv, 2, "QUILLON_BENCH_ROUNDS", settings.rounds));
    // A run under callgrind counts instructions, which do not vary with the
    // load: one round gives them, and its times are no figure.
    const int fewestRounds = std::getenv("QUILLON_BENCH_COUNTING") ? 1 : 5;
    if (settings.megabytes <= 0 || settings.megabytes > maxMegabytes || settings.rounds < fewestRounds
        || settings.rounds > 1000) {
        std::fprintf(stderr, "data size must be 1 to %lld MB and rounds at least %d (a median needs them)\n",
                     static_cast<long long>(maxMegabytes), fewestRounds);
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    PrintLoadAverage("start");
    const bool ok = run(settings, folder.path());
    PrintLoadAverage("end");
    return ok ? 0 : 1;
}

bool Comparison::Add(const Measured &oursRound, const Measured &theirsRound)
{
    if (!oursRound.ok || !theirsRound.ok) {
        std::fprintf(stderr, "%s: %s failed; no ratio\n", what, oursRound.ok ? tool : "ours");
        return false;
    }
    ours.push_back(oursRound.seconds);
    theirs.push_back(theirsRound.seconds);
    oursUser.push_back(oursRound.userSeconds);
    oursCpu.push_back(oursRound.userSeconds + oursRound.systemSeconds);
    theirsUser.push_back(theirsRound.userSeconds);
    theirsCpu.push_back(theirsRound.userSeconds + theirsRound.systemSeconds);
    oursPeakKb = std::max(oursPeakKb, oursRound.peakKb);
    theirsPeakKb = std::max(theirsPeakKb, theirsRound.peakKb);
    std::printf("  round %zu %-24s ours %7.3f s, %ld KB peak | %s %7.3f s | time ratio %.2f\n", ours.size(), what,
                oursRound.seconds, oursRound.peakKb, tool, theirsRound.seconds,
                oursRound.seconds / theirsRound.seconds);
    // Under a profiler that writes a file per process (callgrind's %p), the
    // table's script finds each side's processes by these.
    if (std::getenv("QUILLON_BENCH_PIDS"))
        std::printf("    pids %s: ours %s | %s %s\n", what, PidList(oursRound.pids).constData(), tool,
                    PidList(theirsRound.pids).constData());
    return true;
}

void Comparison::PrintSummary(qint64 bytes) const
{
    PrintSummary(bytes, 1e6, "MB/s");
    PrintCpu("ours", oursUser, oursCpu, bytes);
    PrintCpu(tool, theirsUser, theirsCpu, bytes);
}

void Comparison::PrintProcessorTime() const
{
    if (ours.empty())
        return;
    std::printf("    processor time, medians: ours user %.3f s, user+system %.3f s | %s user %.3f s, user+system %.3f s\n",
                Median(oursUser), Median(oursCpu), tool, Median(theirsUser), Median(theirsCpu));
}

void Comparison::PrintSummary(qint64 amount, double scale, const char *unit) const
{
    if (ours.empty())
        return;
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(ours[i] / theirs[i]);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%s vs %s, %zu rounds: time ratio of medians %.3f (rounds %.2f - %.2f), "
                "throughput %.3f of %s; ours peak %ld KB\n",
                what, tool, ours.size(), Median(ours) / Median(theirs), *low, *high, Median(theirs) / Median(ours),
                tool, oursPeakKb);
    PrintSide("ours", ours, amount, scale, unit);
    PrintSide(tool, theirs, amount, scale, unit);
}

} // namespace bench
