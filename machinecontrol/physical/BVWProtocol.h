// The client of a tape recorder on a serial line (protocol type 2): the
// disk recorder's line without clip identifiers, previews, loop mode, re-cue
// or traces. Its receive side takes only the first clip name of a list.
#pragma once

#include <atomic>

#include "machinecontrol/physical/SerialReceiveTask.h"

class CBVWProtocol : public CSerialMachineClient {
public:
    static constexpr uint32_t kMarkInSleepMs = 30;

    CBVWProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags, uint16_t machineNumber);
    ~CBVWProtocol() override;

    int32_t play() override { return sendCommand(0x2001); }
    int32_t cueToTimecode(uint32_t frames) override;
    int32_t cueToMarkIn(uint32_t frames) override;
    int32_t rewind() override { return sendCommand(0x2020); }
    int32_t fastForward() override { return sendCommand(0x2010); }
    int32_t shuttleForward(float speed) override { return sendSpeed(0x2113, speed); }
    int32_t shuttleReverse(float speed) override { return sendSpeed(0x2123, speed); }
    int32_t variablePlayForward(float speed) override { return sendSpeed(0x2112, speed); }
    int32_t variablePlayReverse(float speed) override { return sendSpeed(0x2122, speed); }
    int32_t requestStatus() override;
    int32_t loadClipToBeginning(const char* name) override;
    int32_t loadClipToTime(const char* name, uint32_t) override { return loadClipToBeginning(name); }
    int32_t setOutPreset(uint32_t frames) override { return sendPosition(0x4415, frames); }
    int32_t requestCurrentClip() override { return 0; }
    int32_t stepForward() override { return cueToTimecode(currentFrame() + 1); }
    int32_t stepReverse() override { return cueToTimecode(frameBefore()); }
};
