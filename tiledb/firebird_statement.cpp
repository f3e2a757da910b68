// Each SQL text of a change is prepared once per transaction and run again with new values; the
// prepared statements go at commit, rollback and close.
#include "tiledb/firebird_statement.h"

#include "tiledb/data_set.h"
#include "tiledb/firebird_client.h"
#include "tiledb/firebird_connection.h"
#include "tiledb/firebird_values.h"

#include <QDateTime>

#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using firebird::BaseType;
using firebird::kOctets;
using firebird::kUtf8;

// An XSQLDA of n variables in memory of its own.
struct TSqlda {
    // Owns the zero-filled memory that sqlda points into; a new Allocate frees the old area, so
    // any pointer into the earlier descriptor goes with it.
    std::unique_ptr<char[]> area;
    XSQLDA *sqlda = nullptr;

    // Always makes room for at least one variable, so a statement without columns or parameters
    // still gets a descriptor the client can describe into; sqln is the room and sqld, set by the
    // client, the true count.
    void Allocate(int n)
    {
        const size_t size = XSQLDA_LENGTH(std::max(n, 1));
        area.reset(new char[size]());
        sqlda = reinterpret_cast<XSQLDA *>(area.get());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = static_cast<ISC_SHORT>(std::max(n, 1));
    }
};

// Decides which values Bind sends as a 64-bit integer. A ULongLong above the qint64 range, such as
// 9223372036854775808, answers false, so Bind sends it as the text "9223372036854775808" and the
// server converts it.
bool IsInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    case QMetaType::ULongLong:
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

} // namespace

struct TFirebirdStatement::TImpl {
    explicit TImpl(TFirebirdConnection &c) : connection(c) {}

    TFirebirdConnection &connection;
    // Tells statements apart for the check below, unlike an address, which
    // a later statement may take over.
    const quint64 serial = NextSerial();
    // The source statement and columns ExecuteWithRowOf found fitting the
    // parameters last: both sides' descriptions stay as prepared, so a row
    // of the same source and columns fits again without a new check.
    quint64 fittingSource = 0;
    std::vector<int> fittingColumns;
    // Zero until the client allocates the statement; the constructor's catch and the destructor
    // drop it only when it is nonzero.
    isc_stmt_handle handle = 0;
    // Column descriptors whose sqldata and sqlind point into outData and outNull.
    TSqlda out;
    // Parameter descriptors; after Bind they point into inData and inNull, after ExecuteWithRowOf
    // into the source statement's row buffers.
    TSqlda in;
    QList<TColumn> columns;
    // Describe stores each buffer's address in its column's descriptor, and only Describe sizes
    // these vectors.
    std::vector<std::vector<char>> outData;
    // The server writes a negative indicator for a null column value.
    std::vector<ISC_SHORT> outNull;
    // The parameters as described; each run may give a value of another
    // type, which Firebird converts.
    std::vector<XSQLVAR> described;
    std::vector<QByteArray> inData;
    std::vector<ISC_SHORT> inNull;
    // Set from the statement type in Prepare; a select is run through a cursor.
    bool select = false;
    bool cursorOpen = false;
    // A non-select with output columns has its one row filled by the run itself; the next Fetch
    // hands it out without asking the server.
    bool singletonPending = false;
    // Guards every read of a column through RowVar.
    bool hasRow = false;

    void Prepare(const QString &sql);
    void Describe();
    void Bind(int index, const QVariant &value);
    void SetValue(int index, short type, const void *data, qsizetype length, short subtype = 0, short scale = 0);
    void SetVarying(int index, const QByteArray &text, short charset);
    const XSQLVAR &RowVar(int column) const;
    void Run();

    // The counter starts at 1, so a fittingSource of 0 never matches a statement; being atomic,
    // two statements made at once never share a serial.
    static quint64 NextSerial()
    {
        static std::atomic<quint64> last{0};
        return ++last;
    }
};

