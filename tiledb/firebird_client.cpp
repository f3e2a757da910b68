// Neither client library is linked: only their headers are used at build time (the
// quillon_tiledb_client_headers target, which tests that call them too may link), so the program's
// start does not wait for the loader to map them. Their function tables are TBoundLibrarys
// (platform).
#include "tiledb/firebird_client.h"

#include "tiledb/data_set.h"

#include "platform/stop_signals.h"

#include <QStringList>

#include <algorithm>

namespace firebird {

namespace {

bool IsLockConflict(const ISC_STATUS *status)
{
    // The vector is a list of (kind, value) pairs, and a string kind with
    // a length takes three entries.
    for (const ISC_STATUS *item = status; *item != isc_arg_end;) {
        const ISC_STATUS kind = item[0];
        if (kind == isc_arg_gds
            && (item[1] == isc_lock_conflict || item[1] == isc_update_conflict || item[1] == isc_deadlock))
            return true;
        item += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// The library's answer to a signal is to shut the engine down: refused, the
// run's own stop decides what is finished and closed.
int RefuseShutdownOnSignal(const int reason, const int, void *)
{
    return reason == fb_shutrsn_signal ? 1 : 0;
}

bool KeepSignalsFromEngine(const TClientFunctions &client)
{
    TStatus status {};
    client.fb_shutdown_callback(status, RefuseShutdownOnSignal, fb_shut_confirmation, nullptr);
    platform::KeepStopSignals();
    return status[1] == 0;
}

} // namespace

bool TClientFunctions::Bind(platform::LazyLibrary &library)
{
    return library.Resolve(fb_interpret, "fb_interpret")
           && library.Resolve(fb_shutdown_callback, "fb_shutdown_callback")
           && library.Resolve(isc_attach_database, "isc_attach_database")
           && library.Resolve(isc_cancel_blob, "isc_cancel_blob")
           && library.Resolve(isc_close_blob, "isc_close_blob")
           && library.Resolve(isc_commit_transaction, "isc_commit_transaction")
           && library.Resolve(isc_create_blob2, "isc_create_blob2")
           && library.Resolve(isc_detach_database, "isc_detach_database")
           && library.Resolve(isc_dsql_allocate_statement, "isc_dsql_allocate_statement")
           && library.Resolve(isc_dsql_describe, "isc_dsql_describe")
           && library.Resolve(isc_dsql_describe_bind, "isc_dsql_describe_bind")
           && library.Resolve(isc_dsql_execute, "isc_dsql_execute")
           && library.Resolve(isc_dsql_execute2, "isc_dsql_execute2")
           && library.Resolve(isc_dsql_fetch, "isc_dsql_fetch")
           && library.Resolve(isc_dsql_free_statement, "isc_dsql_free_statement")
           && library.Resolve(isc_dsql_prepare, "isc_dsql_prepare")
           && library.Resolve(isc_dsql_sql_info, "isc_dsql_sql_info")
           && library.Resolve(isc_get_segment, "isc_get_segment")
           && library.Resolve(isc_open_blob2, "isc_open_blob2")
           && library.Resolve(isc_put_segment, "isc_put_segment")
           && library.Resolve(isc_rollback_transaction, "isc_rollback_transaction")
           && library.Resolve(isc_start_transaction, "isc_start_transaction")
           && library.Resolve(isc_vax_integer, "isc_vax_integer");
}

const TClientFunctions &Functions(TClientLibrary &library)
{
    const TClientFunctions *functions = library.Functions();
    if (!functions)
        throw EDatabaseError(library.Error());
    return *functions;
}

const TClientFunctions &Client()
{
    static TClientLibrary library("Firebird's client library", "libfbclient.so.2");
    const TClientFunctions &functions = Functions(library);
    [[maybe_unused]] static const bool signalsKept = KeepSignalsFromEngine(functions);
    return functions;
}

QString StatusText(const ISC_STATUS *status)
{
    QStringList lines;
    const ISC_STATUS *vector = status;
    char buffer[1024];
    while (Client().fb_interpret(buffer, sizeof buffer, &vector) > 0)
        lines << QString::fromUtf8(buffer);
    return lines.join(QLatin1Char('\n'));
}

void Check(const ISC_STATUS *status, const QString &context)
{
    if (status[0] != 1 || status[1] == 0)
        return;
    QString text = StatusText(status);
    if (!context.isEmpty())
        text = context + QLatin1Char('\n') + text;
    // Firebird words a no-wait conflict as a deadlock or an update
    // conflict; the user is told what happened.
    if (IsLockConflict(status))
        throw EDatabaseLockConflict(QStringLiteral("Lock conflict: another connection holds a row to be written\n") + text);
    throw EDatabaseError(text);
}

QByteArray ReadBlob(isc_db_handle *db, isc_tr_handle *tr, ISC_QUAD id)
{
    const TClientFunctions &client = Client();
    TStatus status{};
    isc_blob_handle blob = 0;
    client.isc_open_blob2(status, db, tr, &blob, &id, 0, nullptr);
    Check(status);
    QByteArray content;
    char buffer[32768];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS result = client.isc_get_segment(status, &blob, &length, sizeof buffer, buffer);
        if (result != 0 && result != isc_segment) {
            if (result == isc_segstr_eof)
                break;
            TStatus closing{};
            client.isc_cancel_blob(closing, &blob);
            Check(status);
        }
        content.append(buffer, length);
    }
    client.isc_close_blob(status, &blob);
    Check(status);
    return content;
}

ISC_QUAD WriteBlob(isc_db_handle *db, isc_tr_handle *tr, const QByteArray &content)
{
    const TClientFunctions &client = Client();
    TStatus status{};
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    client.isc_create_blob2(status, db, tr, &blob, &id, 0, nullptr);
    Check(status);
    // A segment's length is 16 bits.
    const qsizetype segment = 32768;
    for (qsizetype at = 0; at < content.size(); at += segment) {
        const auto length = static_cast<unsigned short>(std::min(segment, content.size() - at));
        client.isc_put_segment(status, &blob, length, content.constData() + at);
        if (status[0] == 1 && status[1] != 0) {
            TStatus closing{};
            client.isc_cancel_blob(closing, &blob);
            Check(status);
        }
    }
    client.isc_close_blob(status, &blob);
    Check(status);
    return id;
}

} // namespace firebird
