#include "nv/TEImageCalc.h"

#include <atomic>
#include <new>

bool CTEHardwareIface::sFailCreate = false;

namespace {

CTEHardwareIface* sHardware = nullptr;
std::atomic<CTEPacketBuilder*> sBuilder{nullptr};

// One flag per engine, for the program; set by the interface's
// construction and written by nothing else.
uint8_t sEnginePresent[CTEHardwareIface::kNumEngines] = {};

}  // namespace

CTEHardwareIface::CTEHardwareIface() {
    // The chassis layer reports the boards' engines; until it does, the
    // frame has all 20.
    for (uint8_t& flag : sEnginePresent) flag = 1;
}

CTEHardwareIface* CTEHardwareIface::getTEHardware() {
    if (!sHardware && !sFailCreate) sHardware = new (std::nothrow) CTEHardwareIface();
    return sHardware;
}

void CTEHardwareIface::resetInstance() {
    delete sHardware;
    sHardware = nullptr;
}

void CTEHardwareIface::setVideoFormat(uint32_t standard, uint32_t scan, uint32_t frameRate) {
    mStandard = standard;
    mScan = scan;
    mFrameRate = frameRate;
}

void CTEHardwareIface::writeChannel(const CTEChannelRecord& record, uint32_t engine) {
    if (engine < kNumEngines) writeTEChannel(record, engine);
}

void CTEHardwareIface::writeTEChannel(const CTEChannelRecord& record, uint32_t engine) {
    ChannelImage& image = mChannels[engine];
    image.record = &record;
    image.standard = mStandard;
    image.scan = mScan;
    image.frameRate = mFrameRate;
    ++image.writes;
    if (CTEPacketBuilder* builder = sBuilder.load(std::memory_order_acquire))
        builder->buildEngine(engine, record, mStandard, mScan, mFrameRate);
}

void CTEHardwareIface::installPacketBuilder(CTEPacketBuilder* builder) {
    sBuilder.store(builder, std::memory_order_release);
}

CTEPacketBuilder* CTEHardwareIface::packetBuilder() { return sBuilder.load(std::memory_order_acquire); }

bool CTEHardwareIface::isEngineAvailable(uint32_t engine) const {
    return engine < kNumEngines && sEnginePresent[engine] != 0;
}

const CTEChannelRecord* CTEHardwareIface::lastRecord(uint32_t engine) const {
    return engine < kNumEngines ? mChannels[engine].record : nullptr;
}

uint32_t CTEHardwareIface::writeCount(uint32_t engine) const {
    return engine < kNumEngines ? mChannels[engine].writes : 0;
}
