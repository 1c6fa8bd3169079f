// The crosspoint's suite binding and its source mapping.
#include <gtest/gtest.h>

#include "config/SystemConfig.h"
#include "config/XptBus.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "suite/SourceAliases.h"
#include "tests/support/SourceAliasEdit.h"
#include "tests/features/me/BusTestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Exercises the source mapping that CXptBus does itself, through a subclass whose four input and
// source getters just return 0. Each test builds a crosspoint for a suite number, then checks
// forward and reverse lookups, names, aspect or the stored suite against tables owned by the
// fixture's objects. Edits made through the profile, the resource manager or the system config
// must show up in a crosspoint that already exists. Error messages are compared as exact text, so
// a capture has to be in place before the call that prints.
class Crosspoint : public CXptBus {
public:
    explicit Crosspoint(int suite) : CXptBus(suite) {}
    uint16_t getVideoInput(CSystemConfig*) override { return 0; }
    uint16_t getKeyInput(CSystemConfig*) override { return 0; }
    uint16_t getVideoSource() override { return 0; }
    uint16_t getKeySource() override { return 0; }
};

const char* const kBothUnbound =
    "ERR: CXptBus::setSourceAliasSuite set mpSourceAliases to 0\n"
    "ERR: CXptBus::setSourceAliasSuite set mpSuiteSourceRemapping to 0\n";

using CrosspointMapping = bustest::BusFixture;

TEST_F(CrosspointMapping, RemapsLogicalSourcesThroughTheSuite) {
    StdoutCapture out;
    Crosspoint xpt(0);
    // Logical 201, 240 and 250 land 104 lower, at 97, 136 and 146, while 150, 251 and 0 have no
    // physical source and give 0.
    struct Case {
        uint16_t logical;
        uint32_t physical;
    } const cases[] = {{12, 12}, {96, 96}, {150, 0}, {201, 97}, {240, 136}, {250, 146}, {251, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(xpt.remapSource(c.logical), c.physical) << c.logical;
    EXPECT_EQ(out.text(), "") << "a crosspoint of suite 0 binds silently";
    EXPECT_EQ(xpt.getXptSuite(), 0);
}

TEST_F(CrosspointMapping, ReverseLookupAnswersTheFirstLogicalSourceOr136) {
    Crosspoint xpt(0);
    EXPECT_EQ(xpt.physicalToLogical(12), 12);
    EXPECT_EQ(xpt.physicalToLogical(97), 201);
    testsupport::setSourceAlias(profile()->getSourceAliases(), 5, 40);
    EXPECT_EQ(xpt.physicalToLogical(40), 5) << "the first logical source that maps to it";
    // M/E 1 no longer feeds the suite's logical sources: nothing maps to 97.
    {
        StdoutCapture out;
        ResourceMgr::instance()->removeMappingToWBME(0);
    }
    // This same object answered 201 for 97 earlier, so the lookup must read the current mapping,
    // not a copy taken at construction; 136 is the no-match answer.
    EXPECT_EQ(xpt.physicalToLogical(97), 136);
    EXPECT_EQ(xpt.physicalToLogical(147), 136);
    EXPECT_EQ(xpt.getSourceName(7), "7");
}

TEST_F(CrosspointMapping, SuiteTwoStaysUnboundAndABadSuiteKeepsTheBinding) {
    StdoutCapture out;
    Crosspoint unbound(2);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(unbound.remapSource(12), 0u);
    EXPECT_EQ(unbound.physicalToLogical(12), 136);
    EXPECT_EQ(unbound.getSourceName(7), "");

    StdoutCapture again;
    // Constructing with suite 2 printed nothing, but setting it explicitly reports the suite and
    // both cleared pointers.
    unbound.setSourceAliasSuite(2);
    EXPECT_EQ(again.text(), std::string("ERR: CXptBus::setSourceAliasSuite suiteID= 2\n") + kBothUnbound);
    EXPECT_EQ(unbound.getXptSuite(), 2);

    Crosspoint bound(1);
    StdoutCapture bad;
    // The rejected number is still stored, so getXptSuite returns 5 while lookups keep using suite
    // 1's tables.
    bound.setSourceAliasSuite(5);
    EXPECT_EQ(bad.text(), "ERR: CXptBus::setSourceAliasSuite suiteID= 5\n");
    EXPECT_EQ(bound.getXptSuite(), 5);
    EXPECT_EQ(bound.getSuiteSourceRemapping(), mRoot->getSuiteSourceRemapping(1)) << "the tables stay";
    EXPECT_EQ(bound.remapSource(12), 12u);
}

TEST_F(CrosspointMapping, SourceAspectIsTheSourceObjectsSetting) {
    Crosspoint xpt(0);
    EXPECT_EQ(xpt.getSourceVideoAspect(12), 0) << "0 follows the system";
    mRoot->getSystemConfig()->getSource(12)->getVideoAspectParam().set(2);
    EXPECT_EQ(xpt.getSourceVideoAspect(12), 2);
    // The system setting stays 1, so the earlier 0 was returned unresolved.
    EXPECT_EQ(mRoot->getSystemConfig()->getSystemOptions().getVideoAspect(), 1);
}

}  // namespace
