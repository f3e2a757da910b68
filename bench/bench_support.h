#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

namespace bench {

struct Measured {
    double seconds = 0;
    long peakKb = 0; // peak resident set of the process that did the work
    bool ok = false; // the work ran to its end and succeeded
    // Processor time of the process and the children it waited for: on a
    // busy machine wall-clock time favours a side that runs two threads.
    double userSeconds = 0;
    double systemSeconds = 0;
    // The processes that did the work, so that a profiler's per-process
    // output can be told apart by side (see QUILLON_BENCH_PIDS).
    std::vector<long> pids {};
};

// Runs `work` in a child process so its peak memory is its own; the child
// fails when `work` returns false or throws.
Measured MeasureInChild(const std::function<bool()> &work);
// Runs a standard tool with its arguments (no shell) and measures it; its
// standard output goes to `output` (created, must not exist) or is dropped.
Measured MeasureCommand(const QString &program, const QStringList &arguments, const QString &output = {});
// Runs standard tools joined by pipes, each from its argument vector (no
// shell; the first word names the tool): each one's output is the next
// one's input, and the last one's goes to `output` (created, must not exist)
// or is dropped. The time runs from the first start to the last end; the
// processor time is all of theirs, the peak the largest. It fails when any
// of them does.
Measured MeasurePipeline(const std::vector<QStringList> &commands, const QString &output = {});
// Steps run one after the other as one: times added, the largest peak.
Measured Sum(std::initializer_list<Measured> steps);
// Runs a tool and returns what it printed on either channel; nothing when it
// failed.
std::optional<QByteArray> CommandOutput(const QString &program, const QStringList &arguments);

// Runs both sides of one round, `ours` first in even rounds and `theirs`
// first in odd ones, so that neither always meets the other's write-back or
// warms the cache for it.
void InTurn(int round, const std::function<void()> &ours, const std::function<void()> &theirs);

// Prints "load average at <when>: a b c", so that a reader can tell a quiet
// run from a loaded one.
void PrintLoadAverage(const char *when);

// The lower-case MD5 and the size of a file, read by md5sum: the check of
// every side's output, ours included, is not our own code.
struct FileCheck {
    QString md5;
    qint64 size = -1;
    bool operator==(const FileCheck &) const = default;
};
FileCheck CheckFile(const QString &path);

// Writes a new file of `bytes` pseudo-random bytes; each seed gives other
// bytes, the same ones on every run.
bool WriteDataFile(const QString &path, qint64 bytes, uint64_t seed = 0);
// Writes a new file of `bytes` that packs as a program file does (gzip
// about 2.6 : 1 at its fastest level): a model of machine code, whose bytes
// are short runs of skewed literals and repeats of what came shortly before.
// The same bytes on every run and every machine.
bool WriteProgramLikeFile(const QString &path, qint64 bytes);
// An empty folder at `path`, whatever was there before.
bool FreshFolder(const QString &path);

// The files of a database package, about `bytes` in all, written into
// `folder`: half incompressible data in two large files (a.bin, b.bin), 40 %
// a database text that packs well (base.fdb), 10 % pictures of 100 KB
// (pics/).
bool WritePackageSource(const QString &folder, qint64 bytes);
// Every file below `folder` (hidden ones too) by its path relative to it,
// with its size and MD5 (one md5sum for all); nothing when md5sum failed.
std::optional<std::map<QString, FileCheck>> FolderChecks(const QString &folder);
// The number of files below `folder` (hidden ones too) and their bytes.
QPair<qint64, qint64> FolderContents(const QString &folder);

// What every benchmark takes: the data size (first argument, else
// QUILLON_BENCH_MB, else 1024 MB) and the rounds (second argument, else
// QUILLON_BENCH_ROUNDS, else 5; at least 5).
struct Settings {
    qint64 megabytes = 1024;
    int rounds = 5;
    qint64 Bytes() const { return megabytes << 20; }
};

// A benchmark's main: with a QCoreApplication in place as in the program, it
// reads the settings (at most maxMegabytes) and runs `run` on a new private
// folder, removed afterwards. Exit status 0, 1 when `run` failed, 2 for bad
// arguments.
int RunBenchmark(int argc, char **argv, qint64 maxMegabytes,
                 const std::function<bool(const Settings &settings, const QString &folder)> &run);

// The rounds of one comparison: every round measures both sides.
struct Comparison {
    const char *what;
    const char *tool;
    std::vector<double> ours, theirs;
    // Processor seconds of each round: user, and user + system.
    std::vector<double> oursUser {}, oursCpu {}, theirsUser {}, theirsCpu {};
    long oursPeakKb = 0;
    long theirsPeakKb = 0;

    // Adds one round and prints it; false (and a message) when a side failed.
    bool Add(const Measured &oursRound, const Measured &theirsRound);
    // Median and spread of both sides and the ratio of the medians.
    void PrintSummary(qint64 bytes) const;
    // The same with the throughput in other units: `amount` / `scale` of
    // `unit` a second (rows: scale 1, "rows/s").
    void PrintSummary(qint64 amount, double scale, const char *unit) const;
    // Both sides' median processor seconds (user, and user + system), which
    // show what a side's wall-clock time gains from running more threads.
    void PrintProcessorTime() const;
};

} // namespace bench
