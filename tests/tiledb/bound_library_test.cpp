/*
 * Checks that a client library which cannot be loaded, or which lacks a symbol, is reported by an
 * error naming the library rather than by a crash, and that asking again repeats the failure.
 */
#include "platform/bound_library.h"

#include "tiledb/data_set.h"
#include "tiledb/firebird_client.h"
#include "tiledb/mdb_library.h"

#include <gtest/gtest.h>

// The database client libraries are opened at their first use, so a machine
// without one learns so from an error naming it rather than from a crash.
TEST(BoundLibrary, UnusableLibraryGivesNoFunctionsAndTheLoadersReason)
{
    struct Case {
        const char *soname;
        const char *reason;
    };
    const Case cases[] = {
        {"libmdb-absent.so.3", "libmdb-absent.so.3: cannot open shared object file"},
        {"libc.so.6", "libc.so.6 has no mdb_close"},
    };
    for (const Case &c : cases) {
        MdbLibrary library("mdbtools' library", c.soname);
        // Asked twice: a failed load gives null on every call.
        EXPECT_EQ(library.Functions(), nullptr) << c.soname;
        EXPECT_EQ(library.Functions(), nullptr) << c.soname;
        const QString error = library.Error();
        // The message leads with the description and soname given to the constructor, then gives
        // the loader's reason.
        const QString lead = QStringLiteral("mdbtools' library %1 cannot be used: ").arg(QString::fromLatin1(c.soname));
        EXPECT_TRUE(error.startsWith(lead)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

TEST(BoundLibrary, FirebirdClientThatCannotBeUsedRaisesADatabaseError)
{
    firebird::TClientLibrary library("Firebird's client library", "libfbclient-absent.so.2");
    // Two calls, and each one raises the error again.
    for (int call = 0; call < 2; ++call) {
        try {
            firebird::Functions(library);
            ADD_FAILURE() << "bound";
        } catch (const EDatabaseError &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral(
                "Firebird's client library libfbclient-absent.so.2 cannot be used: libfbclient-absent.so.2: "
                "cannot open shared object file")))
                << error.Message().toStdString();
        }
    }
}
