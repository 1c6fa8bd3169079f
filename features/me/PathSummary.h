// The summary of path settings over a feature's member path groups: one
// path type when all agree, else the mixed type; held only when all hold.
// Groups without the setting take no part.
#pragma once

#include <cstdint>

#include "emem/CurvePath.h"

namespace pathsummary {

// The summary path type of groups whose types differ.
constexpr int16_t kMixedPathTypes = 4;

template <class Range>
int16_t pathType(const Range& groups)
{
    bool first = true;
    int16_t summary = 0;
    for (CKfPathGroup* group : groups) {
        if (!group || !group->getPathType()) continue;
        const int16_t type = group->getPathType()->get();
        if (first) {
            summary = type;
            first = false;
        } else if (type != summary) {
            return kMixedPathTypes;
        }
    }
    return summary;
}

// Every group with a hold holds (true when none has one), as the keyer
// summarises its parts. Disagreement gives false.
template <class Range>
bool pathHold(const Range& groups)
{
    for (CKfPathGroup* group : groups) {
        if (group && group->getPathHold() && !group->getPathHold()->get()) return false;
    }
    return true;
}

}  // namespace pathsummary
