// A level base without a master: its parameters are registered in the map
// it is given, readable at their start values, and gone with it.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/EMemLevelParams.h"
#include "nv/PISetData.h"

namespace {

TEST(EMemLevelBase, WithoutAMasterItsParametersAreRegisteredAndInert)
{
    ObjMap map;
    CSublevelEnables enables;
    const CDeviceID did(kDIDME, 1, 0, 0);
    auto base = std::make_unique<CEMemTimelineLevel>(nullptr, &enables, did, nullptr, &map);
    // The level base's eleven and the timeline level's six.
    EXPECT_EQ(map.objectCount(), 17u);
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
    // Inert: a command over no levels changes nothing, and the queries
    // answer a group with nothing loaded, running or stored.
    float rate = 0.0f;
    base->learn(CEMemReg(4, 0), false, rate);
    EXPECT_EQ(base->getCurrentRegister().mRegister, 1023u);
    EXPECT_FALSE(base->isRegisterLocked(CEMemReg(4, 0)));
    EXPECT_TRUE(base->isDiskLoadDone());
    EXPECT_FALSE(base->isRegisterUnavailable(CEMemReg(4, 0)));
    EXPECT_FALSE(base->isEffectRunning());
    EXPECT_FALSE(base->isAutoRunOn());
    EXPECT_EQ(base->getLevelKind(), 0u);
    EXPECT_EQ(base->notifySublevels(&enables), 0);
    // The set above.
    EXPECT_EQ(base->getNextEmptyRegister().mRegister, 5u);
    for (uint16_t r = 0; r < kRegCount; ++r) ASSERT_TRUE(base->isRegisterEmpty(CEMemReg(r, 0))) << r;
    // The current register is none (1023), which is not an empty register.
    EXPECT_FALSE(base->isCurrentRegisterEmpty());
    base.reset();
    EXPECT_EQ(map.objectCount(), 0u);
}

// A lock flag set from a panel also lands at the current register: not
// while that is 1023, at 999 for 1005.
TEST(LevelParams, CurRegBoolStoresAtTheCurrentRegister)
{
    CParamUInt16 current(kPIDCurRegNum, true, kRegNone, 0, 65535);
    CRegParamCurRegBool lock(&current, kPIDRegisterLock, false);
    struct Case {
        uint16_t current;
        uint16_t stored;  // kRegNone: nowhere
    } const cases[] = {{kRegNone, kRegNone}, {1005, 999}, {7, 7}};
    for (const Case& c : cases) {
        current.set(c.current);
        for (uint16_t r : {uint16_t(7), uint16_t(999)}) lock.setRegisterValue(CEMemReg(r, 0), false);
        CPISetData set(kPIDRegisterLock, 0, kSetCmdAbs, true);
        set.setBool(true);
        EXPECT_EQ(lock.setAbs(&set), 0) << c.current;
        EXPECT_TRUE(lock.get()) << c.current;
        for (uint16_t r : {uint16_t(7), uint16_t(999)}) {
            EXPECT_EQ(lock.registerValue(CEMemReg(r, 0)), r == c.stored) << c.current << " at " << r;
        }
        lock.setAndStore(false);
        EXPECT_FALSE(lock.registerValue(CEMemReg(c.stored, 0))) << c.current;
    }
}

// A name set while the level's register is locked answers 2 and changes
// nothing; unlocked, the same set names the current register too.
TEST(LevelParams, CurRegStringIsRefusedWhileLockedAndThenStored)
{
    ObjMap map;
    CSublevelEnables enables;
    CEMemTimelineLevel level(nullptr, &enables, CDeviceID(kDIDME, 1, 0, 0), nullptr, &map);
    CRegParamCurRegString name(&level, &level.getCurRegParam(), kPIDCurRegName, std::string());
    level.getCurRegParam().set(12);
    CPISetData set(kPIDCurRegName, 0, kSetCmdAbs, true);
    set.setString("Intro");
    level.getRegisterLockParam().set(true);
    EXPECT_EQ(name.setAbs(&set), 2);
    name.setAndStore("Other");
    EXPECT_EQ(name.get(), "");
    EXPECT_EQ(name.getRegisterValue(CEMemReg(12, 0)), "");
    level.getRegisterLockParam().set(false);
    EXPECT_EQ(name.setAbs(&set), 0);
    EXPECT_EQ(name.get(), "Intro");
    EXPECT_EQ(name.getRegisterValue(CEMemReg(12, 0)), "Intro");
    level.getCurRegParam().set(kRegNone);
    name.setAndStore("Loose");
    EXPECT_EQ(name.get(), "Loose");
    EXPECT_EQ(name.getRegisterValue(CEMemReg(12, 0)), "Intro");
    EXPECT_EQ(name.getDataType(), uint32_t(kParamTypeString));
}

// The register-file hooks: the current text always; a stored register's
// text only when the access names the register (mode 1), at any keyframe.
TEST(LevelParams, RegParamStringActsOnStoredRegistersOnlyInMode1)
{
    const CRegisterTarget saved = gRegisterTarget;
    struct Case {
        bool live;
        uint32_t mode;
        bool written;
        const char* text;       // what the write gives
        bool isDefault;         // register 4 holds "Old", the current text "Cur"
        const char* afterRead;  // register 4, current after reading "New"
        const char* currentAfterRead;
        const char* afterReset;  // register 4, current after the reset
        const char* currentAfterReset;
    } const cases[] = {
        {true, 0, true, "Cur", false, "Old", "New", "Old", ""},
        {false, 1, true, "Old", false, "New", "Cur", "", "Cur"},
        {false, 0, false, "", true, "Old", "Cur", "Old", "Cur"},
        {false, 2, false, "", true, "Old", "Cur", "Old", "Cur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.live ? " live" : ""));
        CRegParamString text(0, std::string(), "Names");
        const CEMemReg reg(4, 0);
        text.setRegisterValue(reg, "Old");
        text.setValue("Cur");
        CRegisterTarget target;
        target.set(reg.mRegister, 0, 0);
        target.mKeyframe = 2;
        target.mMode = c.mode;
        target.mLive = c.live ? 1 : 0;
        std::ostringstream out;
        EXPECT_EQ(text.writeRegisterValue(out, target), c.written);
        EXPECT_EQ(out.str(), c.text);
        gRegisterTarget = target;
        EXPECT_EQ(text.isRegisterDefault(), c.isDefault);
        std::istringstream in("New");
        text.readRegisterValue(in, target);
        EXPECT_EQ(text.getRegisterValue(reg), c.afterRead);
        EXPECT_EQ(text.get(), c.currentAfterRead);
        text.setTargetRegisterToDefault();
        EXPECT_EQ(text.getRegisterValue(reg), c.afterReset);
        EXPECT_EQ(text.get(), c.currentAfterReset);
    }
    gRegisterTarget = saved;
}

}  // namespace
