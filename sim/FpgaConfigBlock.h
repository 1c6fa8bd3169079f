// The configuration register block of a board's FPGAs: select, DONE and
// reset registers (low and high halves, one bit per device) and the data
// register that carries one image byte per write to every selected device
// (its reads show the devices' not-busy bit 7).
#pragma once

#include <cstdint>
#include <mutex>

#include "sim/SimBus.h"

namespace sim {

class FpgaConfigBlock : public Device {
public:
    static constexpr int kDevices = 24;
    static constexpr uint32_t kSize = 0x200;
    static constexpr uint32_t kSelectLow = 0x000, kSelectHigh = 0x002;
    static constexpr uint32_t kDoneLow = 0x020, kDoneHigh = 0x022;
    static constexpr uint32_t kResetLow = 0x030, kResetHigh = 0x032;
    static constexpr uint32_t kData = 0x100;

    enum class Fault { None, NeverDone, DoneStuck };

    struct State {
        uint32_t bytes = 0;          // since the last release from reset
        uint32_t hash = 2166136261u;  // FNV-1a of those bytes
        bool released = false;
    };

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    // Bytes a device needs after its release before it reports DONE.
    void setDoneAfter(int device, uint32_t bytes);
    void setFault(int device, Fault fault);
    State state(int device) const;
    // Every write of the data register.
    uint32_t dataWrites() const;
    // Reads of the data register show bit 7 (not busy) unless the devices
    // are set busy.
    void setWriteBusy(bool busy);

protected:
    struct Fpga {
        State state;
        uint32_t doneAfter = 1;
        Fault fault = Fault::None;
    };
    // Under the lock: whether a selected, released device takes a data
    // byte, and what else sees the byte (with the select mask).
    virtual bool takes(int, const Fpga&) const { return true; }
    virtual void forward(uint8_t, uint32_t) {}
    static bool isDone(const Fpga& f);

private:
    uint32_t doneBits() const;
    void setReset(uint32_t bits);

    mutable std::mutex mLock;
    Fpga mFpgas[kDevices];
    uint32_t mSelect = 0;
    uint32_t mReset = 0;
    uint32_t mDataWrites = 0;
    bool mWriteBusy = false;
};

}  // namespace sim
