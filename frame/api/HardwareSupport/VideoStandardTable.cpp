/*
 * Answers queries about the current video standard by reading the genlock's format index afresh
 * and looking up a fixed table. refresh chooses the row and remembers the last valid one, and the
 * getters for scan, rate and size index the table with its result. getStandard also watches the
 * reference code and, when it changes, rewrites the genlock's format code and lines. The indexes
 * belong to each object, while the override query and the progressive field counter are shared by
 * all.
 */
#include "frame/api/HardwareSupport/VideoStandardTable.h"

#include <atomic>
#include <cstring>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"

namespace {

// Fixes the exact bit pattern of a constant; memcpy does this without breaking the aliasing rules.
float bitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// These three must stay above kEntries, which copies their values when it is initialized.
const float kSd = bitsToFloat(0x3D97B429);    // 1 / 13.5
const float kHd1 = bitsToFloat(0x3C5CE182);   // 1 / 74.175824...
const float kHd2 = bitsToFloat(0x3C5CA8E3);   // 1 / 74.25

// Rows 10 to 15 repeat row 2, so an index masked with 15 finds usable values even where isValid,
// which accepts 0 to 9, refuses it.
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

std::atomic<CVideoStandardTable::OverrideQuery> gOverrideQuery{nullptr};
// Written by every caller, the field interrupt thread among them.
std::atomic<uint16_t> gProgressiveFieldCounter{0};

bool isValid(uint16_t index) { return index < CVideoStandardTable::kNumValid; }

bool overrideOn() {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // installs a new query.
    CVideoStandardTable::OverrideQuery query = gOverrideQuery.load(std::memory_order_acquire);
    return query && query();
}

// Tests the index unmasked: 16 gets the lines of default row 2, not those of row 0. Callers with a
// 5-bit reference code must mask it first.
uint16_t lineValue(uint16_t index, int line) {
    return isValid(index) ? kEntries[index].mLineValues[line] : kEntries[CVideoStandardTable::kDefaultIndex].mLineValues[line];
}

}  // namespace

const CVideoStandardInfo& CVideoStandardTable::entry(uint16_t index) { return kEntries[index & 15]; }

uint32_t CVideoStandardTable::getStandardOfFormat(uint16_t index) {
    // The mask lets a 5-bit reference code serve as index: 17 becomes format 1, standard 1, while
    // 12 is not valid and gives 2.
    return isValid(index & 15) ? kEntries[index & 15].mStandard : 2;
}

// Creating a table touches the hardware: mLastReferenceCode starts at 10, so any other code counts
// as a change and is programmed if the reference is present and its format valid.
CVideoStandardTable::CVideoStandardTable() { getStandard(); }

uint16_t CVideoStandardTable::refresh(uint16_t* resulting) {
    uint16_t index = CVideoReferenceRegisters().readFormatIndex();
    if (!isValid(index)) index = 10;
    mLastReadIndex = index;
    // 11 and 12 are not valid indexes, so with the override on, formats 4 and 6 leave
    // mCurrentIndex alone and the last valid row answers, or row 2 in a new table. mLastReadIndex
    // still holds 4 or 6.
    if (overrideOn()) {
        if (index == 4) index = 11;
        if (index == 6) index = 12;
    }
    if (resulting) *resulting = index;
    if (isValid(index)) mCurrentIndex = index;
    return isValid(mCurrentIndex) ? mCurrentIndex : mDefaultIndex;
}

