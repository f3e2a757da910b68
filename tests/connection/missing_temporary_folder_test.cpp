// Fixtures that remove, move and re-mode what they made, started where no
// temporary folder can be made.
#include "tests/support/missing_temporary_folder.h"

#include <gtest/gtest.h>

namespace conntest {
namespace {

TEST(MissingTemporaryFolder, ConnectionFixturesStopAndLeaveTheirFolderWhole)
{
    testsupport::ExpectFixturesStopWithoutTemporaryFolder(
        QStringLiteral("NonRegularTargetTest.*:LinkConfinementTest.*:LinkedSubfolderWriteTest.*:UsageStore.*"));
}

} // namespace
} // namespace conntest
