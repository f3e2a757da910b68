#include "tiledb/mdb_library.h"

#include <gtest/gtest.h>

// mdbtools' library is opened at the first Access file; without it the
// reader reports why instead of crashing.
TEST(MdbLibrary, UnusableLibraryGivesNoFunctionsAndTheLoadersReason)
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
        MdbLibrary library(c.soname);
        EXPECT_EQ(library.Functions(), nullptr) << c.soname;
        EXPECT_EQ(library.Functions(), nullptr) << c.soname;
        const QString error = library.Error();
        const QString lead = QStringLiteral("mdbtools' library %1 cannot be used: ").arg(QString::fromLatin1(c.soname));
        EXPECT_TRUE(error.startsWith(lead)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}
