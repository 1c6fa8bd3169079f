// A still-store channel as a physical source machine, driven by its
// internal logical machine. The channel's stills and transport are not
// built: it names no still, counts none and never opens.
#pragma once

#include <cstdint>
#include <string>

#include "machinecontrol/cue/StillStoreMachineIface.h"
#include "machinecontrol/physical/ClosedSourceMachine.h"

class CImageStoreMachine : public CClosedSourceMachine, public CStillStoreMachineIface {
public:
    static constexpr const char* kNoStill = "* NO STILL *";
    static constexpr uint32_t kProtocolType = 7;

    explicit CImageStoreMachine(CLogicalSrcMachine* owner = nullptr) : CClosedSourceMachine(owner, kProtocolType) {}

    // The names of the loaded and displayed stills, their positions kept.
    std::string getLoadedStillName() override { mLoaded = 0; return kNoStill; }
    std::string getDisplayedStillName() override { mDisplayed = 0; return kNoStill; }
    uint16_t getStillCount() override { return 0; }
    uint16_t getLoadedStillPosition() override { return mLoaded; }
    uint16_t getDisplayedStillPosition() override { return mDisplayed; }

    int32_t isExternal() override { return 0; }

private:
    uint16_t mLoaded = 0;
    uint16_t mDisplayed = 0;
};
