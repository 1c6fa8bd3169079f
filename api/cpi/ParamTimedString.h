// A read-only status text that the frame sets with a hold time and that
// falls back to its default text once the hold time has passed. The
// fallback happens when the issue manager polls the parameter, so it needs
// no timer of its own.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "frame/runtime/Stopwatch.h"

class CParamTimedString : public CParamString {
public:
    static constexpr int64_t kInitialHoldMicroseconds = 10000000;

    // Read-only, named by its PID, expired (showing the default text).
    CParamTimedString(uint16_t pid, const std::string& def);
    CParamTimedString(const CParamTimedString& other) = default;
    ~CParamTimedString() override = default;

    // The text becomes current (a change when it differs) and is held for
    // the hold time last given.
    CParamTimedString& operator=(const std::string& text);
    // The text becomes current and is issued again even when unchanged; it
    // falls back after holdMicroseconds.
    void setTimed(const std::string& text, int64_t holdMicroseconds);
    // The text shown after the fallback; the current text stays.
    void setDefaultText(const std::string& text);

    // Falls back first when the hold time has passed, then issues as a text
    // parameter does.
    uint16_t buildServiceRqst(CParamServiceRqst& rqst, bool force) override;
    // Panels cannot set it; nor does a raw write.
    void setRaw(const std::string&) override {}

    bool isExpired() const { return mExpired; }

private:
    void fallBackWhenHeld();

    CStopwatch mSinceSet;
    CStopwatch mHoldTime{kInitialHoldMicroseconds};
    bool mExpired = true;
};
