// The register storage of an E-MEM sublevel: for every register a list of
// pages (one per keyframe), each holding one element per attached member
// of each kind. Register parameters of the sublevel attach to it once and
// keep their member index.
//
// A register without its own page reads the default page, which holds each
// member's factory default; writing a register creates its page as a copy
// of the default page. Reads allocate nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emem/EMemReg.h"

enum eEMemMemberKind : uint8_t {
    kMemberFloat,
    kMemberU16,
    kMemberBool,
    kMemberKeyframe,
    // Keyframe records of dual-range floats, in the secondary record arrays
    // (the working buffer also in its third array).
    kMemberDual,
    kMemberRotation,
    // 4-byte unsigned values and strings.
    kMemberU32,
    kMemberString,
    kMemberKindCount,
};

class CEMemPage {
public:
    // Primary (index 0) and secondary (1) arrays per kind.
    std::vector<float> mFloats[2];
    std::vector<uint16_t> mU16s[2];
    std::vector<uint8_t> mBools[2];
    std::vector<CKeyframeRecord> mRecords[2];
    std::vector<CRotationRecord> mRotations[2];
    std::vector<uint32_t> mU32s[2];
    std::vector<std::string> mStrings[2];
    // The working buffer's 16:9 values of dual-range floats; empty in the
    // pages of other registers.
    std::vector<CKeyframeRecord> mThirdRecords;

    template <typename E>
    std::vector<E>& array(bool secondary);
    template <typename E>
    const std::vector<E>& array(bool secondary) const
    {
        return const_cast<CEMemPage*>(this)->array<E>(secondary);
    }
};

template <>
inline std::vector<float>& CEMemPage::array<float>(bool secondary)
{
    return mFloats[secondary ? 1 : 0];
}
template <>
inline std::vector<uint16_t>& CEMemPage::array<uint16_t>(bool secondary)
{
    return mU16s[secondary ? 1 : 0];
}
template <>
inline std::vector<uint8_t>& CEMemPage::array<uint8_t>(bool secondary)
{
    return mBools[secondary ? 1 : 0];
}
template <>
inline std::vector<CKeyframeRecord>& CEMemPage::array<CKeyframeRecord>(bool secondary)
{
    return mRecords[secondary ? 1 : 0];
}

template <>
inline std::vector<CRotationRecord>& CEMemPage::array<CRotationRecord>(bool secondary)
{
    return mRotations[secondary ? 1 : 0];
}

template <>
inline std::vector<uint32_t>& CEMemPage::array<uint32_t>(bool secondary)
{
    return mU32s[secondary ? 1 : 0];
}

template <>
inline std::vector<std::string>& CEMemPage::array<std::string>(bool secondary)
{
    return mStrings[secondary ? 1 : 0];
}

class CEMemPageHolder {
public:
    CEMemPageHolder() = default;

    // The member index of a newly attached member of the kind: the kind's
    // counter, which then moves on.
    uint16_t attach(eEMemMemberKind kind)
    {
        if (mCounters[kind] == UINT16_MAX) {
            mOverflow = true;
        }
        return mCounters[kind]++;
    }
    // After the members attached: non-zero when the store cannot hold them
    // (more members of a kind than an index reaches).
    int checkStorage() const { return mOverflow ? 1 : 0; }
    uint16_t getMemberCount(eEMemMemberKind kind) const { return mCounters[kind]; }

    // The page of the reference; the default page when the register has no
    // page of that index (or holds no values: 1023).
    const CEMemPage& getPage(const CEMemReg& ref) const;
    // The page to write, created (with the pages before it) from the default
    // page when missing; null for a register outside 0-1003.
    CEMemPage* getWritablePage(const CEMemReg& ref);
    CEMemPage& getDefaultPage() { return mDefaultPage; }
    // Appends a page made from the source to the register's pages
    // ("ERROR: CEMemPageHolder: user default register already has a page!"
    // when it has one, and appended all the same).
    void addPage(const CEMemReg& ref, const CEMemPage& source);
    // The default page becomes a copy of the source.
    void setDefaultPage(const CEMemPage& source) { mDefaultPage = source; }

    uint16_t getPageCount(uint16_t reg) const;
    // Makes the register hold exactly count pages (new ones from the default
    // page); for the E-MEM when keyframes are added or removed.
    void setPageCount(uint16_t reg, uint16_t count);

