// Linked into every test program: the fixed UDP port that a started tree's
// remote aux control binds becomes one of this process's own, so that test
// processes running side by side never take it from each other; and the
// I2C master does not pace the lines of the simulated devices. A value
// already in the environment (a test that runs main as a child) stays.
#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

const bool gRemoteAuxPortSet = [] {
    setenv("FRAME_REMOTE_AUX_PORT", std::to_string(testsupport::remoteAuxPort()).c_str(), 0);
    // The simulated I2C devices follow the lines at once: the master's
    // pacing would only spend each test's time.
    setenv("FRAME_I2C_LINE_WAIT_US", "0", 0);
    return true;
}();

}  // namespace
