// MD5 of a large file: Md5HexOfFile against md5sum.
// Usage: bench_md5_throughput [megabytes=1024] [folder=/tmp]
#include "bench/bench_support.h"
#include "connection/md5_file.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
    const QString path = bench::MakeDataFile(folder + QStringLiteral("/quillon-bench-md5.bin"), megabytes << 20);
    if (path.isEmpty())
        return 1;
    // Warm the page cache so both sides read from memory.
    bench::MeasureCommand(QStringLiteral("md5sum"), {path});
    for (int round = 0; round < 2; ++round) {
        const bench::Measured ours = bench::MeasureInChild([&] { Md5HexOfFile(path); });
        const bench::Measured theirs = bench::MeasureCommand(QStringLiteral("md5sum"), {path});
        bench::PrintRow("md5 of file", ours, theirs, "md5sum");
    }
    return 0;
}
