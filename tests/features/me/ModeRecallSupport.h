// A sublevel in a level of its own, which a test enables, disables and
// makes busy; given a current register, the level is on it and it holds
// values. What a background's recall asks of its sublevel, for the
// background tests and the recalls through the program-output modes.
#pragma once

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "tests/emem/EMemTestOwner.h"

class ActiveLevelSublevel : public CEMemSublevel {
public:
    ActiveLevelSublevel(ObjMap& registry, RecordingOwner& owner, const CEMemReg& current = gEMemRegNone)
        : CEMemSublevel(CDeviceID(0x84000011u), CFrameID(), registry, &owner)
    {
        owner.type = 145;
        mLevel.getSublevelEnables().add(CSublevelEnables::key(145, 0)).set(true);
        mMaster.add(1).set(true);
        mLevel.setMasterLevels(&mMaster);
        attachToLevel(&mLevel);
        if (current.isNone()) return;
        mLevel.setCurrentRegister(current);
        setRegisterEmpty(current, false);
    }
    ~ActiveLevelSublevel() override { detachFromLevel(1); }
    void refreshAssignState() override {}
    int getAssignState() override { return 2; }
    bool isDefinable() override { return true; }
    CEMemLevelLookup& getLookup() override { return mLookup; }
    void enable(bool on) { mMaster.set(1, on); }
    void markFilled(const CEMemReg& reg) { setRegisterEmpty(reg, false); }
    void markEmpty(const CEMemReg& reg) { setRegisterEmpty(reg, true); }
    CEMemLevel& level() { return mLevel; }

private:
    struct Lookup : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } mLookup;
    CSublevelEnables mMaster;
    CEMemLevel mLevel{1};
};
