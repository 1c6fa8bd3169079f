// Register parameters: typed parameters that also keep one value per E-MEM
// register, so that the E-MEM can learn, recall, copy, swap and save them.
//
// The signed 16-bit family and the level templates keep their own array of
// 1004 values; the bool, 16-bit, 32-bit, float and string families keep
// theirs in the storage pages of the E-MEM sublevel they attach to (one
// value per register and page). A register outside 0-1003 (1023, none)
// reads as the factory default and takes no value.
//
// Recall, copy and swap allocate nothing once the registers they write hold
// pages; a register's first write creates its page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "api/cpi/NumberText.h"
#include "api/cpi/ParamTemplates.h"
#include "emem/RegIfaces.h"
#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "emem/RegLearn.h"

// The streaming record: while its live flag (use current) is set, the value
// operations act on current values (a feature's state copied as text); its
// third word is the copy/swap feature number. One per thread, as the
// register target.
extern thread_local CRegisterTarget gRegStreamContext;

namespace regparam {

// "Error: reached CRegParamBaseTemplate<>::learnRegister()!"
void reportBaseLearn();
// The line of a stored value outside the range, printed whatever the
// switches say (as the template layer's validate prints it).
void reportOutranger(uint16_t pid, double value, double factoryDefault);

// out << value (floats through the number text's short path).
template <typename V>
void writeValue(std::ostream& out, const V& value)
{
    if constexpr (std::is_floating_point<V>::value) {
        numbertext::putFloat(out, value);
    } else {
        out << value;
    }
}

}  // namespace regparam

template <typename T>
class CRegParamBaseTemplate : public CParamBaseTemplate<T>, public CRegOpsIface, public CRegParamHook {
public:
    using Arg = typename CParamBaseTemplate<T>::Arg;
    // A stored value as read: a reference for strings (read every field,
    // compared before they are assigned), a copy otherwise.
    using Ref = paramkind::Arg<T>;

    // Empty name (the PID's name is used; a parameter without a PID, 0,
    // names itself); range as given; the default is the factory default as
    // it is (not clamped).
    CRegParamBaseTemplate(uint16_t pid, bool readOnly, Arg def, Arg minimum, Arg maximum, const char* name = "")
        : CParamBaseTemplate<T>(pid, readOnly, def, name)
    {
        this->mMin = minimum;
        this->mMax = maximum;
        setDefault(def);
    }
    ~CRegParamBaseTemplate() override = default;

    void setDefault(Arg value) override { CParamValue<T>::setDefault(value); }

    // ---- storage ----
    // The value stored for the register reference.
    virtual Ref registerValue(const CEMemReg& reg) const = 0;
    virtual void setRegisterValue(const CEMemReg& reg, Arg value) = 0;

