// A local path is opened only as a local file: it is made absolute, and a path the client library
// would read as a server's database (anything with a colon, "host/port:path", "inet://...") is
// refused with a trace line, as is a LocalServer that is not on this machine; only "fdb://" paths
// reach a server, with the remote account.
#include "tiledb/firebird_connection.h"

#include "tiledb/data_set.h"
#include "tiledb/firebird_client.h"

#include "platform/debug_trace.h"
#include "platform/stop_signals.h"

#include <QFile>

#include <string.h>

#include <string>

namespace {

// The data sets' transaction: read-committed with record versions, so
// readers never wait and see what others committed, and no wait on a locked
// row.
const char kTransactionParameters[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                       isc_tpb_nowait};

// The attachment's parameters. The buffer holds the password and is wiped
// when the object goes.
class TAttachParameters {
public:
    TAttachParameters() { buffer_ += char(isc_dpb_version1); }
    ~TAttachParameters() { explicit_bzero(buffer_.data(), buffer_.size()); }
    TAttachParameters(const TAttachParameters &) = delete;
    TAttachParameters &operator=(const TAttachParameters &) = delete;

    void Add(char item, const QString &value, const char *what)
    {
        QByteArray bytes = value.toUtf8();
        if (bytes.size() > 255)
            throw EDatabaseError(QStringLiteral("The %1 is too long").arg(QLatin1String(what)));
        buffer_ += item;
        buffer_ += char(bytes.size());
        buffer_.append(bytes.constData(), size_t(bytes.size()));
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    }
    const char *Data() const { return buffer_.data(); }
    short Size() const { return static_cast<short>(buffer_.size()); }

private:
    std::string buffer_;
};

} // namespace

TFirebirdConnection::TFirebirdConnection() = default;

TFirebirdConnection::~TFirebirdConnection()
{
    try {
        Close();
    } catch (const EDatabaseError &) {
        // The attachment is dropped below all the same.
    }
    Discard();
}

void TFirebirdConnection::DropStatements() noexcept
{
    statements_.clear();
}

// After a commit or a rollback the next transaction starts with the next
// statement, not at once: an attachment that commits its last change and is
// closed holds no transaction in between. One started at once would let the
// engine's background collector begin removing the old versions of the rows
// just committed while the attachment closes; the base's next reader does
// that, where it is due.
unsigned int *TFirebirdConnection::TransactionHandle()
{
    if (db_ == 0)
        throw EDatabaseError(QStringLiteral("The database is not connected"));
    if (tr_ == 0)
        Start();
    return &tr_;
}

void TFirebirdConnection::Open(const QString &databaseName, const TFirebirdAccount &account, const QString &role)
{
    Close();
    databaseName_ = databaseName;
    account_ = account;
    role_ = role;
    TAttachParameters parameters;
    parameters.Add(isc_dpb_user_name, account.user, "user name");
    parameters.Add(isc_dpb_password, account.password, "password");
    if (!role.isEmpty())
        parameters.Add(isc_dpb_sql_role_name, role, "role");
    parameters.Add(isc_dpb_lc_ctype, QStringLiteral("UNICODE_FSS"), "character set");
    const QByteArray name = QFile::encodeName(databaseName);
    firebird::TStatus status{};
    firebird::Client().isc_attach_database(status, 0, name.constData(), &db_, parameters.Size(), parameters.Data());
    // The library puts its signal handlers up with its first connection.
    platform::KeepStopSignals();
    if (status[0] == 1 && status[1] != 0) {
        db_ = 0;
        firebird::Check(status);
    }
    try {
        Start();
    } catch (...) {
        Detach();
        throw;
    }
}

void TFirebirdConnection::Start()
{
    firebird::TStatus status{};
    firebird::Client().isc_start_transaction(status, &tr_, 1, &db_,
                                             static_cast<unsigned short>(sizeof kTransactionParameters),
                                             kTransactionParameters);
    if (status[0] == 1 && status[1] != 0)
        tr_ = 0;
    firebird::Check(status);
}

void TFirebirdConnection::Ended() noexcept
{
    tr_ = 0;
    ++serial_;
}

