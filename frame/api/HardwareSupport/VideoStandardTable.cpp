#include "frame/api/HardwareSupport/VideoStandardTable.h"

#include <cstring>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "platform/hwio.h"

namespace {

float bitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const float kSd = bitsToFloat(0x3D97B429);    // 1 / 13.5
const float kHd1 = bitsToFloat(0x3C5CE182);   // 1 / 74.175824...
const float kHd2 = bitsToFloat(0x3C5CA8E3);   // 1 / 74.25

const CVideoStandardInfo kEntries[CVideoStandardTable::kNumEntries] = {
    {0, 1, 60, 60.0f, 857, 524, {9, 272, 10, 273}, kSd, kSd},
    {1, 1, 50, 50.0f, 863, 624, {5, 318, 6, 319}, kSd, kSd},
    {2, 0, 60, 60.0f, 1649, 749, {6, 6, 7, 7}, kHd1, kHd2},
    {2, 0, 50, 50.0f, 1979, 749, {6, 6, 7, 7}, kHd1, kHd2},
    {3, 1, 60, 60.0f, 2199, 1124, {6, 568, 7, 569}, kHd1, kHd2},
    {3, 0, 30, 30.0f, 2199, 1124, {6, 6, 7, 7}, kHd1, kHd2},
    {3, 1, 50, 50.0f, 2639, 1124, {6, 568, 7, 569}, kHd1, kHd2},
    {3, 0, 25, 25.0f, 2639, 1124, {6, 6, 7, 7}, kHd1, kHd2},
    {3, 2, 48, 48.0f, 2749, 1124, {6, 568, 7, 569}, kHd1, kHd2},
    {3, 0, 24, 24.0f, 2749, 1124, {6, 6, 7, 7}, kHd1, kHd2},
    {2, 0, 60, 60.0f, 1649, 749, {6, 6, 7, 7}, kHd1, kHd2},
    {2, 0, 60, 60.0f, 1649, 749, {6, 6, 7, 7}, kHd1, kHd2},
    {2, 0, 60, 60.0f, 1649, 749, {6, 6, 7, 7}, kHd1, kHd2},
    {2, 0, 60, 60.0f, 1649, 749, {6, 6, 7, 7}, kHd1, kHd2},
    {2, 0, 60, 60.0f, 1649, 749, {6, 6, 7, 7}, kHd1, kHd2},
    {2, 0, 60, 60.0f, 1649, 749, {6, 6, 7, 7}, kHd1, kHd2},
};

// Genlock format register values by 5-bit reference code.
constexpr uint16_t kFormatCodes[32] = {0x02, 0x01, 0x26, 0x25, 0x0E, 0x2E, 0x0D, 0x2D, 0xCE, 0xAC, 0, 0, 0, 0, 0, 0,
                                       0x02, 0x01, 0x24, 0x25, 0x0C, 0x2C, 0x0D, 0x2D, 0xCC, 0xAC, 0, 0, 0, 0, 0, 0};

// Block A offsets.
constexpr uint32_t kStatus = 0x02;
constexpr uint32_t kFormatCode = 0x06;
constexpr uint32_t kReferenceCode = 0x0C;
constexpr uint32_t kLineValues = 0x14;

bool isValid(uint16_t index) { return index < CVideoStandardTable::kNumValid; }

uint16_t readA(uint32_t offset) { return hw::read16(cpuboard::kGenlockA + offset); }

}  // namespace

const CVideoStandardInfo& CVideoStandardTable::entry(uint16_t index) { return kEntries[index & 15]; }

uint32_t CVideoStandardTable::getStandardOfFormat(uint16_t index) {
    return isValid(index & 15) ? kEntries[index & 15].mStandard : 2;
}

CVideoStandardTable::CVideoStandardTable() { getStandard(); }

uint16_t CVideoStandardTable::refresh() {
    uint16_t index = static_cast<uint16_t>(readA(kReferenceCode) & 0x0F);
    if (!isValid(index)) index = 10;
    mLastReadIndex = index;
    if (isValid(index)) mCurrentIndex = index;
    return isValid(mCurrentIndex) ? mCurrentIndex : mDefaultIndex;
}

uint32_t CVideoStandardTable::getStandard() {
    uint16_t code = readReferenceCode();
    uint16_t answer = refresh();
    if (code != mLastReferenceCode) {
        if (isReferencePresent() && isValid(mLastReadIndex)) {
            hw::write16(cpuboard::kGenlockA + kFormatCode, kFormatCodes[code & 31]);
            uint16_t format = static_cast<uint16_t>(code & 15);
            for (int i = 0; i < 4; ++i) {
                uint16_t line = isValid(format) ? kEntries[format].mLineValues[i] : kEntries[2].mLineValues[i];
                hw::write16(cpuboard::kGenlockA + kLineValues + 2u * i, line);
            }
        }
        mLastReferenceCode = code;
    }
    return kEntries[answer].mStandard;
}

uint32_t CVideoStandardTable::getScan() { return kEntries[refresh()].mScan; }
uint32_t CVideoStandardTable::getFrameRate() { return kEntries[refresh()].mFrameRate; }
float CVideoStandardTable::getFrameRateFloat() { return kEntries[refresh()].mFrameRateFloat; }
uint16_t CVideoStandardTable::getSamplesPerLine() { return kEntries[refresh()].mSamplesPerLine; }
uint16_t CVideoStandardTable::getLinesPerFrame() { return kEntries[refresh()].mLinesPerFrame; }
// The format the reference reports (10 when it reports none that is valid),
// not the entry that answers for it.
uint16_t CVideoStandardTable::getStandardIndex() {
    refresh();
    return mLastReadIndex;
}

float CVideoStandardTable::getSamplePeriod() {
    uint16_t index = refresh();
    if (!isValid(mLastReadIndex) && !isValid(mCurrentIndex)) return kHd1;
    return kEntries[index].mSamplePeriod2;
}

bool CVideoStandardTable::isReferencePresent() const { return (readA(kStatus) & 0x0001) != 0; }
bool CVideoStandardTable::isReferenceLocked() const { return (readA(kStatus) & 0x0002) != 0; }
uint16_t CVideoStandardTable::readReferenceCode() const { return static_cast<uint16_t>(readA(kReferenceCode) & 0x1F); }

void CVideoStandardTable::fillReferenceStatus(CReferenceStatus& status) {
    uint16_t index = refresh();
    const CVideoStandardInfo& e = kEntries[index];
    status.mPresent = isReferencePresent() ? 1 : 0;
    status.mLocked = isReferenceLocked() ? 1 : 0;
    status.mStandard = e.mStandard;
    status.mScan = e.mScan;
    status.mFrameRate = e.mFrameRate;
    status.mReserved = 0;
    status.mStandardIndex = mLastReadIndex;
}

bool CVideoStandardTable::isStoredFormatHD() const {
    uint16_t stored = 10;
    if (!CChassisInfoServices().getStoredStandardIndex(stored)) return true;
    return getStandardOfFormat(stored) >= 2;
}
