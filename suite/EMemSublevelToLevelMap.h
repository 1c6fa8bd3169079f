// The suite profile's map from E-MEM sublevels to the levels that hold them,
// as far as the sublevels read it: the level of a sublevel's identifier and
// its assignment state, asked by custom action.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "emem/SublevelMapQuery.h"

class CFrameMsg;

// The suite profile's sublevel-to-level map ("EmemLevelGroups"), in its
// least form: a table per action. Custom action 0 answers the feature's
// level identifier (32 without an entry), 7 its value in the second table
// (0 without one), each in mArg[1] for the feature identifier in mArg[0].
class CEMemSublevelToLevelMap {
public:
    static constexpr int16_t kActionLevel = 0;
    static constexpr int16_t kActionValue = 7;

    void setLevel(uint32_t featureDID, uint16_t level) { mLevels[featureDID] = level; }
    void setValue(uint32_t featureDID, int16_t value) { mValues[featureDID] = value; }
    uint16_t levelOf(uint32_t featureDID) const
    {
        const auto found = mLevels.find(featureDID);
        return found != mLevels.end() ? found->second : uint16_t(32);
    }
    int16_t valueOf(uint32_t featureDID) const
    {
        const auto found = mValues.find(featureDID);
        return found != mValues.end() ? found->second : int16_t(0);
    }
    // kIOCSuccess for actions 0 and 7; any other action is printed
    // ("CEMemSublevelToLevelMap::processMsg unknown action <n>") and fails.
    uint32_t processMsg(CFrameMsg& msg) const;

private:
    std::map<uint32_t, uint16_t> mLevels;
    std::map<uint32_t, int16_t> mValues;
};