void TFirebirdConnection::OpenPath(const QString &path, const TFirebirdSettings &settings, const QString &role)
{
    const TFirebirdTarget target = ResolveFirebirdPath(path, settings.localServer);
    if (!target.remote && !target.refusal.isEmpty()) {
        DebugTrace(QUILLON_TRACE_UNIT, __LINE__, target.refusal);
        throw EDatabaseError(target.refusal);
    }
    if (target.remote && !MayReceiveRemoteAccount(target.host, settings))
        throw EDatabaseError(target.host.isEmpty()
                                 ? QStringLiteral("The remote database '%1' names no server").arg(target.databaseName)
                                 : QStringLiteral("The database server '%1' is neither the update server nor a trusted host")
                                       .arg(target.host));
    Open(target.databaseName, target.remote ? settings.remote : settings.local, role);
}

void TFirebirdConnection::OpenLike(const TFirebirdConnection &other)
{
    Open(other.databaseName_, other.account_, other.role_);
}

// A handle is only set once the client library bound, so Client() raises
// nothing here.
void TFirebirdConnection::Detach() noexcept
{
    firebird::TStatus status{};
    if (tr_ != 0)
        firebird::Client().isc_rollback_transaction(status, &tr_);
    Ended();
    if (db_ != 0)
        firebird::Client().isc_detach_database(status, &db_);
    db_ = 0;
}

// What was not committed is taken back: a close never makes permanent the
// part of a piece of work that failed before its commit (an update whose
// rollback failed, say), nor anything a caller did not commit itself.
void TFirebirdConnection::Close()
{
    DropStatements();
    if (db_ == 0)
        return;
    firebird::TStatus status{};
    if (tr_ != 0)
        firebird::Client().isc_rollback_transaction(status, &tr_);
    const bool rolledBack = status[0] != 1 || status[1] == 0;
    const QString message = rolledBack ? QString() : firebird::StatusText(status);
    if (rolledBack)
        Ended();
    Detach();
    if (!rolledBack)
        throw EDatabaseError(message);
}

void TFirebirdConnection::Commit()
{
    End(true);
}

void TFirebirdConnection::Rollback()
{
    End(false);
}

// Nothing to end when no statement ran since the last end.
void TFirebirdConnection::End(bool commit)
{
    DropStatements();
    if (db_ == 0)
        throw EDatabaseError(QStringLiteral("The database is not connected"));
    if (tr_ == 0)
        return;
    firebird::TStatus status{};
    if (commit)
        firebird::Client().isc_commit_transaction(status, &tr_);
    else
        firebird::Client().isc_rollback_transaction(status, &tr_);
    firebird::Check(status);
    Ended();
}

void TFirebirdConnection::Discard() noexcept
{
    DropStatements();
    Detach();
}

TFirebirdStatement &TFirebirdConnection::Prepared(const QString &sql)
{
    auto cached = statements_.find(sql);
    if (cached == statements_.end())
        cached = statements_.emplace(sql, std::make_unique<TFirebirdStatement>(*this, sql)).first;
    return *cached->second;
}

void TFirebirdConnection::Execute(const QString &sql, const QVariantList &values)
{
    Prepared(sql).Execute(values);
}

std::unique_ptr<TFirebirdStatement> TFirebirdConnection::Select(const QString &sql, const QVariantList &values)
{
    auto statement = std::make_unique<TFirebirdStatement>(*this, sql);
    statement->Execute(values);
    return statement;
}

QStringList TFirebirdConnection::TableNames(bool systemTables)
{
    const QString sql = systemTables
                            ? QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                                             "OR COALESCE(RDB$SYSTEM_FLAG, 0) <> 0 ORDER BY 1")
                            : QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                                             "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    QStringList names;
    const auto tables = Select(sql);
    while (tables->Fetch())
        names << tables->Value(0).toString();
    return names;
}

QStringList TFirebirdConnection::PrimaryKey(const QString &table)
{
    QStringList columns;
    // Asked table after table in one transaction, so prepared once for it.
    TFirebirdStatement &key = Prepared(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                                                      "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                                      "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                                      "ORDER BY S.RDB$FIELD_POSITION"));
    key.Execute({table});
    while (key.Fetch())
        columns << key.Value(0).toString();
    return columns;
}

QByteArray TFirebirdConnection::ReadBlob(const TFirebirdBlobId &id)
{
    if (id.transaction != serial_)
        throw EDatabaseError(QStringLiteral("A blob is read by its id only in the transaction that read the id"));
    ISC_QUAD quad{};
    quad.gds_quad_high = static_cast<ISC_LONG>(id.high);
    quad.gds_quad_low = id.low;
    return firebird::ReadBlob(&db_, TransactionHandle(), quad);
}
