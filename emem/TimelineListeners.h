// The plain listener list of a timeline: the clipboard edits tell every
// listener before each cut, copy and paste. The list does not own them.
#pragma once

#include <cstdint>
#include <vector>

class CTimelineListener {
public:
    virtual ~CTimelineListener() = default;
    virtual void notify(void* source, uint32_t event) = 0;
};

using CTimelineListenerList = std::vector<CTimelineListener*>;

// Every listener once, in insertion order; an empty list calls nothing.
inline void notifyListeners(const CTimelineListenerList& listeners, void* source, uint32_t event)
{
    for (CTimelineListener* listener : listeners) listener->notify(source, event);
}
