#pragma once

// Firebird's own client library, for the code that calls it (firebird_*.cpp
// only: the other files see TFirebirdConnection and TFirebirdStatement).
#include <ibase.h>

#include <QByteArray>
#include <QString>

#include <type_traits>

static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>, "the handles are kept as unsigned int");

namespace firebird {

using TStatus = ISC_STATUS_ARRAY;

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
