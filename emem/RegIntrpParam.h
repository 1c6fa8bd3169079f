// Interpolated float register parameters: page-stored floats whose value for
// each register and page (keyframe) is a keyframe record, so that effects
// move them along a cubic curve through the keyframes. Saved under the
// "RegIntrp" tag, value only.
#pragma once

#include <cstdint>

#include "emem/RegParamTemplates.h"
#include "emem/CurvePath.h"
#include "emem/EMemReg.h"

// Floats stored as keyframe records: register operations on the record's
// value, copies of whole records between registers.
class CRegRecordFloatTemplate : public CRegParamPageStore<float, CKeyframeRecord, kMemberKeyframe> {
public:
    // The member's record for the reference (a record with the factory
    // default and flat tangents while unattached).
    CKeyframeRecord record(const CEMemReg& ref, bool secondary = false) const
    {
        if (mOwner == nullptr) {
            CKeyframeRecord none;
            none.mValue = mFactoryDefault;
            return none;
        }
        return mOwner->readMember<CKeyframeRecord>(ref, mMemberIndex, secondary);
    }
    // Null while unattached or for a register outside 0-1003.
    CKeyframeRecord* writableRecord(const CEMemReg& ref, bool secondary = false)
    {
        return mOwner != nullptr ? mOwner->writableMember<CKeyframeRecord>(ref, mMemberIndex, secondary) : nullptr;
    }

protected:
    CRegRecordFloatTemplate(uint16_t pid, bool readOnly, float def, float minimum, float maximum)
        : CRegParamPageStore(pid, readOnly, def, minimum, maximum)
    {
    }
};

template <typename T>
class CRegIntrpParamTemplate;

template <>
class CRegIntrpParamTemplate<float> : public CRegRecordFloatTemplate, public CKfTangentIface {
public:
    // On the default path.
    CRegIntrpParamTemplate(uint16_t pid, bool readOnly, float def, float minimum, float maximum);
    // On the group's path, and a member of the group.
    CRegIntrpParamTemplate(uint16_t pid, bool readOnly, float def, float minimum, float maximum,
                           CKfPathGroup& group);

    // Current minus latched unless absolute.
    float valueOrDelta(bool absolute) const override;
    // Code 4 for all keyframes: absolute, every keyframe takes the value;
    // relative, every other keyframe moves by the change since the latch.
    void applyToAllPages(const CEMemLearnRequest& op) override;
    void learnTangents(const CEMemLearnRequest& op) override { learnRequestTangents(*this, op); }

    // Follows an effect: in a transition the target's value at the
    // segment's end, otherwise a * value - b * T + c * T with the request's
    // step coefficients; outside one the curve's value between the
    // keyframes (the source's while the path holds).
    void recallFromRequest(const CEMemRecallRequest& request) override;
    // The value of the curve between the request's keyframes at its weights,
    // into the register's record (its tangents stay).
    void copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request) override;
    // Recomputes the tangents of each keyframe of the list from its
    // neighbours in the list.
    void updateKeyframes(const CKeyframeRefList& keyframes) override;

    // The changed keyframe k2 and both neighbours get new tangents.
    void computeTangents(const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2, const CEMemReg& k3,
                         const CEMemReg& k4) override;
    // The tangents of one keyframe from its neighbours' values; a missing
    // neighbour (1023) is mirrored from the other one. Nothing for a missing
    // current keyframe.
    void computeKeyframeTangents(const CEMemReg& previous, const CEMemReg& current, const CEMemReg& next);

    const CKfPathIface& getPath() const { return *mPath; }

private:
    // The constrained cubic between the request's keyframes at its weights,
    // or the source's value while the path holds.
    float curveValue(const CEMemRecallRequest& request);

    const CKfPathIface* mPath;
};
