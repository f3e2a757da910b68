// Fixtures that remove, move and re-mode what they made, started where no
// temporary folder can be made.
#include "tests/support/missing_temporary_folder.h"

#include <gtest/gtest.h>

namespace installtest {
namespace {

TEST(MissingTemporaryFolder, InstallFixturesStopAndLeaveTheirFolderWhole)
{
    testsupport::ExpectFixturesStopWithoutTemporaryFolder(
        QStringLiteral("FolderMoveAttackTest.*:ArchiveStagingAttackTest.*:FinishInstallationTest.*:ShellLinksTest.*"));
}

} // namespace
} // namespace installtest
