// What the channel of a still-store machine asks of that machine. The
// still store lives above machine control; its machine implements this
// and is handed to the internal logical machine when the still store
// attaches it, so the channel reaches it by its own device.
#pragma once

#include <cstdint>
#include <string>

class CStillStoreMachineIface {
public:
    virtual ~CStillStoreMachineIface() = default;
    // A still's name, "* NO STILL *" when there is none; each query brings
    // the loaded and displayed positions up to date.
    virtual std::string getLoadedStillName() = 0;
    virtual std::string getDisplayedStillName() = 0;
    virtual uint16_t getStillCount() = 0;
    virtual uint16_t getLoadedStillPosition() = 0;
    virtual uint16_t getDisplayedStillPosition() = 0;
};
