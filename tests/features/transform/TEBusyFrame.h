// Twenty engines attached and at their busiest, for the tests and the
// benchmarks of a field: every keyer's rotation and its global
// partition's rotation change each field, shadow, strobe, splits, four
// lights and recursion mode 2, easy cube on with a back-facing picture.
#pragma once

#include "api/cpi/FrameMsg.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/TEManager.h"
#include "nv/TEImageCalc.h"

namespace tetest {

class NullLinks : public CTEAllocationLinks {
public:
    void notifyKeyerTE(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void notifyBkgdTE(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void attachTE(CDeviceID, uint32_t, uint32_t) override {}
    void detachTE(CDeviceID, uint32_t, uint32_t) override {}
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
};

struct Keyer {
    CTETransformValues values;
    CTETransformState state;
    CWarpRecord warp;
};

// Aspect, post scale and the 4:3 perspective at their defaults.
inline void setDefaults(CTETransformValues& v) {
    v.mPerspective = CVector3(0.0f, 0.0f, 0.06f);
    v.mAspect = CVector3(1.0f, 1.0f, 1.0f);
    v.mPost = CVector3(0.0f, 0.0f, 1.0f);
}

struct BusyFrame {
    static constexpr uint32_t kEngines = 20;

    BusyFrame() : table(&links, &pool), manager(CTEHardwareIface::getTEHardware(), &table) {
        for (CTETransformValues& p : partitions) setDefaults(p);
        for (uint32_t me = 0; me < 4; ++me) {
            for (uint32_t p = 0; p < 2; ++p) {
                CTEConnectCode code;
                code.mController = CDeviceID((uint32_t(kDIDMEPartition) << 24) | p << 4 | me);
                code.mSlot1 = &partitions[p];
                code.mSlot2 = &partitionStates[p];
                CConnectCodeRecord record;
                record.setConnectCode(code);
                manager.requestTE(record);
            }
        }
        for (uint32_t e = 0; e < kEngines; ++e) {
            Keyer& k = keyers[e];
            setDefaults(k.values);
            // Turned away and behind the screen: the easy cube brings it round.
            k.values.mSpinTarget = CVector3(0.5f, 0.0f, 0.0f);
            k.values.mLocate = CVector3(0.5f, -0.25f, -20.0f);
            k.values.mSize = CVector3(0.5f, 0.5f, 0.5f);
            CWarpRecord& w = k.warp;
            w.mGlobalAssign = 1;
            w.mEasyCube = 1;
            w.mBackHorizRev = 1;
            w.mSkew = CVector3(0.1f, 0.0f, 0.0f);
            w.mShadowOn = 1;
            w.mShadow = CVector3(0.2f, -0.1f, 0.9f);
            w.mShadowCropState = 1;
            w.mStrobeOn = 1;
            w.mStrobeCycleTime = 10;
            w.mStrobeFreezeOnPercent = 0.5f;
            w.mSplitsMode = 1;
            for (int l = 0; l < CWarpRecord::kNumLights; ++l) w.mLights[l].mType = 2 + l % 2;
            w.mRecursionMatteMode = 2;
            w.mRecursionMatteHueSpeed = 7.0f;
            CTEConnectCode code;
            code.mController = CDeviceID((uint32_t(kDIDMEKeyer) << 24) | (e % 6) << 4 | e / 6);
            code.mSlot5 = &k.values;
            code.mSlot6 = &w;
            code.mSlot7 = &k.state;
            CConnectCodeRecord record;
            record.setConnectCode(code);
            manager.requestTE(record);
            manager.attachTE(code.mController, e, 0);
        }
        manager.fieldUpdate();  // the first field only assigns
    }

    // What the features hand over before the engines compute: new
    // rotations for every keyer and the global partition.
    void turn() {
        angle = angle > 0.9f ? -0.9f : angle + 0.001f;
        for (Keyer& k : keyers) {
            k.values.mRotation = CVector4(0.0f, angle, 0.0f, 1.0f);
            k.values.mRotationChanged = 1;
        }
        partitions[1].mRotation = CVector4(angle, 0.0f, 0.0f, 1.0f);
    }

    NullLinks links;
    CTEPool pool;
    CResourceAllocator table;
    TEManager manager;
    Keyer keyers[kEngines];
    CTETransformValues partitions[2];
    CTETransformState partitionStates[2];
    float angle = 0.0f;
};

}  // namespace tetest
