// Program-wide message-report switches that the "Msg Control" console page
// toggles (one key each); the code that prints a kind of message tests its
// switch first.
//
// Any thread may read them at any time: one relaxed byte load, no lock.
#pragma once

#include <atomic>
#include <cstdint>

// Key 1, "Receiving CPL Set Messages", off at start: each panel set the CPL
// scheduler receives.
inline std::atomic<uint8_t> gReceivingCplSetMessages{0};
// Key 2, "CPL Set Messages", off at start: traces of panel parameter sets.
inline std::atomic<uint8_t> gCplSetMessages{0};
// Key 3, "Non-CPL parameter sets", off at start: traces of the changes the
// program's own writes make to parameters.
inline std::atomic<uint8_t> gNonCplParamSets{0};
// Key 4, "CPI Errors", on at start: refused sets and other parameter errors.
inline std::atomic<uint8_t> gCpiErrors{1};
// Key 5, "CPL Issue Messages", off at start: the issue managers' statistics
// line and subscription traces (their own console page toggles it too).
inline std::atomic<uint8_t> gIssueMgrReporting{0};
// Key 6, "CPL Issue Errors", on at start.
inline std::atomic<uint8_t> gCplIssueErrors{1};
// Key 7, "CPL Events", off at start: each panel event the CPL scheduler
// receives.
inline std::atomic<uint8_t> gCplEvents{0};
// Key 8, "CPL Event Errors", on at start: panel events no object took.
inline std::atomic<uint8_t> gCplEventErrors{1};

// Key 9, "Frame Listener", off at start: each parameter request that the
// frame listener answers (the first is always traced).
inline std::atomic<uint8_t> gFrameListener{0};

// Key a, "E-MEM Messages", off at start: the E-MEM level checks' and
// failures' messages.
inline std::atomic<uint8_t> gEMemMessagesOn{0};

// Key t, "Test Messages", off at start.
inline std::atomic<uint8_t> gTestMessages{0};

// The switches in the order of their console page, with their keys.
struct CMsgControlSwitch {
    char key;
    const char* label;
    std::atomic<uint8_t>* reportSwitch;
};
inline const CMsgControlSwitch kMsgControlSwitches[] = {
    {'1', "Receiving CPL Set Messages", &gReceivingCplSetMessages},
    {'2', "CPL Set Messages", &gCplSetMessages},
    {'3', "Non-CPL parameter sets", &gNonCplParamSets},
    {'4', "CPI Errors", &gCpiErrors},
    {'5', "CPL Issue Messages", &gIssueMgrReporting},
    {'6', "CPL Issue Errors", &gCplIssueErrors},
    {'7', "CPL Events", &gCplEvents},
    {'8', "CPL Event Errors", &gCplEventErrors},
    {'9', "Frame Listener", &gFrameListener},
    {'a', "E-MEM Messages", &gEMemMessagesOn},
    {'t', "Test Messages", &gTestMessages},
};

// True while the switch is on.
inline bool isSwitchOn(const std::atomic<uint8_t>& reportSwitch)
{
    return reportSwitch.load(std::memory_order_relaxed) != 0;
}

// Sets a switch on or off (the page toggles it; tests set it).
inline void setSwitch(std::atomic<uint8_t>& reportSwitch, bool on)
{
    reportSwitch.store(on ? 1 : 0, std::memory_order_relaxed);
}
