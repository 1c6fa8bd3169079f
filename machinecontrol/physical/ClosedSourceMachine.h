// A physical machine that never opens: every operation answers 0 and does
// nothing.
#pragma once

#include <cstdint>

#include "machinecontrol/SourceMachineBase.h"

// Answers each machine operation with a constant, so no call reaches a device and no override here
// keeps state. The one error answer is open's -1; a caller that ignores it sees the later
// operations report 0 as if they had worked, and has to ask isOpen to learn the difference.
class CClosedSourceMachine : public CSourceMachineBase {
public:
    using CSourceMachineBase::CSourceMachineBase;

    // No client to start: -1, and the machine stays closed.
    int32_t open() override { return -1; }
    // Needs no earlier open and may be repeated, as there is nothing to release.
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
    // 0 is also a real position, so the value alone does not tell a caller that nothing is open.
    uint32_t getCurrentTimecode() override { return 0; }
    int32_t refreshMachineState() override { return 0; }
};
