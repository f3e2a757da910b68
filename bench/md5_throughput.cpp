// MD5 of a large file: Md5HexOfFile against md5sum, `openssl dgst -md5` and
// OpenSSL's own in-memory MD5 rate (`openssl speed`), the bound for a serial
// hash. Usage: bench_md5_throughput [megabytes] [rounds]  (see README.md)
#include "bench/bench_support.h"
#include "connection/md5_file.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kSpeedSeconds = 2;

struct Rate {
    double wall = 0; // bytes a second of the run's wall-clock time
    double cpu = 0;  // bytes a second of its processor time, as its table says
};

// OpenSSL's MD5 on 1 MiB blocks in memory. It runs for a fixed wall-clock
// time and reports "Doing md5 for 2s on 1048576 size blocks: 982 md5's in
// 1.79s", the second figure processor time. On a busy machine only the
// wall-clock rate compares with our wall-clock time.
std::optional<Rate> OpensslInMemoryRate()
{
    const auto output = bench::CommandOutput(
        QStringLiteral("openssl"), {QStringLiteral("speed"), QStringLiteral("-seconds"), QString::number(kSpeedSeconds),
                                    QStringLiteral("-bytes"), QStringLiteral("1048576"), QStringLiteral("md5")});
    if (!output)
        return std::nullopt;
    const QRegularExpression doing(QStringLiteral("Doing md5 for \\d+s on (\\d+) size blocks: (\\d+) md5's in ([0-9.]+)s"));
    const QRegularExpressionMatch match = doing.match(QString::fromLatin1(*output));
    const double blockBytes = match.captured(1).toDouble(), blocks = match.captured(2).toDouble();
    const double cpuSeconds = match.captured(3).toDouble();
    if (!match.hasMatch() || blocks <= 0 || cpuSeconds <= 0) {
        std::fprintf(stderr, "no md5 count in the output of openssl speed:\n%s\n", output->constData());
        return std::nullopt;
    }
    return Rate {blocks * blockBytes / kSpeedSeconds, blocks * blockBytes / cpuSeconds};
}

// `path` removed, for a tool's output that must be a new file.
QString Fresh(const QString &path)
{
    QFile::remove(path);
    return path;
}

// A tool's run fails unless it printed the expected digest.
bench::Measured Checked(bench::Measured run, const QString &printed, const QString &expected)
{
    QFile file(printed);
    if (run.ok && (!file.open(QIODevice::ReadOnly) || !file.readAll().toUpper().contains(expected.toLatin1()))) {
        std::fprintf(stderr, "%s holds no digest %s\n", qPrintable(printed), qPrintable(expected));
        run.ok = false;
    }
    return run;
}

bool Run(const bench::Settings &settings, const QString &folder)
{
    const QString path = folder + QStringLiteral("/data.bin");
    if (!bench::WriteDataFile(path, settings.Bytes()))
        return false;
    // Reading the file once puts it in the page cache for every side, and
    // gives the digest that ours must match.
    const auto md5sum = bench::CommandOutput(QStringLiteral("md5sum"), {path});
    if (!md5sum)
        return false;
    const QString expected = QString::fromLatin1(md5sum->left(32)).toUpper();
    std::printf("%lld MB in %s, %d rounds\n", static_cast<long long>(settings.megabytes), qPrintable(folder),
                settings.rounds);

    bench::Comparison vsMd5sum {"md5 of file", "md5sum", {}, {}};
    bench::Comparison vsDgst {"md5 of file", "openssl dgst", {}, {}};
    bench::Comparison vsMemory {"md5 of file", "openssl in-memory", {}, {}};
    const QString printed = folder + QStringLiteral("/printed.txt");
    std::vector<double> cpuRates;
    for (int round = 0; round < settings.rounds; ++round) {
        bench::Measured ours, tool, dgst;
        const auto measureOurs = [&] { ours = bench::MeasureInChild([&] { return Md5HexOfFile(path) == expected; }); };
        const auto measureTools = [&] {
            tool = Checked(bench::MeasureCommand(QStringLiteral("md5sum"), {path}, Fresh(printed)), printed, expected);
            dgst = Checked(bench::MeasureCommand(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5"), path},
                                                 Fresh(printed)),
                           printed, expected);
        };
        bench::InTurn(round, measureOurs, measureTools);
        const std::optional<Rate> rate = OpensslInMemoryRate();
        // Its processor time is the one it reports for the hashing alone.
        bench::Measured memory {rate ? double(settings.Bytes()) / rate->wall : 0, 0, rate.has_value()};
        if (rate) {
            cpuRates.push_back(rate->cpu);
            memory.userSeconds = double(settings.Bytes()) / rate->cpu;
        }
        if (!vsMd5sum.Add(ours, tool) || !vsDgst.Add(ours, dgst) || !vsMemory.Add(ours, memory))
            return false;
    }
    for (const bench::Comparison *c : {&vsMd5sum, &vsDgst, &vsMemory})
        c->PrintSummary(settings.Bytes());
    std::sort(cpuRates.begin(), cpuRates.end());
    std::printf("    (openssl speed's own figure, per processor second: median %.1f MB/s)\n",
                cpuRates[cpuRates.size() / 2] / 1e6);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::RunBenchmark(argc, argv, std::numeric_limits<qint64>::max() >> 20, Run);
}
