#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "hal/MainHal.h"
#include "hal/ReferenceStatus.h"

namespace {

std::unique_ptr<CFrFeatureMasterEMem> makeMaster(uint32_t suite)
{
    return std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(suite), CFrameID());
}

// The frame at 50 fields per second while it lives: the rate the status
// monitor posts for the reference, which the HAL's follows.
class CFiftyFields {
public:
    CFiftyFields() : mOwned(CMainHal::createInstance(0))
    {
        CMainHal* hal = CMainHal::getInstance();
        mOldRate = gReferenceRate.load();
        gReferenceRate = 50;
        hal->setFrameRate(50);
    }
    ~CFiftyFields()
    {
        gReferenceRate = mOldRate;
        CMainHal::getInstance()->setFrameRate(mOldRate);
        if (mOwned) CMainHal::resetInstance();
    }

private:
    bool mOwned;
    uint32_t mOldRate = 60;
};

}  // namespace

// "Disolve_Rate" per register in seconds and fields: a negative rate gives
// negative fields, huge rates saturate, NaN counts as 0; the dissolve is on
// per register or everywhere while forced.
TEST(MasterEMemSequence, DissolveQueries)
{
    const CFiftyFields fifty;
    auto master = makeMaster(0);
    const struct {
        uint16_t reg;
        float seconds;
        int64_t fields;
    } cases[] = {
        {1, 0.75f, 38},
        {2, -0.75f, -38},
        {3, 1.0f, 50},
        {4, 0.0f, 0},
        {5, std::nanf(""), 0},
        {6, 1e30f, std::numeric_limits<int32_t>::max()},
        {7, -1e30f, std::numeric_limits<int32_t>::min()},
        {1003, 0.5f, 25},
    };
    for (const auto& c : cases) master->getDissolveRateParam().setRegisterValue(CEMemReg(c.reg, 0), c.seconds);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reg);
        const CEMemReg reg(c.reg, 0);
        if (std::isnan(c.seconds)) {
            EXPECT_TRUE(std::isnan(master->dissolveSeconds(reg)));
        } else {
            EXPECT_FLOAT_EQ(master->dissolveSeconds(reg), c.seconds);
        }
        // Widened, so that an unsigned answer cannot compare equal.
        const int64_t fields = master->dissolveFields(reg);
        EXPECT_EQ(fields, c.fields);
    }
    // An untouched register keeps the default second.
    EXPECT_EQ(master->dissolveFields(CEMemReg(900, 0)), 50);

    master->getEfxDissolveOnParam().setRegisterValue(CEMemReg(2, 0), true);
    EXPECT_TRUE(master->dissolveOn(CEMemReg(2, 0)));
    EXPECT_FALSE(master->dissolveOn(CEMemReg(3, 0)));
    master->setForcedDissolve(true);
    for (uint16_t r : {0, 3, 999, 1001, 1023}) EXPECT_TRUE(master->dissolveOn(CEMemReg(r, 0))) << r;
    master->setForcedDissolve(false);
    EXPECT_FALSE(master->dissolveOn(CEMemReg(3, 0)));
}

// The master's current register follows a level's, counted; the eDPM
// levels and identifiers outside 0 to 30 leave it (the lookup would answer
// level 0 for those).
TEST(MasterEMemSequence, ShowLevelRegister)
{
    auto master = makeMaster(1);
    CParamUInt16& current = master->getMasterRegisterParam();
    master->levelAt(0)->setCurrentRegister(CEMemReg(77, 0));
    master->levelAt(3)->setCurrentRegister(CEMemReg(12, 0));
    master->levelAt(5)->setCurrentRegister(CEMemReg(40, 0));
    master->levelAt(30)->setCurrentRegister(CEMemReg(41, 0));
    const uint32_t before = current.getChangeCount();
    master->showLevelRegister(3);
    EXPECT_EQ(current.get(), 12u);
    const uint32_t changes = current.getChangeCount();
    EXPECT_GT(changes, before);
    for (uint32_t id : {5u, 30u, 31u, 32u, 1000u}) {
        SCOPED_TRACE(id);
        master->showLevelRegister(id);
        EXPECT_EQ(current.get(), 12u);
        EXPECT_EQ(current.getChangeCount(), changes);
    }
    master->showLevelRegister(0);
    EXPECT_EQ(current.get(), 77u);
}

