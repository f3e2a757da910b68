// A Firebird engine reads a table's rows at their first use (the tiles, the names, prices and
// units, a table a caller opens): opening only checks that the tables are there and which language
// has rows, so opening a base costs the same whatever its size.
//
// the Firebird engine; dm_fugi: a grout database. Both reach Firebird through its own client
// library, libfbclient (Debian firebird-dev): firebird_connection (the attachment and its one
// transaction), firebird_statement (a prepared statement, its values and its forward-only
// cursor), firebird_client (the client library's functions, bound from libfbclient.so.2 when the
// first database is opened, an EDatabaseError naming the library and the loader's reason when it
// cannot be; status vectors as EDatabaseError with Firebird's text, never the password; blobs by
// segments), sql_data_set (the data sets on them); a local file with the embedded engine, a
// database on a server ("fdb://" + the server's connection string) with the remote account, which
// only the update server's host and the TrustedHosts setting get. Accounts and the local server
// prefix are settings (firebird_settings) under the program key's "Firebird" subkey; passwords are
// held there scrambled (ScramblePassword).
#include "tiledb/dm_fdb.h"

#include "platform/debug_trace.h"

namespace {

void TraceFdb(int line, const QString &text)
{
    DebugTrace("model\\class_dmFDB", line, text);
}

bool MarkerSet(TCommonDB &db, const QString &marker)
{
    return db.GetInfo(marker, QStringLiteral("no")).compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

// A step's changes on the main connection are undone as one.
const QString kStepSavepoint = QStringLiteral("SCHEMA_STEP");

} // namespace

TdmFDB::TdmFDB(TFirebirdSettings settings, LanguageSource language, UnitSource units)
    : settings_(std::move(settings)), language_(std::move(language)), units_(std::move(units)),
      qPlytki(IBDatabase, QStringLiteral("select * from PLYTKI order by KOLEKCJA_ID, PLYTKA_ID")),
      Info(IBDatabase, QStringLiteral("select * from INFO where LANG_ID = :langid"),
           {QStringLiteral("INFO"), {QStringLiteral("KLUCZ"), QStringLiteral("LANG_ID")}, {QStringLiteral("KLUCZ")}}),
      Nazwy(IBDatabase, QStringLiteral("select *  from PLYTKI_NAZWY WHERE LANG_ID = :langid")),
      Ceny(IBDatabase, QStringLiteral("select *  from PLYTKI_CENY WHERE LANG_ID = :langid")),
      Jednostki(IBDatabase, QStringLiteral("select * from JEDNOSTKI WHERE LANG_ID = :langid"),
                {QStringLiteral("JEDNOSTKI"), {QStringLiteral("JEDNOSTKA_ID"), QStringLiteral("LANG_ID")}, {}}),
      Q(IBDatabase, QString())
{
    FTiles = &qPlytki;
    FInfo = &Info;
}

TdmFDB::~TdmFDB()
{
    CloseDataSets();
}

QStringList TdmFDB::DefaultUnitNames(int language)
{
    if (language == 0)
        return {QStringLiteral("m2"), QStringLiteral("szt."), QStringLiteral("mb"), QStringLiteral("kpl.")};
    return {QStringLiteral("m2"), QStringLiteral("pcs"), QStringLiteral("rm"), QStringLiteral("set")};
}

bool TdmFDB::OpenDB(const QString &path)
{
    FPath = path;
    CloseDB();
    IBDatabase.OpenPath(path, settings_, settings_.role);
    // The tiles are read when a caller first looks at them and the pictures
    // when a caller opens their table; here they only have to be there.
    qPlytki.Validate();
    qPlytki.OpenDeferred();
    TFirebirdStatement images(IBDatabase, QStringLiteral("SELECT * FROM IMAGES"));
    FLangID = language_();
    for (TSqlDataSet *query : {&Info, &Nazwy, &Ceny, &Jednostki})
        FLangID = OpenInLanguage(*query, FLangID);
    TraceFdb(__LINE__, QStringLiteral("Missing records fallback to english and if still wrong to polish"));
    return IBDatabase.IsOpen();
}

void TdmFDB::CloseDataSets()
{
    for (TSqlDataSet *dataSet : {&qPlytki, &Info, &Nazwy, &Ceny, &Jednostki, &Q})
        dataSet->Close();
}

void TdmFDB::CloseDB()
{
    CloseDataSets();
    IBDatabase.Close();
}

void TdmFDB::Commit()
{
    IBDatabase.Commit();
}

void TdmFDB::Rollback()
{
    IBDatabase.Rollback();
}

void TdmFDB::GetTableNames(QStringList &list, bool systemTables)
{
    list = IBDatabase.TableNames(systemTables);
}

TCommonDB::TTable TdmFDB::OpenTable(const QString &name)
{
    const QString table = CheckedIdentifier(name).toUpper();
    return OpenTable(table, IBDatabase.PrimaryKey(table));
}

TCommonDB::TTable TdmFDB::OpenTable(const QString &name, const QStringList &writeKeys)
{
    const QString table = CheckedIdentifier(name).toUpper();
    auto dataSet = std::make_unique<TSqlDataSet>(IBDatabase, QStringLiteral("SELECT * FROM ") + table,
                                                 TSqlDataSet::TWriteRules{table, writeKeys, {}});
    dataSet->Validate();
    dataSet->OpenDeferred();
    TTable result;
    result.dataSet = dataSet.get();
    result.owned = std::move(dataSet);
    return result;
}

TDataSet *TdmFDB::OpenQuery(const QString &sql)
{
    Q.Close();
    Q.SetSql(sql);
    if (!IBDatabase.IsOpen())
        IBDatabase.OpenPath(FPath, settings_, settings_.role);
    Q.Open();
    return &Q;
}

void TdmFDB::ExecuteCommand(const QString &sql)
{
    IBDatabase.Execute(sql);
}

QString TdmFDB::GetInfo(const QString &key, const QString &defaultValue)
{
    if (!Info.Active())
        TraceFdb(__LINE__, QStringLiteral("!Info->Active"));
    return InfoValue(Info, key, defaultValue);
}

void TdmFDB::SetInfo(const QString &key, const QString &value)
{
    if (!Info.Active())
        TraceFdb(__LINE__, QStringLiteral("!Info->Active"));
    if (key.isEmpty())
        return;
    const bool found = Info.Locate({QStringLiteral("KLUCZ")}, {key}, false);
    if (value.isEmpty()) {
        if (found) {
            Info.Delete();
            IBDatabase.Commit();
        }
        return;
    }
    if (found) {
        Info.Edit();
    } else {
        Info.Append();
        Info.SetFieldValue(QStringLiteral("KLUCZ"), key.toUpper());
        Info.SetFieldValue(QStringLiteral("LANG_ID"), FLangID);
    }
    Info.SetFieldValue(QStringLiteral("WARTOSC"), value);
    try {
        Info.Post();
        IBDatabase.Commit();
    } catch (const Exception &error) {
        TraceFdb(__LINE__, error.Message());
        Info.Cancel();
    }
}

void TdmFDB::GetKinds(QStringList &list)
{
    TDataSet *kinds = OpenQuery(QStringLiteral("SELECT * FROM RODZAJE WHERE LANG_ID = %1 ORDER BY RODZAJ_ID ").arg(FLangID));
    list.clear();
    for (kinds->First(); !kinds->Eof(); kinds->Next())
        list << kinds->FieldText(QStringLiteral("RODZAJ"));
}

void TdmFDB::UpgradeSchema()
{
    if (!MarkerSet(*this, QStringLiteral("COMPAT20")))
        UpgradeUnits();
    if (!MarkerSet(*this, QStringLiteral("COMPAT21")))
        UpgradeNormalMaps();
}

// A failure takes back the units added before it, so the step finds the same
// start when it runs again at the next opening.
void TdmFDB::UpgradeUnits()
{
    try {
        IBDatabase.Execute(QStringLiteral("SAVEPOINT ") + kStepSavepoint);
        const QStringList units = units_(FLangID);
        for (int i = 0; i < units.size(); ++i) {
            if (Jednostki.Locate({QStringLiteral("JEDNOSTKA"), QStringLiteral("LANG_ID")}, {units[i], FLangID}, true))
                continue;
            Jednostki.Append();
            Jednostki.SetFieldValue(QStringLiteral("JEDNOSTKA"), units[i]);
            Jednostki.SetFieldValue(QStringLiteral("LANG_ID"), FLangID);
            Jednostki.SetFieldValue(QStringLiteral("JEDNOSTKA_ID"), i + 1);
            Jednostki.Post();
        }
        SetInfo(QStringLiteral("COMPAT20"), QStringLiteral("yes"));
    } catch (const Exception &error) {
        Jednostki.Cancel();
        IBDatabase.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kStepSavepoint);
        Jednostki.Refresh();
        Info.Refresh();
        SetInfo(QStringLiteral("COMPAT20"), QStringLiteral("error"));
        TraceFdb(__LINE__, error.Message());
    }
}

// Metadata changes go through a connection of their own and are committed
// there at once; a failure rolls them back whole.
void TdmFDB::UpgradeNormalMaps()
{
    TFirebirdConnection metadata;
    try {
        metadata.OpenLike(IBDatabase);
        metadata.Execute(QStringLiteral("ALTER TABLE PLYTKI ADD NORMALMAP_ID INTEGER default NULL;"));
        metadata.Execute(QStringLiteral("ALTER TABLE PLYTKI ADD CONSTRAINT FK_PLYTKI3 FOREIGN KEY (NORMALMAP_ID) "
                                        "REFERENCES IMAGES(ID) ON DELETE CASCADE ON UPDATE CASCADE;"));
        metadata.Commit();
        metadata.Close();
        // A snapshot that began before the change reads the old columns.
        IBDatabase.Commit();
        SetInfo(QStringLiteral("COMPAT21"), QStringLiteral("yes"));
        qPlytki.Close();
        qPlytki.OpenDeferred();
    } catch (const Exception &error) {
        metadata.Discard();
        SetInfo(QStringLiteral("COMPAT21"), QStringLiteral("error"));
        TraceFdb(__LINE__, error.Message());
    }
}