// Describes columns and parameters with room for one first, then again with the count the server
// reported. For a select of three columns, sqld comes back as 3 against sqln 1, so the output
// descriptor is reallocated for three and described again.
void TFirebirdStatement::TImpl::Prepare(const QString &sql)
{
    const firebird::TClientFunctions &client = firebird::Client();
    firebird::TStatus status{};
    client.isc_dsql_allocate_statement(status, connection.DatabaseHandle(), &handle);
    firebird::Check(status);
    out.Allocate(1);
    const QByteArray text = sql.toUtf8();
    client.isc_dsql_prepare(status, connection.TransactionHandle(), &handle, 0, text.constData(), SQL_DIALECT_V6,
                            out.sqlda);
    firebird::Check(status);
    if (out.sqlda->sqld > out.sqlda->sqln) {
        out.Allocate(out.sqlda->sqld);
        client.isc_dsql_describe(status, &handle, SQL_DIALECT_V6, out.sqlda);
        firebird::Check(status);
    }
    in.Allocate(1);
    client.isc_dsql_describe_bind(status, &handle, SQL_DIALECT_V6, in.sqlda);
    firebird::Check(status);
    if (in.sqlda->sqld > in.sqlda->sqln) {
        in.Allocate(in.sqlda->sqld);
        client.isc_dsql_describe_bind(status, &handle, SQL_DIALECT_V6, in.sqlda);
        firebird::Check(status);
    }
    // The reply is the item byte, a two-byte length and the type in that many bytes, each decoded
    // by isc_vax_integer; a select for update counts as a select.
    char item = isc_info_sql_stmt_type;
    char info[16] = {};
    client.isc_dsql_sql_info(status, &handle, 1, &item, sizeof info, info);
    firebird::Check(status);
    // A reply that does not start with the item leaves select false, so the statement is run as a
    // non-select.
    if (info[0] == isc_info_sql_stmt_type) {
        const short length = static_cast<short>(client.isc_vax_integer(info + 1, 2));
        const ISC_LONG type = client.isc_vax_integer(info + 3, length);
        select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    }
    // Runs last, when both descriptors have their final size.
    Describe();
}