    // ---- value part ----
    virtual void setRegisterToDefault(const CEMemReg& reg) { setRegisterValue(reg, this->mFactoryDefault); }
    virtual void restoreConstructionDefault()
    {
        paramkind::CTextGuard<T> guard;
        this->mCurrent = this->mConstructionDefault;
    }
    virtual void setWorkingBufferToDefault() { setRegisterValue(gEMemRegWorkingBuffer, this->mFactoryDefault); }
    // Writes the value of the target's register (the current value when the
    // target is live); false when the target is not this parameter's to save.
    virtual bool writeRegisterValue(std::ostream& out, const CRegisterTarget& target)
    {
        paramkind::CTextGuard<T> guard;
        if (target.isLive()) {
            regparam::writeValue(out, paramkind::valueOf(this->mCurrent));
            return true;
        }
        if (!takesPart(target)) {
            return false;
        }
        regparam::writeValue(out, registerValue(target.getRegRef()));
        return true;
    }
    // Reads a value, validates it and stores it for the target's register
    // (as the current value when live, counters untouched). False, storing
    // nothing, when the target is not this parameter's or the text is not a
    // whole number of the kind ("true"/"false" for bools).
    virtual bool readRegisterValue(std::istream& in, const CRegisterTarget& target)
    {
        if (!target.isLive() && !takesPart(target)) {
            return false;
        }
        T value{};
        if (!parseValue(in, value)) {
            return false;
        }
        return storeReadValue(value, target);
    }
    // What readRegisterValue stores once it has the value.
    bool storeReadValue(Arg value, const CRegisterTarget& target)
    {
        if (!target.isLive() && !takesPart(target)) {
            return false;
        }
        if (target.isLive()) {
            paramkind::CTextGuard<T> guard;
            this->mCurrent = value;
        } else {
            setRegisterValue(target.getRegRef(), value);
        }
        return true;
    }
    // On the register that gRegisterTarget names (the current value when
    // the target is live).
    virtual bool isRegisterDefault()
    {
        paramkind::CTextGuard<T> guard;
        if (gRegisterTarget.isLive()) {
            return !(this->mCurrent < this->mFactoryDefault || this->mFactoryDefault < this->mCurrent);
        }
        if (!takesPart(gRegisterTarget)) {
            return true;
        }
        return registerValue(gRegisterTarget.getRegRef()) == this->mFactoryDefault;
    }
    virtual void setTargetRegisterToDefault()
    {
        if (gRegisterTarget.isLive()) {
            paramkind::CTextGuard<T> guard;
            this->mCurrent = this->mFactoryDefault;
        } else if (takesPart(gRegisterTarget)) {
            setRegisterValue(gRegisterTarget.getRegRef(), this->mFactoryDefault);
        }
    }

    // ---- register operations ----
    void recallFromRequest(const CEMemRecallRequest& request) override
    {
        paramkind::CTextGuard<T> guard;
        if (!(mHonoursLeave && request.mLeave)) {
            // In an effect the value jumps on a cut only.
            if (!request.mTransition) {
                takeStored(registerValue(request.mSource));
            } else if (request.mCut1 || request.mCut2) {
                takeStored(registerValue(request.mTarget));
            }
        }
        clearSetState();
    }
    void learnRegister(const CEMemLearnRequest&) override { regparam::reportBaseLearn(); }
    // Register 1023 (none) is no register: recall, copy and swap leave
    // everything as it is.
    void recallRegister(const CEMemReg& reg) override
    {
        if (!reg.holdsValues()) {
            return;
        }
        paramkind::CTextGuard<T> guard;
        takeStored(registerValue(reg));
        if (reg.mRegister == kRegScratch) {
            // Counts as a set, so that it is issued.
            ++this->mSetCount;
        } else {
            clearSetState();
        }
    }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override
    {
        if (from.holdsValues()) {
            setRegisterValue(to, registerValue(from));
        }
    }
    void swapWithUserDefault(const CEMemReg& reg) override
    {
        if (!reg.holdsValues()) {
            return;
        }
        paramkind::CTextGuard<T> guard;
        const T value = registerValue(reg);
        setRegisterValue(reg, registerValue(gEMemRegUserDefault));
        setRegisterValue(gEMemRegUserDefault, value);
    }
    void swapCurrentWithUserDefault() override
    {
        paramkind::CTextGuard<T> guard;
        const T value = this->mCurrent;
        takeStored(registerValue(gEMemRegUserDefault));
        setRegisterValue(gEMemRegUserDefault, value);
        clearSetState();
    }
    void workingBuffer(int mode) override
    {
        paramkind::CTextGuard<T> guard;
        setRegisterValue(gEMemRegUserDefault, this->mCurrent);
        if (mode == 0) {
            setRegisterValue(gEMemRegWorkingBuffer, this->mFactoryDefault);
        } else if (mode == 1) {
            setRegisterValue(gEMemRegWorkingBuffer, this->mCurrent);
        } else {
            this->mCurrent = this->constrain(registerValue(gEMemRegWorkingBuffer));
            if constexpr (!paramkind::kIsText<T>) {
                ++this->mSetCount;
            }
        }
    }
    // Current = the value through constrain; the set counter stays.
    virtual void setCurrentConstrained(Arg value)
    {
        paramkind::CTextGuard<T> guard;
        this->mCurrent = this->constrain(value);
    }

