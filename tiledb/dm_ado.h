#pragma once

#include "tiledb/common_db.h"
#include "tiledb/mdb_reader.h"
#include "tiledb/mdb_table.h"

// The engine of tile databases kept as Access (.mdb) files. The files are
// read through mdbtools' library, which cannot change them soundly, so this
// engine reads only: the schema upgrade does not alter the file but shows the
// columns it would have added as empty (and traces that it did not run),
// INFO is not written, and commands are refused.
//
// A file's database password does not protect its pages from a reader, so
// none is needed to read it.
//
// Queries are the one form the engine's callers use: "SELECT * FROM table",
// optionally "ORDER BY column".
class TdmADO : public TCommonDB {
public:
    TdmADO();
    ~TdmADO() override;

    // Raises EDatabaseError when the file cannot be read as an Access file;
    // false when it lacks the tables "plytki" and "info".
    bool OpenDB(const QString &path) override;
    void CloseDB() override;
    void GetTableNames(QStringList &list, bool systemTables) override;
    // A new table owned by the caller; none when the table is missing or
    // does not read.
    TTable OpenTable(const QString &name) override;
    // Raises EDatabaseError for a query of another form.
    TDataSet *OpenQuery(const QString &sql) override;
    // Raises EDatabaseError: the file is not changed.
    void ExecuteCommand(const QString &sql) override;
    // Keys found without regard to letter case.
    QString GetInfo(const QString &key, const QString &defaultValue) override;
    // Raises EDatabaseError for a non-empty key: the file is not changed.
    void SetInfo(const QString &key, const QString &value) override;
    // Opens the tile table; traces every step whose marker is not set and
    // whose columns the file lacks.
    void UpgradeSchema() override;
    void GetKinds(QStringList &list) override;

    TDataSet &Images() { return Images_; }

private:
    void TraceSkippedStep(const QString &marker, const QStringList &missing);

    MdbReader reader_;
    TMdbTable Plytki;
    TMdbTable Info;
    TMdbTable Images_;
    TMdbTable Q;
};
