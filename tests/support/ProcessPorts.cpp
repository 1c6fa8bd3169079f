// Linked into every test program: the fixed ports that a tree started in
// the test process binds (the panel link's, Ravelnet's, remote aux's) and
// the router it reaches become this process's slot's, so that test
// processes running side by side never take them from each other, whether
// or not the test sets them; and the I2C master does not pace the lines of
// the simulated devices. A value already in the environment stays.
// port_offset is left to the tests that start services: others check the
// sockets' offset rule itself.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

const bool gPortsSet = [] {
    std::vector<std::pair<std::string, std::string>> ports;
    for (const auto& kv : testsupport::framePortSettings())
        if (kv.first != "port_offset") ports.push_back(kv);
    testsupport::setSettingsEnvironment(ports, false);
    // The simulated I2C devices follow the lines at once: the master's
    // pacing would only spend each test's time.
    setenv("FRAME_I2C_LINE_WAIT_US", "0", 0);
    return true;
}();

}  // namespace
