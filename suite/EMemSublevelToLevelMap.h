// The suite profile's map from E-MEM sublevels to the levels that hold them,
// as far as the sublevels read it: the level of a sublevel's identifier and
// its assignment state, asked by custom action.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

// The name of a sublevel's assignment state: 0 "NotAsgn", 1 "Asgnd",
// 2 "Defnable", 3 "Part"; an empty text for any other state.
inline const char* getAssignStateName(int state)
{
    static const char* const kNames[] = {"NotAsgn", "Asgnd", "Defnable", "Part"};
    return state >= 0 && state < 4 ? kNames[state] : "";
}

// What the map answers for a sublevel: the suite index whose profile holds
// it, the level identifier (32 or 33: none) and the assignment state (0 not
// assigned, 1 assigned, 2 definable).
struct CSublevelMapAnswer {
    uint32_t mSuite = 0;
    uint32_t mLevel = 32;
    int mAssignState = 0;
    // The feature's value in the map's second table (custom action 7).
    int16_t mValue = 0;
};

// The suite profiles answer the map's queries through this function once
// they keep the map; until then no sublevel is in the map (false).
using SublevelMapQuery = bool (*)(uint32_t sublevelDID, CSublevelMapAnswer& answer);

inline std::atomic<SublevelMapQuery>& sublevelMapQuery()
{
    static std::atomic<SublevelMapQuery> query{nullptr};
    return query;
}

inline void setSublevelMapQuery(SublevelMapQuery query) { sublevelMapQuery().store(query, std::memory_order_release); }

// The sublevel's entry; false (and the answer's defaults) when the map
// holds none.
inline bool querySublevelMap(uint32_t sublevelDID, CSublevelMapAnswer& answer)
{
    answer = CSublevelMapAnswer();
    const SublevelMapQuery query = sublevelMapQuery().load(std::memory_order_acquire);
    if (query != nullptr && query(sublevelDID, answer)) {
        return true;
    }
    answer = CSublevelMapAnswer();
    return false;
}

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
