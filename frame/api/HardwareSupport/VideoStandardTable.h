// The video standards the genlock reports, by format index, and the
// reference registers. Each table follows the reference on its own: it keeps
// the last valid standard while the reference is missing or unknown, and
// reprograms the genlock lines when the reference format changes.
#pragma once

#include <cstdint>

#include "hal/ReferenceStatus.h"

struct CVideoStandardInfo {
    uint32_t mStandard;  // 0 525, 1 625, 2 720, 3 1080
    uint32_t mScan;      // 0 progressive, 1 interlaced, 2 segmented frame
    uint32_t mFrameRate;
    float mFrameRateFloat;
    uint16_t mSamplesPerLine;  // minus 1
    uint16_t mLinesPerFrame;   // minus 1
    uint16_t mLineValues[4];
    float mSamplePeriod1;  // microseconds
    float mSamplePeriod2;
};

class CVideoStandardTable {
public:
    static constexpr uint16_t kNumEntries = 16;
    static constexpr uint16_t kNumValid = 10;
    static constexpr uint16_t kDefaultIndex = 2;

    CVideoStandardTable();

    // Refreshes from the reference and reprograms the genlock lines when
    // the reference code changed.
    uint32_t getStandard();
    uint32_t getScan();
    uint32_t getFrameRate();
    float getFrameRateFloat();
    float getSamplePeriod();
    uint16_t getSamplesPerLine();
    uint16_t getLinesPerFrame();
    uint16_t getStandardIndex();
    // This frame shows the fractional rates of 24, 30, 48 and 60 Hz.
    bool isWholeNumberRate() const { return false; }

    bool isReferencePresent() const;
    bool isReferenceLocked() const;
    uint16_t readReferenceCode() const;
    // Present, locked, standard, scan, rate, reserved 0 and index; the FPGA
    // status bits are left as they are.
    void fillReferenceStatus(CReferenceStatus& status);
    // False only when the stored format can be read and is 525 or 625.
    bool isStoredFormatHD() const;

    static uint32_t getStandardOfFormat(uint16_t index);
    static const CVideoStandardInfo& entry(uint16_t index);

private:
    // The entry that answers now.
    uint16_t refresh();

    uint16_t mCurrentIndex = 0xFF;
    uint16_t mLastReferenceCode = 10;
    uint16_t mLastReadIndex = 0xFF;
    uint16_t mDefaultIndex = kDefaultIndex;
};
