// An M/E feature (M/E 1 to 5 and the external DPM).
#pragma once

#include <atomic>

#include "api/cpi/FrFeature.h"
#include "frame/SyncObjects.h"

class CFrFeatureBkgd;
class CFrFeatureKeyer;

class CFrFeatureME : public CFrFeatureBase {
public:
    CFrFeatureME(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureME() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // One step of the program-output mode each field.
    void fieldRoutine() {}
    // "MEMutex%x" with the device identifier: taken by the field task.
    CMutex& getMutex() { return mMutex; }

    static constexpr int kNumKeyers = 6;
    static constexpr int kNumBkgds = 4;
    // Keyer 0 to 5 and background 0 to 3; null outside (or when it could
    // not be made).
    CFrFeatureKeyer* getKeyer(int index) const;
    CFrFeatureBkgd* getBkgd(int index) const;

    // Whether the M/E's hardware is there, as the HAL field routine last
    // found it; crosspoints of an absent M/E show no input.
    void setPresent(bool present) { mPresent = present; }
    bool isPresent() const { return mPresent.load(); }

private:
    CMutex mMutex;
    CFrFeatureKeyer* mKeyers[kNumKeyers] = {};
    CFrFeatureBkgd* mBkgds[kNumBkgds] = {};
    std::atomic<bool> mPresent{false};
};
