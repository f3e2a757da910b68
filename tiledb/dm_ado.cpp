/*
 * Implements the read-only Access engine on one shared MdbReader. Every table object, the query
 * object Q included, reads through reader_, so CloseDB closes the tables before the reader. OpenDB
 * opens the file and the info table, and opens images only when the file has it. The tile table is
 * opened by UpgradeSchema. Writes are refused with EDatabaseError. The schema steps only trace
 * which of their columns the file lacks, judged by the markers stored in info.
 */
#include "tiledb/dm_ado.h"

#include "platform/debug_trace.h"

#include <QRegularExpression>

namespace {

void TraceAdo(int line, const QString &text)
{
    DebugTrace("model\\class_dmADO", line, text);
}

// The columns that the schema steps add, by step.
const QStringList kTileColumns17 = {QStringLiteral("datamod"),      QStringLiteral("obrazek_klucz"),
                                    QStringLiteral("kod_producenta"), QStringLiteral("cena_koncowa"),
                                    QStringLiteral("Jakosc"),       QStringLiteral("Mozaika")};
const QString kNormalMapColumn = QStringLiteral("NormalMapID");
const QStringList kPictureSizeColumns = {QStringLiteral("x"), QStringLiteral("y")};

bool MarkerSet(TCommonDB &db, const QString &marker)
{
    // A marker counts as set only when its INFO value is "yes" in any letter case. A missing key
    // falls back to "no".
    return db.GetInfo(marker, QStringLiteral("no")).compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

QStringList Only(const QStringList &missing, const QStringList &wanted)
{
    QStringList result;
    for (const QString &name : wanted) {
        // Keeps the wanted spelling and order, tested case-insensitively against missing. For
        // example, missing {"MOZAIKA", "x"} with wanted kTileColumns17 gives {"Mozaika"}.
        if (missing.contains(name, Qt::CaseInsensitive))
            result << name;
    }
    return result;
}

} // namespace

// Plytki is given the columns of steps 1.7 and 2.1, and Images_ those of step 1.9. These are the
// lists UpgradeSchema later checks through MissingColumns. Q has no table until OpenQuery names
// one.
TdmADO::TdmADO()
    : Plytki(reader_, QStringLiteral("plytki"), kTileColumns17 + QStringList{kNormalMapColumn}),
      Info(reader_, QStringLiteral("info")), Images_(reader_, QStringLiteral("images"), kPictureSizeColumns),
      Q(reader_, QString())
{
    FTiles = &Plytki;
    FInfo = &Info;
}

TdmADO::~TdmADO() = default;

bool TdmADO::OpenDB(const QString &path)
{
    // Closing first means a failed open leaves no table of the previous file open.
    CloseDB();
    if (!reader_.Open(path))
        throw EDatabaseError(reader_.ErrorText());
    // A file lacking plytki or info stays open on the reader, but the caller gets false and info
    // is not opened.
    const bool usable = reader_.HasTable(QStringLiteral("plytki")) && reader_.HasTable(QStringLiteral("info"));
    if (usable)
        Info.Open();
    if (reader_.HasTable(QStringLiteral("images")))
        Images_.Open();
    return reader_.IsOpen() && usable;
}

void TdmADO::CloseDB()
{
    for (TMdbTable *table : {&Plytki, &Info, &Images_, &Q})
        table->Close();
    reader_.Close();
}

void TdmADO::GetTableNames(QStringList &list, bool systemTables)
{
    list = reader_.TableNames(systemTables);
}

TCommonDB::TTable TdmADO::OpenTable(const QString &name)
{
    TTable table;
    if (!reader_.HasTable(name))
        return table;
    auto dataSet = std::make_unique<TMdbTable>(reader_, name);
    // A read failure is traced and the empty TTable is returned. The unique_ptr then destroys the
    // unopened set.
    try {
        dataSet->Open();
    } catch (const Exception &error) {
        TraceAdo(__LINE__, error.Message());
        return table;
    }
    table.dataSet = dataSet.get();
    table.owned = std::move(dataSet);
    return table;
}

TDataSet *TdmADO::OpenQuery(const QString &sql)
{
    // Accepts only "SELECT * FROM name", with an optional "ORDER BY column" and semicolon. For
    // example, "select * from rodzaje order by IDtypu;" captures rodzaje and IDtypu. Without ORDER
    // BY, capture 2 is empty.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s+(\w+)(?:\s+ORDER\s+BY\s+(\w+))?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(sql);
    if (!match.hasMatch())
        throw EDatabaseError(QStringLiteral("Query not supported on an Access file: %1").arg(sql));
    // Q is reused on each call, so a pointer returned earlier now shows the new query's rows.
    Q.SetTable(match.captured(1), match.captured(2));
    Q.Open();
    return &Q;
}

void TdmADO::ExecuteCommand(const QString &)
{
    throw EDatabaseError(AccessReadOnlyMessage());
}

QString TdmADO::GetInfo(const QString &key, const QString &defaultValue)
{
    if (Info.Active() && Info.Locate({QStringLiteral("klucz")}, {key}, true))
        return Info.FieldText(QStringLiteral("WARTOSC"));
    return defaultValue;
}

void TdmADO::SetInfo(const QString &key, const QString &)
{
    // An empty key is ignored without raising.
    if (!key.isEmpty())
        throw EDatabaseError(AccessReadOnlyMessage());
}

void TdmADO::UpgradeSchema()
{
    Plytki.Open();
    const QStringList tilesMissing = Plytki.MissingColumns();
    // Each step is judged by its own marker. Nothing here writes a marker, so the traces repeat at
    // every upgrade.
    if (!MarkerSet(*this, QStringLiteral("COMPAT1.7")))
        TraceSkippedStep(QStringLiteral("COMPAT1.7"), Only(tilesMissing, kTileColumns17));
    const bool hasImages = Images_.Active();
    if (!MarkerSet(*this, QStringLiteral("COMPAT1.9")))
        TraceSkippedStep(QStringLiteral("COMPAT1.9"), hasImages ? Images_.MissingColumns() : QStringList());
    if (!MarkerSet(*this, QStringLiteral("COMPAT2.1")))
        TraceSkippedStep(QStringLiteral("COMPAT2.1"), hasImages ? Only(tilesMissing, {kNormalMapColumn}) : QStringList());
}

void TdmADO::TraceSkippedStep(const QString &marker, const QStringList &missing)
{
    if (missing.isEmpty())
        return;
    TraceAdo(__LINE__, QStringLiteral("Schema step %1 not applied (Access databases are read only); read as empty: %2")
                        .arg(marker, missing.join(QStringLiteral(", "))));
}

void TdmADO::GetKinds(QStringList &list)
{
    // The list is cleared only after the query opens, so a failing query leaves it unchanged.
    TDataSet *kinds = OpenQuery(QStringLiteral("SELECT * FROM rodzaje ORDER BY IDtypu"));
    list.clear();
    for (kinds->First(); !kinds->Eof(); kinds->Next())
        list << kinds->FieldText(QStringLiteral("Rodzaj_plytki"));
}
