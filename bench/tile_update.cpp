// The update of a tile base from another one: TBaza::UpdateFromRemote
// against a peer on Firebird's client API (tile_update_peer.c) that reads the
// remote tables with SELECT * and writes every row with one statement
// prepared per table. Two cases: new rows (into an empty base) and existing
// rows (over older values of the same keys). The sides take turns going
// first, and after each the base is checked against the remote one (row
// counts and a checksum of every written value). Usage:
// bench_tile_update [thousands of rows] [rounds] (see README.md)
#include "bench/bench_support.h"
#include "tests/support/firebird_scripts.h"
#include "tiledb/baza.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using testsupport::SqlText;

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Every tile with its name and its price, as INSERT statements; the older
// rows hold the same keys with an earlier day, another name and another
// price, so that an update rewrites every one of them.
QByteArray TileRows(int tiles, bool older)
{
    const QString day = older ? QStringLiteral("2024-01-15 10:00") : QStringLiteral("2024-02-01 10:00");
    const QString name = older ? QStringLiteral("Dawna płytka") : QStringLiteral("Płytka");
    const QString cents = older ? QStringLiteral("49") : QStringLiteral("99");
    QByteArray sql;
    sql.reserve(qsizetype(tiles) * 300);
    for (int id = 1; id <= tiles; ++id) {
        sql += QStringLiteral("INSERT INTO PLYTKI (PLYTKA_ID, KOLEKCJA_ID, KOD_PRODUCENTA, WYDAJNOSC, DATAMOD) "
                              "VALUES (%1, %2, 'K-%1', 1.44, '%4');\n"
                              "INSERT INTO PLYTKI_NAZWY VALUES (%1, 0, '%5 %1');\n"
                              "INSERT INTO PLYTKI_CENY VALUES (%1, 0, %3.%6, %3.%6, 23);\n")
                   .arg(id)
                   .arg(id % 50)
                   .arg(id % 1000)
                   .arg(day, name, cents)
                   .toUtf8();
    }
    return sql;
}

// Runs isql-fb scripts, each on a base of its own, all at once (they make
// the bases before anything is measured); reports any that fails.
bool RunScripts(const QStringList &paths)
{
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString &path : paths) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setProcessChannelMode(QProcess::ForwardedChannels);
        runs.back()->start(testsupport::kIsqlProgram, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), path});
    }
    bool ok = true;
    for (size_t i = 0; i < runs.size(); ++i) {
        QProcess &run = *runs[i];
        if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            std::fprintf(stderr, "isql-fb failed on %s\n", qPrintable(paths[int(i)]));
            ok = false;
        }
    }
    return ok;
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

// The three tables the tiles' update writes, each with its key, as the peer
// takes them.
const QStringList kPeerTables = {QStringLiteral("PLYTKI=PLYTKA_ID"), QStringLiteral("PLYTKI_NAZWY=PLYTKA_ID,LANG_ID"),
                                 QStringLiteral("PLYTKI_CENY=PLYTKA_ID,LANG_ID")};
// The same with what the job compares of an existing row before it rewrites
// it: the tile's day, the name; a price is always rewritten.
const QStringList kMergeTables = {QStringLiteral("PLYTKI=PLYTKA_ID/day"), QStringLiteral("PLYTKI_NAZWY=PLYTKA_ID,LANG_ID/name"),
                                  QStringLiteral("PLYTKI_CENY=PLYTKA_ID,LANG_ID/always")};

struct Bases {
    QString folder, remote, local;
    QByteArray expected; // the remote base's checksum
    int tiles = 0;
};

