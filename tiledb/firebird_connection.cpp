#include "tiledb/firebird_connection.h"

#include "tiledb/data_set.h"

#include "platform/debug_trace.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

const QString kDriver = QStringLiteral("QIBASE");

std::atomic<int> connectionCounter{0};

void Prepare(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql))
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
    for (const auto &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
}

} // namespace

QString DatabaseErrorText(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (database.isEmpty())
        return driver;
    if (driver.isEmpty())
        return database;
    return driver + QLatin1Char('\n') + database;
}

TFirebirdConnection::TFirebirdConnection()
    : name_(QStringLiteral("quillon-firebird-%1").arg(++connectionCounter))
{
    QSqlDatabase::addDatabase(kDriver, name_);
}

TFirebirdConnection::~TFirebirdConnection()
{
    try {
        Close();
    } catch (const EDatabaseError &) {
        // The attachment is dropped below all the same.
    }
    DropStatements();
    QSqlDatabase::removeDatabase(name_);
}

void TFirebirdConnection::DropStatements()
{
    statements_.clear();
}

QSqlDatabase TFirebirdConnection::Database() const
{
    return QSqlDatabase::database(name_, false);
}

bool TFirebirdConnection::IsOpen() const
{
    return Database().isOpen();
}

void TFirebirdConnection::Open(const QString &databaseName, const TFirebirdAccount &account, const QString &role)
{
    Close();
    databaseName_ = databaseName;
    account_ = account;
    role_ = role;
    QSqlDatabase db = Database();
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("The Firebird driver of Qt (QIBASE) is not available"));
    QString options = QStringLiteral("ISC_DPB_LC_CTYPE=UNICODE_FSS");
    if (!role.isEmpty())
        options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + role;
    db.setConnectOptions(options);
    db.setDatabaseName(databaseName);
    db.setUserName(account.user);
    db.setPassword(account.password);
    const bool opened = db.open();
    // The password is not kept beyond the attachment.
    db.setPassword(QString());
    if (!opened)
        throw EDatabaseError(DatabaseErrorText(db.lastError()));
    if (!db.transaction()) {
        const QString message = DatabaseErrorText(db.lastError());
        db.close();
        throw EDatabaseError(message);
    }
}

void TFirebirdConnection::OpenPath(const QString &path, const TFirebirdSettings &settings, const QString &role)
{
    const TFirebirdTarget target = ResolveFirebirdPath(path, settings.localServer);
    if (!target.remote && !target.refusal.isEmpty()) {
        DebugTrace("tiledb\\firebird_connection", __LINE__, target.refusal);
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

void TFirebirdConnection::Close()
{
    DropStatements();
    QSqlDatabase db = Database();
    if (!db.isOpen())
        return;
    const bool committed = db.commit();
    const QString message = committed ? QString() : DatabaseErrorText(db.lastError());
    db.close();
    if (!committed)
        throw EDatabaseError(message);
}

void TFirebirdConnection::Commit()
{
    DropStatements();
    QSqlDatabase db = Database();
    if (!db.commit() || !db.transaction())
        throw EDatabaseError(DatabaseErrorText(db.lastError()));
}

void TFirebirdConnection::Rollback()
{
    DropStatements();
    QSqlDatabase db = Database();
    if (!db.rollback() || !db.transaction())
        throw EDatabaseError(DatabaseErrorText(db.lastError()));
}

void TFirebirdConnection::Discard() noexcept
{
    DropStatements();
    QSqlDatabase db = Database();
    if (!db.isOpen())
        return;
    db.rollback();
    db.close();
}

void TFirebirdConnection::Execute(const QString &sql, const QVariantList &values)
{
    auto cached = statements_.find(sql);
    if (cached == statements_.end()) {
        QSqlQuery query(Database());
        if (!query.prepare(sql))
            throw EDatabaseError(DatabaseErrorText(query.lastError()));
        cached = statements_.insert(sql, query);
    }
    QSqlQuery &query = cached.value();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
}

QSqlQuery TFirebirdConnection::Select(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    Prepare(query, sql, values);
    return query;
}

QStringList TFirebirdConnection::TableNames(bool systemTables) const
{
    const QSqlDatabase db = Database();
    QStringList names = db.tables(QSql::Tables);
    if (systemTables)
        names += db.tables(QSql::SystemTables);
    return names;
}
