// A suite's source remapping: the sources that the resource manager manages
// for the suite (M/E groups, background generators, image-store outputs).
#pragma once

#include <cstdint>

class CSuiteProfile;

class CSuiteSourceRemapping {
public:
    static constexpr int kNumMEGroups = 5;
    static constexpr int kNumBkgdGens = 2;
    static constexpr int kNumImageStoreOutputs = 6;
    // Physical source "none".
    static constexpr uint16_t kNoSource = 136;

    void setSuiteProfile(CSuiteProfile* profile) { mProfile = profile; }
    CSuiteProfile* getSuiteProfile() const { return mProfile; }

    // Group 0 to 4 to a work-buffer M/E; -1 maps it to no source.
    void forceWBMEGroup(int group, int wbME);
    // Generator 0 or 1; -1 maps it to no source. False out of range.
    bool setBkgdGenSource(int generator, int source);
    // Output 1 to 6; 11 maps it to no source. False out of range.
    bool setImageStoreOutputSource(int output, int source);
    // Every group that shows work-buffer M/E 0 to 4 shows no source.
    void removeMappingToWBME(int wbME);

    uint16_t getMEGroupSource(int group) const { return inRange(group, kNumMEGroups) ? mMEGroups[group] : kNoSource; }
    uint16_t getBkgdGenSource(int g) const { return inRange(g, kNumBkgdGens) ? mBkgdGens[g] : kNoSource; }
    uint16_t getImageStoreOutputSource(int output) const {
        return inRange(output - 1, kNumImageStoreOutputs) ? mImageStoreOutputs[output - 1] : kNoSource;
    }

private:
    static bool inRange(int i, int n) { return i >= 0 && i < n; }

    CSuiteProfile* mProfile = nullptr;
    uint16_t mMEGroups[kNumMEGroups] = {0, 0, 0, 0, 0};
    uint16_t mBkgdGens[kNumBkgdGens] = {0, 0};
    uint16_t mImageStoreOutputs[kNumImageStoreOutputs] = {0, 0, 0, 0, 0, 0};
};
