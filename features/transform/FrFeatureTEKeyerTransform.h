// The transform-engine channel of a keyer: the keyer's TE transform with
// what the keyer and its M/E call on it. This is the keyer transform as far
// as the keyer needs it today: the warp, light and effect parameter
// families, the warp record and the keyer's own set operations come later.
#pragma once

#include <cstdint>

#include "features/transform/ConnectCode.h"
#include "features/transform/FrFeatureTETransform.h"

class CFrFeatureMaskGen;

// What the keyer transform asks of its keyer.
class CKeyerPartitionIface {
public:
    virtual ~CKeyerPartitionIface() = default;
    // Whether the keyer runs its picture through its internal transform.
    virtual bool usesInternalTransform() const = 0;
    // The keyer's kPIDMELevelAssign.
    virtual int16_t getLevelAssign() const = 0;
};

class CFrFeatureTEKeyerTransform : public CFrFeatureTETransform {
public:
    static constexpr int32_t kSetKeyerFloatPID = 2;
    static constexpr int kNumProductionCrops = 8;

    // ownDID: kDIDTEKeyerTransform (M/E, keyer, 0); keyerDID: the keyer's,
    // under which the parameters are entered.
    CFrFeatureTEKeyerTransform(const CDeviceID& ownDID, const CDeviceID& keyerDID, const CFrameID& fid,
                               ResourceMgr* resourceMgr, ObjMap& registry, CFrFeatureME* me,
                               CFrFeatureMaskGen* maskGen, CKeyerPartitionIface* keyer, CEMemLevelLookup* provider);
    // Takes the transform's registry entries out with the keyer's own.
    ~CFrFeatureTEKeyerTransform() override;

    // A leaf of the keyer's tree: registration only (its messages come with
    // the keyer transform's message handling).
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // Stores the suite, remembered as the last given to any keyer transform.
    void setSuite(uint32_t suite);
    uint32_t getSuite() const { return mSuite; }
    static uint32_t getLastSuite();

    // Type 2 stores the value of a production-crop PID (5629-5632,
    // 5637-5640); another type is reported.
    void doOp(const CConnectCodeRecord& op);
    // The production-crop PIDs, the 4:3 positions then the 16:9 ones, give
    // 0 to 7; any other PID -1.
    static int productionCropIndex(uint16_t pid);
    // The production crop of index 0 to 7 (the PIDs in order).
    float getProductionCrop(int index) const { return mProductionCrop[index]; }

    // The field steps of action 0; the warp options and record come with the
    // keyer transform's parameter families, so both do nothing yet.
    void syncInternalTransformOptions() {}
    void fillWarpRecord() {}
    // The engine status block: byte 1 is the back-source flag.
    const uint8_t* getEngineStatus() const { return mEngineStatus; }

    CFrFeatureMaskGen* getMaskGen() const { return mMaskGen; }
    CKeyerPartitionIface* getKeyer() const { return mKeyer; }

private:
    CFrFeatureMaskGen* mMaskGen;
    CKeyerPartitionIface* mKeyer;
    uint32_t mSuite = 0;
    float mProductionCrop[kNumProductionCrops] = {};
    uint8_t mEngineStatus[4] = {};
};
