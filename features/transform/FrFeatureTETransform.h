// The transform feature of a transform-engine channel: the parameters that
// place one picture in three-dimensional space (locate, axis, rotation,
// spin, size, aspect, perspective and a two-dimensional post transform),
// their keyframe path groups, and the two records through which the feature
// and its engine exchange data each field.
//
// Panels set the locate, axis and rotate display parameters; the feature
// keeps one internal locate point, axis point and rotation quaternion,
// which E-MEM stores. Each field, before the engines compute, the feature
// copies what its engine needs into the transform values record; after
// they computed, it reads the transform state record back.
//
// Every partition of an M/E owns one, and the keyer transform derives from
// it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "emem/DRegParam.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "emem/RotationParam.h"
#include "emem/Vector4.h"
#include "emem/CurvePath.h"
#include "emem/EMemSublevel.h"
#include "features/transform/Matrix.h"
#include "emem/Vector3.h"

class CFrFeatureME;
class CMutex;
class ResourceMgr;

// What the feature hands its engine each field. z of the axis and the
// locate point is negated (the engine's depth points away from the viewer).
struct CTETransformValues {
    CVector3 mAxis;
    CVector3 mLocate;
    // Vanishing point x, y and the perspective.
    CVector3 mPerspective;
    CVector3 mSize{1.0f, 1.0f, 1.0f};
    // Post locate x, y and the post scale.
    CVector3 mPost;
    CVector3 mAspect;
    CVector3 mSpinSource;
    CVector3 mSpinTarget;
    CVector4 mRotation;
    // Set by the feature with a new rotation, cleared by the engine when it
    // has taken it.
    uint8_t mRotationChanged = 0;
};

// What the engine leaves for the feature after its calculation.
struct CTETransformState {
    uint8_t mOnScreen = 1;
    uint8_t mBackFacing = 0;
    CMatrix3 mRotationDisplay;
    CMatrix3 mSourceToTarget;
    CMatrix3 mTargetToSource;
    // Set by the engine with a new rotation display matrix, cleared by the
    // feature when it has derived the rotate angles from it.
    uint8_t mAngleUpdateRequest = 0;
    CMatrix3 mAxisMatrix;
};

// One parameter of the feature, as the constructor builds it.
struct CTEParamRow {
    uint16_t mPID;
    // The name of a parameter without a PID.
    const char* mName;
    uint32_t mValueType;
    float mDefault;
    float mMin;
    float mMax;
    float mDetent;
    // 1 to 12; 0 for the display parameters.
    uint8_t mPathGroup;
};

// An interp parameter of the feature: an interpolated float of its path
// group with the row's value type, detent step and (PID 0) name, counted in
// the E-MEM memory statistics.
class CTEIntrpParam : public CRegIntrpParamFloat {
public:
    CTEIntrpParam(CKfPathGroup& group, const CTEParamRow& row);
};

// The perspective: 0.06 for 4:3, 0.0164 for 16:9, in 1e-20 to 100. Not
// counted in the memory statistics.
class CTEPerspectiveParam : public CDRegIntrpParamTemplateB<float> {
public:
    explicit CTEPerspectiveParam(CKfPathGroup& group);
};

// "Rotate": the rotation quaternion, read-only, the identity.
class CTERotateParam : public CRegIntrpParamTemplate<CVector4> {
public:
    explicit CTERotateParam(CKfPathGroup& group);

    // A register dissolve turns along the great circle: from the rotation
    // at its start to the target register's, at the progress that the
    // request's step coefficients walk (p := a p - b + c from 0). Jumps and
    // effect positions as the E-MEM interpolates them.
    void recallFromRequest(const CEMemRecallRequest& request) override;

    // The "RegIntrpQ" element, always written, for the register that
    // gRegisterTarget names.
    void writeRegisterXml(CNVXmlNodeRef parent);
    // A missing, unreadable or zero-length (or not finite) value loads as
    // the identity into what the target names: the register, or the current
    // value when the target is live; the other one stays.
    void readRegisterXml(CNVXmlNodeRef node);
    // The value of a state text for gRegStreamContext, a zero-length one
    // read as the identity; false for a text that is no rotation.
    bool readStateText(std::istream& in);

