// The names of a sublevel's association states, as the suite's level
// groups keep them.
#pragma once

// The name of a sublevel's assignment state: 0 "NotAsgn", 1 "Asgnd",
// 2 "Defnable", 3 "Part"; an empty text for any other state.
inline const char* getAssignStateName(int state)
{
    static const char* const kNames[] = {"NotAsgn", "Asgnd", "Defnable", "Part"};
    return state >= 0 && state < 4 ? kNames[state] : "";
}
