#pragma once

#include <QString>

namespace testsupport {

// Runs this test program's tests that `filter` picks (a --gtest_filter) where
// no temporary folder can be made: TMPDIR naming a missing folder, a file,
// and (unless root, who may write anywhere) a folder nobody may write. Each
// run starts in a folder of its own holding a file and a subfolder with a
// file. The running test fails unless every run fails, saying why, and
// leaves that folder whole: a fixture without its folder would otherwise
// build its paths from nothing, and they name the folder it runs in.
void ExpectFixturesStopWithoutTemporaryFolder(const QString &filter);

} // namespace testsupport
