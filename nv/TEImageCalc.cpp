#include "nv/TEImageCalc.h"

#include <new>

bool CTEImageCalc::sFailCreate = false;

namespace {

CTEImageCalc* sCalc = nullptr;

// One flag per channel, for the program; set by the calculator's
// construction and written by nothing else.
uint8_t sChannelEnabled[CTEImageCalc::kNumChannels] = {};

}  // namespace

CTEImageCalc::CTEImageCalc() {
    // The transform-engine image tables' one-time set-up belongs here once
    // the chassis layer has them.
    for (uint8_t& flag : sChannelEnabled) flag = 1;
}

CTEImageCalc* CTEImageCalc::getInstance() {
    if (!sCalc && !sFailCreate) sCalc = new (std::nothrow) CTEImageCalc();
    return sCalc;
}

void CTEImageCalc::resetInstance() {
    delete sCalc;
    sCalc = nullptr;
}

void CTEImageCalc::setVideoFormat(uint32_t standard, uint32_t scan, uint32_t frameRate) {
    mStandard = standard;
    mScan = scan;
    mFrameRate = frameRate;
}

// The image tables of the chassis layer compute the pair; until they exist
// there is nothing to compute.
void CTEImageCalc::computeChannelPair(const void*, int) {}

bool CTEImageCalc::isChannelEnabled(int channel) const {
    return channel >= 0 && channel < kNumChannels && sChannelEnabled[channel] != 0;
}
