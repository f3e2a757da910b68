// MD5 of a large file: Md5HexOfFile against md5sum and `openssl dgst -md5`
// on the same file in the page cache. (OpenSSL's in-memory rate, `openssl
// speed`, hashes a block that stays in the processor's cache, which no hash
// of a file reaches.) Usage: bench_md5_throughput [megabytes] [rounds]
// (see README.md)
#include "bench/bench_support.h"
#include "connection/md5_file.h"

#include <QFile>

#include <cstdio>
#include <limits>

namespace {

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
    const QString printed = folder + QStringLiteral("/printed.txt");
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
        if (!vsMd5sum.Add(ours, tool) || !vsDgst.Add(ours, dgst))
            return false;
    }
    for (const bench::Comparison *c : {&vsMd5sum, &vsDgst})
        c->PrintSummary(settings.Bytes());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::RunBenchmark(argc, argv, std::numeric_limits<qint64>::max() >> 20, Run);
}