    static constexpr const char* kTag = "RegIntrpQ";

private:
    // What the target names := the identity.
    void setTargetToIdentity(const CRegisterTarget& target);
    // The identity in place of a value without a direction (zero length or
    // not finite) that the target names.
    void replaceDirectionless(const CRegisterTarget& target);

    CVector4 mDissolveStart;
    float mDissolveProgress = 0.0f;
    // A dissolve under way, towards this register.
    bool mDissolving = false;
    CEMemReg mDissolveTarget;
};

class CFrFeatureTETransform : public CFrFeatureBase, public CTextStateIface {
public:
    static constexpr int kNumPathGroups = 12;
    // Path groups 1 to 12, then the 23 register parameters.
    static constexpr int kNumRegMembers = 35;
    // The keyframe sublevel's tier below the feature.
    static constexpr uint16_t kSublevelTier = 6;

    // ownDID: the keyer transform's identifier, or none for a partition;
    // registrationDID: the owner's (partition or keyer) identifier, under
    // which every parameter is entered in the registry and from which the
    // path groups take theirs. The M/E is told of path summary changes; the
    // provider is the level lookup of the owner's own sublevel.
    CFrFeatureTETransform(const CDeviceID& ownDID, const CDeviceID& registrationDID, const CFrameID& fid,
                          ResourceMgr* resourceMgr, ObjMap& registry, CFrFeatureME* me,
                          CEMemLevelLookup* provider);
    // Takes none of its registry entries out (the path groups take out
    // their own); the TE mutex stays.
    ~CFrFeatureTETransform() override;

    // Panel sets of the feature's registry entries (and of the PIDs the
    // keyer transform passes on): locate and axis sets become pending,
    // rotate sets turn the rotation, spin, size and post sets go to their
    // parameters; any other PID is reported. Always 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

    // A locate or axis display parameter := the value (Abs) or itself plus
    // the value (Rel), its change marked pending; under the TE mutex.
    void setAbsLocateSource(CPISetData* setData);
    void setRelLocateSource(CPISetData* setData);
    // The pending angle of the PID's axis := the value within half a turn,
    // a rotation pending; a value that is not finite changes nothing.
    void setAbsQ(CPISetData* setData);
    // "Rotate" turned at once about the picture's own axis (Source: q × r)
    // or the screen's (Target: r × q); a value that is not finite changes
    // nothing.
    void setRelQSource(CPISetData* setData);
    void setRelQTarget(CPISetData* setData);
    // The value := 0, then setAbsQ.
    void setToFactoryDefaultQ(CPISetData* setData);
    // The same turn within -0.49998 .. 0.49998; NaN for a value that is not
    // finite.
    static float wrapRevolution(float turns);

    CTETransformValues* getTransformValues() { return &mValues; }
    CTETransformState* getTransformState() { return &mState; }

    // Each field before the engines compute: pending changes folded in and
    // the current values copied into the transform values record.
    void fillTransformValues();
    // The identity transform in place of the parameters.
    void fillNeutralTransformValues();
    // Each field after the engines computed: the source and target views
    // from the engine's matrices.
    void updateSourceTargetParams();

    bool isBackFacing() const { return mState.mBackFacing != 0; }
    // The picture has a size and is on screen. (Not the E-MEM interface's
    // isVisible, which the E-MEM part answers.)
    bool isVisible() const;
    // format 1 selects 16:9, any other value 4:3; change type 2 also resets
    // the perspective to the selected default.
    void changeAspectRatio(int32_t format, int32_t changeType);
    // The path-type (holds false) or path-hold summary of path groups 2 to
    // 12 into path group 1; the M/E is told when it changed.
    void summarizePaths(bool holds);

    CEMemSublevelKfsByProvider* getSublevel() { return &mSublevel; }
    // The E-MEM side of the feature, which its sublevel calls.
    CSublevelFeatureIface& getEMemPart() { return mEMemPart; }
    CMutex* getTEMutex() const { return mTEMutex; }
    const CDeviceID& getRegistrationDID() const { return mRegistrationDID; }

    // Path group 1 to 12.
    CKfPathGroup& getPathGroup(int number) { return mPathGroups[number - 1]; }
    // The internal locate parameters: axis x, y, z, then locate x, y, z.
    CTEIntrpParam& getInternalLocate(int index) { return mLocate[index]; }
    CTEPerspectiveParam& getPerspective() { return mPerspective; }
    CTEIntrpParam& getSize() { return mSize; }
    CTERotateParam& getRotate() { return mRotate; }

