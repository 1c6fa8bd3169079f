// The resource manager's lookups, source remapping operations and
// per-field steps.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "api/cpi/FrameMsg.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/SuiteProfile.h"
#include "tests/support/SourceAliasEdit.h"
#include "config/SystemConfig.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Every test gets a newly built manager tree. Whatever the constructor prints is swallowed here,
// so the captures inside the tests hold only the text of the calls they make.
class ResourceServices : public ::testing::Test {
protected:
    ResourceServices() {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    CSysResourceMgr& root() { return *mRoot; }

    // Declared ahead of mRoot on purpose: members are built in this order and destroyed in
    // reverse, so the temporary drive exists before the manager is built and outlasts its
    // teardown.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

// Some rows pin down which check comes first. Bus 46 is answered with the still store bus even
// though suite 7 is out of range, and keyer 9 of M/E 7 prints nothing because the missing M/E ends
// the call before the keyer number is looked at. A bad remapping suite falls back to suite 0's
// table instead of null.
TEST_F(ResourceServices, BadArgumentTable) {
    CSysResourceMgr& r = root();
    struct Case {
        const char* what;
        // Calls without a result use the comma operator to answer true, so for those rows only the
        // printed text is really tested.
        std::function<bool()> call;  // whether the answer is the expected one
        // The exact output expected, newline included. An empty string is a check too: the call
        // must stay silent, as cache manager 2 does while 3 complains.
        std::string text;
    } const cases[] = {
        {"getME 10", [&] { return static_cast<CFrFeatureBase*>(r.getME(10)) == r.getChild(96); }, ""},
        {"getME 4", [&] { return static_cast<CFrFeatureBase*>(r.getME(4)) == r.getChild(5); }, ""},
        {"getME 5", [&] { return r.getME(5) == nullptr; }, ""},
        {"getME 9", [&] { return r.getME(9) == nullptr; }, ""},
        {"getME 11", [&] { return r.getME(11) == nullptr; }, ""},
        {"getME -1", [&] { return r.getME(-1) == nullptr; }, ""},
        {"getBackgroundGen 1", [&] { return r.getBackgroundGen(1) != nullptr; }, ""},
        {"getBackgroundGen 2", [&] { return r.getBackgroundGen(2) == nullptr; }, ""},
        {"aux 45/1", [&] { return r.hcGetAuxVVKBus(45, 1) == static_cast<CFrFeatureBase*>(r.getAuxBusSuiteGroup(1)->getAuxBus(45)); }, ""},
        {"aux 0/0", [&] { return r.hcGetAuxVVKBus(0, 0) != nullptr; }, ""},
        {"aux 46/7", [&] { return r.hcGetAuxVVKBus(46, 7) == r.hcGetStillStoreBus(1); },
         "ResourceMgr::hcGetAuxVVKBus: Use new hcGetStillStoreBus call for still store bus.\n"},
        {"aux 45/2", [&] { return r.hcGetAuxVVKBus(45, 2) == nullptr; },
         "ResourceMgr::hcGetAuxVVKBus called with bad arg 45 2\n"},
        {"aux -1/0", [&] { return r.hcGetAuxVVKBus(-1, 0) == nullptr; },
         "ResourceMgr::hcGetAuxVVKBus called with bad arg -1 0\n"},
        {"cache 2", [&] { return r.hcGetCacheManager(2) == nullptr; }, ""},
        {"cache 3", [&] { return r.hcGetCacheManager(3) == nullptr; },
         "ResourceMgr::hcGetCacheManager called with bad arg 3\n"},
        {"remapping 2", [&] { return r.getSuiteSourceRemapping(2) == r.getSuiteSourceRemapping(0); },
         "ERR: CSysResourceMgr::getSuiteSourceRemapping called with bad arg 2\n"},
        {"hc remapping 9", [&] { return r.hcSuiteSourceRemapping(9) == r.getSuiteSourceRemapping(0); },
         "ERR: CSysResourceMgr::hcSuiteSourceRemapping called with bad arg 9\n"},
        {"keyer 6", [&] { return r.notifyKeyerTE(true, 0, 6, 1, 2), true; },
         "CFrFeatureME::CFrFeatureKeyer called with illegal argument 6\n"},
        {"keyer of M/E 7", [&] { return r.notifyKeyerTE(true, 7, 9, 1, 2), true; }, ""},
        {"background 4", [&] { return r.notifyBkgdTE(true, 10, 4, 1, 2), true; },
         "CFrFeatureME::CFrFeatureBkgd called with illegal argument 4\n"},
        {"background of M/E -3", [&] { return r.notifyBkgdTE(true, uint32_t(-3), 4, 1, 2), true; }, ""},
        {"on air suite 2", [&] { return r.setSourceOnAir(5, true, 2), true; },
         "ERROR CSysResourceMgr::setSourceOnAir() suite parameter out of range\n"},
        {"start-up phase 0", [&] { return r.notifyStartupPhase(0) == 1; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture per row keeps one row's text out of the next. The call has to finish
        // before the text is read, which is why its answer is stored first.
        StdoutCapture out;
        const bool answer = c.call();
        EXPECT_EQ(out.text(), c.text);
        EXPECT_TRUE(answer);
    }
    // Through the facade the same texts.
    StdoutCapture out;
    EXPECT_EQ(ResourceMgr::instance()->hcGetAuxVVKBus(45, 2), nullptr);
    ResourceMgr::instance()->notifyKeyerTE(true, 1, 8, 0, 0);
    // Both refusals collect in one capture, so this also checks that they come out in the order of
    // the calls.
    EXPECT_EQ(out.text(),
              "ResourceMgr::hcGetAuxVVKBus called with bad arg 45 2\n"
              "CFrFeatureME::CFrFeatureKeyer called with illegal argument 8\n");
}

TEST(ResourceServicesSwitching, SwitchingFieldFollowsScanAndDominance) {
    // The simulated hardware has to be installed before the manager is built, which is why this
    // test does not use the fixture. Being declared first, it also outlives the manager.
    sim::FrameHardware hw;
    hw.install();
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    CSystemOptions& options = root->getSystemConfig()->getSystemOptions();
    // 720p (format 2): every field, whatever the dominance and invert.
    hw.genlock.setReference(true, true, 2);
    for (uint16_t dominance : {0, 1, 2, 7}) {
        options.setFieldDominance(dominance);
        for (bool invert : {false, true}) EXPECT_TRUE(root->isSwitchingField(0, invert)) << dominance;
    }
    // 1080i (format 4): dominance 1 follows the parity, 2 its negation,
    // invert negates once more; another dominance switches on every field.
    hw.genlock.setReference(true, true, 4);
    // Traced for the last row: dominance 2 negates the parity and invert negates it again, so the
    // answer equals the parity.
    struct Case {
        uint16_t dominance;
        bool invert;
        bool sameAsParity;
    } const cases[] = {{1, false, true}, {1, true, false}, {2, false, false}, {2, true, true}};
    for (const Case& c : cases) {
        options.setFieldDominance(c.dominance);
        // No field task runs: the parity holds between the two questions.
        const bool parity = root->getFieldParity();
        EXPECT_EQ(root->isSwitchingField(0, c.invert), c.sameAsParity ? parity : !parity)
            << c.dominance << " " << c.invert;
    }
    options.setFieldDominance(0);
    // Asked four times through the facade with invert left at its default; an answer that
    // alternated from call to call would fail.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ResourceMgr::instance()->isSwitchingField(0));
    StdoutCapture teardown;
    // Reset by hand while the capture is alive. Left to the end of the scope, the capture would be
    // destroyed first and the manager's teardown output would escape it.
    root.reset();
}

TEST(ResourceServicesStatic, SuiteMaskOf) {
    // Indexed by the argument. Only 3 is changed, to 2; the values 1 to 9 otherwise map to
    // themselves, and 0 and 10 lie just outside the range and give -1.
    const int expected[] = {-1, 1, 2, 2, 4, 5, 6, 7, 8, 9, -1};
    for (int v = 0; v <= 10; ++v) EXPECT_EQ(CSysResourceMgr::suiteMaskOf(v), expected[v]) << v;
    EXPECT_EQ(CSysResourceMgr::suiteMaskOf(-1), -1);
}

TEST_F(ResourceServices, RemappingChangesReachTheSourceAliases) {
    CSysResourceMgr& r = root();
    CSourceAliases& aliases1 = r.getSuiteProfile(0)->getSourceAliases();
    CSourceAliases& aliases2 = r.getSuiteProfile(1)->getSourceAliases();
    // Suite 2 starts cleared, in both (the aliases hold 0 for none).
    EXPECT_EQ(r.getRemappedSource(219, 1), 136u);
    EXPECT_EQ(aliases2.mapLogicalToPhysical(219), 0u);
    EXPECT_EQ(r.getRemappedSource(219, 0), 121u);
    // Takes the flag that building the tree may have left, so that the check after the forced
    // mapping speaks for that call alone.
    r.takeRoutingChanged();

    // M/E 4's group (225) shows M/E 2 in suite 2; forcing leaves the flag.
    r.forceWBSource(1, 3, 1);
    EXPECT_EQ(r.getRemappedSource(225, 1), 103u);
    EXPECT_EQ(aliases2.mapLogicalToPhysical(230), 108u);
    EXPECT_FALSE(r.takeRoutingChanged());

    // The steps build on each other and can't be reordered: "clear bkgd" undoes "bkgd", and
    // "remove M/E 2" empties group 225, which the forced mapping above had pointed at that M/E. A
    // cleared source reads 136 as physical but 0 in the aliases, hence the two separate columns.
    struct Step {
        const char* what;
        std::function<void()> change;
        uint32_t suite, logical, physical, alias;
    } const steps[] = {
        {"bkgd", [&] { r.setBkgdGenSource(1, 0, 1); }, 1, 242, 139, 139},
        {"store", [&] { r.setImageStoreOutputSource(0, 6, 2); }, 0, 250, 142, 142},
        {"clear store", [&] { r.clearImageStoreOutputSource(2); }, 0, 246, 136, 0},
        {"clear bkgd", [&] { r.clearBkgdGenSource(1); }, 1, 242, 136, 0},
        {"remove M/E 2", [&] { r.removeMappingToWBME(1); }, 1, 225, 136, 0},
        {"update", [&] { r.updateWBSource(0, 2); }, 0, 213, 109, 109},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        StdoutCapture out;
        s.change();
        CSourceAliases& aliases = s.suite == 0 ? aliases1 : aliases2;
        EXPECT_EQ(r.getRemappedSource(s.logical, s.suite), s.physical);
        EXPECT_EQ(aliases.mapLogicalToPhysical(s.logical), s.alias);
        // Taking the flag also lowers it, so the second call must say no. That leaves it down for
        // the next step, which then has to raise it by itself.
        EXPECT_TRUE(r.takeRoutingChanged());
        EXPECT_FALSE(r.takeRoutingChanged());
    }
    // Logical sources below 201 go through the aliases.
    testsupport::setSourceAlias(aliases1, 12, 40);
    // Source 12 was just given alias 40; source 13 was given none and comes back as itself.
    EXPECT_EQ(r.getRemappedSource(12, 0), 40u);
    EXPECT_EQ(r.getRemappedSource(13, 0), 13u);
}

// The group an M/E's sources show in follows the directory: the logical M/E
// of the work buffer that owns its unit, else its own group with the line.
TEST_F(ResourceServices, WorkBufferSourceFollowsTheDirectory) {
    CSysResourceMgr& r = root();
    ASSERT_NE(r.getSysDirectory(), nullptr);
    CWorkbufferCUBase& units = r.getSysDirectory()->getItemMap();
    const struct {
        // Zero means no owner, and then the logical M/E is ignored: the third row has the same
        // logical M/E 1 as the first, yet the source shows in group 213 instead of 207.
        uint32_t access;  // of M/E 3's unit
        uint32_t logicalME;
        uint32_t logical, physical;  // a source of the group that shows M/E 3
        bool reported;
    } cases[] = {
        {0x0F0F, 1, 207, 109, false},  // owned, serving as M/E 2
        {0x0F0F, 2, 213, 109, false},
        {0, 1, 213, 109, true},  // nobody's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logical);
        CWorkBufCU* unit = units.findUnit(CDeviceID(kDIDME, 2, 0, 0, 0).getIDValue());
        ASSERT_NE(unit, nullptr);
        unit->mAccess.set(c.access);
        unit->mLogicalDID = CDeviceID(kDIDME, c.logicalME, 0, 0, 0).getIDValue();
        // Puts M/E 2's group back on M/E 2, since the first row leaves it showing M/E 3. It runs
        // before the capture starts, so only the update's own text is compared.
        r.forceWBSource(0, 1, 1);
        StdoutCapture out;
        r.updateWBSource(0, 2);
        EXPECT_EQ(r.getRemappedSource(c.logical, 0), c.physical);
        // The number in the message is the zero-based argument: 2 stands for M/E 3.
        EXPECT_EQ(out.text(), c.reported ? "ERR: CSysResourceMgr::updateWBSo... called for non-assigned M/E 2\n" : "");
        EXPECT_TRUE(r.takeRoutingChanged());
    }
}

TEST_F(ResourceServices, MasterEMemSkipsFieldsWhileResourcesAreAssigned) {
    CSysResourceMgr& r = root();
    EXPECT_TRUE(r.runMasterEMem());
    // Two-way handshake: held shows that the lock is really taken before the main thread asks, and
    // done keeps it taken until the answer is in.
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        CSyncGuard guard(r.getResourceAssignMutex(), INFINITE);
        held = true;
        while (!done) Sleep(1);
    });
    while (!held) Sleep(1);
    // The call must give up instead of waiting for the mutex. The holder lets go only after this
    // line, so a call that blocked without limit would hang the test.
    EXPECT_FALSE(r.runMasterEMem());
    done = true;
    // The guard is released as the thread's function ends, so the join makes sure the mutex is
    // free before the next call.
    holder.join();
    EXPECT_TRUE(r.runMasterEMem());
    // The other steps run with whatever the tree holds.
    r.runMEModes();
    r.runImageStore();
    r.runCacheManagers();
    r.runTally();
    r.runCopySwap();
    r.runDelayedCplQueue();
}

TEST_F(ResourceServices, InternalDPMUnitsAreReportedToTheSystemState) {
    CSysResourceMgr& r = root();
    r.getIDPMPool().setSize(2);
    // Suite 1 may hold one of the two units. The second request below is therefore refused by the
    // suite's limit while the pool still has a unit left.
    r.getIDPMPool().allot(1, 1);
    EXPECT_TRUE(r.acquireIDPM(1));
    EXPECT_EQ(r.getSysState()->getUsedIDPM(1), 1);
    EXPECT_FALSE(r.acquireIDPM(1));  // at the limit
    r.releaseIDPM(1);
    // A release with nothing held must leave the count at 0, not take it to -1, in the system
    // state and in the pool alike.
    r.releaseIDPM(1);  // holds none
    EXPECT_EQ(r.getSysState()->getUsedIDPM(1), 0);
    EXPECT_EQ(r.getIDPMPool().getUsed(1), 0);
}

// The on-air notice to a source's machine carries the suite mask of the
// suite (2 or 4), and mask 0 for a suite out of range: no suite is named.
class OnAirRoot : public CSysResourceMgr {
public:
    // Records the notice on its way through the root, then passes every message on to the base
    // class, so normal handling is unchanged.
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == 17) {
            ++mNotices;
            mMask = msg.mArg[1];
            mOnAir = msg.mArg[0];
        }
        return CSysResourceMgr::deliver(msg);
    }
    int mNotices = 0;
    // 99 is a value no case expects, so a notice that never arrived can't pass for a correct mask.
    uint32_t mMask = 99;
    uint32_t mOnAir = 99;
};

TEST(OnAirNotice, SuiteMaskAndZeroForABadSuite) {
    testsupport::TempDrive drive;
    // Declared before the root so that it takes in the output of building, of the range errors and
    // of the teardown.
    StdoutCapture out;
    OnAirRoot root;
    const struct {
        int suite;
        uint32_t mask;
    } cases[] = {{0, 2}, {1, 4}, {2, 0}, {-1, 0}, {7, 0}};
    for (const auto& c : cases) {
        root.mNotices = 0;
        // A bad suite doesn't suppress the notice: suites 2, -1 and 7 still send exactly one, with
        // the on-air state intact and only the mask at 0.
        root.setSourceOnAir(5, true, c.suite);
        EXPECT_EQ(root.mNotices, 1) << c.suite;
        EXPECT_EQ(root.mMask, c.mask) << c.suite;
        EXPECT_EQ(root.mOnAir, 1u) << c.suite;
    }
}

}  // namespace
