/*
 * Turns cue, status and load requests into command codes for a serial tape machine, while the base
 * class does the sending with the texts given in kBvw.
 */
#include "machinecontrol/physical/BVWProtocol.h"

#include "machinecontrol/physical/SourceMachine.h"

namespace {

const CSerialMachineClient::Traits kBvw = {
    "BVWProtocol",
    "BVW75Protocol control task could not open serial port.\n",
    "BVW75Protocol control task could not be started.\n",
    "*** BVW Protocol control task could not be stopped.\n",
    "CBVWProtocol::WaitState: Received a burst of junk data!",
    false,
};

}  // namespace

CBVWProtocol::CBVWProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags, uint16_t machineNumber)
    : CSerialMachineClient(owner, traceFlags, machineNumber, kBvw) {}

CBVWProtocol::~CBVWProtocol() { close(); }

int32_t CBVWProtocol::cueToTimecode(uint32_t frames) {
    // The highest value is no position here but a request to wind forward.
    if (frames == 0xFFFFFFFFu) return fastForward();
    return sendPosition(0x2431, frames);
}

// Blocks its caller for both pauses, and only the last command's result is returned.
int32_t CBVWProtocol::cueToMarkIn(uint32_t frames) {
    sendPosition(0x2431, frames);
    Sleep(kMarkInSleepMs);
    sendCommand(0x4041);
    Sleep(kMarkInSleepMs);
    return sendPosition(0x4414, frames);
}

int32_t CBVWProtocol::requestStatus() {
    static const uint8_t kRequest[4] = {0x61, 0x20, 0x03, 0x84};
    if (!port()) return 0;
    return sendPacket(kRequest, sizeof kRequest);
}

int32_t CBVWProtocol::loadClipToBeginning(const char* name) {
    if (!name) return 0;
    {
        // Guards the stored name only; the lock is released before anything is sent.
        std::lock_guard<std::mutex> lock(mStateLock);
        mClipName = name;
    }
    sendCommand(0x4041);
    return sendName(0x4814, name);
}