    // An element of a member as stored for the reference (the default page's
    // when the page has none yet).
    template <typename E>
    E readMember(const CEMemReg& ref, uint16_t index, bool secondary = false) const
    {
        return elementOf<E>(getPage(ref), index, secondary);
    }
    // The same without a copy (strings read every field).
    template <typename E>
    const E& memberRef(const CEMemReg& ref, uint16_t index, bool secondary = false) const
    {
        static const E kNone{};
        const std::vector<E>& values = getPage(ref).array<E>(secondary);
        if (index < values.size()) {
            return values[index];
        }
        const std::vector<E>& defaults = mDefaultPage.array<E>(secondary);
        return index < defaults.size() ? defaults[index] : kNone;
    }
    // The element to write; null for a register outside 0-1003.
    template <typename E>
    E* writableMember(const CEMemReg& ref, uint16_t index, bool secondary = false)
    {
        CEMemPage* page = getWritablePage(ref);
        return page != nullptr ? &grownElement<E>(*page, index, secondary) : nullptr;
    }
    template <typename E>
    E& defaultMember(uint16_t index, bool secondary = false)
    {
        return grownElement<E>(mDefaultPage, index, secondary);
    }

    // The third keyframe-record array (dual-range 16:9 values of the working
    // buffer).
    CKeyframeRecord readThirdRecord(const CEMemReg& ref, uint16_t index) const
    {
        return valueIn(getPage(ref).mThirdRecords, mDefaultPage.mThirdRecords, index);
    }
    CKeyframeRecord* writableThirdRecord(const CEMemReg& ref, uint16_t index)
    {
        CEMemPage* page = getWritablePage(ref);
        return page != nullptr ? &grownIn(page->mThirdRecords, mDefaultPage.mThirdRecords, index) : nullptr;
    }
    CKeyframeRecord& defaultThirdRecord(uint16_t index)
    {
        return grownIn(mDefaultPage.mThirdRecords, mDefaultPage.mThirdRecords, index);
    }

    // For every page of the source register (its default page when it has
    // none), the member's element into the same page of the target register.
    void copyMember(const CEMemReg& from, const CEMemReg& to, uint16_t index, eEMemMemberKind kind,
                    bool secondary);

    // Every page of the source register (none: none) becomes the target's.
    void copyRegisterPages(const CEMemReg& from, const CEMemReg& to);

    // The register parameters that keep their own values (one per
    // register) and attached to this store, one list per value kind.
    void addHook(eEMemMemberKind kind, CRegParamHook* hook) { mHooks[kind].push_back(hook); }
    const std::vector<CRegParamHook*>& getHooks(eEMemMemberKind kind) const { return mHooks[kind]; }

    CEMemPageHolder(const CEMemPageHolder&) = delete;
    CEMemPageHolder& operator=(const CEMemPageHolder&) = delete;

private:
    template <typename E>
    E elementOf(const CEMemPage& page, uint16_t index, bool secondary) const
    {
        return valueIn(page.array<E>(secondary), mDefaultPage.array<E>(secondary), index);
    }
    template <typename E>
    static E valueIn(const std::vector<E>& values, const std::vector<E>& defaults, uint16_t index)
    {
        if (index < values.size()) {
            return values[index];
        }
        return index < defaults.size() ? defaults[index] : E();
    }
    // The page's element, the array grown from the default page first when
    // the member attached after the page was made.
    template <typename E>
    E& grownElement(CEMemPage& page, uint16_t index, bool secondary)
    {
        return grownIn(page.array<E>(secondary), mDefaultPage.array<E>(secondary), index);
    }
    template <typename E>
    static E& grownIn(std::vector<E>& values, const std::vector<E>& defaults, uint16_t index)
    {
        if (index >= values.size()) {
            const size_t start = values.size();
            values.resize(size_t(index) + 1);
            if (&values != &defaults) {
                for (size_t i = start; i < values.size() && i < defaults.size(); ++i) {
                    values[i] = defaults[i];
                }
            }
        }
        return values[index];
    }
    template <typename E>
    void copyElement(const CEMemReg& from, const CEMemReg& to, uint16_t index, bool secondary);

    std::array<uint16_t, kMemberKindCount> mCounters{};
    bool mOverflow = false;
    std::array<std::vector<CRegParamHook*>, kMemberKindCount> mHooks;
    CEMemPage mDefaultPage;
    std::array<std::vector<std::unique_ptr<CEMemPage>>, kRegCount> mPages;
};