// Gives each column a buffer of at least 8 bytes (a VARYING of sqllen 40 gets 42, for its length
// word) and marks every column nullable, so the server always writes an indicator that IsNull and
// Value can read.
void TFirebirdStatement::TImpl::Describe()
{
    const int count = out.sqlda->sqld;
    outData.resize(count);
    outNull.assign(count, 0);
    for (int i = 0; i < count; ++i) {
        XSQLVAR &var = out.sqlda->sqlvar[i];
        const int size = BaseType(var) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
        outData[i].assign(std::max(size, 8), 0);
        var.sqldata = outData[i].data();
        var.sqltype = static_cast<ISC_SHORT>(var.sqltype | 1);
        var.sqlind = &outNull[i];
        const bool aliased = var.aliasname_length > 0;
        const QString name = aliased ? QString::fromUtf8(var.aliasname, var.aliasname_length)
                                     : QString::fromUtf8(var.sqlname, var.sqlname_length);
        const int type = BaseType(var);
        columns.append({name, type == SQL_BLOB && var.sqlsubtype != 1,
                        (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && var.sqlscale == 0,
                        type == SQL_TYPE_DATE || type == SQL_TIMESTAMP});
    }
    // A copy of the parameters as described, since SetValue and ExecuteWithRowOf overwrite the
    // live descriptors; Bind takes the column type from this copy on each run.
    const int parameters = in.sqlda->sqld;
    described.assign(in.sqlda->sqlvar, in.sqlda->sqlvar + parameters);
    inData.assign(parameters, QByteArray());
    inNull.assign(parameters, 0);
}

// Tells the server the type of the value handed over rather than the described one, and the server
// converts it; for a VARYING, length counts the two-byte length word, which sqllen does not.
void TFirebirdStatement::TImpl::SetValue(int index, short type, const void *data, qsizetype length, short subtype,
                                         short scale)
{
    // The buffer keeps its room from run to run.
    QByteArray &buffer = inData[index];
    buffer.resize(length);
    std::memcpy(buffer.data(), data, size_t(length));
    XSQLVAR &var = in.sqlda->sqlvar[index];
    var.sqltype = static_cast<ISC_SHORT>(type | 1);
    var.sqllen = static_cast<ISC_SHORT>(type == SQL_VARYING ? length - 2 : length);
    var.sqlsubtype = subtype;
    var.sqlscale = scale;
    var.sqldata = buffer.data();
    inNull[index] = 0;
    var.sqlind = &inNull[index];
}

// The order of checks decides the type sent: a null restores the described parameter with its null
// indicator set, a blob column gets a new blob, and a Bool goes as BOOLEAN only to a BOOLEAN
// column, otherwise as the integer 0 or 1.
void TFirebirdStatement::TImpl::Bind(int index, const QVariant &value)
{
    const XSQLVAR &as = described[index];
    if (value.isNull()) {
        XSQLVAR &var = in.sqlda->sqlvar[index];
        var = as;
        const int size = BaseType(as) == SQL_VARYING ? as.sqllen + 2 : as.sqllen;
        // The server reads no data behind a null; the buffer keeps its room
        // from row to row.
        inData[index].resize(std::max(size, 8));
        var.sqldata = inData[index].data();
        var.sqltype = static_cast<ISC_SHORT>(as.sqltype | 1);
        inNull[index] = -1;
        var.sqlind = &inNull[index];
        return;
    }
    // Checked before the value's type, so any non-null value for a blob column becomes a blob; an
    // int 5 is written as the text "5".
    if (BaseType(as) == SQL_BLOB) {
        const QByteArray content =
            value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        // The blob is written in the connection's current transaction, and only its id goes into
        // the parameter.
        const ISC_QUAD id = firebird::WriteBlob(connection.DatabaseHandle(), connection.TransactionHandle(), content);
        SetValue(index, SQL_BLOB, &id, sizeof id, as.sqlsubtype);
        return;
    }
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            throw EDatabaseError(QStringLiteral("An invalid time cannot be written"));
        // The wall-clock time the value shows, whatever its zone.
        ISC_TIMESTAMP stamp{firebird::EncodeDate(moment.date()), firebird::EncodeTime(moment.time())};
        SetValue(index, SQL_TIMESTAMP, &stamp, sizeof stamp);
    } else if (type == qMetaTypeId<TFirebirdTimestamp>()) {
        const auto exact = value.value<TFirebirdTimestamp>();
        ISC_TIMESTAMP stamp{exact.day, exact.time};
        SetValue(index, SQL_TIMESTAMP, &stamp, sizeof stamp);
    } else if (type == qMetaTypeId<TFirebirdTime>()) {
        const ISC_TIME time = value.value<TFirebirdTime>().time;
        SetValue(index, SQL_TYPE_TIME, &time, sizeof time);
    } else if (type == QMetaType::QDate) {
        const ISC_DATE day = firebird::EncodeDate(value.toDate());
        SetValue(index, SQL_TYPE_DATE, &day, sizeof day);
    } else if (type == QMetaType::QTime) {
        const ISC_TIME time = firebird::EncodeTime(value.toTime());
        SetValue(index, SQL_TYPE_TIME, &time, sizeof time);
    } else if (type == QMetaType::Bool && BaseType(as) == SQL_BOOLEAN) {
        const FB_BOOLEAN flag = value.toBool() ? FB_TRUE : FB_FALSE;
        SetValue(index, SQL_BOOLEAN, &flag, sizeof flag);
    } else if (type == QMetaType::Bool || IsInteger(value)) {
        const ISC_INT64 number = value.toLongLong();
        SetValue(index, SQL_INT64, &number, sizeof number);
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        const double number = value.toDouble();
        SetValue(index, SQL_DOUBLE, &number, sizeof number);
    } else {
        const bool bytes = type == QMetaType::QByteArray;
        const QByteArray text = bytes ? value.toByteArray() : value.toString().toUtf8();
        // sqllen is an ISC_SHORT, so at most 32765 bytes fit beside the length word; a text of
        // 40000 bytes is refused here.
        if (text.size() > std::numeric_limits<ISC_SHORT>::max() - 2)
            throw EDatabaseError(QStringLiteral("A value of %1 bytes is too long for a parameter").arg(text.size()));
        // A QByteArray is sent as OCTETS and a text as UTF-8, and the server converts either to
        // the column's character set.
        SetVarying(index, text, bytes ? kOctets : kUtf8);
    }
}

// A VARCHAR's length word and bytes, straight into the parameter's buffer.
void TFirebirdStatement::TImpl::SetVarying(int index, const QByteArray &text, short charset)
{
    const auto length = static_cast<unsigned short>(text.size());
    QByteArray &buffer = inData[index];
    buffer.resize(2 + text.size());
    // The length word goes in the machine's own byte order; Bind has already capped the length, so
    // it fits an unsigned short.
    std::memcpy(buffer.data(), &length, 2);
    std::memcpy(buffer.data() + 2, text.constData(), size_t(text.size()));
    XSQLVAR &var = in.sqlda->sqlvar[index];
    var.sqltype = static_cast<ISC_SHORT>(SQL_VARYING | 1);
    var.sqllen = static_cast<ISC_SHORT>(length);
    var.sqlsubtype = charset;
    var.sqlscale = 0;
    var.sqldata = buffer.data();
    inNull[index] = 0;
    var.sqlind = &inNull[index];
}