    // ---- register hook ----
    void copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request) override
    {
        setRegisterValue(reg, registerValue(request.mSource));
    }
    void copyRegisterValue(const CEMemReg& to, const CEMemReg& from) override
    {
        setRegisterValue(to, registerValue(from));
    }
    void storeCurrent(const CEMemReg& reg) override
    {
        paramkind::CTextGuard<T> guard;
        setRegisterValue(reg, this->mCurrent);
    }
    void updateKeyframes(const CKeyframeRefList&) override {}

    // ---- learn, by model ----
    // Code 1: the parameter's storage joins the store the request names.
    virtual void attachFromRequest(const CEMemLearnRequest&) {}
    // Code 4 for all keyframes: every page of the request's register takes
    // the value (one value per register: the register itself).
    virtual void applyToAllPages(const CEMemLearnRequest& op) { setRegisterValue(op.mRegister, this->get()); }
    // After codes 3 to 7: the tangents the request asks for (interpolated
    // kinds only).
    virtual void learnTangents(const CEMemLearnRequest&) {}

    // Set counter 0, changed flag clear (recall and learn).
    void clearSetState()
    {
        this->mSetCount = 0;
        this->mChanged = 0;
    }

protected:
    // Whether the value operations act for the target (self-stored
    // parameters: keyframe 1 only).
    virtual bool takesPart(const CRegisterTarget&) const { return true; }

    // A recalled value, as stored; bools and strings count it as a change.
    // A string is compared first, so that an unchanged one is not copied.
    void takeStored(Ref value)
    {
        if constexpr (paramkind::kIsText<T>) {
            if (this->mCurrent != value) {
                this->mCurrent = value;
            }
        } else {
            this->mCurrent = value;
        }
        if constexpr (paramkind::kIsBool<T> || paramkind::kIsText<T>) {
            ++this->mChangeCount;
        }
    }

    // The stream's text as a validated value of the kind. A number outside
    // the range (also outside what the kind holds) gives the factory default
    // with the " Outranger " line.
    bool parseValue(std::istream& in, T& value)
    {
        if constexpr (paramkind::kIsText<T>) {
            // Strings are taken as read, up to a tab (the separator of a
            // streamed state) or the end.
            std::getline(in, value, '\t');
            return !in.bad();
        } else {
            return parseNumber(in, value);
        }
    }
    bool parseNumber(std::istream& in, T& value)
    {
        using Wide = std::conditional_t<std::is_floating_point<T>::value, double, long long>;
        Wide wide{};
        if constexpr (paramkind::kIsBool<T>) {
            bool b = false;
            numbertext::getBool(in, b);
            if (in.fail()) {
                return false;
            }
            wide = b ? 1 : 0;
        } else if constexpr (std::is_floating_point<T>::value) {
            numbertext::getDouble(in, wide);
            if (in.fail()) {
                return false;
            }
        } else if (!(in >> wide)) {
            return false;
        }
        // The value ends at white space: a stream of several values (a
        // feature's state) goes on after it.
        const int next = numbertext::peek(in);
        if (next != std::char_traits<char>::eof() && !std::isspace(next)) {
            return false;
        }
        if constexpr (paramkind::kIsBool<T>) {
            value = this->validate(wide != 0);
        } else {
            if (!(wide >= static_cast<Wide>(this->mMin) && wide <= static_cast<Wide>(this->mMax))) {
                if (wide != static_cast<Wide>(this->mFactoryDefault)) {
                    regparam::reportOutranger(this->mPID, static_cast<double>(wide),
                                              static_cast<double>(this->mFactoryDefault));
                }
                value = this->mFactoryDefault;
                return true;
            }
            value = this->validate(static_cast<T>(wide));
        }
        return true;
    }

    // CRegParamTemplate<short> takes a recall even when asked to leave.
    bool mHonoursLeave = true;
};

// The page-store kind under which a parameter of value type T is listed.
template <typename T>
constexpr eEMemMemberKind kMemberKindOf = std::is_same<T, bool>::value             ? kMemberBool
                                          : std::is_same<T, float>::value          ? kMemberFloat
                                          : std::is_same<T, uint32_t>::value       ? kMemberU32
                                          : std::is_same<T, std::string>::value    ? kMemberString
                                                                                   : kMemberU16;

