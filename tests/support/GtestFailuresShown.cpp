// Linked into every test program: the waits of the support learn the
// running test's start, and a failing assertion's lines are written
// past a stdout capture too. The framework prints them to stdout, which a
// test that captures over its assertions would otherwise swallow, leaving a
// bare "FAILED".
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace {

class FailuresPastTheCapture : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed()) return;
        testsupport::failureShown(result.message());
        std::ostringstream lines;
        lines << (result.file_name() != nullptr ? result.file_name() : "unknown file");
        if (result.line_number() >= 0) lines << ":" << result.line_number();
        lines << ": Failure\n" << result.message() << "\n";
        testsupport::writeAroundCapture(lines.str());
    }
};

long long runningTestStartMs()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? test->result()->start_timestamp() : -1;
}

const bool gInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresPastTheCapture);
    testsupport::currentTestStartMs = runningTestStartMs;
    return true;
}();

}  // namespace
