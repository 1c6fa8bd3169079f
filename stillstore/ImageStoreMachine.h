// A still-store channel as a physical source machine, driven by its
// internal logical machine. The channel's stills and transport are not
// built: it names no still, counts none and never opens.
#pragma once

#include <cstdint>
#include <string>

#include "machinecontrol/SourceMachineBase.h"

class CImageStoreMachine : public CSourceMachineBase {
public:
    static constexpr const char* kNoStill = "* NO STILL *";
    static constexpr uint32_t kProtocolType = 7;

    explicit CImageStoreMachine(CLogicalSrcMachine* owner = nullptr) : CSourceMachineBase(owner, kProtocolType) {}

    // The names of the loaded and displayed stills, their positions kept.
    std::string getLoadedStillName() { mLoaded = 0; return kNoStill; }
    std::string getDisplayedStillName() { mDisplayed = 0; return kNoStill; }
    uint16_t getStillCount() const { return 0; }

    int32_t open() override { return -1; }
    int32_t close() override { return 0; }
    bool isOpen() override { return false; }
    int32_t refreshStatus() override { return 0; }
    int32_t refresh() override { return 0; }
    int32_t varPlay(float) override { return 0; }
    int32_t play() override { return 0; }
    int32_t shuttle(float) override { return 0; }
    int32_t stop() override { return 0; }
    int32_t rewind() override { return 0; }
    int32_t fastForward() override { return 0; }
    int32_t jogReverse() override { return 0; }
    int32_t jogForward() override { return 0; }
    int32_t record() override { return 0; }
    int32_t loadClip(const char*) override { return 0; }
    int32_t loadClipToTime(const char*, uint32_t) override { return 0; }
    int32_t setFolder(const char*) override { return 0; }
    int32_t cue(uint32_t) override { return 0; }
    int32_t cueToMarkIn(uint32_t) override { return 0; }
    int32_t reserved(uint32_t) override { return 0; }
    int32_t setOutPoint(uint32_t) override { return 0; }
    int32_t setLoopMode(bool) override { return 0; }
    uint32_t getCurrentTimecode() override { return 0; }
    int32_t refreshMachineState() override { return 0; }
    int32_t isExternal() override { return 0; }

private:
    uint16_t mLoaded = 0;
    uint16_t mDisplayed = 0;
};