// Shared by Value, IsNull and WholeNumber: no row after a run, past the last row or after
// CloseCursor.
const XSQLVAR &TFirebirdStatement::TImpl::RowVar(int column) const
{
    if (!hasRow)
        throw EDatabaseError(QStringLiteral("The statement stands on no row"));
    if (column < 0 || column >= out.sqlda->sqld)
        throw EDatabaseError(QStringLiteral("The statement has no column %1").arg(column));
    return out.sqlda->sqlvar[column];
}

TFirebirdStatement::TFirebirdStatement(TFirebirdConnection &connection, const QString &sql)
    : d_(std::make_unique<TImpl>(connection))
{
    // A constructor that throws runs no destructor, so the allocated handle is dropped here before
    // the error goes on.
    try {
        d_->Prepare(sql);
    } catch (...) {
        firebird::TStatus status{};
        if (d_->handle)
            firebird::Client().isc_dsql_free_statement(status, &d_->handle, DSQL_drop);
        throw;
    }
}

// The cursor is closed before the statement is dropped.
TFirebirdStatement::~TFirebirdStatement()
{
    CloseCursor();
    firebird::TStatus status{};
    if (d_->handle)
        firebird::Client().isc_dsql_free_statement(status, &d_->handle, DSQL_drop);
}

const QList<TFirebirdStatement::TColumn> &TFirebirdStatement::Columns() const
{
    return d_->columns;
}

int TFirebirdStatement::ParameterCount() const
{
    return d_->in.sqlda->sqld;
}

// The count is checked before anything changes, so a wrong count leaves an open cursor and its row
// as they were.
void TFirebirdStatement::Execute(const QVariantList &values)
{
    if (values.size() != ParameterCount())
        throw EDatabaseError(
            QStringLiteral("%1 values given for %2 parameters").arg(values.size()).arg(ParameterCount()));
    CloseCursor();
    d_->singletonPending = false;
    d_->hasRow = false;
    for (int i = 0; i < values.size(); ++i)
        d_->Bind(i, values[i]);
    d_->Run();
}

// Compares against the parameters as described, not as last bound. A NUMERIC(9,2) column
// (SQL_LONG, scale -2) fits a parameter of the same kind but not an INTEGER parameter of scale 0.
bool TFirebirdStatement::TakesColumnsOf(const TFirebirdStatement &source, const std::vector<int> &columns) const
{
    if (qsizetype(columns.size()) != ParameterCount())
        return false;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0 || columns[i] >= source.d_->out.sqlda->sqld)
            return false;
        const XSQLVAR &to = d_->described[i];
        const XSQLVAR &from = source.d_->out.sqlda->sqlvar[columns[i]];
        const int type = BaseType(to);
        if (type != BaseType(from) || type == SQL_BLOB || type == SQL_ARRAY || to.sqllen != from.sqllen
            || to.sqlscale != from.sqlscale || to.sqlsubtype != from.sqlsubtype)
            return false;
    }
    return true;
}

void TFirebirdStatement::ExecuteWithRowOf(const TFirebirdStatement &source, const std::vector<int> &columns)
{
    if (!source.d_->hasRow)
        throw EDatabaseError(QStringLiteral("The statement stands on no row"));
    // The check runs again only for another source or another column list; the descriptions on
    // both sides stay as prepared, so an earlier fit still holds.
    if (d_->fittingSource != source.d_->serial || d_->fittingColumns != columns) {
        if (!TakesColumnsOf(source, columns))
            throw EDatabaseError(QStringLiteral("The row's columns do not fit the parameters"));
        d_->fittingSource = source.d_->serial;
        d_->fittingColumns = columns;
    }
    CloseCursor();
    d_->singletonPending = false;
    d_->hasRow = false;
    // The parameters point at the source's row buffers, which stay in place
    // from fetch to fetch; a later Execute points them back at their own.
    for (size_t i = 0; i < columns.size(); ++i) {
        const XSQLVAR &from = source.d_->out.sqlda->sqlvar[columns[i]];
        // A text longer than its column is the server's fault, refused as
        // reading it would refuse it.
        if (BaseType(from) == SQL_VARYING && *from.sqlind >= 0) {
            unsigned short length = 0;
            std::memcpy(&length, from.sqldata, 2);
            if (length > std::max<int>(from.sqllen, 0))
                throw EDatabaseError(QStringLiteral("The server sent %1 bytes for the column %2, which holds at most %3")
                                         .arg(length)
                                         .arg(source.d_->columns[columns[i]].name)
                                         .arg(from.sqllen));
        }
        // Copies the whole descriptor, type, length, data and indicator pointers included, so the
        // bytes go to the server with no conversion.
        d_->in.sqlda->sqlvar[i] = from;
    }
    d_->Run();
}