    bool isLocatePending() const
    {
        return mAxisTargetPending || mAxisSourcePending || mLocateSourcePending || mLocateTargetPending;
    }
    bool isRotationPending() const { return mRotationPending; }
    // X, Y or Z (0 to 2), in turns.
    float getPendingAngle(int axis) const { return mPendingAngles[axis]; }

    // E-MEM register operations: each passed on to the 35 register members
    // in their order (regMembers), each member once.
    virtual void recallFromRequest(const CEMemRecallRequest& request);
    virtual void learnRegister(const CEMemLearnRequest& request);
    virtual void recallRegister(const CEMemReg& reg);
    virtual void copyRegister(const CEMemReg& from, const CEMemReg& to);
    virtual void swapWithUserDefault(const CEMemReg& reg);
    virtual void swapCurrentWithUserDefault();
    // Path group 1 takes every mode; the other members only the modes that
    // reach a transform engine (0, 1, 2, 5, 8, 9). After the modes that
    // make the user default register current (2, 5, 8, 9) the six rotate
    // displays are set to 0 and the pending angles cleared, so that the
    // rotation comes from "Rotate" alone.
    virtual void workingBuffer(int mode);
    // The register elements of parameters 13 to 35 ("RegIntrp",
    // "DRegIntrp", "RegIntrpQ"), then path groups 2 to 12 and 1 as object
    // elements, for the register that gRegisterTarget names.
    virtual void writeRegisterXml(CNVXmlNodeRef element);
    virtual void readRegisterXml(CNVXmlNodeRef element);
    // Copy/swap: the 23 values tab-separated, a line feed, then the path
    // groups' sections (2 to 12, then 1). Reading stops at the first value
    // that does not read, keeping those before it, and answers false.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The members in the order every register operation visits them.
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }
    CParamFloat& getRotateDisplay(int index) { return mRotateDisplay[index]; }

    // "TEMutex_" and the own identifier in lower-case hex.
    static std::string mutexName(const CDeviceID& ownDID);

protected:
    // The path types (holds false) or holds of the groups summarised into
    // path group 1 (mixed types 4, mixed holds false); the M/E is told when
    // the summary differs from what path group 1 held.
    void summarizeGroups(CKfPathGroup* const* groups, size_t count, bool holds);
    // Takes the feature's own registry entries out (its path groups take
    // out theirs): for owners that outlive their registry's other users.
    void unregisterParams();

    // Before the engine computes: pending locate and axis changes folded
    // into the internal locate and axis points (takes the TE mutex), and a
    // pending rotation rebuilt from the pending angles (the caller holds
    // the TE mutex).
    void applyPendingLocate();
    // The same with the TE mutex held by the caller.
    void foldPendingLocate();
    // A locate or axis flag set, and the change marked for the field (the
    // caller holds the TE mutex).
    void markLocatePending(bool* flag);
    void applyPendingRotation();
    // After the engine computed, from its rotation display matrix: the
    // pending angles and the six rotate display parameters (the caller
    // holds the TE mutex).
    void updateRotateAngles();

