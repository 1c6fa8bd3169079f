/*
 * Holds dual-range float parameters whose keyframe records live in the pages of an owning store,
 * found through a member index taken at attach. Register reads and writes meet in tableRecord and
 * writableTableRecord, which pick the second or third record array for the working buffer and
 * ignore the table for other registers. Before attach, reads fall back to defaults and register
 * writes are dropped. The interpolated form adds a curve path, which decides on recall between
 * holding the source value and mixing two keyframes, and hands tangent work to shared helpers.
 */
#include "emem/DRegParam.h"

#include <cmath>

namespace {

bool isWorkingBuffer(const CEMemReg& ref) { return ref.mRegister == kRegWorkingBuffer; }

// One number of a value text: finite, and followed by white space or the
// end of the text.
bool readNumber(std::istream& in, double& value)
{
    if (!(in >> value) || !std::isfinite(value)) {
        return false;
    }
    // Peeking leaves the separator in the stream for the next read. "1.5" followed by a tab
    // passes, "1.5x" fails.
    const int next = in.peek();
    return next == std::char_traits<char>::eof() || std::isspace(next) != 0;
}

bool atEnd(std::istream& in)
{
    // Extracting a char skips white space, so trailing blanks still count as the end while a third
    // number does not.
    char extra;
    return !(in >> extra);
}

}  // namespace

CDRegParamTemplate<float>::CDRegParamTemplate(uint16_t pid, bool readOnly, float defA)
    : CDualRangeMixin<CRegParamBaseTemplate<float>>(pid, readOnly, defA, 0.0f, 0.0f)
{
    mirror();
}

void CDRegParamTemplate<float>::attach(CEMemPageStore& owner)
{
    // The first owner stays: a second attach would take another member index and leave the stored
    // records behind under the old one.
    if (mOwner != nullptr) {
        return;
    }
    mOwner = &owner;
    mMemberIndex = owner.attach(kMemberDual);
    owner.defaultMember<CKeyframeRecord>(mMemberIndex, true).mValue = mTriples[0].mDefault;
    owner.defaultThirdRecord(mMemberIndex).mValue = mTriples[1].mDefault;
}

CKeyframeRecord CDRegParamTemplate<float>::tableRecord(const CEMemReg& ref, bool tableB) const
{
    // Without pages there is nothing stored, so the working buffer answers with the default of the
    // table asked for and other registers with the factory default.
    if (mOwner == nullptr) {
        CKeyframeRecord none;
        none.mValue = isWorkingBuffer(ref) ? mTriples[tableB ? 1 : 0].mDefault : mFactoryDefault;
        return none;
    }
    // The user-default register keeps both tables in its first page.
    const CEMemReg at = isWorkingBuffer(ref) ? gEMemRegWorkingBuffer : ref;
    if (isWorkingBuffer(ref) && tableB) {
        return mOwner->readThirdRecord(at, mMemberIndex);
    }
    return mOwner->readMember<CKeyframeRecord>(at, mMemberIndex, true);
}

CKeyframeRecord* CDRegParamTemplate<float>::writableTableRecord(const CEMemReg& ref, bool tableB)
{
    // Null tells the caller to drop the write; the callers here test for it.
    if (mOwner == nullptr) {
        return nullptr;
    }
    const CEMemReg at = isWorkingBuffer(ref) ? gEMemRegWorkingBuffer : ref;
    if (isWorkingBuffer(ref) && tableB) {
        return mOwner->writableThirdRecord(at, mMemberIndex);
    }
    return mOwner->writableMember<CKeyframeRecord>(at, mMemberIndex, true);
}

void CDRegParamTemplate<float>::setRegisterValue(const CEMemReg& reg, float value)
{
    if (CKeyframeRecord* rec = writableRecord(reg)) {
        rec->mValue = value;
    }
}

void CDRegParamTemplate<float>::setWorkingBufferToDefault()
{
    // Both tables are reset whatever the selector says, so a later switch of table also finds its
    // own default.
    for (int table = 0; table < 2; ++table) {
        if (CKeyframeRecord* rec = writableTableRecord(gEMemRegWorkingBuffer, table != 0)) {
            rec->mValue = mTriples[table].mDefault;
        }
    }
}

bool CDRegParamTemplate<float>::writeRegisterValue(std::ostream& out, const CRegisterTarget& target)
{
    if (target.isLive()) {
        numbertext::putFloat(out, mCurrent);
        return true;
    }
    const CEMemReg ref = target.getRegRef();
    // Table A goes first, then a tab, then table B. readRegisterValue relies on this order and on
    // exactly two numbers.
    if (isWorkingBuffer(ref)) {
        numbertext::putFloat(out, tableRecord(ref, false).mValue);
        out << '\t';
        numbertext::putFloat(out, tableRecord(ref, true).mValue);
    } else {
        numbertext::putFloat(out, registerValue(ref));
    }
    return true;
}

float CDRegParamTemplate<float>::validateIn(const CDualTriple& triple, double value) const
{
    // Both limits are inclusive. With range -1 to 1 and default 0, 1.0 is kept, while 1.5 is
    // reported and becomes 0.
    if (value >= triple.mMin && value <= triple.mMax) {
        return static_cast<float>(value);
    }
    // A default lying outside its own range is returned without a report.
    if (value != triple.mDefault) {
        regparam::reportOutranger(mPID, value, triple.mDefault);
    }
    return triple.mDefault;
}

