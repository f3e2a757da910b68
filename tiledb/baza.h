#pragma once

#include "tiledb/common_db.h"
#include "tiledb/name_list.h"
#include "tiledb/sidecar_ini.h"
#include "tiledb/tile_engines.h"

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The update from a remote base could not open the local base.
class EDBUpdateLocalException : public Exception {
public:
    using Exception::Exception;
};

// The update could not open the remote base.
class EDBUpdateRemoteException : public Exception {
public:
    using Exception::Exception;
};

// The remote base was converted at another date; rows cannot be matched, so
// the complete database has to be fetched instead.
class EDBUpdateRemoteVersionException : public Exception {
public:
    EDBUpdateRemoteVersionException() : Exception(QStringLiteral("Update unsuccessful... Trying to get complete FDB.")) {}
};

// The points of an update at which a test may stop the process or make a
// step fail: the read of INFO for the sidecar (a hook that throws makes it
// fail) and the moment the rows are committed.
enum class TUpdateStep { ReadingIdentity, Committed };
void SetUpdateStepHookForTests(void (*hook)(TUpdateStep step));

// One tile database file of an installed tile product: an Access file, a
// Firebird file, a client-data-set file, or an ".ini" that names a Firebird
// database on a server. It tells what the database is (from the sidecar ini
// whenever that holds the id, so a scan opens no database), opens it with the
// engine its extension calls for, and updates a Firebird base from the
// remote base the update server names.
class TBaza {
public:
    // Name: the producer, shown to the user; Id: decimal text; Url: the
    // server database of an ".ini" base.
    using TDBInfo = TSidecarIdentity;
    struct TUpdateInfo {
        TNameList Collections; // collection names appended or rewritten
        TNameList Tiles;       // tile names appended or rewritten
        // What the update stands despite: a DATAMOD that is no date (the
        // table or row is then left as it was), or what failed after the
        // rows were committed (the sidecar ini not written, say).
        QStringList Warnings;
    };
    using TProgress = std::function<void(const QString &text, int stage, int percent)>;

    explicit TBaza(std::shared_ptr<const TTileEngineFactory> engines);
    ~TBaza();
    TBaza(const TBaza &) = delete;
    TBaza &operator=(const TBaza &) = delete;

    // Empty for an extension outside the five; the sidecar ini answers when
    // it holds IDBAZY, else the database is opened (and stays open) and the
    // ini gains what INFO says. An empty path stands for Path.
    TDBInfo GetDBInfo(const QString &path = QString());
    // True when the base is open afterwards; an open base stays as it is.
    bool OpenDB(const QString &path = QString());
    // Closes the connection; the engine stays for a later opening.
    void CloseDB();
    // Opens the base first when it has no engine; throws Exception "Could not
    // connect to DB" when that fails.
    QString GetInfo(const QString &key, const QString &defaultValue);
    // The sidecar's IDBAZY, or INFO's when that is 0 or missing; -1 when
    // INFO has none either.
    int GetDatabaseID();
    // Brings a local Firebird base up to date from DbUri in one transaction
    // of its own (what the open base held before is committed first):
    // rows missing locally are appended, changed rows rewritten, nothing
    // deleted. An error before the commit (a row that cannot be written
    // among them, named by its table and key) takes every change of the
    // call back and is raised; what fails after it is listed in Warnings.
    TUpdateInfo UpdateFromRemote();

    TCommonDB *Engine() const { return Engine_.get(); }
    TDataSet *Images() const { return Images_.dataSet; }

    QString DbUri;
    QString FileUrl;
    QString IniUrl;
    bool UpdatePending = false;
    TProgress OnProgress;
    bool Opened = false;
    QStringList Kinds;
    QString Path;
    QString Url;

private:
    void Progress(const QString &text, int stage, int percent) const;
    void ReleaseEngine();
    void OpenLocalForUpdate();
    std::unique_ptr<TCommonDB> OpenRemote() const;
    // What the sidecar keeps of INFO.
    struct TIdentity {
        QString producer, date, id;
    };
    std::optional<TIdentity> ReadIdentity(TUpdateInfo &result);
    bool SidecarDisagrees(const TIdentity &identity) const;
    void MarkSidecarStale(TUpdateInfo &result);
    void RegenerateIni(const std::optional<TIdentity> &identity, bool noteDay, TUpdateInfo &result);

    std::shared_ptr<const TTileEngineFactory> engines_;
    std::unique_ptr<TCommonDB> Engine_;
    // Lives on the engine's connection, so it goes first.
    TCommonDB::TTable Images_;
};
