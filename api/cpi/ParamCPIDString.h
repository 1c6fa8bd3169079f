// The element of a per-control-point status text: a text that the frame sets
// for one panel with a display time and that returns to its default text
// once the display time has passed since the last set. The return happens
// when the issue manager polls the element, so no timer is needed.
//
// A poll takes gCParamStringMutex once, reads the clock at most once and
// allocates nothing; the issue manager polls every subscribed copy of every
// panel every 50 ms.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "frame/runtime/Stopwatch.h"

class CParamCPIDString : public CParamString {
public:
    // A copy that was never given a display time shows a text for this long.
    static constexpr int64_t kInitialDisplayMicroseconds = 10000000;

    // Named by its PID; the text is both the current and the default text.
    // Expired (nothing to return from) until the first set.
    CParamCPIDString(uint16_t pid, bool readOnly, const std::string& text);
    // Value, default text, PID, flags, display time and expired flag.
    CParamCPIDString(const CParamCPIDString& other);
    // The same fields, under gCParamStringMutex: a reader never sees half of
    // them.
    CParamCPIDString& operator=(const CParamCPIDString& other);
    ~CParamCPIDString() override = default;

    // The text with a display time of its own; issued again even when the
    // text is unchanged.
    void setForCPID(const std::string& text, int64_t displayMicroseconds);
    // The text with the display time it already has (a change only when it
    // differs).
    void setText(const std::string& text);
    // The text shown after the display time; the current text stays.
    void setDefaultText(const std::string& text);

    // Returns to the default text first when the display time has run out,
    // then issues when the change counter moved (or when forced).
    uint16_t buildServiceRqst(CParamServiceRqst& rqst, bool force) override;

    bool isExpired() const;
    int64_t getDisplayMicroseconds() const;

private:
    CStopwatch mSinceSet;
    int64_t mDisplayMicroseconds = kInitialDisplayMicroseconds;
    int64_t mDisplayTicks;
    bool mExpired = true;
};
