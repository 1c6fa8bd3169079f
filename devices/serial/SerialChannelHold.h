// What a protocol handler keeps of the serial channel the channel table
// gives it: the channel number and the line settings of the device that
// holds it, for the protocol that drives the line. The table's take,
// give-up and lost messages (custom actions 0, 1, 2) land here.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrameMsg.h"
#include "devices/serial/SerialPortSettings.h"

class CSerialChannelHold {
public:
    static constexpr int16_t kActionTake = 0;
    static constexpr int16_t kActionGiveUp = 1;
    static constexpr int16_t kActionLost = 2;

    // Whether the action is one of the three.
    static bool isChannelAction(int16_t action) { return action >= kActionTake && action <= kActionLost; }

    // Take: the channel from the first 16-bit argument, the settings from
    // the object value; give-up and lost: none. kIOCSuccess for the three.
    uint32_t apply(const CFrameMsg& msg)
    {
        if (msg.mCustomAction == kActionTake) {
            mSettings.store(static_cast<CSerialPortSettings*>(msg.mCustomData), std::memory_order_release);
            mChannel.store(int32_t(int16_t(msg.mArg[1])), std::memory_order_release);
        } else {
            mChannel.store(-1, std::memory_order_release);
            mSettings.store(nullptr, std::memory_order_release);
        }
        return kIOCSuccess;
    }

    // -1 while none is held.
    int32_t getChannel() const { return mChannel.load(std::memory_order_acquire); }
    CSerialPortSettings* getSettings() const { return mSettings.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> mChannel{-1};
    std::atomic<CSerialPortSettings*> mSettings{nullptr};
};
