// The transform-engine channel of a keyer: the keyer's TE transform with
// the keyer-only effects (skew, crop, shadow, blur, freeze and strobe, the
// warp effects, depth enhance, combine, glow, defocus, output recursion),
// its TE matte colour, four TE lights and its warp record. Every parameter
// is entered in the M/E's registry under the keyer's identifier. The warp
// calculation, the keyer transform's own set operations, register
// operations and XML come with their own parts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/cpi/DRegParam.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/transform/ConnectCode.h"
#include "features/transform/FrFeatureTELight.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/WarpRecord.h"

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

// One parameter of the keyer transform, in build order.
struct CTEKeyerParamRow {
    enum eKind : uint8_t { kStep, kInterp, kDual };
    enum eEntry : uint8_t { kParamEntry, kFeatureEntry, kNoEntry };
    uint16_t mPID;
    uint8_t mType;  // value type code
    eKind mKind;
    float mDefault, mMin, mMax;
    bool mWrap;
    float mDetent;
    uint8_t mPathIndex;  // 0: no path group
    eEntry mEntry;
    // Dual: the 16:9 default and range.
    float mDefault169, mMin169, mMax169;
};

class CFrFeatureTEKeyerTransform : public CFrFeatureTETransform {
public:
    static constexpr int32_t kSetKeyerFloatPID = 2;
    static constexpr int kNumProductionCrops = 8;
    static constexpr int kNumKeyerPathGroups = 10;
    static constexpr int kNumLights = 4;
    static constexpr int kNumPathTable = 25;
    static constexpr int kNumChildTiers = 7;
    static constexpr int kNumDuals = 8;
    // Built before the matte colour, the light shadow intensity, then the
    // output recursion family after the lights.
    static constexpr size_t kNumEffectParams = 172;
    static constexpr size_t kNumParams = 192;
    // The rows in build order (kNumParams).
    static const CTEKeyerParamRow* paramRows();
    // The identifier of a part from the keyer's: kind, index in bits 8-11,
    // keyer and M/E; 0 when the keyer identifier is not a keyer's.
    static CDeviceID partID(const CDeviceID& keyerDID, uint32_t kind, uint32_t index);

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

    // Both 16:9 flags of the eight duals and the warp record's aspect word;
    // type 1 converts their values to the new screen, 2 resets them to the
    // selected defaults, another type is reported. The TE transform's own
    // change follows in every case.
    void changeAspectRatio(int32_t format, int32_t changeType);

    // The parameter of the PID; null for one the keyer transform has not.
    CParam* findParam(uint16_t pid) const;
    // Row order.
    CParam* getParam(size_t row) const { return mParams[row].get(); }
    CDRegIntrpParamTemplateB<float>* getDual(int index) const { return mDuals[index]; }
    CKfPathGroup& getKeyerPathGroup(int i) { return *mPathGroups[i]; }
    CKfPathGroup* getPathTable(int i) const { return mPathTable[i]; }
    CIOCMailBox* getChild(int tier) const { return mChildren[tier]; }
    CFrFeatureMatteColor& getMatte() { return mMatte; }
    CFrFeatureTELight& getLight(int k) { return *mLights[k]; }
    const CWarpRecord& getWarpRecord() const { return mWarp; }
    int32_t getKeyerIndex() const { return mKeyerIndex; }
    const CEMemReg& getLastStartKeyframe() const { return mLastStartKeyframe; }
    uint8_t getLastStartKeyframeFlag() const { return mLastStartKeyframeFlag; }
    // Strobe restart, keyframe reset, interpolated, at keyframe.
    std::array<uint8_t, 4> getOneShotFlags() const
    {
        return {mStrobeRestart, mKeyframeReset, mInterpolated, mAtKeyframe};
    }

private:
    void buildParams(size_t first, size_t last);
    void enterParams(size_t first, size_t last);

    CFrFeatureME* mOwnerME;
    ObjMap* mRegistry;
    CDeviceID mKeyerDID;
    std::array<std::unique_ptr<CKfPathGroup>, kNumKeyerPathGroups> mPathGroups;
    std::vector<std::unique_ptr<CParam>> mParams;
    CFrFeatureMaskGen* mMaskGen;
    CKeyerPartitionIface* mKeyer;
    CFrFeatureMatteColor mMatte;
    std::array<std::unique_ptr<CFrFeatureTELight>, kNumLights> mLights;
    CEMemReg mLastStartKeyframe{0, 0};
    uint8_t mLastStartKeyframeFlag = 0;
    uint8_t mStrobeRestart = 0, mKeyframeReset = 0, mInterpolated = 0, mAtKeyframe = 0;
    CWarpRecord mWarp;
    std::array<CDRegIntrpParamTemplateB<float>*, kNumDuals> mDuals{};
    std::array<CKfPathGroup*, kNumPathTable> mPathTable{};
    std::array<CIOCMailBox*, kNumChildTiers> mChildren{};
    int32_t mKeyerIndex = 0;
    uint32_t mSuite = 0;
    float mProductionCrop[kNumProductionCrops] = {};
    uint8_t mEngineStatus[4] = {};
};
