#include <cstdint>

#include "config/SystemConfig.h"
#include "hal/MainHal.h"

namespace {

// What a row gives for the mode: a fixed mode, or A and B, which follow the
// detected input (or, without auto enable, the frame rate).
enum eModeKind : uint8_t { kModeFixed, kModeA, kModeB };

constexpr int16_t kAnyFormat = -1;
constexpr int16_t kSameFormat = -1;

struct CScalerRow {
    bool mWide;
    int16_t mLineRate;
    int16_t mFormatIn;   // kAnyFormat: any format the rows before did not take
    int16_t mFormatOut;  // kSameFormat: left as it is
    uint8_t mCenterCut;
    eModeKind mKind;
    uint8_t mMode;  // for kModeFixed
};

// In order: the first row of the system kind and line rate whose format
// matches answers.
const CScalerRow kScalerRows[] = {
    {true, 0, kAnyFormat, 0, 0, kModeFixed, 5},
    {true, 1, kAnyFormat, 0, 0, kModeFixed, 6},
    {true, 2, 0, 0, 0, kModeA, 0},
    {true, 2, 2, 2, 0, kModeB, 0},
    {true, 2, 4, 4, 2, kModeB, 0},
    {true, 2, kAnyFormat, 0, 0, kModeA, 0},
    {false, 0, 1, 1, 0, kModeFixed, 5},
    {false, 0, 3, 3, 1, kModeFixed, 5},
    {false, 0, kAnyFormat, 1, 0, kModeFixed, 5},
    {false, 1, 1, 1, 0, kModeFixed, 6},
    {false, 1, 3, 3, 1, kModeFixed, 6},
    {false, 1, kAnyFormat, 1, 0, kModeFixed, 6},
    {false, 2, 0, 0, 0, kModeB, 0},
    {false, 2, 1, 1, 0, kModeA, 0},
    {false, 2, 3, 3, 1, kModeA, 0},
    {false, 2, kAnyFormat, 0, 0, kModeB, 0},
};

// Any other line rate.
constexpr CScalerRow kOtherLineRate = {false, 0, kAnyFormat, kSameFormat, 0, kModeFixed, 0};

constexpr uint32_t kDefaultFrameRate = 60;

}  // namespace

uint32_t CMatchDefSource::getScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut,
                                        uint32_t frameRate) const
{
    const bool wide = mOptions != nullptr && mOptions->getVideoAspect() == 1;
    const CScalerRow* row = &kOtherLineRate;
    for (const CScalerRow& r : kScalerRows) {
        if (r.mWide == wide && r.mLineRate == lineRate && (r.mFormatIn == kAnyFormat || r.mFormatIn == inputFormat)) {
            row = &r;
            break;
        }
    }
    if (row->mFormatOut != kSameFormat) inputFormat = row->mFormatOut;
    centerCut = row->mCenterCut;
    if (row->mKind == kModeFixed) return row->mMode;
    // A is 2 or 4, B 1 or 3: the low one for input modes 1 and 2 (or, with
    // the line rate not following the input, for rates other than 50).
    bool low;
    if (isAutoEnabled()) {
        const uint16_t mode = getInputMode();
        low = mode == 1 || mode == 2;
    } else {
        low = frameRate != 50;
    }
    if (row->mKind == kModeA) return low ? 2 : 4;
    return low ? 1 : 3;
}

uint32_t CMatchDefSource::getScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut) const
{
    const CMainHal* hal = CMainHal::getInstance();
    return getScalerMode(lineRate, inputFormat, centerCut, hal != nullptr ? hal->mCurrentFrameRate.load() : kDefaultFrameRate);
}