// Every level of the master; none for 32 (unassignable) and for the other
// identifiers the master lacks.
TEST(MasterEMemSequence, LinkedLevel)
{
    auto master = makeMaster(0);
    CFrFeatureMasterEMem* owner = master->getMasterLevel().getMaster();
    ASSERT_EQ(owner, master.get());
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
        EXPECT_EQ(owner->linkedLevel(id), master->levelAt(id)) << id;
    }
    for (uint32_t id : {31u, 32u, 33u, 0xffffffffu}) EXPECT_EQ(owner->linkedLevel(id), nullptr) << id;
}

// Slot 19 reads the master timeline; slot 22 resets the master's sequence
// and then every level the master level enables, and no other.
TEST(MasterEMemSequence, MasterTimeAndAllStop)
{
    auto master = makeMaster(0);
    EXPECT_FLOAT_EQ(master->getMasterTime(), 0.0f);
    master->getMasterTimeline().setTimeCursor(2.5f);
    EXPECT_FLOAT_EQ(master->getMasterTime(), 2.5f);
    EXPECT_FLOAT_EQ(master->getMasterLevel().getMasterTime(), 2.5f);
    master->getMasterTimeline().resetTimeCursor();
    EXPECT_FLOAT_EQ(master->getMasterTime(), 0.0f);

    // M/E 4's primary and secondary level (3 and 28) go in and out together.
    CSublevelEnables& enables = master->getMasterLevelStatus();
    for (uint32_t id : enables.keys()) enables.set(id, id == 3 || id == 28);
    for (uint32_t id : {3u, 4u, 28u}) master->levelAt(id)->getSeqMachine().enter(eSeqState::kRunEff);
    CEMemSeqStateMachine& seq = master->getMasterSeqMachine();
    seq.enter(eSeqState::kRunEff);
    const uint32_t publishes = master->getSequenceStatusPublishCount();
    master->allStop();
    EXPECT_EQ(seq.getState(), eSeqState::kIdle);
    EXPECT_STREQ(seq.getLastCause(), "Rset");
    EXPECT_EQ(master->getSequenceStatusPublishCount(), publishes + 1);
    for (uint32_t id : {3u, 28u}) {
        EXPECT_EQ(master->levelAt(id)->getSeqMachine().getState(), eSeqState::kIdle) << id;
        EXPECT_STREQ(master->levelAt(id)->getSeqMachine().getLastCause(), "Rset") << id;
    }
    EXPECT_EQ(master->levelAt(4)->getSeqMachine().getState(), eSeqState::kRunEff);
}

// Both status objects: the five M/E pairs in the master level's, an absent
// pair or entry gives none, and the definitions of sublevels.
TEST(MasterEMemSequence, DefinableStatusObjects)
{
    auto master = makeMaster(1);
    CDefEMemStatusObj& levels = master->getMasterLevelStatus();
    for (uint32_t m = 1; m <= 5; ++m) EXPECT_EQ(levels.secondaryOf(m - 1), 24 + m) << m;
    for (uint32_t id : {5u, 6u, 25u, 30u, 31u}) EXPECT_EQ(levels.secondaryOf(id), kEMemLevelNone) << id;
    levels.pairLevels(0, 7);
    EXPECT_EQ(levels.secondaryOf(0), 25u);
    EXPECT_EQ(master->getPairs().size(), 5u);

    CDefEMemStatusObj& sublevels = master->getSublevelEnableSet();
    ASSERT_NE(sublevels.getEnableParam(3, 1), nullptr);
    EXPECT_EQ(sublevels.getEnableParam(3, 1), master->getEnableParam(3, 1));
    EXPECT_EQ(sublevels.getEnableParam(3, 0), nullptr);  // still-store outputs start at 1
    EXPECT_EQ(sublevels.getEnableParam(11, 0), nullptr);
    EXPECT_FALSE(sublevels.isDefined(4, 2));
    sublevels.markDefined(4, 2, true);
    EXPECT_TRUE(sublevels.isDefined(4, 2));
    EXPECT_FALSE(sublevels.isDefined(4, 3));
    sublevels.markDefined(4, 2, false);
    EXPECT_FALSE(sublevels.isDefined(4, 2));
}
