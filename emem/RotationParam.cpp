#include "emem/RotationParam.h"

namespace rotation {

CVector4 normalised(const CVector4& v)
{
    const float n = static_cast<float>(std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                                 static_cast<double>(v.z) * v.z + static_cast<double>(v.w) * v.w));
    if ((n >= 1.0f - 0.000003f && n <= 1.0f + 0.000003f) || !(n > 0.0f) || !std::isfinite(n)) {
        return v;
    }
    return CVector4(v.x / n, v.y / n, v.z / n, v.w / n);
}

CVector4 delta(const CVector4& from, const CVector4& to)
{
    const CVector4 conjugate(-from.x, -from.y, -from.z, from.w);
    return conjugate * to;
}

CVector4 fromRecord(const float (&c)[4]) { return CVector4(c[0], c[1], c[2], c[3]); }

void toRecord(const CVector4& v, float (&c)[4])
{
    c[0] = v.x;
    c[1] = v.y;
    c[2] = v.z;
    c[3] = v.w;
}

}  // namespace rotation

void CRegParamTemplate<CVector4>::attach(CEMemPageStore& owner)
{
    if (mOwner != nullptr) {
        return;
    }
    mOwner = &owner;
    mMemberIndex = owner.attach(kMemberRotation);
    rotation::toRecord(mFactoryDefault, owner.defaultMember<CRotationRecord>(mMemberIndex).mValue);
}

CRotationRecord CRegParamTemplate<CVector4>::record(const CEMemReg& ref) const
{
    if (mOwner == nullptr) {
        CRotationRecord none;
        rotation::toRecord(mFactoryDefault, none.mValue);
        return none;
    }
    return mOwner->readMember<CRotationRecord>(ref, mMemberIndex);
}

CRotationRecord* CRegParamTemplate<CVector4>::writableRecord(const CEMemReg& ref)
{
    return mOwner != nullptr ? mOwner->writableMember<CRotationRecord>(ref, mMemberIndex) : nullptr;
}

void CRegParamTemplate<CVector4>::setRegisterValue(const CEMemReg& ref, const CVector4& value)
{
    if (CRotationRecord* rec = writableRecord(ref)) {
        rotation::toRecord(value, rec->mValue);
    }
}

bool CRegParamTemplate<CVector4>::writeRegisterValue(std::ostream& out, const CRegisterTarget& target)
{
    const CVector4 v = target.isLive() ? mCurrent : registerValue(target.getRegRef());
    numbertext::putFloat(out, v.x);
    for (const float c : {v.y, v.z, v.w}) {
        out << '\t';
        numbertext::putFloat(out, c);
    }
    return true;
}

bool CRegParamTemplate<CVector4>::readRegisterValue(std::istream& in, const CRegisterTarget& target)
{
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int read = 0;
    for (; read < 4; ++read) {
        float value;
        if (!(in >> value) || !std::isfinite(value)) {
            break;
        }
        c[read] = value;
    }
    if (read == 0) {
        return false;
    }
    // A stream of several values goes on after the fourth; a short value
    // text ends here.
    in.clear(in.rdstate() & ~std::ios::failbit);
    const CVector4 value = rotation::fromRecord(c);
    // A zero rotation has no direction (it would turn into NaN on the
    // engines): refused, and the default rotation stands in.
    if (value.dot(value) == 0.0) {
        if (target.isLive()) {
            mCurrent = mFactoryDefault;
        } else {
            setRegisterValue(target.getRegRef(), mFactoryDefault);
        }
        return false;
    }
    if (target.isLive()) {
        set(value);
    } else {
        setRegisterValue(target.getRegRef(), value);
    }
    return true;
}

void CRegParamTemplate<CVector4>::recallFromRequest(const CEMemRecallRequest& request)
{
    if (!request.mLeave) {
        if (!request.mTransition) {
            mCurrent = registerValue(request.mSource);
        } else if (request.mCut1 || request.mCut2) {
            mCurrent = registerValue(request.mTarget);
        }
    }
    clearSetState();
}

void CRegParamTemplate<CVector4>::recallRegister(const CEMemReg& reg)
{
    mCurrent = registerValue(reg);
    if (reg.mRegister == kRegScratch) {
        ++mSetCount;
    } else {
        clearSetState();
    }
}

void CRegParamTemplate<CVector4>::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    if (mOwner != nullptr) {
        mOwner->copyMember(from, to, mMemberIndex, kMemberRotation, false);
    }
}

void CRegParamTemplate<CVector4>::swapWithUserDefault(const CEMemReg& reg)
{
    const CVector4 value = registerValue(reg);
    setRegisterValue(reg, registerValue(gEMemRegUserDefault));
    setRegisterValue(gEMemRegUserDefault, value);
}

void CRegParamTemplate<CVector4>::swapCurrentWithUserDefault()
{
    const CVector4 value = mCurrent;
    mCurrent = registerValue(gEMemRegUserDefault);
    setRegisterValue(gEMemRegUserDefault, value);
    clearSetState();
}

void CRegParamTemplate<CVector4>::workingBuffer(int mode)
{
    setRegisterValue(gEMemRegUserDefault, mCurrent);
    if (mode == 0) {
        setRegisterValue(gEMemRegWorkingBuffer, mFactoryDefault);
    } else if (mode == 1) {
        setRegisterValue(gEMemRegWorkingBuffer, mCurrent);
    } else {
        set(registerValue(gEMemRegWorkingBuffer));
    }
}
