#pragma once

#include "tiledb/common_db.h"
#include "tiledb/firebird_connection.h"
#include "tiledb/firebird_settings.h"
#include "tiledb/sql_data_set.h"

#include <functional>

// The engine of tile databases kept in Firebird: a local file, opened with
// the embedded engine (or through the server the LocalServer setting names),
// or a database on a server, named by a path with "fdb://" before the
// server's connection string. Names, prices, units, kinds and INFO values are
// kept per language number; the engine picks the user's language at opening
// and falls back to English and then Polish where the database has no rows.
//
// Changes made through the data sets stay in the connection's transaction
// until Commit, and CloseDB takes back what was not committed; SetInfo and
// the schema steps commit their own work, schema changes on a connection of
// their own.
class TdmFDB : public TCommonDB {
public:
    using LanguageSource = std::function<int()>;
    // The unit names the units step makes sure of, one per line, numbered
    // from 1.
    using UnitSource = std::function<QStringList(int language)>;

    explicit TdmFDB(TFirebirdSettings settings = TFirebirdSettings::Load(),
                    LanguageSource language = UserLanguageNumber, UnitSource units = DefaultUnitNames);
    ~TdmFDB() override;

    // Raises EDatabaseError when the database cannot be reached, the account
    // is refused, a table the engine reads is missing, or a remote path names
    // a server that may not be given the remote account.
    bool OpenDB(const QString &path) override;
    void CloseDB() override;
    void GetTableNames(QStringList &list, bool systemTables) override;
    // Raises when the table cannot be opened. Changes find their row by the
    // table's primary key.
    TTable OpenTable(const QString &name) override;
    // The same, with changes finding their row by the given columns, for
    // tables whose rows are told apart by columns the schema does not
    // declare as a key.
    TTable OpenTable(const QString &name, const QStringList &writeKeys);
    TDataSet *OpenQuery(const QString &sql) override;
    void ExecuteCommand(const QString &sql) override;
    // Keys are matched with their letter case; only the rows of the language
    // INFO was opened in are seen.
    QString GetInfo(const QString &key, const QString &defaultValue) override;
    // Committed at once (with whatever the transaction held before). A failed
    // write is traced and cancelled, not raised.
    void SetInfo(const QString &key, const QString &value) override;
    void UpgradeSchema() override;
    void GetKinds(QStringList &list) override;

    // Makes the changes so far permanent and goes on in a new transaction.
    void Commit();
    // Takes back every change since the last commit and goes on in a new
    // transaction.
    void Rollback();

    const QString &Path() const { return FPath; }
    // The attachment and its transaction, for work beyond the data sets.
    TFirebirdConnection &Connection() { return IBDatabase; }
    int LanguageId() const { return FLangID; }
    TDataSet &Names() { return Nazwy; }
    TDataSet &Prices() { return Ceny; }
    TDataSet &Units() { return Jednostki; }

    static QStringList DefaultUnitNames(int language);

private:
    void UpgradeUnits();
    void UpgradeNormalMaps();
    void CloseDataSets();

    TFirebirdSettings settings_;
    LanguageSource language_;
    UnitSource units_;
    TFirebirdConnection IBDatabase;

    TSqlDataSet qPlytki;
    TSqlDataSet Info;
    TSqlDataSet Nazwy;
    TSqlDataSet Ceny;
    TSqlDataSet Jednostki;
    TSqlDataSet Q;

    QString FPath;
    int FLangID = 0;
};