// Self-stored: one value per register 0-1003, all starting at the factory
// default. Saved and loaded only when the target names the register (mode
// 1), for every keyframe; a missing element restores the default at
// keyframe 1 only, so that a file holding the value in keyframe 1 alone
// loads the same.
template <typename T>
class CRegParamArrayStore : public CRegParamBaseTemplate<T> {
public:
    using Arg = typename CRegParamBaseTemplate<T>::Arg;
    using Ref = typename CRegParamBaseTemplate<T>::Ref;

    CRegParamArrayStore(uint16_t pid, bool readOnly, Arg def, Arg minimum, Arg maximum, const char* name = "")
        : CRegParamBaseTemplate<T>(pid, readOnly, def, minimum, maximum, name), mValues(new T[kRegCount])
    {
        std::fill_n(mValues.get(), kRegCount, this->mFactoryDefault);
    }

    Ref registerValue(const CEMemReg& reg) const override
    {
        return reg.holdsValues() ? mValues[reg.mRegister] : this->mFactoryDefault;
    }
    void setRegisterValue(const CEMemReg& reg, Arg value) override
    {
        if (reg.holdsValues()) {
            mValues[reg.mRegister] = value;
        }
    }
    void learnRegister(const CEMemLearnRequest& request) override { learnRegisterBody(*this, request); }
    // No keyframes: an update of all of them only clears the marks.
    void applyToAllPages(const CEMemLearnRequest&) override {}
    void setTargetRegisterToDefault() override
    {
        if (gRegisterTarget.mKeyframe == 1) {
            CRegParamBaseTemplate<T>::setTargetRegisterToDefault();
        }
    }
    // Joins the store's list of its kind.
    void attachFromRequest(const CEMemLearnRequest& request) override
    {
        if (request.mStoreArg.mStore != nullptr) {
            request.mStoreArg.mStore->addHook(kMemberKindOf<T>, this);
        }
    }

protected:
    bool takesPart(const CRegisterTarget& target) const override { return target.mMode == 1; }

private:
    std::unique_ptr<T[]> mValues;
};

// How a page element holds the parameter's value: as itself, a bool as a
// byte, an interpolated float as the value field of its keyframe record.
template <typename T, typename E>
struct CPageElement {
    static T get(const E& element) { return static_cast<T>(element); }
    static void put(E& element, paramkind::Arg<T> value) { element = static_cast<E>(value); }
};

template <>
struct CPageElement<bool, uint8_t> {
    static bool get(uint8_t element) { return element != 0; }
    static void put(uint8_t& element, bool value) { element = value ? 1 : 0; }
};

template <>
struct CPageElement<float, CKeyframeRecord> {
    static float get(const CKeyframeRecord& element) { return element.mValue; }
    // The tangents stay.
    static void put(CKeyframeRecord& element, float value) { element.mValue = value; }
};

// Page-stored: the value lives in the owner's pages at the member index
// that attach gave. Unattached, every register reads the factory default
// and takes nothing.
template <typename T, typename E, eEMemMemberKind Kind>
class CRegParamPageStore : public CRegParamBaseTemplate<T> {
public:
    using CRegParamBaseTemplate<T>::CRegParamBaseTemplate;
    using Arg = typename CRegParamBaseTemplate<T>::Arg;
    using Ref = typename CRegParamBaseTemplate<T>::Ref;

    // Once: takes the next member index of its kind and puts the factory
    // default into the owner's default page.
    void attach(CEMemPageStore& owner)
    {
        if (mOwner != nullptr) {
            return;
        }
        mOwner = &owner;
        mMemberIndex = owner.attach(Kind);
        CPageElement<T, E>::put(owner.defaultMember<E>(mMemberIndex), this->mFactoryDefault);
    }
    CEMemPageStore* getOwner() const { return mOwner; }
    uint16_t getMemberIndex() const { return mMemberIndex; }

