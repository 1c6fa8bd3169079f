// Report facilities: where each level goes, text limits, groups, registry.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frame/runtime/ConsoleToLog.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/ReportLogTask.h"
#include "tests/support/TestSupport.h"

namespace {

// The program's log, moved onto this test's drive C.
struct Facility : ::testing::Test {
    // Declared first, so the drive exists before SetUp moves the log onto it and is still there
    // when TearDown runs.
    testsupport::TempDrive drive;
    CReportLogTask* log = nullptr;
    uintptr_t savedRoutine = 0;

    void SetUp() override {
        savedRoutine = getScreenDriverRoutine();
        // The routine lives outside the fixture, so its old value is taken first and TearDown puts
        // it back for whatever test runs next.
        setScreenDriverRoutine(0);
        log = CReportLogTask::getInstance();
        ASSERT_NE(log, nullptr);
        // Records still queued from earlier work are written to the old file now; otherwise they
        // would turn up in the file this test reads.
        log->requestFlush(true);
        log->setFileName("c:\\logs", "log");
        ASSERT_TRUE(log->openNextLogFile());
    }
    void TearDown() override { setScreenDriverRoutine(savedRoutine); }

    std::string logText() {
        // Reports are only queued, so they are flushed before reading. The name is asked for
        // afterwards, because a write can move the log on to its next file. "c:\logs\log3.txt"
        // becomes "logs/log3.txt" on the drive.
        log->requestFlush(true);
        std::string name = log->getCurrentFileName();
        return drive.read("logs/" + name.substr(name.rfind('\\') + 1));
    }
};

// All cases share one log file and nothing clears it between them, so each needs a text of its
// own: a repeated one would be found from an earlier case.
TEST_F(Facility, LevelsGoWhereTheirMasksSay) {
    struct Case {
        const char* name;
        int level;
        int mask;  // -1: the default
        std::string text;
        bool console;
        std::string logged;  // "" when nothing may reach the log
    } cases[] = {
        {"level 1 is silent", 1, -1, "debug detail", false, ""},
        {"level 0 to the log only", 0, -1, "copied console line", false, "- "},
        {"level 2 to both", 2, -1, "information shown", true, "I "},
        {"mask 0", 3, 0, "masked warning", false, ""},
        {"console only", 5, kReportToConsole, "fatal on screen", true, ""},
        {"2047 characters", 4, kReportToLog, std::string(2047, 'a'), false, "E "},
        {"longer is cut to 2047", 4, kReportToLog, std::string(3000, 'b'), false, "E "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReportFacility f("Probe");
        if (c.mask >= 0) f.setMask(c.level, static_cast<uint32_t>(c.mask));
        testsupport::StdoutCapture out;
        f.report(c.level, "%s", c.text.c_str());
        std::string shown = out.text();
        std::string text = logText();
        std::string kept = c.text.substr(0, kMaxReportText);
        EXPECT_EQ(shown.find(kept + "\n") != std::string::npos, c.console) << shown.substr(0, 100);
        if (c.logged.empty()) {
            EXPECT_EQ(text.find(kept), std::string::npos);
        } else {
            // The ") " that ends the stamp and the CR LF pin both ends of the text. For the 3000
            // character case, only a record of exactly 2047 passes.
            size_t at = text.find(") " + kept + "\r\n");
            ASSERT_NE(at, std::string::npos) << text.substr(0, 200);
            // Steps back to the start of the record to compare its level letter; the first line of
            // the file has no line break before it and starts at 0.
            size_t lineStart = text.rfind('\n', at);
            lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
            EXPECT_EQ(text.substr(lineStart, 2), c.logged);
        }
    }
}

TEST(FacilityGroups, NamesByIndex) {
    CReportFacility f;
    struct {
        int index;
        const char* name;
    } cases[] = {{0, "CPLReportGroup"}, {4, "BoardLibaryGroup"}, {5, "BVWProtocolGroup"}, {6, ""}, {-1, ""}};
    for (auto& c : cases) EXPECT_STREQ(f.getGroupName(c.index), c.name) << c.index;
}

TEST(FacilityRegistry, CountsFacilitiesAndHasTheHandler) {
    // The program-wide facility made during static initialisation
    // installed the handler.
    EXPECT_TRUE(CReportFacility::isExceptionHandlerInstalled());
    EXPECT_EQ(GlobalMerovanReportFacility.getName(), "GlobalMerovanReportFacility");
    EXPECT_EQ(gGlobalReportFacility, &GlobalMerovanReportFacility);
    // Counted relative to this value, since program-wide facilities are already registered.
    int before = CReportFacility::getFacilityCount();
    {
        CReportFacility a("A"), b;
        EXPECT_EQ(CReportFacility::getFacilityCount(), before + 2);
        EXPECT_EQ(a.getMask(1), 0u);
        EXPECT_EQ(a.getMask(0), 3u);
        EXPECT_EQ(b.getName(), "");
        b.setName("B");
        EXPECT_EQ(b.getName(), "B");
    }
    EXPECT_EQ(CReportFacility::getFacilityCount(), before);
}

}  // namespace
