// The transform-engine channel of a keyer: the keyer's TE transform with
// the keyer-only effects (skew, crop, shadow, blur, freeze and strobe, the
// warp effects, depth enhance, combine, glow, defocus, output recursion),
// its TE matte colour, four TE lights and its warp record. Every parameter
// is entered in the M/E's registry under the keyer's identifier; its
// register values live in the pages of the TE transform's keyframe
// sublevel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emem/DRegParam.h"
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

    // Tier 0 to the transform itself, 1 the TE matte colour, 2 to 5 the
    // lights, 6 the keyframe sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    // Registration and the IOC-ready notice (sublevel first, then the
    // suite when assigned); any other type is reported and answered 7.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The shadow and glow softness are one control: a set of either sets
    // both (answer 0). Every other PID is the TE transform's.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;

    // Stores the suite, remembered as the last given to any keyer transform.
    void setSuite(uint32_t suite);
    uint32_t getSuite() const { return mSuite; }
    static uint32_t getLastSuite();
    // The suite stored and the keyframe sublevel assigned to it.
    void assignSuite(int32_t suite);
    // The sublevel released; the stored suite stays.
    void releaseSuite(int32_t suite);

    // The E-MEM side of a keyer transform. Keyers 0 to 3 answer part 7 of
    // their M/E's work buffer (0-4: 135 + 16 wb, the eDPM 215); any other
    // keyer or buffer 255.
    int32_t getSublevelId() const;
    int32_t getLevelKind() const { return getSublevelId() == 215 ? 2 : 0; }
    // None for sublevel 255; else the level that serves the keyer.
    CEMemLevel* getEMemLevel() const;
    // False (and the sublevel disabled) on M/E number 4.
    bool isEMemEnabled();
    // "MEwb:<M/E+1> log:<wb+1> iDPM<keyer+1>", "Channel iDPM<keyer+1>" on
    // the eDPM.
    void getDebugText(std::string& text) const;
    // Path types (holds false) or holds of the 25 groups of the path table
    // into the TE transform's first group; the M/E is told of a change.
    void summarizePaths(bool holds);
    static int32_t normalizeKeyerIndex(int32_t index) { return index >= 0 && index <= 5 ? index : 6; }

    // Type 2 sets the screen limit of a production-crop PID (5629-5632,
    // 5637-5640; a value that is not finite is refused); another PID is
    // ignored, another type reported.
    void doOp(const CConnectCodeRecord& op);
    // The production-crop PIDs, the 4:3 positions then the 16:9 ones, give
    // 0 to 7; any other PID -1.
    static int productionCropIndex(uint16_t pid);
    // The screen limit of production-crop index 0 to 7 (the PIDs in order).
    float getProductionCrop(int index) const;

    // Each field of action 0: both options := whether the keyer uses its
    // internal transform, then the warp record from the parameters.
    void syncInternalTransformOptions();
    void fillWarpRecord();
    // One light entry from a TE light.
    static void fillLightRecord(CWarpLight& entry, CFrFeatureTELight& light);
    // The gated recursion mode the last fill wrote (0 while option 1 was
    // off): the recursive output mode in effect.
    uint16_t getRecursionModeInEffect() const { return mRecursionModeInEffect; }
    // The E-MEM register operations' one-shot requests for the recursion.
    void requestStrobeRestart() { mStrobeRestart = 1; }
    void setKeyframeFlags(bool interpolated, bool keyframeReset, bool atKeyframe)
    {
        mInterpolated = interpolated;
        mKeyframeReset = keyframeReset;
        mAtKeyframe = atKeyframe;
    }

    // ---- E-MEM ----
    // The register members: ten path groups, the TE matte colour, the four
    // lights and 178 parameters; the other 14 parameters are in no register.
    static constexpr size_t kNumRegMembers = 193;
    static constexpr size_t kNumStoredParams = 178;
    // Each operation runs the TE transform's own first, then the members in
    // the operation's fixed order. The guard (the keyer uses its internal
    // transform) holds back a recall whole, and an interpolation but for the
    // drop shadow and the glow; the shadow, the warp groups and the splits
    // are interpolated only while their enabling value, just interpolated,
    // says they are in use.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    // A learn while the recursion strobes on restart asks for a restart.
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Modes 0, 1, 2, 5 and 9 reach every member, 8 only the geometry that
    // moves the picture; other modes nothing, not even the TE transform.
    void workingBuffer(int mode) override;
    // The TE transform's children, the ten path groups, the parameters of
    // rows 1 to 16, the matte colour and the lights, the row 17 parameters.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // Copy/swap: the same order, parameters as tab-separated rows of current
    // values, sub-features as nested sections. Reading stops at the first
    // value that does not read, keeping those before it, and answers false.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;
    // The register member list of one operation, in its order (learn, recall,
    // copy and swaps, working buffer 0): for tests.
    enum eRegOrder { kLearnOrder, kRecallOrder, kCopyOrder, kWorkingBufferOrder };
    std::vector<CRegOpsIface*> regOrder(eRegOrder order) const;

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
    CParam* getParam(size_t row) const { return mParams.mParams[row]; }
    // The block the parameters are built in, at fixed offsets by row.
    unsigned char* getParamBlock() const { return mParams.mBytes; }
    CDRegIntrpParamTemplateB<float>* getDual(int index) const { return mDuals[index]; }
    CKfPathGroup& getKeyerPathGroup(int i) { return *mPathGroups[i]; }
    CKfPathGroup* getPathTable(int i) const { return mPathTable[i]; }
    CIOCMailBox* getChild(int tier) const { return mChildren[tier]; }
    CFrFeatureMatteColor& getMatte() { return mMatte; }
    // kPIDTEGlowMode and kPIDTEShadowOn, which hold the keyer's mix.
    int16_t getGlowMode() const { return mGlowModeParam->get(); }
    bool isShadowOn() const { return mShadowOnParam->get(); }
    // kPIDTEFullRasterOn, which the tally asks of every keyer each field.
    bool isFullRasterOn() const { return mFullRasterOnParam->get(); }
    CFrFeatureTELight& getLight(int k) { return *mLights[k]; }
    // The record the engine reads (the keyer's TE connect request).
    CWarpRecord* getWarpRecord() { return &mWarp; }
    const CWarpRecord* getWarpRecord() const { return &mWarp; }
    int32_t getKeyerIndex() const { return mKeyerIndex; }
    const CEMemReg& getLastStartKeyframe() const { return mLastStartKeyframe; }
    uint8_t getLastStartKeyframeFlag() const { return mLastStartKeyframeFlag; }
    // Strobe restart, keyframe reset, interpolated, at keyframe.
    std::array<uint8_t, 4> getOneShotFlags() const
    {
        return {mStrobeRestart, mKeyframeReset, mInterpolated, mAtKeyframe};
    }

