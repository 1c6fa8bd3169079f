// The register storage of an E-MEM sublevel (its page store): for every
// register 0 to 1003 a holder with an ordered list of pages, one per
// keyframe, each holding one element per attached member of each kind.
// Register parameters of the sublevel attach once and keep their member
// index; the layout counts them and keeps the default page.
//
// A register without a page at an index reads the default page, which
// holds each member's factory default (later the user defaults as the
// sublevel started). Writers never get the default page: only page 0 of a
// register without pages is made on a write (a plain sublevel's value);
// any other missing page is skipped, since pages follow the keyframes.
// Reads allocate nothing. Register 1023 (none) has no holder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emem/Vector4.h"
#include "emem/EMemReg.h"

enum eEMemMemberKind : uint8_t {
    kMemberFloat,
    kMemberU16,
    kMemberBool,
    kMemberKeyframe,
    // Keyframe records of dual-range floats, in the secondary record arrays
    // (the user-default register also in its alternate set).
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
    // The alternate set of the user-default register's pages: the 16:9
    // values of dual-range floats; empty in the pages of other registers.
    std::vector<CKeyframeRecord> mThirdRecords;

    template <typename E>
    std::vector<E>& array(bool secondary);
    template <typename E>
    const std::vector<E>& array(bool secondary) const
    {
        return const_cast<CEMemPage*>(this)->array<E>(secondary);
    }
    // The primary and secondary sets of the source (never its alternate set).
    void copySetsFrom(const CEMemPage& source);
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

// The shape of a store's pages: how many members of each kind attached,
// and the default page.
class CEMemPageLayout {
public:
    // The member index of a newly attached member of the kind: the kind's
    // counter, which then moves on.
    uint16_t attach(eEMemMemberKind kind)
    {
        if (mCounters[kind] == UINT16_MAX) {
            mOverflow = true;
        }
        return mCounters[kind]++;
    }
    // Non-zero when the store cannot hold the attached members (more
    // members of a kind than an index reaches).
    int checkStorage() const { return mOverflow ? 1 : 0; }
    uint16_t getMemberCount(eEMemMemberKind kind) const { return mCounters[kind]; }

    // A page sized by the counts, its elements as built; null when memory
    // is exhausted. The extended page also has the alternate set.
    std::unique_ptr<CEMemPage> newPage() const;
    std::unique_ptr<CEMemPage> newExtendedPage() const;
    // The default page becomes a copy of the source's primary and secondary
    // sets.
    void setDefaultPage(const CEMemPage& source) { mDefaultPage.copySetsFrom(source); }
    CEMemPage& getDefaultPage() { return mDefaultPage; }
    const CEMemPage& getDefaultPage() const { return mDefaultPage; }

private:
    std::array<uint16_t, kMemberKindCount> mCounters{};
    bool mOverflow = false;
    // Exists from construction, so that a store whose user-default page
    // could not be made still reads defaults.
    CEMemPage mDefaultPage;
};

// The pages of one register, in keyframe order.
class CEMemPageHolder {
public:
    CEMemPageHolder() = default;
    void setLayout(const CEMemPageLayout* layout) { mLayout = layout; }

    // The page at the reference's index; the default page beyond the list.
    const CEMemPage& getPage(const CEMemReg& ref) const
    {
        return ref.mPage < mPages.size() ? *mPages[ref.mPage] : mLayout->getDefaultPage();
    }
    // The register's own page at the index, or null.
    CEMemPage* findPage(uint16_t index) { return index < mPages.size() ? mPages[index].get() : nullptr; }
    const CEMemPage* findPage(uint16_t index) const
    {
        return index < mPages.size() ? mPages[index].get() : nullptr;
    }
    uint16_t getPageCount() const { return static_cast<uint16_t>(mPages.size()); }

    // A copy of the source's primary and secondary sets inserted at the
    // reference's index (up to one past the last page): 0, or -1.
    int addPage(const CEMemReg& ref, const CEMemPage& source);
    // A page as built inserted at the index; the user-default register
    // appends an extended page whatever the index. 0, or -1.
    int addBlankPage(const CEMemReg& ref);
    // Appends a page already made ("ERROR: CEMemPageHolder: user default
    // register already has a page!" when the register has one).
    void adoptPage(std::unique_ptr<CEMemPage> page);
    // Destroys the page at the index (nothing beyond the list); later pages
    // move down.
    void removePage(const CEMemReg& ref);
    void clearPages() { mPages.clear(); }

