#include "frame/mainframe/api/SysManage/SuiteSourceRemapping.h"

// The internal sources of M/E m + 1 start at 97 + 6m.
void CSuiteSourceRemapping::forceWBMEGroup(int group, int wbME) {
    if (!inRange(group, kNumMEGroups)) return;
    mMEGroups[group] = wbME < 0 || wbME > 4 ? kNoSource : uint16_t(97 + 6 * wbME);
}

bool CSuiteSourceRemapping::setBkgdGenSource(int generator, int source) {
    if (!inRange(generator, kNumBkgdGens)) return false;
    mBkgdGens[generator] = source < 0 ? kNoSource : uint16_t(source);
    return true;
}

void CSuiteSourceRemapping::removeMappingToWBME(int wbME) {
    if (wbME < 0 || wbME > 4) return;
    for (uint16_t& group : mMEGroups)
        if (group == 97 + 6 * wbME) group = kNoSource;
}

// Source 140 + n is image-store output n; 11 is no output.
bool CSuiteSourceRemapping::setImageStoreOutputSource(int output, int source) {
    if (!inRange(output - 1, kNumImageStoreOutputs)) return false;
    mImageStoreOutputs[output - 1] = source < 1 || source > kNumImageStoreOutputs ? kNoSource : uint16_t(140 + source);
    return true;
}
