// The engine interface every tile database is reached through; data_set and row_data_set: the
// cursors it hands out (rows in memory, one edit buffer, each posted change written at once).
#pragma once

#include "tiledb/data_set.h"

#include <QString>
#include <QStringList>

#include <memory>

// The storage engine behind one tile database file. The tile database and
// its update from a remote base talk to a database only through these
// operations, so an Access file, a Firebird database and a client-data-set
// file are handled alike.
//
// Every tile database has an INFO table of key/value rows (KLUCZ, WARTOSC,
// each at most 50 characters). The keys read here are IDBAZY, PRODUCENT and
// DATA (identity), CONVERT_DATE (the update's version check) and the schema
// markers, whose value "yes" says that an upgrade step has been applied.
//
// Errors of the data layer surface as EDatabaseError (or another Exception)
// unless an engine says that it catches them; no operation retries.
class TCommonDB {
public:
    virtual ~TCommonDB() = default;

    // Opens the database at the path and prepares FTiles and FInfo. False
    // when the engine cannot handle the path.
    virtual bool OpenDB(const QString &path) = 0;
    // Closes the data sets and the connection; OpenDB may follow.
    virtual void CloseDB() = 0;
    // Replaces the list with the names of the user tables (and of the system
    // tables when asked).
    virtual void GetTableNames(QStringList &list, bool systemTables) = 0;
    // An open data set over the table. Where the engine makes a new one the
    // caller owns it (`owned`); the client-data-set engine lends one of its
    // own. Null where the engine cannot give one.
    struct TTable {
        std::unique_ptr<TDataSet> owned;
        TDataSet *dataSet = nullptr;
        explicit operator bool() const { return dataSet != nullptr; }
        TDataSet *operator->() const { return dataSet; }
    };
    virtual TTable OpenTable(const QString &name) = 0;
    // Runs the query in the engine's one shared query data set and returns
    // it; the next OpenQuery reuses it, so finish with one result before
    // asking for the next. Null where the engine has no queries.
    virtual TDataSet *OpenQuery(const QString &sql) = 0;
    // A statement that returns no rows.
    virtual void ExecuteCommand(const QString &sql) = 0;
    // WARTOSC of the INFO row of the key, or `defaultValue`.
    virtual QString GetInfo(const QString &key, const QString &defaultValue) = 0;
    // Stores the value under the key: an empty key does nothing, an empty
    // value deletes the row where the engine supports it; a new row gets the
    // key in upper case.
    virtual void SetInfo(const QString &key, const QString &value) = 0;
    // Brings an older database up to the current schema, each step guarded
    // by its marker in INFO. Nothing to do for an engine without steps.
    virtual void UpgradeSchema() {}
    // The tile kinds, one line per kind, in the database's order.
    virtual void GetKinds(QStringList &list) = 0;

    // Set by each engine's constructor to data sets the engine owns: the
    // rows of the tile table (closed and reopened by the schema upgrade) and
    // of the INFO table.
    TDataSet *FTiles = nullptr;
    TDataSet *FInfo = nullptr;

protected:
    TCommonDB() = default;
    TCommonDB(const TCommonDB &) = delete;
    TCommonDB &operator=(const TCommonDB &) = delete;
};