    CEMemPageHolder(const CEMemPageHolder&) = delete;
    CEMemPageHolder& operator=(const CEMemPageHolder&) = delete;

private:
    int insertPage(uint16_t index, std::unique_ptr<CEMemPage> page);

    const CEMemPageLayout* mLayout = nullptr;
    std::vector<std::unique_ptr<CEMemPage>> mPages;
};

// One per sublevel: the holders of registers 0 to 1003 and their layout.
class CEMemPageStore {
public:
    CEMemPageStore();

    // ---- layout ----
    uint16_t attach(eEMemMemberKind kind) { return mLayout.attach(kind); }
    int checkStorage() const { return mLayout.checkStorage(); }
    uint16_t getMemberCount(eEMemMemberKind kind) const { return mLayout.getMemberCount(kind); }
    CEMemPageLayout& getLayout() { return mLayout; }
    CEMemPage& getDefaultPage() { return mLayout.getDefaultPage(); }
    void setDefaultPage(const CEMemPage& source) { mLayout.setDefaultPage(source); }

    // ---- holders ----
    // The holder of a register 0 to 1003 (any other number names 999, as a
    // reference would).
    CEMemPageHolder& holder(uint16_t reg) { return mHolders[reg < kRegCount ? reg : 999]; }
    const CEMemPageHolder& holder(uint16_t reg) const { return mHolders[reg < kRegCount ? reg : 999]; }
    uint16_t getPageCount(uint16_t reg) const { return reg < kRegCount ? mHolders[reg].getPageCount() : 0; }

    // The user-default register's extended page, handed to its holder: 0,
    // or -1 when it cannot be made (the holder stays as it was).
    int createUserDefaultPage();
    CEMemPage* getUserDefaultPage() { return mUserDefaultPage; }
    // The destination gets as many blank pages as the source has (its own
    // pages gone first, except the user-default register's, which appends).
    void mirrorPages(const CEMemReg& from, const CEMemReg& to);

    // The page of the reference; the default page when the register has no
    // page of that index (or holds no values: 1023).
    const CEMemPage& getPage(const CEMemReg& ref) const
    {
        return ref.holdsValues() ? mHolders[ref.mRegister].getPage(ref) : mLayout.getDefaultPage();
    }
    // The page to write: the register's own page, page 0 made (from the
    // default page) for a register without pages; null otherwise.
    CEMemPage* getWritablePage(const CEMemReg& ref);

    // An element of a member as stored for the reference (the default page's
    // when the page has none yet).
    template <typename E>
    E readMember(const CEMemReg& ref, uint16_t index, bool secondary = false) const
    {
        return valueIn(getPage(ref).array<E>(secondary), mLayout.getDefaultPage().array<E>(secondary), index);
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
        const std::vector<E>& defaults = mLayout.getDefaultPage().array<E>(secondary);
        return index < defaults.size() ? defaults[index] : kNone;
    }
    // The element to write; null where getWritablePage gives none.
    template <typename E>
    E* writableMember(const CEMemReg& ref, uint16_t index, bool secondary = false)
    {
        CEMemPage* page = getWritablePage(ref);
        return page != nullptr ? &grownElement<E>(*page, index, secondary) : nullptr;
    }
    template <typename E>
    E& defaultMember(uint16_t index, bool secondary = false)
    {
        return grownElement<E>(mLayout.getDefaultPage(), index, secondary);
    }

    // The alternate set (dual-range 16:9 values of the user-default
    // register).
    CKeyframeRecord readThirdRecord(const CEMemReg& ref, uint16_t index) const
    {
        return valueIn(getPage(ref).mThirdRecords, mLayout.getDefaultPage().mThirdRecords, index);
    }
    CKeyframeRecord* writableThirdRecord(const CEMemReg& ref, uint16_t index)
    {
        CEMemPage* page = getWritablePage(ref);
        return page != nullptr ? &grownIn(page->mThirdRecords, mLayout.getDefaultPage().mThirdRecords, index)
                               : nullptr;
    }
    CKeyframeRecord& defaultThirdRecord(uint16_t index)
    {
        std::vector<CKeyframeRecord>& defaults = mLayout.getDefaultPage().mThirdRecords;
        return grownIn(defaults, defaults, index);
    }

    // For every page of the source register (page 0, the default page's
    // values, when it has none), the member's element into the same page of
    // the target register where the target has that page (page 0 made for
    // a target without pages).
    void copyMember(const CEMemReg& from, const CEMemReg& to, uint16_t index, eEMemMemberKind kind,
                    bool secondary);

