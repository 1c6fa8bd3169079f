// Each test of this program starts from the hardware layer's program-wide
// state as at a restart, so the tests run in one process, in any order.
#include <gtest/gtest.h>

#include "tests/frame/api/HardwareSupport/AsAtARestart.h"

namespace {

class AsAtARestart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { testsupport::forgetHardwareAsAtARestart(); }
};

const bool gInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AsAtARestart);
    return true;
}();

}  // namespace
