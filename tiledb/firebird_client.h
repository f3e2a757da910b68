#pragma once

// Firebird's own client library, for the code that calls it (firebird_*.cpp
// only: the other files see TFirebirdConnection and TFirebirdStatement).
#include <ibase.h>

#include "platform/bound_library.h"

#include <QByteArray>
#include <QString>

#include <type_traits>

static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>, "the handles are kept as unsigned int");

namespace firebird {

using TStatus = ISC_STATUS_ARRAY;

// The client library's functions, each with the type of its declaration in
// <ibase.h>. The library is opened when the first database is, not at the
// program's start.
struct TClientFunctions {
    decltype(&::fb_interpret) fb_interpret = nullptr;
    decltype(&::fb_shutdown_callback) fb_shutdown_callback = nullptr;
    decltype(&::isc_attach_database) isc_attach_database = nullptr;
    decltype(&::isc_cancel_blob) isc_cancel_blob = nullptr;
    decltype(&::isc_close_blob) isc_close_blob = nullptr;
    decltype(&::isc_commit_transaction) isc_commit_transaction = nullptr;
    decltype(&::isc_create_blob2) isc_create_blob2 = nullptr;
    decltype(&::isc_detach_database) isc_detach_database = nullptr;
    decltype(&::isc_dsql_allocate_statement) isc_dsql_allocate_statement = nullptr;
    decltype(&::isc_dsql_describe) isc_dsql_describe = nullptr;
    decltype(&::isc_dsql_describe_bind) isc_dsql_describe_bind = nullptr;
    decltype(&::isc_dsql_execute) isc_dsql_execute = nullptr;
    decltype(&::isc_dsql_execute2) isc_dsql_execute2 = nullptr;
    decltype(&::isc_dsql_fetch) isc_dsql_fetch = nullptr;
    decltype(&::isc_dsql_free_statement) isc_dsql_free_statement = nullptr;
    decltype(&::isc_dsql_prepare) isc_dsql_prepare = nullptr;
    decltype(&::isc_dsql_sql_info) isc_dsql_sql_info = nullptr;
    decltype(&::isc_get_segment) isc_get_segment = nullptr;
    decltype(&::isc_open_blob2) isc_open_blob2 = nullptr;
    decltype(&::isc_put_segment) isc_put_segment = nullptr;
    decltype(&::isc_rollback_transaction) isc_rollback_transaction = nullptr;
    decltype(&::isc_start_transaction) isc_start_transaction = nullptr;
    decltype(&::isc_vax_integer) isc_vax_integer = nullptr;

    bool Bind(platform::LazyLibrary &library);
};

using TClientLibrary = TBoundLibrary<TClientFunctions>;

// The library's functions; raises EDatabaseError with its Error() when it
// cannot be opened or lacks one. Once bound, raises nothing.
const TClientFunctions &Functions(TClientLibrary &library);
// The process's client library, libfbclient.so.2. Its own handlers of the
// stop signals are kept off: a stop is the run's to take up, and the library's
// would shut its engine down under the statements still to come. A handle
// the library gave
// proves it bound, so code that holds one may call this where nothing may be
// raised.
const TClientFunctions &Client();

// Raises EDatabaseError with fb_interpret's text of the status vector when it
// holds an error (EDatabaseLockConflict for a row another transaction holds).
// `context` goes before the text when not empty.
void Check(const ISC_STATUS *status, const QString &context = QString());
// The status vector's text, one line per message.
QString StatusText(const ISC_STATUS *status);

// The whole content of a blob, read in the transaction.
QByteArray ReadBlob(isc_db_handle *db, isc_tr_handle *tr, ISC_QUAD id);
// A new blob with the content, for a row written in the transaction.
ISC_QUAD WriteBlob(isc_db_handle *db, isc_tr_handle *tr, const QByteArray &content);

} // namespace firebird
