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
    // Interlaced and the genlock reports the second field.
    bool isFieldBitSet();
    // Progressive scan has no field identity: one counter shared by every
    // caller (the field interrupt among them) alternates the answer.
    bool isFieldOne();
    // Present, locked, the reference code as index, the code's standard,
    // scan, rate and reserved 0; the FPGA status bits are left as they are.
    void getSnapshot(CReferenceStatus& status);
    // False only when the stored format can be read and is 525 or 625.
    bool isStoredFormatHD() const;
    // Stores a changed mode word; modes 0 to 3 also reach the genlock.
    void setVideoMode(uint32_t mode);
    void setHorizontalTiming(uint16_t value);
    void setVerticalTiming(uint16_t value);

    static uint32_t getStandardOfFormat(uint16_t index);
    // The genlock lines of a format; 6, 6, 7, 7 for one that is not valid.
    static uint16_t getLineValue1(uint16_t index);
    static uint16_t getLineValue2(uint16_t index);
    static uint16_t getLineValue3(uint16_t index);
    static uint16_t getLineValue4(uint16_t index);
    static const CVideoStandardInfo& entry(uint16_t index);

    // Whether the frame's reference override is on; installed by the
    // application once its resource manager exists (none: off).
    using OverrideQuery = bool (*)();
    static void setOverrideQuery(OverrideQuery query);

private:
    // The entry that answers now.
    uint16_t refresh(uint16_t* resulting = nullptr);

    uint16_t mCurrentIndex = 0xFF;
    uint16_t mLastReferenceCode = 10;
    uint16_t mLastReadIndex = 0xFF;
    uint16_t mDefaultIndex = kDefaultIndex;
};
