#pragma once

#include "tests/app/program_run.h"
#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"

#include <memory>
#include <vector>

namespace apptest {

// The sample offer for a run of the program in `program`: the product and
// its accepted licence in the program's folder, the server's replies beside
// it, served by `server`, and the three server addresses naming that server
// while `addresses` holds them.
void ServeSampleOffer(const ProgramFolder &program, const testsupport::SampleOffer &offer,
                      testserver::TestServer &server, std::vector<std::unique_ptr<testsupport::ScopedEnv>> &addresses);

// The installed program drawing on the X display, as root or as the user
// "nobody", its run stopped after `runTimeoutMs` (0: the program folder's
// own time), and the sample offer served to it while the object lives. A
// failure to serve is the test's fatal failure
// (testing::Test::HasFatalFailure).
struct ServedProgramOnDisplay {
    explicit ServedProgramOnDisplay(bool unprivileged, int runTimeoutMs = 0);

    ProgramFolder program;
    testserver::TestServer server;
    const testsupport::SampleOffer offer;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> addresses;
};

} // namespace apptest
