// A sublevel of a given identifier whose lookup finds no level: only the
// code under test moves it. Its owner (optional) gives its type, instance
// and kind.
#pragma once

#include <cstdint>

#include "api/cpi/ObjMap.h"
#include "emem/RegIfaces.h"
#include "emem/EMemSublevel.h"

class PlainSublevel : public CEMemSublevel {
public:
    PlainSublevel(uint32_t did, ObjMap& registry, CSublevelFeatureIface* owner = nullptr)
        : CEMemSublevel(CDeviceID(did), CFrameID(), registry, owner)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return 1; }
    bool isDefinable() override { return true; }
    CEMemLevelLookup& getLookup() override { return mLookup; }

private:
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } mLookup;
};
