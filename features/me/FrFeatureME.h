// An M/E feature (M/E 1 to 5 and the external DPM).
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "emem/MEGroup.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/transform/ConnectCode.h"
#include "frame/SyncObjects.h"

class CFrFeatureBkgd;
class CFrFeatureKeyer;

// A container: its keyers (and later its other parts) register their
// parameters in its registry.
class CFrFeatureME : public CFrFeatureContainer {
public:
    CFrFeatureME(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureME() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation and the keyer float operation (24).
    uint32_t processMsg(CFrameMsg& msg) override;
    // Type 2 (kSetKeyerFloatPID) goes to the six keyers in order; another
    // type is reported.
    void doOp(const CConnectCodeRecord& record);

    // The M/E's transform-engine step of the field (action 0 before the TE
    // manager's update, 1 after). Its partitions and keyers take part once
    // the M/E's per-field hooks are built; nothing runs yet.
    void teFieldPass(int action) { (void)action; }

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

    // The M/E type: a full M/E, the half M/E (M/E 5) or the external DPM.
    enum eMEType : uint16_t { kMETypeFull = 0, kMETypeHalf = 1, kMETypeDPM = 2 };
    void setMEType(eMEType type) { mMEType = type; }
    eMEType getMEType() const { return mMEType; }

    // The E-MEM level group (the external DPM's is read by the E-MEM code)
    // and the object the external DPM is linked to (none yet).
    CMEGroup& getMEGroup() { return mMEGroup; }
    void* getLinkedObject() const { return nullptr; }

    // A member's path-type or path-hold summary changed: the M/E's own
    // summaries over its members are recomputed. The M/E's summary
    // parameters do not exist yet; the calls are counted.
    virtual void summarizePathTypes() { ++mPathTypeSummaries; }
    virtual void summarizePathHolds() { ++mPathHoldSummaries; }
    // Whether the M/E's E-MEM effect must not be changed now (panel sets of
    // partition assignments wait), and the recomputation of the M/E's state
    // from its parts. The M/E's modes are not built yet: never busy, and
    // nothing to recompute.
    virtual bool isEMemBusy() const { return false; }
    virtual void refreshMEState() {}

    uint32_t getPathTypeSummaryCount() const { return mPathTypeSummaries; }
    uint32_t getPathHoldSummaryCount() const { return mPathHoldSummaries; }

private:
    CFrFeatureKeyer makeKeyer(int k);

    CMutex mMutex;
    // Inline: the M/E's registry (the container's) is built before them and
    // destroyed after them.
    CFrFeatureKeyer mKeyers[kNumKeyers];
    CFrFeatureBkgd* mBkgds[kNumBkgds] = {};
    std::atomic<bool> mPresent{false};
    eMEType mMEType = kMETypeFull;
    CMEGroup mMEGroup;
    uint32_t mPathTypeSummaries = 0;
    uint32_t mPathHoldSummaries = 0;
};
