// The update of a tile base from another one: TBaza::UpdateFromRemote into an
// empty base against isql-fb running the same rows as plain INSERT
// statements. Both read their rows from disk and write them in one
// transaction; the sides take turns going first, and after each the base is
// checked against the remote one (row counts and a checksum of every written
// value). Usage: bench_tile_update [thousands of rows] [rounds]
// (see README.md)
#include "bench/bench_support.h"
#include "tests/support/firebird_scripts.h"
#include "tiledb/baza.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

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

// Row counts and sums of hashes of every value the sides write, per table,
// as isql-fb prints them.
const char *const kChecksum = R"sql(
SELECT 'PLYTKI', COUNT(*), SUM(MOD(HASH(PLYTKA_ID || '|' || KOLEKCJA_ID || '|' || KOD_PRODUCENTA || '|' || WYDAJNOSC
  || '|' || CAST(DATAMOD AS VARCHAR(30))), 1000000007)) FROM PLYTKI;
SELECT 'PLYTKI_NAZWY', COUNT(*), SUM(MOD(HASH(PLYTKA_ID || '|' || LANG_ID || '|' || NAZWA), 1000000007)) FROM PLYTKI_NAZWY;
SELECT 'PLYTKI_CENY', COUNT(*), SUM(MOD(HASH(PLYTKA_ID || '|' || LANG_ID || '|' || CENA || '|' || CENA_KONCOWA
  || '|' || VAT), 1000000007)) FROM PLYTKI_CENY;
)sql";

std::optional<QByteArray> Checksum(const QString &folder, const QString &database)
{
    const QString script = folder + QStringLiteral("/checksum.sql");
    if (!WriteText(script, "SET NAMES UTF8;\nCONNECT " + SqlText(database).toUtf8() + " USER 'SYSDBA';\n" + kChecksum))
        return std::nullopt;
    return bench::CommandOutput(testsupport::kIsqlProgram, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), script});
}

// The base a side wrote holds exactly the remote base's rows.
bool SameRows(const char *side, const QString &folder, const QString &local, const QByteArray &expected)
{
    const std::optional<QByteArray> found = Checksum(folder, local);
    if (found && *found == expected)
        return true;
    std::fprintf(stderr, "%s wrote other rows than the remote base holds:\n%s\nexpected:\n%s\n", side,
                 found ? found->constData() : "(no checksum)", expected.constData());
    return false;
}

bool Run(const bench::Settings &settings, const QString &folder)
{
    // A tile is three rows: the tile, its name and its price.
    const int tiles = int(std::max<qint64>(1, settings.megabytes * 1000 / 3));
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
    const std::optional<QByteArray> expected = Checksum(folder, remote);
    if (!expected)
        return false;
    const TFirebirdSettings firebird = TFirebirdSettings::Defaults();
    const bench::Measured idle = bench::MeasureInChild([&] {
        TBaza base(std::make_shared<TTileEngineFactory>(firebird, [] { return 0; }));
        return base.OpenDB(empty);
    });
    std::printf("%d tiles (%lld rows) in %s, %d rounds, idle module (the empty base open) %ld KB peak\n", tiles,
                static_cast<long long>(rows), qPrintable(folder), settings.rounds, idle.peakKb);

    // Both sides start from the same empty base, which holds the conversion
    // date already; both write the tiles, their names and their prices.
    const auto oursSide = [&] {
        bench::Measured measured;
        if (!CopyOf(empty, local))
            return measured;
        measured = bench::MeasureInChild([&] {
            TBaza base(std::make_shared<TTileEngineFactory>(firebird, [] { return 0; }));
            base.Path = local;
            base.DbUri = remote;
            return base.UpdateFromRemote().Tiles.size() == tiles;
        });
        measured.ok = measured.ok && SameRows("ours", folder, local, *expected);
        return measured;
    };
    const auto theirsSide = [&] {
        bench::Measured measured;
        if (!CopyOf(empty, local))
            return measured;
        measured = bench::MeasureCommand(testsupport::kIsqlProgram,
                                         {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), insertScript});
        measured.ok = measured.ok && SameRows("isql-fb", folder, local, *expected);
        return measured;
    };
    bench::Comparison comparison {"tile update", "isql-fb inserts", {}, {}};
    for (int round = 0; round < settings.rounds; ++round) {
        bench::Measured ours, theirs;
        bench::InTurn(round, [&] { ours = oursSide(); }, [&] { theirs = theirsSide(); });
        if (!comparison.Add(ours, theirs))
            return false;
    }
    comparison.PrintSummary(rows, 1, "rows/s");
    std::printf("    ours peak %ld KB above the idle module\n", comparison.oursPeakKb - idle.peakKb);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 && !qEnvironmentVariableIsSet("QUILLON_BENCH_MB"))
        qputenv("QUILLON_BENCH_MB", "300");
    return bench::RunBenchmark(argc, argv, std::numeric_limits<int>::max() / 1000, Run);
}