    Ref registerValue(const CEMemReg& reg) const override
    {
        if (mOwner == nullptr) {
            return this->mFactoryDefault;
        }
        if constexpr (paramkind::kIsText<T>) {
            return mOwner->memberRef<E>(reg, mMemberIndex);
        } else {
            return CPageElement<T, E>::get(mOwner->readMember<E>(reg, mMemberIndex));
        }
    }
    void setRegisterValue(const CEMemReg& reg, Arg value) override
    {
        if (mOwner == nullptr) {
            return;
        }
        if (E* element = mOwner->writableMember<E>(reg, mMemberIndex)) {
            CPageElement<T, E>::put(*element, value);
        }
    }
    // Every page of the source register into the same page of the target.
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override
    {
        if (mOwner != nullptr) {
            mOwner->copyMember(from, to, mMemberIndex, Kind, false);
        }
    }
    void learnRegister(const CEMemLearnRequest& request) override { learnRegisterBody(*this, request); }
    void attachFromRequest(const CEMemLearnRequest& request) override
    {
        if (request.mStoreArg.mStore != nullptr) {
            attach(*request.mStoreArg.mStore);
        }
    }
    // Every page the register has (none: nothing, the default page stays);
    // floats kept in keyframe records change their value only.
    void applyToAllPages(const CEMemLearnRequest& op) override
    {
        if (mOwner == nullptr) {
            return;
        }
        if constexpr (std::is_same<E, CKeyframeRecord>::value) {
            mOwner->spreadValue(op.mRegister, mMemberIndex, this->get(), true,
                                [this](float v) { return this->constrain(v); });
        } else {
            E element{};
            CPageElement<T, E>::put(element, this->get());
            mOwner->template fillPages<E>(op.mRegister, mMemberIndex, element);
        }
    }

protected:
    CEMemPageStore* mOwner = nullptr;
    uint16_t mMemberIndex = 0;
};

template <typename T>
class CRegParamTemplate;
template <typename T>
class CRegParamTemplateC;
template <typename T>
class CRegParamLinkedTemplate;
template <typename T>
class CRegRangeParamTemplate;

// Signed 16-bit, self-stored; a recall request's leave flag is not looked at.
template <>
class CRegParamTemplate<int16_t> : public CRegParamArrayStore<int16_t> {
public:
    CRegParamTemplate(uint16_t pid, bool readOnly, int16_t def, int16_t minimum, int16_t maximum)
        : CRegParamArrayStore<int16_t>(pid, readOnly, def, minimum, maximum)
    {
        mHonoursLeave = false;
    }
};

// Signed 16-bit, self-stored, honouring the leave flag: the base of
// feature classes, which set its range and default.
template <>
class CRegParamTemplateC<int16_t> : public CRegParamArrayStore<int16_t> {
protected:
    CRegParamTemplateC(uint16_t pid, bool readOnly, int16_t def, int16_t minimum, int16_t maximum)
        : CRegParamArrayStore<int16_t>(pid, readOnly, def, minimum, maximum)
    {
    }
};

template <>
class CRegParamTemplate<uint16_t> : public CRegParamPageStore<uint16_t, uint16_t, kMemberU16> {
public:
    CRegParamTemplate(uint16_t pid, bool readOnly, uint16_t def, uint16_t minimum, uint16_t maximum)
        : CRegParamPageStore(pid, readOnly, def, minimum, maximum)
    {
    }
};

// A bool register parameter, one byte per page. Any value is valid.
template <>
class CRegParamLinkedTemplate<bool> : public CRegParamPageStore<bool, uint8_t, kMemberBool> {
public:
    CRegParamLinkedTemplate(uint16_t pid, bool readOnly, bool def)
        : CRegParamPageStore(pid, readOnly, def, false, false)
    {
    }
};

template <>
class CRegRangeParamTemplate<float> : public CRegParamPageStore<float, float, kMemberFloat> {
public:
    CRegRangeParamTemplate(uint16_t pid, bool readOnly, float def, float minimum, float maximum)
        : CRegParamPageStore(pid, readOnly, def, minimum, maximum)
    {
    }
};