private:
    // Member groups of the register operations, in their visiting order.
    enum eRegGroup : uint8_t {
        kGeometry, kBlurFreezeStrobeWarp, kPage, kModulation, kRipple, kSlits, kSphere, kSplits, kGlow, kShadow,
        kDefocus, kLighting, kRecursive, kGeometryTransform, kGeometryRest, kNumRegGroups
    };
    // An order token: a group, or kPathToken + path index.
    static constexpr uint8_t kPathToken = 100;
    // One parameter of the register XML and the state text, typed once.
    struct CStoredParam {
        CRegParamBaseTemplate<bool>* mBool;
        CRegParamBaseTemplate<int16_t>* mShort;
        CRegParamBaseTemplate<uint16_t>* mUShort;
        CRegParamBaseTemplate<float>* mFloat;
        const char* mTag;
        // Last of its state-text row: a line feed follows, not a tab.
        bool mRowEnd;
    };
    void buildRegMembers();
    CRegOpsIface* pathGroupOps(uint8_t pathIndex) const;
    template <class F>
    void visit(const uint8_t* tokens, size_t count, F&& f) const;
    template <class F>
    void visitGroup(eRegGroup group, size_t from, F&& f) const;
    void storeParamsXml(CNVXmlNodeRef element, size_t first, size_t last, bool save);
    void writeParamsText(std::ostream& out, size_t first, size_t last);
    bool readParamsText(std::istream& in, size_t first, size_t last);
    // New start keyframe, strobe restart and keyframe reset after an
    // interpolation that passed the guard.
    void keepRecursionBookkeeping(const CEMemRecallRequest& request);

    std::array<std::vector<CRegOpsIface*>, kNumRegGroups> mRegGroups;
    // By path index (3 to 17); null for the others.
    std::array<CRegOpsIface*, 18> mPathOps{};
    std::vector<CStoredParam> mStored;

    // A set of either softness applied to both: false for another PID.
    bool setSoftness(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*));
    void buildParams(size_t first, size_t last);
    void enterParams(size_t first, size_t last);
    // The parameters that others read every field, kept at hand.
    void keepFieldReadParams();

    // The hardware layer and the tally read these of every keyer each
    // field: side by side, and without the walk through mParams.
    CParamBaseTemplate<int16_t>* mGlowModeParam = nullptr;
    CParamBaseTemplate<bool>* mShadowOnParam = nullptr;
    CParamBaseTemplate<bool>* mFullRasterOnParam = nullptr;
    CFrFeatureME* mOwnerME;
    ObjMap* mRegistry;
    CDeviceID mKeyerDID;
    std::array<std::unique_ptr<CKfPathGroup>, kNumKeyerPathGroups> mPathGroups;
    // The parameters built in place, in row order, each starting a cache
    // line: the field reads about a hundred of them every field, one line
    // each, at offsets known when compiling. Destroyed in row order.
    struct CParamBlock {
        CParamBlock();
        ~CParamBlock();
        CParamBlock(const CParamBlock&) = delete;
        CParamBlock& operator=(const CParamBlock&) = delete;
        unsigned char* mBytes;
        std::vector<CParam*> mParams;
    };
    CParamBlock mParams;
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
    CEMemLevelLookup* mProvider;
    uint16_t mRecursionModeInEffect = 0;
    // The warp code of the last field (warp modes 6 and 7 keep it).
    uint16_t mLastWarpCode = 0;
    // The warp mode was 6 or 7 in the last fill: the problem is told once.
    bool mWarpModeReported = false;
    uint8_t mEngineStatus[4] = {};
};
