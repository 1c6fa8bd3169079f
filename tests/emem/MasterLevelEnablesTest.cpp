// The master's level and sublevel enables against a counting owner: the
// group parameter mirrors the entries, the only-enabled rule, linked
// levels, the register-range clear and the learn of the enables.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/MEGroup.h"
#include "emem/MasterLevelEnables.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PISetData.h"

namespace {

struct CountingOwner : CLevelEnablesOwner {
    CMutex mMutex;
    std::vector<std::pair<uint32_t, bool>> mChanges;
    std::vector<uint32_t> mOnly;
    std::vector<std::pair<uint32_t, bool>> mSublevels;
    int mRefreshes = 0;
    bool mRefreshOn = true;
    std::set<uint32_t> mLocked;

    CMutex& enablesCommandMutex() override { return mMutex; }
    void levelEnableChanged(uint32_t level, bool enabled) override { mChanges.emplace_back(level, enabled); }
    void onlyEnabledLevel(uint32_t level) override { mOnly.push_back(level); }
    void setEnablesRefreshEnabled(bool on) override { mRefreshOn = on; }
    void refreshEnablesStatus() override { mRefreshes += mRefreshOn ? 1 : 0; }
    bool isEnablesRegisterLocked(uint32_t reg) override { return mLocked.count(reg) != 0; }
    void sublevelEnableChanged(int type, uint16_t instance, bool enabled) override
    {
        mSublevels.emplace_back(uint32_t(type) << 16 | instance, enabled);
    }
    size_t told(uint32_t level) const
    {
        size_t n = 0;
        for (const auto& change : mChanges) n += change.first == level ? 1 : 0;
        return n;
    }
};

const CDeviceID kGroupDID(kDIDEMemLevels, 1, 31, 0);

class LevelEnables : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t id : {0u, 1u, 2u, 3u, 4u, 26u, 31u}) {
            mParams.push_back(std::make_unique<CLevelEnableParam>(id, &mEnables));
            mEnables.insert(id, *mParams.back());
            if (id < 31) mMap.registerObj(CDeviceID(kDIDEMemLevels, 1, id, 0), mParams.back().get(), nullptr);
        }
        mOwner.mChanges.clear();
    }
    CLevelEnableParam& param(uint32_t id)
    {
        return *dynamic_cast<CLevelEnableParam*>(mEnables.find(id));
    }
    // A panel's set of the parameter, as the object map hands it on.
    void panelSet(const CDeviceID& did, uint32_t token, int16_t value)
    {
        CPISetData set(kPIDEmemEnableGroup, did.getIDValue(), token, true);
        set.setInt16(value);
        EXPECT_EQ(mMap.processSetMessage(&set), 0);
    }
    void allQuietly(bool value)
    {
        for (auto& p : mParams) p->setEnableQuiet(value);
    }

    CountingOwner mOwner;
    ObjMap mMap;
    CMasterLevelEnables mEnables{&mOwner, "MasterEMem", 0, &mMap, kGroupDID, nullptr};
    std::vector<std::unique_ptr<CLevelEnableParam>> mParams;
};

TEST_F(LevelEnables, TheGroupParameterSwitchesEveryLevelAndMirrorsThem)
{
    panelSet(kGroupDID, kSetCmdAbs, 0);
    for (auto& p : mParams) EXPECT_FALSE(p->isEnabled()) << p->getLevelID();
    EXPECT_TRUE(mOwner.mOnly.empty());
    EXPECT_FALSE(mEnables.getGroupParam().get());
    EXPECT_EQ(mOwner.mRefreshes, 1);
    EXPECT_EQ(mOwner.told(3), 1u);

    // A bool's relative and toggle sets change nothing, in the group or the
    // entries; an absolute one switches them all back.
    for (uint32_t token : {kSetCmdRel, kSetCmdToggle}) panelSet(kGroupDID, token, 1);
    for (auto& p : mParams) EXPECT_FALSE(p->isEnabled()) << p->getLevelID();
    panelSet(kGroupDID, kSetCmdAbs, 1);
    EXPECT_TRUE(mEnables.getGroupParam().get());
    // One entry out: the group reads false.
    param(2).setEnable(false);
    EXPECT_FALSE(mEnables.getGroupParam().get());
    mEnables.setEnableQuietById(2, true);
    EXPECT_TRUE(mEnables.getGroupParam().get());
}

TEST_F(LevelEnables, TheOnlyEnabledLevelIsFollowedWhenSetNotWhenRecalled)
{
    struct Case {
        const char* path;
        bool followed;
    } const cases[] = {{"setEnable", true}, {"quiet", true}, {"recall", false}, {"setAll", false}};
    for (const Case& c : cases) {
        allQuietly(false);
        mOwner.mOnly.clear();
        const std::string path = c.path;
        if (path == "setEnable") {
            param(3).setEnable(true);
        } else if (path == "quiet") {
            mEnables.setEnableQuietById(3, true);
        } else if (path == "recall") {
            for (auto& p : mParams) p->setRegisterValue(CEMemReg(7, 0), p->getLevelID() == 3);
            for (auto& p : mParams) p->recallRegister(CEMemReg(7, 0));
            EXPECT_TRUE(param(3).isEnabled());
        } else {
            mEnables.setAll(true);
        }
        EXPECT_EQ(mOwner.mOnly, c.followed ? std::vector<uint32_t>{3} : std::vector<uint32_t>{}) << c.path;
    }
}

