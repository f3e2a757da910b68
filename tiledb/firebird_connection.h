#pragma once

#include "tiledb/firebird_settings.h"
#include "tiledb/firebird_statement.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <unordered_map>

// One attachment to a Firebird database through Firebird's own client
// library, with the transaction that the data sets on it share:
// read-committed, record-version, no-wait, so a row another attachment holds
// fails the statement at once (EDatabaseLockConflict) instead of blocking,
// and rows others commit are seen by the next statement.
class TFirebirdConnection {
public:
    TFirebirdConnection();
    ~TFirebirdConnection();
    TFirebirdConnection(const TFirebirdConnection &) = delete;
    TFirebirdConnection &operator=(const TFirebirdConnection &) = delete;

    // Attaches with the account, the SQL role (none when empty) and the
    // UNICODE_FSS character set, and starts the transaction. Raises
    // EDatabaseError with Firebird's message; the password is never part
    // of it.
    void Open(const QString &databaseName, const TFirebirdAccount &account, const QString &role);
    // Opens the database a tile or grout path leads to (see
    // ResolveFirebirdPath) with the local account, or with the remote account
    // when the server may be given it; raises EDatabaseError for a remote
    // path whose server may not.
    void OpenPath(const QString &path, const TFirebirdSettings &settings, const QString &role);
    // A second attachment to the database this one was last opened on.
    void OpenLike(const TFirebirdConnection &other);
    // Rolls back what was not committed and detaches; nothing when closed.
    void Close();
    bool IsOpen() const { return db_ != 0; }

    // End the transaction; the next statement starts another.
    void Commit();
    void Rollback();
    // Rolls back and detaches; for clean-up after a failure, so it raises
    // nothing.
    void Discard() noexcept;

    // A statement without rows, its values bound in order. Each SQL text is
    // prepared once per transaction and run again with new values.
    void Execute(const QString &sql, const QVariantList &values = {});
    // The same statement, prepared once per transaction, for a caller that
    // runs it and reads its rows; valid until the transaction ends.
    TFirebirdStatement &Prepared(const QString &sql);
    // A statement of its own with the values bound in order, already
    // executed; a select stands before its first row.
    std::unique_ptr<TFirebirdStatement> Select(const QString &sql, const QVariantList &values = {});
    QStringList TableNames(bool systemTables);
    // The columns of the table's primary key in their order; empty without one.
    QStringList PrimaryKey(const QString &table);
    // The content of a blob whose id was read in the current transaction.
    QByteArray ReadBlob(const TFirebirdBlobId &id);

    // Tells the transactions of this object apart; a blob id read in another
    // one is not read by its id.
    quint64 TransactionSerial() const { return serial_; }

    // For TFirebirdStatement: the client library's handles.
    unsigned int *DatabaseHandle() { return &db_; }
    unsigned int *TransactionHandle();

private:
    void Start();
    void End(bool commit);
    // The transaction is over: no handle, and blob ids read in it are stale.
    void Ended() noexcept;
    // Prepared statements live no longer than the transaction they were
    // prepared in, and go before the attachment does.
    void DropStatements() noexcept;
    void Detach() noexcept;

    unsigned int db_ = 0;
    unsigned int tr_ = 0;
    quint64 serial_ = 0;
    std::unordered_map<QString, std::unique_ptr<TFirebirdStatement>> statements_;
    QString databaseName_;
    TFirebirdAccount account_;
    QString role_;
};
