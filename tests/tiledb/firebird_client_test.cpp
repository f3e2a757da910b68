#include "tiledb/firebird_client.h"

#include "tiledb/data_set.h"

#include <gtest/gtest.h>

// The client library is opened at the first database, so a machine without it
// learns so from that database's error rather than from a crash.
TEST(FirebirdClientLibrary, UnusableLibraryFailsWithLoadersReason)
{
    struct Case {
        const char *soname;
        const char *reason;
    };
    const Case cases[] = {
        {"libfbclient-absent.so.2", "libfbclient-absent.so.2: cannot open shared object file"},
        {"libc.so.6", "libc.so.6 has no fb_interpret"},
    };
    for (const Case &c : cases) {
        firebird::TClientLibrary library(c.soname);
        for (int call = 0; call < 2; ++call) {
            try {
                library.Functions();
                ADD_FAILURE() << c.soname << " bound";
            } catch (const EDatabaseError &error) {
                EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Firebird's client library %1 cannot be used: ")
                                                           .arg(QString::fromLatin1(c.soname))))
                    << error.Message().toStdString();
                EXPECT_TRUE(error.Message().contains(QLatin1String(c.reason))) << error.Message().toStdString();
            }
        }
    }
}
