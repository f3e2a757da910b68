#pragma once

#include "tiledb/firebird_settings.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlError;


// One attachment to a Firebird database through Qt's Firebird driver, with
// the transaction that the data sets on it share. Each object has its own
// connection name, so engines never share an attachment.
class TFirebirdConnection {
public:
    TFirebirdConnection();
    ~TFirebirdConnection();
    TFirebirdConnection(const TFirebirdConnection &) = delete;
    TFirebirdConnection &operator=(const TFirebirdConnection &) = delete;

    // Attaches with the account, the SQL role (none when empty) and the
    // UNICODE_FSS character set, and starts the transaction. Raises
    // EDatabaseError with the driver's message; the password is never part
    // of it.
    void Open(const QString &databaseName, const TFirebirdAccount &account, const QString &role);
    // Opens the database a tile or grout path leads to (see
    // ResolveFirebirdPath) with the local account, or with the remote account
    // when the server may be given it; raises EDatabaseError for a remote
    // path whose server may not.
    void OpenPath(const QString &path, const TFirebirdSettings &settings, const QString &role);
    // A second attachment to the database this one was last opened on.
    void OpenLike(const TFirebirdConnection &other);
    // Commits the transaction and detaches; nothing when closed.
    void Close();
    bool IsOpen() const;

    void Commit();
    void Rollback();
    // Rolls back and detaches; for clean-up after a failure, so it raises
    // nothing.
    void Discard() noexcept;

    // A statement without rows, its values bound in order. Each SQL text is
    // prepared once per transaction and run again with new values.
    void Execute(const QString &sql, const QVariantList &values = {});
    // A prepared query with the values bound in order, already executed and
    // reading fixed-point numbers at full precision.
    QSqlQuery Select(const QString &sql, const QVariantList &values = {});
    QStringList TableNames(bool systemTables) const;

    QSqlDatabase Database() const;

private:
    // Prepared statements live no longer than the transaction they were
    // prepared in, and go before the attachment does.
    void DropStatements();

    QHash<QString, QSqlQuery> statements_;
    QString name_;
    QString databaseName_;
    TFirebirdAccount account_;
    QString role_;
};

// The message of a failed driver call, for EDatabaseError.
QString DatabaseErrorText(const QSqlError &error);
