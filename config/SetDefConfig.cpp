// The format-conversion scaler's conversion table.
#include <cstdint>

#include "config/SystemConfig.h"
#include "hal/MainHal.h"

namespace {

// Both are -1 but serve different columns: kAnyFormat in mFormatIn matches whatever comes in,
// kSameFormat in an output column leaves the caller's format alone.
constexpr int16_t kAnyFormat = -1, kSameFormat = -1;
constexpr uint16_t kWideInputCode = 5;
constexpr uint32_t kFiftyHz = 50, kDefaultFrameRate = 60;

// Line rates 0, 1 and 4 form one group of rows, 2 the other; any other
// line rate gives mode 0 and keeps format and input16x9.
enum eGroup : uint8_t { kGroupSD, kGroupHD };

// The group and mFormatIn select a row; the remaining fields are its results.
struct CConversionRow {
    eGroup mGroup;
    int16_t mFormatIn;
    int16_t mFormatOut;
    bool mInput16x9;
    uint8_t mCenterCut;
    // A detected input code of 5 or more takes these instead.
    bool mFollowsInput;
    // Used only when mFollowsInput is set, and then assigned without a kSameFormat check, so such
    // a row needs a real format here.
    int16_t mWideFormatOut;
};

// In table order; the first matching row holds, the any-format row last.
constexpr CConversionRow kRows[] = {
    {kGroupSD, 0, kSameFormat, true, 0, false, kSameFormat},
    {kGroupSD, 2, kSameFormat, false, 0, true, 0},
    {kGroupSD, 4, kSameFormat, false, 2, true, 0},
    {kGroupSD, kAnyFormat, 0, true, 0, false, kSameFormat},
    {kGroupHD, 0, kSameFormat, false, 0, true, 1},
    {kGroupHD, 1, kSameFormat, true, 0, false, kSameFormat},
    {kGroupHD, 3, kSameFormat, true, 1, false, kSameFormat},
    {kGroupHD, kAnyFormat, 0, false, 0, false, kSameFormat},
};

}  // namespace

// Format is both input and output. Example: line rate 4 at 50 Hz with format 4 gives mode 4. A
// detected input of 3 keeps format 4, with input16x9 false and centerCut 2; a detected input of 5
// changes format to 0, with input16x9 true and centerCut 0.
uint32_t CSetDefConfig::computeConversionMode(int16_t lineRate, int16_t& format, uint32_t& centerCut,
                                              bool& input16x9, uint32_t frameRate) const
{
    // Cleared first because the unknown line rate and the wide input branch return without setting
    // it.
    centerCut = 0;
    const bool fifty = frameRate == kFiftyHz;
    uint32_t mode;
    eGroup group;
    switch (lineRate) {
    case 0:
        mode = 5;
        group = kGroupSD;
        break;
    case 1:
        mode = 6;
        group = kGroupSD;
        break;
    case 4:
        // Only exactly 50 counts as fifty; 60 or any other rate gives 2.
        mode = fifty ? 4 : 2;
        group = kGroupSD;
        break;
    case 2:
        mode = fifty ? 3 : 1;
        group = kGroupHD;
        break;
    default:
        return 0;
    }
    for (const CConversionRow& row : kRows) {
        // Rows match the incoming format, and each match returns at once, so a format written
        // below is never looked up again.
        if (row.mGroup != group || (row.mFormatIn != kAnyFormat && row.mFormatIn != format)) continue;
        if (row.mFollowsInput && getDetectedInput() >= kWideInputCode) {
            format = row.mWideFormatOut;
            input16x9 = true;
            return mode;
        }
        // In the HD group, format 7 reaches the any-format row and becomes 0, while format 3 stays
        // 3.
        if (row.mFormatOut != kSameFormat) format = row.mFormatOut;
        input16x9 = row.mInput16x9;
        centerCut = row.mCenterCut;
        return mode;
    }
    // Both groups end in an any-format row, so the loop returns first; this line matters only if
    // such a row is removed.
    return mode;
}

uint32_t CSetDefConfig::computeConversionMode(int16_t lineRate, int16_t& format, uint32_t& centerCut,
                                              bool& input16x9) const
{
    const CMainHal* hal = CMainHal::getInstance();
    // The rate is read once, so one value holds for the whole computation. Without a HAL it is 60:
    // line rate 4 gives mode 2, line rate 2 gives mode 1.
    return computeConversionMode(lineRate, format, centerCut, input16x9,
                                 hal != nullptr ? hal->mCurrentFrameRate.load() : kDefaultFrameRate);
}
