// Dual-range register parameters: dual-range floats with one interpolated
// keyframe record per register and page, in the secondary record arrays of
// the owner's pages. The working buffer (1001) keeps two records per
// member: table A (4:3) in the secondary array and table B (16:9) in the
// third array; a single-value access to it uses the table named by the
// working-buffer selector. Saved under the "DRegIntrp" tag.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "api/cpi/DualParam.h"
#include "api/cpi/PIDDictionary.h"
#include "emem/RegParamTemplates.h"
#include "emem/CurvePath.h"

template <typename T>
class CDRegParamTemplate;

template <>
class CDRegParamTemplate<float> : public CDualRangeMixin<CRegParamBaseTemplate<float>> {
public:
    // Empty name, triples 0 (so the factory default is 0), current = the
    // default.
    CDRegParamTemplate(uint16_t pid, bool readOnly, float defA);

    // Clamped into the selected triple, stored as its factory default.
    void setDefault(float value) override { storeDefault(clampToSelected(value)); }

    // Both selectors, as the owner sets them when the aspect ratio changes.
    void selectAspect(uint16_t aspectCode)
    {
        CDualRangeMixin::selectAspect(aspectCode);
        mWbSelector = aspectCode == kAspectRatio16X9 ? 1 : 0;
    }
    void selectWorkingBufferTable(bool tableB) { mWbSelector = tableB ? 1 : 0; }
    bool workingBufferTable() const { return mWbSelector != 0; }

    // Once: takes the next dual-range member index and puts default A and
    // default B into the owner's default page.
    void attach(CEMemPageStore& owner);
    CEMemPageStore* getOwner() const { return mOwner; }

    // The record for a reference (register 1001: the selected table).
    CKeyframeRecord record(const CEMemReg& ref) const { return tableRecord(ref, mWbSelector != 0); }
    // Register 1001 reads table B when tableB; other registers ignore it.
    CKeyframeRecord tableRecord(const CEMemReg& ref, bool tableB) const;
    // Null while unattached or outside 0-1003.
    CKeyframeRecord* writableTableRecord(const CEMemReg& ref, bool tableB);
    CKeyframeRecord* writableRecord(const CEMemReg& ref) { return writableTableRecord(ref, mWbSelector != 0); }

    float registerValue(const CEMemReg& reg) const override { return record(reg).mValue; }
    void setRegisterValue(const CEMemReg& reg, float value) override;

    // ---- value part ----
    void setWorkingBufferToDefault() override;
    bool writeRegisterValue(std::ostream& out, const CRegisterTarget& target) override;
    bool readRegisterValue(std::istream& in, const CRegisterTarget& target) override;
    bool isRegisterDefault() override;
    void setTargetRegisterToDefault() override;

    // ---- register operations ----
    void learnRegister(const CEMemLearnRequest& request) override { learnRegisterBody(*this, request); }
    // Whole records for every page.
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;

protected:
    // A stored value checked against one triple: itself when inside, else
    // that triple's default with the " Outranger " line.
    float validateIn(const CDualTriple& triple, double value) const;

    CEMemPageStore* mOwner = nullptr;
    uint16_t mMemberIndex = 0;
    uint8_t mWbSelector = 0;
};

template <typename T>
class CDRegIntrpParamTemplate;

// The interpolated form: follows effects along the cubic of its keyframe
// curve (the shared default curve, or its path group's).
template <>
class CDRegIntrpParamTemplate<float> : public CDRegParamTemplate<float>, public CKfTangentIface {
public:
    CDRegIntrpParamTemplate(uint16_t pid, bool readOnly, float defA, float minA, float maxA, float defB, float minB,
                            float maxB);

    // Stored unclamped as the selected triple's factory default.
    void setDefault(float value) override { storeDefault(value); }
    // Current minus latched unless absolute.
    float valueOrDelta(bool absolute) const override
    {
        const float current = mCurrent;
        return absolute ? current : current - mLatched;
    }

    // The cubic mix of the request's keyframes (or the source value when the
    // curve holds), through the rule of the selected triple.
    void copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request) override;
    void updateKeyframes(const CKeyframeRefList& keyframes) override;
    void computeTangents(const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2, const CEMemReg& k3,
                         const CEMemReg& k4) override;
    void computeKeyframeTangents(const CEMemReg& previous, const CEMemReg& current, const CEMemReg& next);
    void learnTangents(const CEMemLearnRequest& op) override { learnRequestTangents(*this, op); }

    const CKfPathIface& getPath() const { return *mPath; }

protected:
    CDRegIntrpParamTemplate(CKfPathGroup& group, uint16_t pid, bool readOnly, float defA, float minA, float maxA,
                            float defB, float minB, float maxB);

private:
    const CKfPathIface* mPath;
};

template <typename T>
class CDRegIntrpParamTemplateB;

// On the owner's keyframe path group, and a member of it.
template <>
class CDRegIntrpParamTemplateB<float> : public CDRegIntrpParamTemplate<float> {
public:
    CDRegIntrpParamTemplateB(CKfPathGroup& group, uint16_t pid, bool readOnly, float defA, float minA, float maxA,
                             float defB, float minB, float maxB)
        : CDRegIntrpParamTemplate<float>(group, pid, readOnly, defA, minA, maxA, defB, minB, maxB)
    {
    }
};

// The screen-unit leaf of the path-group form (value type 16); the owner
// says whether it wraps. Dual-range parameters are not counted in the
// memory statistics.
class CDRegIntrpParamScreenUnit : public CDRegIntrpParamTemplateB<float> {
public:
    CDRegIntrpParamScreenUnit(CKfPathGroup& group, uint16_t pid, float defA, float minA, float maxA, float defB,
                              float minB, float maxB, bool wrap)
        : CDRegIntrpParamTemplateB<float>(group, pid, false, defA, minA, maxA, defB, minB, maxB)
    {
        mValueType = kParamTypeScreenUnit;
        mWrap = wrap ? 1 : 0;
    }
};
