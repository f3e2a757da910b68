// Extracting a database package: MyFileOp::ExtractArchive (listing, archiver
// into a private folder, each entry moved into place) against `7zz x` alone.
// Usage: bench_archive_extract [megabytes] [rounds]  (see README.md)
#include "bench/bench_support.h"
#include "install/my_file_op.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <cstdio>
#include <limits>

namespace {

bool Run(const bench::Settings &settings, const QString &folder)
{
    const QString source = folder + QStringLiteral("/source");
    const QString archive = folder + QStringLiteral("/package.7z");
    const QString ours = folder + QStringLiteral("/ours"), theirs = folder + QStringLiteral("/theirs");
    std::printf("%lld MB package in %s, %d rounds; packing it...\n", static_cast<long long>(settings.megabytes),
                qPrintable(folder), settings.rounds);
    std::fflush(stdout);
    // Packs a generated tree with 7zz at level 3, its output and progress silenced; if the tree
    // cannot be written or packed, the benchmark ends with false.
    if (!bench::WritePackageSource(source + QStringLiteral("/Db"), settings.Bytes())
        || !bench::MeasureCommand(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-mx=3"), QStringLiteral("-bso0"),
                                                          QStringLiteral("-bsp0"), archive, source + QStringLiteral("/Db")})
                .ok)
        return false;
    // The packed folder's contents are recorded before it is removed, so each round can compare
    // both extractions against them; the first member is the file count printed below.
    const auto expected = bench::FolderContents(source);
    QDir(source).removeRecursively();
    std::printf("archive %.0f MB, %lld files\n", double(QFileInfo(archive).size()) / 1e6, expected.first);

    bench::Comparison comparison {"extract package", "7zz x", {}, {}};
    // Each round empties both destination folders first, so neither extraction finds files left by
    // the previous round.
    for (int round = 0; round < settings.rounds; ++round) {
        if (!bench::FreshFolder(ours) || !bench::FreshFolder(theirs))
            return false;
        // Each side first runs sync, flushing writes still pending from earlier steps before its
        // own timing starts.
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
        if (mine.ok && bench::FolderContents(ours) != expected) {
            std::fprintf(stderr, "ours extracted other files than were packed\n");
            return false;
        }
        if (tool.ok && bench::FolderContents(theirs) != expected) {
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
    // With no size argument and QUILLON_BENCH_MB unset, the package size defaults to 500
    // megabytes.
    if (argc < 2 && !qEnvironmentVariableIsSet("QUILLON_BENCH_MB"))
        qputenv("QUILLON_BENCH_MB", "500");
    // qint64's maximum shifted right by 20 is the largest number that can be multiplied by 2^20
    // without overflowing a qint64.
    return bench::RunBenchmark(argc, argv, std::numeric_limits<qint64>::max() >> 20, Run);
}
