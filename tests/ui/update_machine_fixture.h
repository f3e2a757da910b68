#pragma once

#include "environment/my_setup.h"
#include "tests/support/test_application.h"
#include "tests/ui/update_run_fakes.h"

#include <gtest/gtest.h>

namespace uitest {

// What a run says when every file it installed went in.
inline const QString kUpdated = QStringLiteral("Pliki zostały zaktualizowane");

// A visible run of the machine over the fakes; the process's settings are
// put back after the test.
class UpdateMachineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication<QCoreApplication>();
        oldSetup_ = ::Setup;
        ::Setup.Silent = false;
        run_.machine.StartUp();
    }
    void TearDown() override { ::Setup = oldSetup_; }

    // Downloaded program files that wait to be installed.
    void FilesWaiting()
    {
        run_.ops.filesReady = true;
        run_.ops.allDownloaded = true;
        run_.ops.updatePending = true;
    }
    // Files on offer that are not downloaded yet.
    void FilesMissing()
    {
        run_.ops.missingFiles = true;
        run_.ops.filesToUpdate = true;
        run_.ops.updatePending = true;
    }
    int Count(const QString &call) const { return int(run_.ops.calls.count(call)); }

    FakeRun run_;
    TMySetup oldSetup_;
};

} // namespace uitest
