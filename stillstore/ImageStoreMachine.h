// A still-store channel as a physical source machine, driven by its
// internal logical machine. The channel's stills and transport are not
// built: it names no still, counts none and never opens.
#pragma once

#include <cstdint>
#include <string>

#include "machinecontrol/physical/ClosedSourceMachine.h"

class CImageStoreMachine : public CClosedSourceMachine {
public:
    static constexpr const char* kNoStill = "* NO STILL *";
    static constexpr uint32_t kProtocolType = 7;

    explicit CImageStoreMachine(CLogicalSrcMachine* owner = nullptr) : CClosedSourceMachine(owner, kProtocolType) {}

    // The names of the loaded and displayed stills, their positions kept.
    std::string getLoadedStillName() { mLoaded = 0; return kNoStill; }
    std::string getDisplayedStillName() { mDisplayed = 0; return kNoStill; }
    uint16_t getStillCount() const { return 0; }

    int32_t isExternal() override { return 0; }

private:
    uint16_t mLoaded = 0;
    uint16_t mDisplayed = 0;
};
