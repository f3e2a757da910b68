// Extracting a database package: MyFileOp::ExtractArchive (listing, archiver
// into a private folder, each entry moved into place) against `7zz x` alone.
// Usage: bench_archive_extract [megabytes] [rounds]  (see README.md)
#include "bench/bench_support.h"
#include "install/my_file_op.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <limits>

namespace {

constexpr qint64 kSmallFileBytes = 100 << 10;

// What a package holds, by size: half incompressible (pictures, packed
// data), the rest a database that packs well and many small pictures.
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

bool WritePackageSource(const QString &folder, qint64 bytes)
{
    const qint64 small = bytes / 10, compressible = bytes * 4 / 10;
    const qint64 random = bytes - small - compressible;
    if (!QDir().mkpath(folder + QStringLiteral("/Db/pics")) || !bench::WriteDataFile(folder + QStringLiteral("/Db/a.bin"), random / 2)
        || !bench::WriteDataFile(folder + QStringLiteral("/Db/b.bin"), random - random / 2)
        || !WriteCompressibleFile(folder + QStringLiteral("/Db/base.fdb"), compressible))
        return false;
    for (qint64 i = 0; i * kSmallFileBytes < small; ++i) {
        if (!bench::WriteDataFile(folder + QStringLiteral("/Db/pics/%1.jpg").arg(i), kSmallFileBytes))
            return false;
    }
    return true;
}

// Number of files and their bytes.
QPair<qint64, qint64> Contents(const QString &folder)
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

bool Run(const bench::Settings &settings, const QString &folder)
{
    const QString source = folder + QStringLiteral("/source");
    const QString archive = folder + QStringLiteral("/package.7z");
    const QString ours = folder + QStringLiteral("/ours"), theirs = folder + QStringLiteral("/theirs");
    std::printf("%lld MB package in %s, %d rounds; packing it...\n", static_cast<long long>(settings.megabytes),
                qPrintable(folder), settings.rounds);
    std::fflush(stdout);
    if (!WritePackageSource(source, settings.Bytes())
        || !bench::MeasureCommand(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-mx=3"), QStringLiteral("-bso0"),
                                                          QStringLiteral("-bsp0"), archive, source + QStringLiteral("/Db")})
                .ok)
        return false;
    const auto expected = Contents(source);
    QDir(source).removeRecursively();
    std::printf("archive %.0f MB, %lld files\n", double(QFileInfo(archive).size()) / 1e6, expected.first);

    bench::Comparison comparison {"extract package", "7zz x", {}, {}};
    for (int round = 0; round < settings.rounds; ++round) {
        if (!bench::FreshFolder(ours) || !bench::FreshFolder(theirs))
            return false;
        const auto measureOurs = [&] {
            bench::MeasureCommand(QStringLiteral("sync"), {});
            return bench::MeasureInChild([&] {
                MyFileOp op(false);
                return op.ExtractArchive(archive, ours, nullptr, nullptr);
            });
        };
        const auto measureTool = [&] {
            bench::MeasureCommand(QStringLiteral("sync"), {});
            return bench::MeasureCommand(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bso0"),
                                                                 QStringLiteral("-bsp0"), QStringLiteral("-o") + theirs, archive});
        };
        bench::Measured mine, tool;
        bench::InTurn(round, [&] { mine = measureOurs(); }, [&] { tool = measureTool(); });
        // Both sides' output is checked the same way.
        if (mine.ok && Contents(ours) != expected) {
            std::fprintf(stderr, "ours extracted other files than were packed\n");
            return false;
        }
        if (tool.ok && Contents(theirs) != expected) {
            std::fprintf(stderr, "7zz x extracted other files than were packed\n");
            return false;
        }
        if (!comparison.Add(mine, tool))
            return false;
    }
    comparison.PrintSummary(settings.Bytes());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 && !qEnvironmentVariableIsSet("QUILLON_BENCH_MB"))
        qputenv("QUILLON_BENCH_MB", "500");
    return bench::RunBenchmark(argc, argv, std::numeric_limits<qint64>::max() >> 20, Run);
}
