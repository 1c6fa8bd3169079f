#include "sim/JtagTap.h"

namespace sim {

const JtagTap::State JtagTap::kNext[16][2] = {
    {kRunTestIdle, kTestLogicReset}, {kRunTestIdle, kSelectDR}, {kCaptureDR, kSelectIR},  {kShiftDR, kExit1DR},
    {kShiftDR, kExit1DR},            {kPauseDR, kUpdateDR},     {kPauseDR, kExit2DR},     {kShiftDR, kUpdateDR},
    {kRunTestIdle, kSelectDR},       {kCaptureIR, kTestLogicReset}, {kShiftIR, kExit1IR}, {kShiftIR, kExit1IR},
    {kPauseIR, kUpdateIR},           {kPauseIR, kExit2IR},      {kShiftIR, kUpdateIR},    {kRunTestIdle, kSelectDR},
};

uint64_t JtagTap::Scan::value() const {
    uint64_t v = 0;
    for (size_t i = 0; i < tdi.size() && i < 8; ++i) v |= static_cast<uint64_t>(tdi[i]) << (8 * i);
    if (bits < 64) v &= (uint64_t(1) << bits) - 1;
    return v;
}

void JtagTap::complete(bool ir) {
    Scan scan{ir, mBits, std::vector<uint8_t>(mCurrent.begin(), mCurrent.begin() + (mBits + 7) / 8)};
    mBits = 0;
    std::lock_guard<std::mutex> hold(mLock);
    mScans.push_back(std::move(scan));
}

std::vector<JtagTap::Scan> JtagTap::scans() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mScans;
}

size_t JtagTap::scanCount() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mScans.size();
}

void JtagTap::clear() {
    std::lock_guard<std::mutex> hold(mLock);
    mScans.clear();
}

}  // namespace sim