uint32_t CVideoStandardTable::getStandard() {
    uint16_t code = readReferenceCode();
    uint16_t answerIndex = 0;
    uint16_t answer = refresh(&answerIndex);
    if (code != mLastReferenceCode) {
        CVideoReferenceRegisters regs;
        if (regs.isReferencePresent() && isValid(answerIndex)) {
            uint16_t format = static_cast<uint16_t>(code & 15);
            // The format code uses all five bits, the lines only the low four: code 17 writes
            // format-code entry 17 and the lines of format 1, which are 5, 318, 6, 319.
            regs.writeFormatCode(code);
            regs.writeLineValue1(getLineValue1(format));
            regs.writeLineValue2(getLineValue2(format));
            regs.writeLineValue3(getLineValue3(format));
            regs.writeLineValue4(getLineValue4(format));
        }
        // Remembered even when nothing was written, so the block above runs once per change of
        // code.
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
    // True only until this table has seen its first valid format; the answer is then kHd1, not the
    // kHd2 of default row 2.
    if (!isValid(mLastReadIndex) && !isValid(mCurrentIndex)) return kHd1;
    return kEntries[index].mSamplePeriod2;
}

bool CVideoStandardTable::isReferencePresent() const { return CVideoReferenceRegisters().isReferencePresent(); }
bool CVideoStandardTable::isReferenceLocked() const { return CVideoReferenceRegisters().isReferenceLocked(); }
uint16_t CVideoStandardTable::readReferenceCode() const { return CVideoReferenceRegisters().readReferenceCode(); }

bool CVideoStandardTable::isFieldBitSet() {
    return getScan() == 1 && CVideoReferenceRegisters().readFieldIdentity() != 0;
}

bool CVideoStandardTable::isFieldOne() {
    // Segmented frame, scan 2, also reads the field identity here, whereas isFieldBitSet accepts
    // only scan 1.
    if (getScan() != 0) return CVideoReferenceRegisters().readFieldIdentity() == 0;
    // fetch_add returns the old count, so adding 1 gives each caller its own number: the first
    // call gets 1 and false, the second 2 and true. Wrapping at 65536 keeps the alternation.
    uint16_t count = static_cast<uint16_t>(gProgressiveFieldCounter.fetch_add(1, std::memory_order_relaxed) + 1);
    return (count & 1) == 0;
}

void CVideoStandardTable::getSnapshot(CReferenceStatus& status) {
    uint16_t code = readReferenceCode();
    status.mPresent = isReferencePresent() ? 1 : 0;
    status.mLocked = isReferenceLocked() ? 1 : 0;
    status.mStandardIndex = code;
    // Comes from the code just read, while scan and rate come from refresh and may be those of the
    // last valid format. Code 12 after format 1 gives standard 2 with scan 1 and rate 50.
    status.mStandard = getStandardOfFormat(code);
    status.mScan = getScan();
    status.mFrameRate = getFrameRate();
    status.mReserved = 0;
}

bool CVideoStandardTable::isStoredFormatHD() const {
    uint16_t stored = 10;
    if (!CChassisInfoServices().getStoredVideoFormat(stored)) return true;
    // A stored 0xFFFF is masked to 15, which is not valid and gives 2, so it counts as HD.
    return getStandardOfFormat(stored) >= 2;
}

void CVideoStandardTable::setVideoMode(uint32_t mode) {
    CChassisInfoServices info;
    uint16_t stored = 0;
    bool known = info.getVideoModeWord(stored);
    if (!known || stored != mode) info.setVideoModeWord(static_cast<uint16_t>(mode));
    // Written even when the stored word already matched, so repeating a call sets the register
    // again.
    if (mode <= 3) CVideoReferenceRegisters().writeMode(static_cast<uint16_t>(mode));
}

void CVideoStandardTable::setHorizontalTiming(uint16_t value) { CVideoReferenceRegisters().writeHorizontalTiming(value); }
void CVideoStandardTable::setVerticalTiming(uint16_t value) { CVideoReferenceRegisters().writeVerticalTiming(value); }

uint16_t CVideoStandardTable::getLineValue1(uint16_t index) { return lineValue(index, 0); }
uint16_t CVideoStandardTable::getLineValue2(uint16_t index) { return lineValue(index, 1); }
uint16_t CVideoStandardTable::getLineValue3(uint16_t index) { return lineValue(index, 2); }
uint16_t CVideoStandardTable::getLineValue4(uint16_t index) { return lineValue(index, 3); }

void CVideoStandardTable::setOverrideQuery(OverrideQuery query) { gOverrideQuery.store(query, std::memory_order_release); }
