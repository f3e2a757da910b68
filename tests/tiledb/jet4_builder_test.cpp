// The Access fixture writer checked against mdbtools' own programs, so that
// the reader's tests do not rest on a writer checked only by that reader.
#include "tests/support/jet4_builder.h"
#include "tests/support/test_environment.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

using testsupport::JetColumn;
using testsupport::JetTable;
using testsupport::JetType;
using testsupport::TestEnvironment;

namespace {

// Output of an mdbtools program in the C locale, so that numbers and dates
// do not follow the machine's settings.
QString RunTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    // The C locale fixes how the tool writes numbers and dates, and removing MDBICONV keeps any
    // setting of it on the machine away from the tool, whose output is read as UTF-8 below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("MDBICONV"));
    process.setProcessEnvironment(environment);
    process.start(tool, arguments);
    // A tool that runs past 30 seconds, crashes or exits with a nonzero code records a failure and
    // gives an empty string, so the caller's comparison with the expected text fails too.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The CSV of one table, with both date formats given explicitly so datamod reads as "2014-05-03
// 14:00:00" whatever the tool's defaults are.
QString Export(const QString &path, const QString &table)
{
    return RunTool(QStringLiteral("mdb-export"),
                   {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-D"),
                    QStringLiteral("%Y-%m-%d"), path, table});
}

// Row 2 leaves the number, date and memo null and the name an empty string; row 3 leaves the
// collection and quality null and holds a 3000-character memo.
JetTable Tiles()
{
    return {QStringLiteral("plytki"),
            {{QStringLiteral("ID"), JetType::Long},
             {QStringLiteral("Typ_Kolekcji"), JetType::Text, 50},
             {QStringLiteral("Nazwa_Plytki"), JetType::Text, 255},
             {QStringLiteral("Jakosc"), JetType::Integer},
             {QStringLiteral("cena"), JetType::Double},
             {QStringLiteral("datamod"), JetType::DateTime},
             {QStringLiteral("opis"), JetType::Memo}},
            {{1, QStringLiteral("Ściana"), QStringLiteral("Biała 20x25"), 70, 12.5,
              QDateTime(QDate(2014, 5, 3), QTime(14, 0)), QStringLiteral("krótki opis")},
             {2, QStringLiteral("Floor"), QString(), -3, QVariant(), QVariant(), QVariant()},
             {3, QVariant(), QStringLiteral("x"), QVariant(), 0.25, QDateTime(QDate(2020, 1, 31), QTime(0, 0)),
              QString(3000, QLatin1Char('m'))}}};
}

class Jet4BuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here needs mdb-export; mdb-tables is expected to come with it.
        if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            GTEST_SKIP() << "mdbtools is not installed (tools/bootstrap installs it)";
    }
    TestEnvironment env_;
};

TEST_F(Jet4BuilderTest, ListsItsUserTablesOnly)
{
    const QString path = env_.FilePath(QStringLiteral("tables.mdb"));
    // A second table with one column of the default type and no rows; with -1 the tool names one
    // table per line, in the order written, and MSysObjects is not listed.
    testsupport::WriteJet4Database(path, {Tiles(), {QStringLiteral("info"), {{QStringLiteral("KLUCZ")}}, {}}});
    EXPECT_EQ(RunTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path}), QStringLiteral("plytki\ninfo\n"));
}

TEST_F(Jet4BuilderTest, ExportsEveryKindOfValue)
{
    const QString path = env_.FilePath(QStringLiteral("plytki.mdb"));
    testsupport::WriteJet4Database(path, {Tiles()});
    // Texts and dates are quoted, numbers are not, and both a null and an empty string export as
    // nothing between the commas.
    const QString expected = QStringLiteral("ID,Typ_Kolekcji,Nazwa_Plytki,Jakosc,cena,datamod,opis\n"
                                            "1,\"Ściana\",\"Biała 20x25\",70,12.5,\"2014-05-03 14:00:00\",\"krótki opis\"\n"
                                            "2,\"Floor\",,-3,,,\n"
                                            "3,,\"x\",,0.25,\"2020-01-31 00:00:00\",\"%1\"\n")
                                 .arg(QString(3000, QLatin1Char('m')));
    EXPECT_EQ(Export(path, QStringLiteral("plytki")), expected);
}

// Uncompressed text, memos on a chain of pages and a table spread over
// several data pages.
TEST_F(Jet4BuilderTest, LongValuesAndManyRows)
{
    JetTable table{QStringLiteral("dlugie"), {{QStringLiteral("n"), JetType::Long}, {QStringLiteral("m"), JetType::Memo}}, {}};
    // 9001 characters fill more than one page, so the memo is stored on a chain of pages; the
    // final z shows the end of the chain is read.
    const QString longMemo = QString(9000, QLatin1Char('a')) + QStringLiteral("z");
    table.rows.append({0, longMemo});
    for (int i = 1; i < 400; ++i)
        table.rows.append({i, QStringLiteral("wiersz %1").arg(i)});
    const QString path = env_.FilePath(QStringLiteral("dlugie.mdb"));
    testsupport::WriteJet4Database(path, {table}, {.compressText = false});
    const QStringList lines = Export(path, QStringLiteral("dlugie")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 401 lines are the header plus 400 rows; SkipEmptyParts drops the empty piece after the last
    // newline.
    ASSERT_EQ(lines.size(), 401);
    EXPECT_EQ(lines[1], QStringLiteral("0,\"%1\"").arg(longMemo));
    EXPECT_EQ(lines[400], QStringLiteral("399,\"wiersz 399\""));
}

} // namespace