bool CDRegParamTemplate<float>::readRegisterValue(std::istream& in, const CRegisterTarget& target)
{
    const CEMemReg ref = target.getRegRef();
    if (!target.isLive() && isWorkingBuffer(ref)) {
        // Both tables, each checked against its own triple, so that a
        // damaged file cannot become the current value on recall.
        double a;
        double b;
        // Both numbers are parsed before either table is written, so a short or overlong text
        // leaves the two records unchanged.
        if (!readNumber(in, a) || !readNumber(in, b) || !atEnd(in)) {
            return false;
        }
        for (int table = 0; table < 2; ++table) {
            if (CKeyframeRecord* rec = writableTableRecord(ref, table != 0)) {
                rec->mValue = validateIn(mTriples[table], table == 0 ? a : b);
            }
        }
        return true;
    }
    double value;
    if (!readNumber(in, value)) {
        return false;
    }
    const float checked = validateIn(mTriples[this->sel()], value);
    if (target.isLive()) {
        mCurrent = checked;
    } else {
        setRegisterValue(ref, checked);
    }
    return true;
}

bool CDRegParamTemplate<float>::isRegisterDefault()
{
    // The register comes from the global target, which has to be set before the call. For the
    // working buffer both tables must match their defaults exactly.
    const CEMemReg ref = gRegisterTarget.getRegRef();
    if (isWorkingBuffer(ref)) {
        return tableRecord(ref, false).mValue == mTriples[0].mDefault &&
               tableRecord(ref, true).mValue == mTriples[1].mDefault;
    }
    return registerValue(ref) == mFactoryDefault;
}

void CDRegParamTemplate<float>::setTargetRegisterToDefault()
{
    const CEMemReg ref = gRegisterTarget.getRegRef();
    if (isWorkingBuffer(ref)) {
        setWorkingBufferToDefault();
    } else {
        setRegisterValue(ref, mFactoryDefault);
    }
}

void CDRegParamTemplate<float>::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    if (mOwner == nullptr || !to.holdsValues()) {
        return;
    }
    const uint16_t count = mOwner->getPageCount(from.mRegister);
    // A page count of 0 still copies page 0.
    const uint16_t pages = count == 0 ? 1 : count;
    for (uint16_t p = 0; p < pages; ++p) {
        // The record is taken by value before the target is made writable, so the copy holds no
        // pointer into the source page.
        const CKeyframeRecord rec = record(CEMemReg{from.mRegister, p});
        if (CKeyframeRecord* target = writableRecord(CEMemReg{to.mRegister, p})) {
            *target = rec;
        }
    }
}

CDRegIntrpParamTemplate<float>::CDRegIntrpParamTemplate(uint16_t pid, bool readOnly, float defA, float minA,
                                                        float maxA, float defB, float minB, float maxB)
    : CDRegParamTemplate<float>(pid, readOnly, defA), mPath(&CDefaultKfPath::forFamily(1))
{
    // The base constructor ran with zero ranges and default A only, so mirror() has to run again
    // once both real triples are in place.
    mTriples[0] = CDualTriple{minA, maxA, defA};
    mTriples[1] = CDualTriple{minB, maxB, defB};
    mirror();
}

CDRegIntrpParamTemplate<float>::CDRegIntrpParamTemplate(CKfPathGroup& group, uint16_t pid, bool readOnly,
                                                        float defA, float minA, float maxA, float defB, float minB,
                                                        float maxB)
    : CDRegIntrpParamTemplate<float>(pid, readOnly, defA, minA, maxA, defB, minB, maxB)
{
    // The delegated constructor has already set the shared default curve. The group replaces it
    // before addParam hands out this object.
    mPath = &group;
    group.addParam(this);
}

void CDRegIntrpParamTemplate<float>::copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request)
{
    const CKeyframeRecord source = record(request.mSource);
    float value = source.mValue;
    if (!mPath->isHoldOn()) {
        const CKeyframeRecord target = record(request.mTarget);
        // A cubic can overshoot its end values, hence the constrain. A held source value is stored
        // as it is, and the register's tangents stay untouched either way.
        value = constrain(
            keyframeCubic(request.mWeights, source.mValue, source.mOutTangent, target.mValue, target.mInTangent));
    }
    setRegisterValue(reg, value);
}

void CDRegIntrpParamTemplate<float>::updateKeyframes(const CKeyframeRefList& keyframes)
{
    updateKeyframeList(*this, keyframes);
}

void CDRegIntrpParamTemplate<float>::computeTangents(const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2,
                                                     const CEMemReg& k3, const CEMemReg& k4)
{
    computeChangedKeyframeTangents(*this, k0, k1, k2, k3, k4);
}

void CDRegIntrpParamTemplate<float>::computeKeyframeTangents(const CEMemReg& previous, const CEMemReg& current,
                                                             const CEMemReg& next)
{
    // Passing mPath makes a parameter on a path group take its tangents from the group's curve.
    setFloatKeyframeTangents(*this, *mPath, previous, current, next);
}
