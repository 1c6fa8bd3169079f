// Rotation parameters: orientations of the transform engines as unit
// quaternions in CVector4 {x, y, z, w}. They have no range; the program's
// writes normalise them to unit length. Panels cannot set them and they
// issue nothing. The register forms keep one rotation record {in tangent,
// out tangent, value} per register and page in the owner's pages.
#pragma once

#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>

#include "api/cpi/ParamTemplates.h"
#include "emem/RegParamTemplates.h"
#include "emem/Vector4.h"
#include "emem/CurvePath.h"
#include "emem/MemoryCheck.h"

namespace rotation {

// Unit length: unchanged when the length is within 0.000003 of 1 (or is 0
// or not a number, which have no direction to keep), otherwise each
// component divided by it.
CVector4 normalised(const CVector4& v);
// The rotation that takes `from` to `to`: conjugate(from) x to.
CVector4 delta(const CVector4& from, const CVector4& to);
CVector4 fromRecord(const float (&components)[4]);
void toRecord(const CVector4& v, float (&components)[4]);

}  // namespace rotation

template <>
class CParamValue<CVector4> {
public:
    // Minimum, maximum and factory default the identity rotation, current
    // and latched the default.
    explicit CParamValue(const CVector4& def = CVector4()) : mCurrent(def), mLatched(def) {}
    virtual CVector4 constrain(const CVector4& value) { return rotation::normalised(value); }
    virtual ~CParamValue() = default;

    virtual CVector4 get() const { return mCurrent; }
    // Current = the value normalised; counts the set.
    virtual void set(const CVector4& value)
    {
        mCurrent = constrain(value);
        ++mSetCount;
    }
    virtual void setRaw(const CVector4& value)
    {
        mCurrent = value;
        ++mSetCount;
    }
    virtual void setDefault(const CVector4& value) { mFactoryDefault = value; }
    virtual void latch(const CVector4& value)
    {
        mChanged = mSetCount != 0 ? 1 : 0;
        mSetCount = 0;
        mLatched = value;
    }
    virtual CVector4 valueOrDelta(bool) const { return mCurrent; }
    virtual bool isChanged() const { return mChanged != 0; }

    CVector4 getFactoryDefault() const { return mFactoryDefault; }
    CVector4 getLatched() const { return mLatched; }
    uint32_t getSetCount() const { return mSetCount; }

protected:
    CParamValue(const CParamValue&) = default;
    CParamValue& operator=(const CParamValue&) = default;

    CVector4 mMin;
    CVector4 mMax;
    CVector4 mFactoryDefault;
    CVector4 mCurrent;
    CVector4 mLatched;
    uint32_t mSetCount = 0;
    uint8_t mChanged = 0;
    uint8_t mWrap = 0;
};

template <>
class CParamBaseTemplate<CVector4> : public CParamValue<CVector4>, public CParam {
public:
    CParamBaseTemplate(uint16_t pid, bool readOnly, const CVector4& def, const char* name = "")
        : CParamValue<CVector4>(def), CParam(pid, readOnly, name), mConstructionDefault(def)
    {
    }
    ~CParamBaseTemplate() override = default;

    // Panels do not reach rotations: every set changes nothing and answers 0.
    uint16_t setAbs(CPISetData*) override { return 0; }
    uint16_t setRel(CPISetData*) override { return 0; }
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToFactoryDefault(CPISetData*) override { return 0; }
    uint16_t setToggle(CPISetData*) override { return 0; }
    void getValue(CPISetData*) override {}
    uint16_t buildServiceRqst(CParamServiceRqst&, bool) override { return 0; }
    uint16_t getPID() const override { return mPID; }
    uint16_t getDataSize() const override { return 20; }

    // Every holder field and the parameter's identity, name included.
    void assign(const CParamBaseTemplate& other)
    {
        if (&other != this) {
            CParamValue<CVector4>::operator=(other);
            copyIdentity(other, true);
        }
    }
    // Current = the value normalised; the set counter stays.
    virtual void apply(const CVector4& value) { mCurrent = constrain(value); }
    virtual CVector4 validate(const CVector4& value) { return value; }
    virtual CVector4 setChecked(const CVector4& value, uint16_t& clamped, bool)
    {
        clamped = 0;
        return value;
    }
    virtual float getDetentStep() const { return 0.0f; }

    CVector4 getConstructionDefault() const { return mConstructionDefault; }

protected:
    CVector4 mConstructionDefault;
};

// A rotation register parameter: one rotation record per register and
// page at the rotation-record index its attach takes.
template <>
class CRegParamTemplate<CVector4> : public CParamBaseTemplate<CVector4>, public CRegOpsIface, public CRegParamHook {
public:
    CRegParamTemplate(uint16_t pid, bool readOnly, const CVector4& def)
        : CParamBaseTemplate<CVector4>(pid, readOnly, def, "")
    {
    }

