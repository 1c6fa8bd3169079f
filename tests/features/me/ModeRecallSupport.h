// A sublevel in an enabled level of its own whose current register holds
// values: what a background's recall asks of its sublevel, for the tests
// and benchmarks of the transition recalls through the program-output
// modes.
#pragma once

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "tests/emem/EMemTestOwner.h"

class ActiveLevelSublevel : public CEMemSublevel {
public:
    ActiveLevelSublevel(ObjMap& registry, RecordingOwner& owner, const CEMemReg& current)
        : CEMemSublevel(CDeviceID(0x84000011u), CFrameID(), registry, &owner)
    {
        owner.type = 145;
        mLevel.getSublevelEnables().add(CSublevelEnables::key(145, 0)).set(true);
        mMaster.add(1).set(true);
        mLevel.setMasterLevels(&mMaster);
        attachToLevel(&mLevel);
        mLevel.setCurrentRegister(current);
        setRegisterEmpty(current, false);
    }
    ~ActiveLevelSublevel() override { detachFromLevel(1); }
    void refreshAssignState() override {}
    int getAssignState() override { return 2; }
    bool isDefinable() override { return true; }
    CEMemLevelLookup& getLookup() override { return mLookup; }

private:
    struct Lookup : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } mLookup;
    CSublevelEnables mMaster;
    CEMemLevel mLevel{1};
};