    // Every page of the register: the member's element := value (nothing for
    // a register without pages).
    template <typename E>
    void fillPages(const CEMemReg& reg, uint16_t index, const E& value, bool secondary = false)
    {
        if (!reg.holdsValues()) {
            return;
        }
        CEMemPageHolder& pages = mHolders[reg.mRegister];
        for (uint16_t p = 0; p < pages.getPageCount(); ++p) {
            grownElement<E>(*pages.findPage(p), index, secondary) = value;
        }
    }
    // A keyframe record's value over every page of the register: absolute,
    // value := f(change); relative, the reference's own page first lowered
    // by the change, then value := f(value + change), so that every other
    // keyframe moves by the change and the reference's keeps its value.
    template <typename F>
    void spreadValue(const CEMemReg& reg, uint16_t index, float change, bool absolute, F constrain,
                     bool secondary = false)
    {
        spread<CKeyframeRecord>(
            reg, index, absolute, secondary, [&](CKeyframeRecord& r) { r.mValue -= change; },
            [&](CKeyframeRecord& r) { r.mValue = constrain(absolute ? change : r.mValue + change); });
    }
    // The same for a rotation record's value: absolute, rotation := f(q);
    // relative, the reference's page first turned back by conj(q), then
    // rotation := f(q x rotation) on every page.
    template <typename F>
    void spreadRotation(const CEMemReg& reg, uint16_t index, const CVector4& q, bool absolute, F constrain,
                        bool secondary = false)
    {
        spread<CRotationRecord>(
            reg, index, absolute, secondary,
            [&](CRotationRecord& r) { putRotation(r, CVector4(-q.x, -q.y, -q.z, q.w) * rotationOf(r)); },
            [&](CRotationRecord& r) { putRotation(r, constrain(absolute ? q : q * rotationOf(r))); });
    }
    // The member's bool (primary set) of the register's page: null where
    // that is the default page, which no writer may change.
    uint8_t* boolSlot(const CEMemReg& reg, uint16_t index)
    {
        CEMemPage* page = reg.holdsValues() ? mHolders[reg.mRegister].findPage(reg.mPage) : nullptr;
        return page != nullptr ? &grownElement<uint8_t>(*page, index, false) : nullptr;
    }
    // The target's pages become copies of the source's primary and
    // secondary sets, page for page; its surplus pages go, except the
    // user-default register's, whose own page (and alternate set) stays.
    // Nothing for register none or a register onto itself.
    void copyRegisterPages(const CEMemReg& from, const CEMemReg& to);

    // The register parameters that keep their own values (one per
    // register) and attached to this store, one list per value kind.
    void addHook(eEMemMemberKind kind, CRegParamHook* hook) { mHooks[kind].push_back(hook); }
    const std::vector<CRegParamHook*>& getHooks(eEMemMemberKind kind) const { return mHooks[kind]; }

    CEMemPageStore(const CEMemPageStore&) = delete;
    CEMemPageStore& operator=(const CEMemPageStore&) = delete;

private:
    static CVector4 rotationOf(const CRotationRecord& record)
    {
        return CVector4(record.mValue[0], record.mValue[1], record.mValue[2], record.mValue[3]);
    }
    static void putRotation(CRotationRecord& record, const CVector4& q)
    {
        record.mValue[0] = q.x;
        record.mValue[1] = q.y;
        record.mValue[2] = q.z;
        record.mValue[3] = q.w;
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
        return grownIn(page.array<E>(secondary), mLayout.getDefaultPage().array<E>(secondary), index);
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
    // A relative spread first takes the change back out of the reference's
    // own page (never the default page), then every page takes it.
    template <typename E, typename Back, typename Each>
    void spread(const CEMemReg& reg, uint16_t index, bool absolute, bool secondary, Back back, Each each)
    {
        if (!reg.holdsValues()) {
            return;
        }
        CEMemPageHolder& pages = mHolders[reg.mRegister];
        if (!absolute) {
            if (CEMemPage* own = pages.findPage(reg.mPage)) {
                back(grownElement<E>(*own, index, secondary));
            }
        }
        for (uint16_t p = 0; p < pages.getPageCount(); ++p) {
            each(grownElement<E>(*pages.findPage(p), index, secondary));
        }
    }

    CEMemPageLayout mLayout;
    std::array<CEMemPageHolder, kRegCount> mHolders;
    CEMemPage* mUserDefaultPage = nullptr;
    std::array<std::vector<CRegParamHook*>, kMemberKindCount> mHooks;
};