// One case: both sides update a copy of `start` from the remote base, ours
// through TBaza::UpdateFromRemote, the peer by its prepared statements
// (`mode` insert or update).
bool RunCase(const bench::Settings &settings, const Bases &bases, const QString &start, const char *what,
             const QString &mode, qint64 rows)
{
    const TFirebirdSettings firebird = TFirebirdSettings::Defaults();
    const auto oursSide = [&] {
        bench::Measured measured;
        if (!CopyOf(start, bases.local))
            return measured;
        measured = bench::MeasureInChild([&] {
            TBaza base(std::make_shared<TTileEngineFactory>(firebird, [] { return 0; }));
            base.Path = bases.local;
            base.DbUri = bases.remote;
            return base.UpdateFromRemote().Tiles.size() == bases.tiles;
        });
        measured.ok = measured.ok && SameRows("ours", bases.folder, bases.local, bases.expected);
        return measured;
    };
    const auto peerSide = [&](const QString &peerMode, const QStringList &tables, const char *name) {
        bench::Measured measured;
        if (!CopyOf(start, bases.local))
            return measured;
        measured = bench::MeasureCommand(QStringLiteral(QUILLON_TILE_PEER_PATH),
                                         QStringList{peerMode, bases.remote, bases.local} + tables);
        measured.ok = measured.ok && SameRows(name, bases.folder, bases.local, bases.expected);
        return measured;
    };
    bench::Comparison comparison {what, "client API peer", {}, {}};
    bench::Comparison merged {what, "client API peer merging", {}, {}};
    std::printf("%s:\n", what);
    for (int round = 0; round < settings.rounds; ++round) {
        bench::Measured ours, theirs, merging;
        // The three take turns at going first.
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + turn) % 3) {
            case 0:
                ours = oursSide();
                break;
            case 1:
                theirs = peerSide(mode, kPeerTables, "peer");
                break;
            default:
                merging = peerSide(QStringLiteral("merge"), kMergeTables, "merging peer");
            }
        }
        if (!comparison.Add(ours, theirs) || !merged.Add(ours, merging))
            return false;
    }
    comparison.PrintSummary(rows, 1, "rows/s");
    comparison.PrintProcessorTime();
    merged.PrintSummary(rows, 1, "rows/s");
    merged.PrintProcessorTime();
    const bench::Measured idle = bench::MeasureInChild([&] {
        TBaza base(std::make_shared<TTileEngineFactory>(firebird, [] { return 0; }));
        return base.OpenDB(start);
    });
    std::printf("    ours peak %ld KB above the idle module (%ld KB), the peer's peak %ld KB, the merging peer's %ld KB\n",
                comparison.oursPeakKb - idle.peakKb, idle.peakKb, comparison.theirsPeakKb, merged.theirsPeakKb);
    return true;
}

bool Run(const bench::Settings &settings, const QString &folder)
{
    // A tile is three rows: the tile, its name and its price.
    Bases bases;
    bases.folder = folder;
    bases.tiles = int(std::max<qint64>(1, settings.megabytes * 1000 / 3));
    const qint64 rows = qint64(bases.tiles) * 3;
    const QString root = folder + QStringLiteral("/firebird");
    if (!QDir().mkpath(root) || !testsupport::MakeClientRoot(root))
        return false;
    // The peer attaches with ours' account: its password and role go in its
    // attachment's parameters as in ours (a password sets the client's
    // authentication to work even where the engine is embedded).
    const TFirebirdSettings account = TFirebirdSettings::Defaults();
    qputenv("QUILLON_PEER_PASSWORD", account.local.password.toUtf8());
    qputenv("QUILLON_PEER_ROLE", account.role.toUtf8());
    qputenv("FIREBIRD", QFile::encodeName(root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(root + QStringLiteral("/lock")));

    bases.remote = folder + QStringLiteral("/remote.fdb");
    bases.local = folder + QStringLiteral("/local.fdb");
    const QString empty = folder + QStringLiteral("/empty.fdb");
    const QString older = folder + QStringLiteral("/older.fdb");
    const QByteArray conversion = "INSERT INTO INFO VALUES ('CONVERT_DATE', '2024-01-01', 0);\n";
    const QByteArray markers = conversion + "INSERT INTO INFO VALUES ('COMPAT20', 'yes', 0);\n"
                                            "INSERT INTO INFO VALUES ('COMPAT21', 'yes', 0);\n";
    QStringList scripts;
    const auto write = [&](const QString &name, const QString &path, const QByteArray &content) {
        scripts.append(folder + QLatin1Char('/') + name + QStringLiteral(".sql"));
        return WriteText(scripts.last(), testsupport::TileDatabaseScript(path, testsupport::TileSchema::Current,
                                                                         QString::fromUtf8(content))
                                             .toUtf8());
    };
    if (!write(QStringLiteral("remote"), bases.remote, conversion + TileRows(bases.tiles, false))
        || !write(QStringLiteral("empty"), empty, markers) || !write(QStringLiteral("older"), older, markers + TileRows(bases.tiles, true))
        || !RunScripts(scripts))
        return false;
    const std::optional<QByteArray> expected = Checksum(folder, bases.remote);
    if (!expected)
        return false;
    bases.expected = *expected;
    std::printf("%d tiles (%lld rows) in %s, %d rounds\n", bases.tiles, static_cast<long long>(rows),
                qPrintable(folder), settings.rounds);
    // Both sides of a case start from the same base, which holds the
    // conversion date already; both write the tiles, their names and their
    // prices.
    return RunCase(settings, bases, empty, "new rows", QStringLiteral("insert"), rows)
        && RunCase(settings, bases, older, "existing rows", QStringLiteral("update"), rows);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 && !qEnvironmentVariableIsSet("QUILLON_BENCH_MB"))
        qputenv("QUILLON_BENCH_MB", "300");
    return bench::RunBenchmark(argc, argv, std::numeric_limits<int>::max() / 1000, Run);
}