    void attach(CEMemPageStore& owner);
    CEMemPageStore* getOwner() const { return mOwner; }

    // The record of a reference (the factory default, flat, unattached).
    CRotationRecord record(const CEMemReg& ref) const;
    CRotationRecord* writableRecord(const CEMemReg& ref);
    CVector4 registerValue(const CEMemReg& ref) const { return rotation::fromRecord(record(ref).mValue); }
    void setRegisterValue(const CEMemReg& ref, const CVector4& value);

    // ---- value part ----
    virtual void setRegisterToDefault(const CEMemReg& reg) { setRegisterValue(reg, mFactoryDefault); }
    virtual void restoreConstructionDefault() { mCurrent = mConstructionDefault; }
    // x, y, z and w separated by tabs: the current value when the target is
    // live, otherwise the target register's.
    virtual bool writeRegisterValue(std::ostream& out, const CRegisterTarget& target);
    // Up to four numbers from (0, 0, 0, 1); live: set (normalised and
    // counted), otherwise stored as read. False, storing nothing, for a
    // text that does not start with a number.
    virtual bool readRegisterValue(std::istream& in, const CRegisterTarget& target);

    // ---- register operations ----
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest&) override { regparam::reportBaseLearn(); }
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    virtual void setCurrentConstrained(const CVector4& value) { mCurrent = constrain(value); }

    // ---- register hook ----
    void copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request) override
    {
        setRegisterValue(reg, registerValue(request.mSource));
    }
    void copyRegisterValue(const CEMemReg& to, const CEMemReg& from) override
    {
        setRegisterValue(to, registerValue(from));
    }
    void storeCurrent(const CEMemReg& reg) override { setRegisterValue(reg, mCurrent); }
    void updateKeyframes(const CKeyframeRefList&) override {}

    void clearSetState()
    {
        mSetCount = 0;
        mChanged = 0;
    }

protected:
    CEMemPageStore* mOwner = nullptr;
    uint16_t mMemberIndex = 0;
};

template <typename T>
class CRegIntrpParamTemplate;

// The interpolated rotation of the transform engines. A running segment
// turns from the rotation it had at the segment's start towards the target
// keyframe by slerp at the eased progress f; otherwise (and for stored
// keyframes) the path evaluator gives the rotation between two keyframes.
template <>
class CRegIntrpParamTemplate<CVector4> : public CRegParamTemplate<CVector4>, public CKfTangentIface {
public:
    CRegIntrpParamTemplate(uint16_t pid, bool readOnly, const CVector4& def,
                           const CKfPathIface& path = CDefaultKfPath::forFamily(2))
        : CRegParamTemplate<CVector4>(pid, readOnly, def), mPath(&path)
    {
        CMemoryCheck::count(CMemoryCheck::kRotation, sizeof *this);
    }

    // The rotation from the latched to the current value unless absolute.
    CVector4 valueOrDelta(bool absolute) const override
    {
        return absolute ? mCurrent : rotation::delta(mLatched, mCurrent);
    }
    virtual void setWorkingBufferToDefault() { setRegisterValue(gEMemRegWorkingBuffer, mFactoryDefault); }

    // The effect step (see the class comment).
    void recallFromRequest(const CEMemRecallRequest& request) override;
    // By code, as every linked register parameter; codes 3 to 7 then update
    // the path data.
    void learnRegister(const CEMemLearnRequest& request) override;
    void attachFromRequest(const CEMemLearnRequest& request);
    // Code 4 over every keyframe: the change since the latch turns every
    // other keyframe of the register (absolute: each takes the rotation).
    void applyToAllPages(const CEMemLearnRequest& op);
    void learnTangents(const CEMemLearnRequest& op) { learnRequestTangents(*this, op); }
    void copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request) override;
    // keyframesChanged: each keyframe of the list from its neighbours.
    void updateKeyframes(const CKeyframeRefList& keyframes) override;
    // updatePathNeighbourhood: the keyframe k2 and both neighbours.
    void computeTangents(const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2, const CEMemReg& k3,
                         const CEMemReg& k4) override;
    // One keyframe's path data; a missing neighbour is the other one
    // mirrored through the keyframe, both missing: the keyframe itself.
    void computeKeyframeTangents(const CEMemReg& previous, const CEMemReg& current, const CEMemReg& next);

    const CKfPathIface& getPath() const { return *mPath; }
    float getStepFraction() const { return mStepFraction; }

private:
    const CKfPathIface* mPath;
    // The running segment: the eased progress and the rotation it started
    // from.
    float mStepFraction = 0.0f;
    CVector4 mSegmentFrom;
};

// The rotation a recall of the request gives without step state: the
// source's while the path holds, otherwise the path's rotation between the
// source and the target at the request's fraction.
CVector4 interpolateRotation(const CRegIntrpParamTemplate<CVector4>& param, const CEMemRecallRequest& request);
