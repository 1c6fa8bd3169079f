/*
 * Models the loading of up to 24 devices through shared registers, all under one mutex. Releasing
 * a device from reset starts its byte count and hash afresh; data writes then advance those of the
 * devices that are selected, released and willing to take the byte. DONE is not stored but worked
 * out at each read from the count, the threshold and any fault set.
 */
#include "sim/FpgaConfigBlock.h"

namespace sim {

// A stuck DONE shows even in reset, and NeverDone fails both tests. Otherwise a device in reset is
// not done, whatever its count.
bool FpgaConfigBlock::isDone(const Fpga& f) {
    return f.fault == Fault::DoneStuck || (f.fault == Fault::None && f.state.released && f.state.bytes >= f.doneAfter);
}

uint32_t FpgaConfigBlock::doneBits() const {
    uint32_t bits = 0;
    for (int i = 0; i < kDevices; ++i)
        if (isDone(mFpgas[i])) bits |= 1u << i;
    return bits;
}

void FpgaConfigBlock::setReset(uint32_t bits) {
    for (int i = 0; i < kDevices; ++i) {
        bool release = (bits >> i) & 1;
        Fpga& f = mFpgas[i];
        // Clears on the 0 to 1 edge alone. Writing 1 again keeps a load in progress, and a device
        // put back in reset keeps its count and hash for state() until the next release.
        if (release && !f.state.released) f.state = State{};
        f.state.released = release;
    }
    mReset = bits;
}

uint32_t FpgaConfigBlock::read(uint32_t offset, int) {
    std::lock_guard<std::mutex> lock(mLock);
    switch (offset) {
        case kSelectLow: return mSelect & 0xFFFF;
        case kSelectHigh: return (mSelect >> 16) & 0xFF;
        case kDoneLow: return doneBits() & 0xFFFF;
        case kDoneHigh: return (doneBits() >> 16) & 0xFF;
        case kResetLow: return mReset & 0xFFFF;
        case kResetHigh: return (mReset >> 16) & 0xFF;
        case kData: return mWriteBusy ? 0 : 0x80;
        default: return 0;
    }
}

void FpgaConfigBlock::write(uint32_t offset, int, uint32_t value) {
    std::lock_guard<std::mutex> lock(mLock);
    switch (offset) {
        case kSelectLow: mSelect = (mSelect & 0xFF0000) | (value & 0xFFFF); break;
        // Bit 0 of the high half is device 16. The other half is carried over, so for the reset
        // register its devices see no edge.
        case kSelectHigh: mSelect = (mSelect & 0xFFFF) | ((value & 0xFF) << 16); break;
        case kResetLow: setReset((mReset & 0xFF0000) | (value & 0xFFFF)); break;
        case kResetHigh: setReset((mReset & 0xFFFF) | ((value & 0xFF) << 16)); break;
        case kData: {
            ++mDataWrites;
            for (int i = 0; i < kDevices; ++i) {
                if (!((mSelect >> i) & 1) || !mFpgas[i].state.released || !takes(i, mFpgas[i])) continue;
                State& s = mFpgas[i].state;
                ++s.bytes;
                // XOR before multiply is what makes this FNV-1a; the other order gives different
                // hashes.
                s.hash = (s.hash ^ (value & 0xFF)) * 16777619u;
            }
            // Runs for each data write, even with nothing selected. Like takes(), it is called
            // with the mutex held, so an override must not call this object's public methods.
            forward(static_cast<uint8_t>(value), mSelect);
            break;
        }
        default: break;
    }
}

void FpgaConfigBlock::setDoneAfter(int device, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mLock);
    mFpgas[device].doneAfter = bytes;
}

void FpgaConfigBlock::setFault(int device, Fault fault) {
    std::lock_guard<std::mutex> lock(mLock);
    mFpgas[device].fault = fault;
}

FpgaConfigBlock::State FpgaConfigBlock::state(int device) const {
    std::lock_guard<std::mutex> lock(mLock);
    return mFpgas[device].state;
}

void FpgaConfigBlock::setWriteBusy(bool busy) {
    std::lock_guard<std::mutex> lock(mLock);
    mWriteBusy = busy;
}

uint32_t FpgaConfigBlock::dataWrites() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mDataWrites;
}

}  // namespace sim