TEST_F(LevelEnables, ALinkedLevelFollowsItsPartner)
{
    mEnables.linkEnables(1, 26);
    mEnables.linkEnables(1, 99);  // absent: nothing linked
    EXPECT_EQ(param(1).getPartner(), &param(26));
    mOwner.mChanges.clear();
    param(1).setEnable(false);
    EXPECT_FALSE(param(26).isEnabled());
    EXPECT_EQ(mOwner.told(1), 1u);
    EXPECT_EQ(mOwner.told(26), 1u);
    // A panel's set of the partner reaches the first the same way.
    panelSet(CDeviceID(kDIDEMemLevels, 1, 26, 0), kSetCmdAbs, 1);
    EXPECT_TRUE(param(1).isEnabled());
    mEnables.unlinkEnable(26);
    param(26).setEnable(false);
    EXPECT_TRUE(param(1).isEnabled());
}

TEST_F(LevelEnables, ARangeClearWrapsAndSkipsLockedRegisters)
{
    mOwner.mLocked = {0};
    mEnables.clearRegisterRange(998, 2);
    struct Case {
        uint16_t reg;
        bool enabled;
    } const cases[] = {{997, true}, {998, false}, {999, false}, {0, true}, {1, false}, {2, false}, {3, true}};
    for (auto& p : mParams)
        for (const Case& c : cases) EXPECT_EQ(p->registerValue(CEMemReg(c.reg, 0)), c.enabled) << c.reg;
}

TEST_F(LevelEnables, EnabledLevelsLeaveOutKeysAbove30)
{
    allQuietly(false);
    param(2).setEnableQuiet(true);
    param(31).setEnableQuiet(true);
    CBitset<31> bits;
    bits.fill(0);
    bits.set(4, true);
    mEnables.getEnabledLevels(bits);
    for (uint32_t id = 0; id < 31; ++id) EXPECT_EQ(bits.test(id), id == 2) << id;
}

TEST_F(LevelEnables, LearnStoresTheEnablesOnlyWhenAsked)
{
    param(4).setEnableQuiet(false);
    CEMemLearnRequest request = CEMemLearnRequest::learn(CEMemReg(9, 0), false);
    mEnables.learnLevelEnables(request);
    EXPECT_TRUE(param(4).registerValue(CEMemReg(9, 0)));
    request.mLevelSettings = 1;
    mEnables.learnLevelEnables(request);
    EXPECT_FALSE(param(4).registerValue(CEMemReg(9, 0)));
    EXPECT_TRUE(param(3).registerValue(CEMemReg(9, 0)));
    EXPECT_EQ(request.mGroupState, 0);
}

TEST_F(LevelEnables, TheScratchRegistersRecallCountsAsASet)
{
    CLevelEnableParam& p = param(0);
    for (uint16_t reg : {uint16_t(1003), uint16_t(12)}) {
        p.setEnableQuiet(true);
        p.recallRegister(CEMemReg(reg, 0));
        EXPECT_EQ(p.getSetCount() != 0, reg == 1003) << reg;
    }
}

TEST(SublevelEnables, QuietSetsMoveTheGroupOnlyAndTheGroupSetsEverySublevel)
{
    CountingOwner owner;
    ObjMap map;
    const CDeviceID groupDID(kDIDEMemSublevel, 6, 255, 0, 0);
    CMasterSublevelEnables enables(&owner, "Sublevel Enables", 0, &map, groupDID, nullptr);
    std::vector<std::unique_ptr<CSublevelEnableParam>> params;
    for (uint16_t instance = 0; instance < 3; ++instance) {
        params.push_back(std::make_unique<CSublevelEnableParam>(0, instance, kPIDEmemEnableGroup, 1, "Aux"));
        CSublevelEnableParam& param = *params.back();
        param.setChangeHandler(
            [&](int type, uint16_t i, bool on) { enables.sublevelEnableChanged(uint32_t(type), i, on); });
        enables.insert(param.getKey(), param);
        // A fresh entry enables every register.
        for (uint16_t reg : {0, 500, 999, 1003}) EXPECT_TRUE(param.registerValue(CEMemReg(reg, 0))) << reg;
    }
    enables.setSublevelEnableQuiet(0, 1, false);
    EXPECT_FALSE(params[1]->isEnabled());
    EXPECT_FALSE(enables.getGroupParam().get());
    EXPECT_TRUE(owner.mSublevels.empty());

    CPISetData set(kPIDEmemEnableGroup, groupDID.getIDValue(), kSetCmdAbs, true);
    set.setInt16(1);
    EXPECT_EQ(map.processSetMessage(&set), 0);
    for (auto& p : params) EXPECT_TRUE(p->isEnabled());
    EXPECT_TRUE(enables.getGroupParam().get());
    EXPECT_EQ(owner.mSublevels.size(), 3u);
    EXPECT_EQ(owner.mRefreshes, 1);
}

}  // namespace
