// How a sublevel reads the suite profile's map from E-MEM sublevels to the
// levels that hold them: the suite profiles, above, install the query.
#pragma once

#include <atomic>
#include <cstdint>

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
