// The update of a tile base from another one: TBaza::UpdateFromRemote into an
// empty base against isql-fb running the same rows as plain INSERT
// statements. Both read their rows from disk and write them in one
// transaction. Usage: bench_tile_update [thousands of tiles] [rounds]
// (see README.md)
#include "bench/bench_support.h"
#include "tests/support/firebird_scripts.h"
#include "tiledb/baza.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <limits>

namespace {

using testsupport::SqlText;

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Every tile with its name and its price, as INSERT statements.
QByteArray TileRows(int tiles)
{
    QByteArray sql;
    sql.reserve(qsizetype(tiles) * 300);
    for (int id = 1; id <= tiles; ++id) {
        sql += QStringLiteral("INSERT INTO PLYTKI (PLYTKA_ID, KOLEKCJA_ID, KOD_PRODUCENTA, WYDAJNOSC, DATAMOD) "
                              "VALUES (%1, %2, 'K-%1', 1.44, '2024-02-01 10:00');\n"
                              "INSERT INTO PLYTKI_NAZWY VALUES (%1, 0, 'Płytka %1');\n"
                              "INSERT INTO PLYTKI_CENY VALUES (%1, 0, %3.99, %3.99, 23);\n")
                   .arg(id)
                   .arg(id % 50)
                   .arg(id % 1000)
                   .toUtf8();
    }
    return sql;
}

// Runs an isql-fb script, reporting its output when it fails.
bool RunScript(const QString &path)
{
    const bench::Measured run = bench::MeasureCommand(testsupport::kIsqlProgram,
                                                      {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), path});
    if (!run.ok)
        std::fprintf(stderr, "isql-fb failed on %s\n", qPrintable(path));
    return run.ok;
}

bool CopyOf(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool Run(const bench::Settings &settings, const QString &folder)
{
    const int tiles = int(settings.megabytes * 1000);
    const qint64 rows = qint64(tiles) * 3;
    const QString root = folder + QStringLiteral("/firebird");
    if (!QDir().mkpath(root) || !testsupport::MakeClientRoot(root))
        return false;
    qputenv("FIREBIRD", QFile::encodeName(root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(root + QStringLiteral("/lock")));

    const QString remote = folder + QStringLiteral("/remote.fdb");
    const QString empty = folder + QStringLiteral("/empty.fdb");
    const QString local = folder + QStringLiteral("/local.fdb");
    const QString insertScript = folder + QStringLiteral("/insert.sql");
    const QByteArray content = TileRows(tiles);
    const QByteArray conversion = "INSERT INTO INFO VALUES ('CONVERT_DATE', '2024-01-01', 0);\n";
    const QByteArray markers = conversion + "INSERT INTO INFO VALUES ('COMPAT20', 'yes', 0);\n"
                                            "INSERT INTO INFO VALUES ('COMPAT21', 'yes', 0);\n";
    if (!WriteText(folder + QStringLiteral("/remote.sql"),
                   testsupport::TileDatabaseScript(remote, testsupport::TileSchema::Current,
                                                   QString::fromUtf8(conversion + content))
                       .toUtf8())
        || !WriteText(folder + QStringLiteral("/empty.sql"),
                      testsupport::TileDatabaseScript(empty, testsupport::TileSchema::Current, QString::fromUtf8(markers)).toUtf8())
        || !WriteText(insertScript, "SET NAMES UTF8;\nCONNECT " + SqlText(local).toUtf8() + " USER 'SYSDBA';\n" + content
                                        + "COMMIT;\n")
        || !RunScript(folder + QStringLiteral("/remote.sql")) || !RunScript(folder + QStringLiteral("/empty.sql")))
        return false;
    std::printf("%d tiles (%lld rows) in %s, %d rounds\n", tiles, static_cast<long long>(rows), qPrintable(folder),
                settings.rounds);

    // Both sides start from the same empty base, which holds the conversion
    // date already; both write the tiles, their names and their prices.
    bench::Comparison comparison {"tile update", "isql-fb inserts", {}, {}};
    for (int round = 0; round < settings.rounds; ++round) {
        if (!CopyOf(empty, local))
            return false;
        const bench::Measured ours = bench::MeasureInChild([&] {
            TBaza base(std::make_shared<TTileEngineFactory>(TFirebirdSettings::Defaults(), [] { return 0; }));
            base.Path = local;
            base.DbUri = remote;
            return base.UpdateFromRemote().Tiles.size() == tiles;
        });
        if (!CopyOf(empty, local))
            return false;
        const bench::Measured theirs = bench::MeasureCommand(
            testsupport::kIsqlProgram, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), insertScript});
        if (!comparison.Add(ours, theirs))
            return false;
    }
    comparison.PrintSummary(rows, 1, "rows/s");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 && !qEnvironmentVariableIsSet("QUILLON_BENCH_MB"))
        qputenv("QUILLON_BENCH_MB", "100");
    return bench::RunBenchmark(argc, argv, std::numeric_limits<int>::max() / 1000, Run);
}