private:
    // What a PID of the set operations addresses.
    enum class eSetKind { kLocateSource, kLocateTarget, kAxisSource, kAxisTarget, kRotateSource, kRotateTarget,
                          kSpin, kSize, kPost, kNone };
    struct CSetTarget {
        eSetKind mKind;
        // Within the PID's group: X, Y, Z (0 to 2; spin 0 to 5).
        int mIndex;
    };
    static CSetTarget setTarget(uint16_t pid);
    // The parameter a PID addresses (null for none) and the pending flag
    // of a locate or axis PID (null for the others).
    CParamBaseTemplate<float>* paramOf(const CSetTarget& target);
    bool* pendingFlagOf(eSetKind kind);
    // The dispatch of setAbs or setRel: the operations for the locate and
    // axis, rotate source and rotate target PIDs, the parameter's own for
    // spin, size and post, and the report of the others.
    struct CValueSet {
        void (CFrFeatureTETransform::*mLocate)(CPISetData*);
        void (CFrFeatureTETransform::*mRotateSource)(CPISetData*);
        void (CFrFeatureTETransform::*mRotateTarget)(CPISetData*);
        uint16_t (CAppObj::*mParam)(CPISetData*);
        const char* mName;
        // The identifier reported in hexadecimal.
        bool mHex;
    };
    static const CValueSet kValueSets[2];
    // Parameters 13 to 34 with their register element tags, in order.
    template <class F>
    void forEachStoredParam(F&& f);
    void setValue(CPISetData* setData, const CValueSet& op);
    void setLocateView(CPISetData* setData, bool relative);
    // Sets "Rotate" to q × r (source) or r × q (target), r the turn of the
    // PID's axis.
    void turnRotation(CPISetData* setData, bool source);
    // The operation's error line: text, identifier (hexadecimal or
    // decimal), " PID=" and the PID as a signed number.
    static void reportUnhandled(const char* operation, const CPISetData* setData, bool hex);

    // The sublevel owner's interface, forwarding to the feature.
    class CEMemPart : public CSublevelFeatureIface {
    public:
        explicit CEMemPart(CFrFeatureTETransform& feature, const CDeviceID& ownDID);
        void recallFromRequest(const CEMemRecallRequest& request) override { mFeature.recallFromRequest(request); }
        void learnRegister(const CEMemLearnRequest& request) override { mFeature.learnRegister(request); }
        void recallRegister(const CEMemReg& reg) override { mFeature.recallRegister(reg); }
        void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mFeature.copyRegister(from, to); }
        void swapWithUserDefault(const CEMemReg& reg) override { mFeature.swapWithUserDefault(reg); }
        void swapCurrentWithUserDefault() override { mFeature.swapCurrentWithUserDefault(); }
        void workingBuffer(int mode) override { mFeature.workingBuffer(mode); }
        void writeRegisterXml(CNVXmlNodeRef element) override { mFeature.writeRegisterXml(element); }
        void readRegisterXml(CNVXmlNodeRef element) override { mFeature.readRegisterXml(element); }
        CEMemSublevel* getSublevel() override { return &mFeature.mSublevel; }
        // No sublevel type of its own: the owner's level holds the feature.
        uint16_t getSublevelType() override { return kNoSublevelType; }

    private:
        CFrFeatureTETransform& mFeature;
    };

    CEMemPart mEMemPart;
    CEMemSublevelKfsByProvider mSublevel;
    CKfPathGroup* mPathGroupTable[kNumPathGroups - 1] = {};
    CFrFeatureME* mME;
    ObjMap* mRegistry;
    CDeviceID mRegistrationDID;
    CKfPathGroup mPathGroups[kNumPathGroups];

    std::array<CParamScreenUnit, 6> mAxisDisplay;
    bool mAxisTargetPending = false;
    std::array<CParamScreenUnit, 3> mLocateSourceDisplay;
    bool mAxisSourcePending = false;
    std::array<CParamScreenUnit, 3> mLocateTargetDisplay;
    std::array<CParamFloat, 6> mRotateDisplay;
    float mPendingAngles[3] = {0.0f, 0.0f, 0.0f};
    bool mRotationPending = false;
    std::array<CTEIntrpParam, 6> mLocate;
    bool mLocateSourcePending = false;
    bool mLocateTargetPending = false;
    // Set with any of the four flags, cleared when they are folded (both
    // under the TE mutex); read without it by the field, which skips the
    // mutex while nothing is marked.
    std::atomic<bool> mLocateChangeMarked{false};
    std::array<CTEIntrpParam, 2> mVanishingPoint;
    CTEPerspectiveParam mPerspective;
    CTEIntrpParam mSize;
    std::array<CTEIntrpParam, 3> mPost;
    std::array<CTEIntrpParam, 3> mAspect;
    std::array<CTEIntrpParam, 6> mSpin;
    CTERotateParam mRotate;
    CTETransformValues mValues;
    CTETransformState mState;
    CMutex* mTEMutex = nullptr;
    CMatrix3 mInverseAxis;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers{};
    // The path groups in the order the storage writes them: 2 to 12, then 1.
    std::array<CKfPathGroup*, kNumPathGroups> mStoredGroups{};
};
