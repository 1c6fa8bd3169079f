// A level base without a master: its parameters are registered in the map
// it is given, readable at their start values, and gone with it.
#include <gtest/gtest.h>

#include <memory>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemTimelineLevel.h"
#include "nv/PISetData.h"

namespace {

TEST(EMemLevelBase, WithoutAMasterItsParametersAreRegisteredAndInert)
{
    ObjMap map;
    CSublevelEnables enables;
    const CDeviceID did(kDIDME, 1, 0, 0);
    auto base = std::make_unique<CEMemTimelineLevel>(nullptr, did, 3, enables, &map);
    EXPECT_EQ(map.objectCount(), 11u);
    struct Case {
        uint16_t pid;
        uint16_t value;
    } const cases[] = {
        {kPIDCurRegNum, 1023},        {kPIDSequenceState, 0},       {kPIDEffDisState, 0},
        {kPIDEffectRunState, 0},      {kPIDRegisterLock, 0},        {kPIDEMemCmdStatus, 0},
        {kPIDCurRegValid, 0},         {kPIDNextAvailEMemReg, 1023}, {kPIDForcedDurationOn, 0},
        {kPIDEditDelegationIsOn, 0},  {kPIDDelegatedEffectDuration, 0},
    };
    for (const Case& c : cases) {
        CParam* param = map.getAppParamObject(c.pid, did.getIDValue(), 0);
        if (c.pid == kPIDEMemCmdStatus) {
            // Kept per connected panel: without a registry no panel has a
            // copy to read.
            EXPECT_EQ(param, nullptr);
            continue;
        }
        ASSERT_NE(param, nullptr) << c.pid;
        CPISetData read(c.pid, did.getIDValue(), kSetCmdAbs, true);
        param->getValue(&read);
        EXPECT_EQ(read.getUInt16(), c.value) << c.pid;
        // Only the next free register takes a panel's set.
        CPISetData set(c.pid, did.getIDValue(), kSetCmdAbs, true);
        set.setUInt16(5);
        EXPECT_EQ(param->setAbs(&set) == 0, c.pid == kPIDNextAvailEMemReg) << c.pid;
    }
    // Inert: a command over no levels changes nothing.
    float rate = 0.0f;
    base->learn(CEMemReg(4, 0), false, rate);
    EXPECT_EQ(base->getCurrentRegister().mRegister, 1023u);
    EXPECT_FALSE(base->isRegisterLocked(CEMemReg(4, 0)));
    base.reset();
    EXPECT_EQ(map.objectCount(), 0u);
}

}  // namespace
