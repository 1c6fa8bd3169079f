#include "config/MappedOutput.h"

namespace {

// The factory mapping, nine groups of six outputs: origin and value of each.
struct OutputRow {
    int16_t origin;
    int16_t value;
};

const OutputRow kFactoryMapping[CMappedOutput::kNumOutputs] = {
    {0, 225}, {0, 226}, {0, 227}, {0, 228}, {0, 229}, {0, 230},  // 1-6
    {1, 0},   {1, 0},   {1, 1},   {1, 1},   {1, 2},   {1, 2},    // 7-12
    {0, 201}, {0, 202}, {0, 203}, {0, 204}, {0, 205}, {0, 206},  // 13-18
    {1, 3},   {1, 3},   {1, 4},   {1, 5},   {1, 6},   {2, 0},    // 19-24
    {0, 207}, {0, 208}, {0, 209}, {0, 210}, {0, 211}, {0, 212},  // 25-30
    {1, 7},   {1, 8},   {1, 9},   {1, 10},  {1, 11},  {1, 12},   // 31-36
    {0, 213}, {0, 214}, {0, 215}, {0, 216}, {0, 217}, {0, 218},  // 37-42
    {1, 13},  {1, 14},  {1, 15},  {1, 16},  {1, 17},  {1, 18},   // 43-48
    {1, 46},  {1, 46},  {1, 47},  {1, 47},  {1, 48},  {1, 48},   // 49-54
};

}  // namespace

CMappedOutput::CMappedOutput(uint16_t output) : mOutput(output), mSideAOfPair(output % 2 == 1) {
    if (output < 1 || output > kNumOutputs) return;
    const OutputRow& row = kFactoryMapping[output - 1];
    mOrigin = row.origin;
    if (row.origin == kOutputSource) mSource = uint16_t(row.value);
    else if (row.origin == kOutputAuxBus) mAuxBus = row.value;
    // The image-store outputs come in pairs: side A, then side B.
    if (output >= 49) mSideA = output % 2 == 1;
}

int32_t CMappedOutput::getOriginValue() const {
    switch (mOrigin) {
        case kOutputSource: return mSource;
        case kOutputAuxBus: return mAuxBus;
        case kOutputAuxBusPair: return mAuxBusPair;
        default: return 0;
    }
}

bool CMappedOutput::isSideA() const {
    if (mOrigin == kOutputAuxBus) return mSideA;
    if (mOrigin == kOutputAuxBusPair) return mSideAOfPair;
    return true;
}