void TFirebirdStatement::TImpl::Run()
{
    // A statement without parameters gets no input descriptor.
    XSQLDA *parameters = in.sqlda->sqld > 0 ? in.sqlda : nullptr;
    firebird::TStatus status{};
    isc_tr_handle *tr = connection.TransactionHandle();
    // There are three cases: a select opens its cursor; a non-select with output columns, such as
    // an INSERT with RETURNING, gets its one row through isc_dsql_execute2; anything else just
    // runs.
    if (select) {
        firebird::Client().isc_dsql_execute(status, tr, &handle, SQL_DIALECT_V6, parameters);
        firebird::Check(status);
        cursorOpen = true;
    } else if (out.sqlda->sqld > 0) {
        firebird::Client().isc_dsql_execute2(status, tr, &handle, SQL_DIALECT_V6, parameters, out.sqlda);
        firebird::Check(status);
        singletonPending = true;
    } else {
        firebird::Client().isc_dsql_execute(status, tr, &handle, SQL_DIALECT_V6, parameters);
        firebird::Check(status);
    }
}

// A singleton row is handed out once; the following call returns false, as no cursor is open.
bool TFirebirdStatement::Fetch()
{
    if (d_->singletonPending) {
        d_->singletonPending = false;
        d_->hasRow = true;
        return true;
    }
    d_->hasRow = false;
    if (!d_->cursorOpen)
        return false;
    firebird::TStatus status{};
    const ISC_STATUS result = firebird::Client().isc_dsql_fetch(status, &d_->handle, SQL_DIALECT_V6, d_->out.sqlda);
    // isc_dsql_fetch returns 100 when no row remains; the cursor is closed then, so later calls
    // answer false without going to the server.
    if (result == 100) {
        CloseCursor();
        return false;
    }
    firebird::Check(status);
    d_->hasRow = true;
    return true;
}

// Holds for every column, since Describe marked each one nullable.
bool TFirebirdStatement::IsNull(int column) const
{
    return *d_->RowVar(column).sqlind < 0;
}

// A non-null blob either becomes its id, tagged with the connection's current transaction, or is
// read whole in that transaction, a text blob (subtype 1) decoded as UTF-8; everything else, null
// blobs included, goes to DecodeValue.
QVariant TFirebirdStatement::Value(int column, TRead read) const
{
    const XSQLVAR &var = d_->RowVar(column);
    if (*var.sqlind >= 0 && BaseType(var) == SQL_BLOB) {
        ISC_QUAD id;
        std::memcpy(&id, var.sqldata, sizeof id);
        if (read == TRead::BlobIds)
            return QVariant::fromValue(TFirebirdBlobId{quint32(id.gds_quad_high), quint32(id.gds_quad_low),
                                                       d_->connection.TransactionSerial()});
        const QByteArray content =
            firebird::ReadBlob(d_->connection.DatabaseHandle(), d_->connection.TransactionHandle(), id);
        if (var.sqlsubtype == 1)
            return QString::fromUtf8(content);
        return content;
    }
    return firebird::DecodeValue(var, d_->columns[column].name, read == TRead::Exact);
}

// Reads the integer straight from the buffer; a scaled column such as NUMERIC(9,2), a null or a
// non-integer type gives nothing.
std::optional<qint64> TFirebirdStatement::WholeNumber(int column) const
{
    const XSQLVAR &var = d_->RowVar(column);
    const int type = BaseType(var);
    if (*var.sqlind < 0 || var.sqlscale != 0 || (type != SQL_SHORT && type != SQL_LONG && type != SQL_INT64))
        return std::nullopt;
    return firebird::IntegerOf(var);
}

// The flags are cleared before the call, so the cursor counts as closed whatever the call reports;
// DSQL_close keeps the statement prepared, and its status is not checked, as the method throws
// nothing.
void TFirebirdStatement::CloseCursor() noexcept
{
    if (!d_->cursorOpen)
        return;
    d_->cursorOpen = false;
    d_->hasRow = false;
    firebird::TStatus status{};
    firebird::Client().isc_dsql_free_statement(status, &d_->handle, DSQL_close);
}
