#pragma once

#include "tiledb/client_data_set_table.h"
#include "tiledb/common_db.h"

#include <functional>

// The engine of tile databases kept as client data sets: the older one-table
// ".cdb" file (a bare data packet) and the ".xdb" chunk file with the chunks
// "PLYTKI" and "INFO". The whole database lives in memory while open and is
// written back at closing when it changed. An opened ".cdb" counts as
// changed, so its first closing converts it: the new ".xdb" is written
// beside it and the ".cdb" is renamed with "-old" after its name.
//
// There are no queries, no commands and no schema steps.
class TdmCDS : public TCommonDB {
public:
    // Where the errors of opening go; by default they are traced.
    using ErrorDisplay = std::function<void(const QString &message)>;

    explicit TdmCDS(ErrorDisplay showError = {});
    // Saves a changed database first; a failure to save is traced.
    ~TdmCDS() override;

    // False for an extension other than ".cdb" or ".xdb" (this letter case),
    // and after showing the error for a file that does not load. An error
    // while saving the database open before propagates.
    bool OpenDB(const QString &path) override;
    // Saves a changed database; an error while saving propagates and the
    // database stays marked as changed.
    void CloseDB() override;
    void GetTableNames(QStringList &list, bool systemTables) override;
    // The engine's own data sets for "plytki" and "info" (this letter case).
    TTable OpenTable(const QString &name) override;
    TDataSet *OpenQuery(const QString &sql) override;
    // Always raises: there is no SQL here.
    void ExecuteCommand(const QString &sql) override;
    QString GetInfo(const QString &key, const QString &defaultValue) override;
    // Keys found without regard to letter case; an empty value is stored as
    // null.
    void SetInfo(const QString &key, const QString &value) override;
    void GetKinds(QStringList &list) override;

    void LoadFromXdb();
    void SaveToXdb();

    const QString &FileName() const { return FFileName; }
    bool Modified() const { return FModified; }

private:
    void Load(const QString &extension);
    void EnsureAutoIncValue();

    ErrorDisplay showError_;
    TClientDataSet Plytki;
    TClientDataSet Info;
    QString FFileName;
    bool FModified = false;
};
