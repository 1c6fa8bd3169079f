// A projection of given keyframes, as a rebuild from sublevels would leave
// it, for tests of what reads a timeline.
#pragma once

#include <initializer_list>
#include <utility>

#include "emem/ProjectedTimeline.h"

inline void projectKeyframes(CProjectedTimeline& timeline, std::initializer_list<std::pair<float, bool>> keyframes)
{
    CKfTree source;
    for (const auto& k : keyframes) source.add(new CListItemKeyframe(k.first, k.second), 1);
    timeline.clearProjection();
    timeline.getProjected().mergeFrom(source, false, 1);
    timeline.finishProjection();
}
