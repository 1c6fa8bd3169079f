/*
 * Creates, copies and removes the pages behind a sublevel's registers. The layout turns member
 * counts into sized pages, holders own those pages through unique pointers, and the store picks
 * the holder from a reference's register. Members have to be attached before a page is made to be
 * sized into it; the store's element accessors grow a page for later ones. Allocation failure
 * travels upward as a null page, which insertPage turns into -1. kRegWorkingBuffer is handled
 * apart throughout, because its pages also carry mThirdRecords and the store keeps a raw pointer
 * to one of them.
 */
#include "emem/EMemPage.h"

#include <iostream>
#include <new>

// Vector assignment also takes over the source's array lengths, so a page can end up shorter or
// longer than the layout's counts.
void CEMemPage::copySetsFrom(const CEMemPage& source)
{
    for (int s = 0; s < 2; ++s) {
        mFloats[s] = source.mFloats[s];
        mU16s[s] = source.mU16s[s];
        mBools[s] = source.mBools[s];
        mRecords[s] = source.mRecords[s];
        mRotations[s] = source.mRotations[s];
        mU32s[s] = source.mU32s[s];
        mStrings[s] = source.mStrings[s];
    }
}

namespace {

// Every array of both sets sized to the counts of its kind and set.
void sizeSets(CEMemPage& page, const CEMemPageLayout& layout)
{
    page.mFloats[0].resize(layout.getMemberCount(kMemberFloat));
    page.mU16s[0].resize(layout.getMemberCount(kMemberU16));
    page.mBools[0].resize(layout.getMemberCount(kMemberBool));
    page.mRecords[0].resize(layout.getMemberCount(kMemberKeyframe));
    // Dual members have a counter of their own but live in the secondary record array. With 5
    // keyframe and 2 dual members, mRecords[0] gets 5 elements and mRecords[1] gets 2. The other
    // secondary arrays start empty and grow on first write.
    page.mRecords[1].resize(layout.getMemberCount(kMemberDual));
    page.mRotations[0].resize(layout.getMemberCount(kMemberRotation));
    page.mU32s[0].resize(layout.getMemberCount(kMemberU32));
    page.mStrings[0].resize(layout.getMemberCount(kMemberString));
}

}  // namespace

std::unique_ptr<CEMemPage> CEMemPageLayout::newPage() const
{
    // The nothrow form covers only the page object; its vectors still throw, hence the catch
    // below. Either way the caller sees null, never a half-sized page.
    std::unique_ptr<CEMemPage> page(new (std::nothrow) CEMemPage);
    if (page != nullptr) {
        try {
            sizeSets(*page, *this);
        } catch (const std::bad_alloc&) {
            page.reset();
        }
    }
    return page;
}

std::unique_ptr<CEMemPage> CEMemPageLayout::newExtendedPage() const
{
    std::unique_ptr<CEMemPage> page = newPage();
    if (page != nullptr) {
        try {
            page->mThirdRecords.resize(getMemberCount(kMemberDual));
        } catch (const std::bad_alloc&) {
            page.reset();
        }
    }
    return page;
}

int CEMemPageHolder::insertPage(uint16_t index, std::unique_ptr<CEMemPage> page)
{
    // A failed newPage or newExtendedPage arrives here as null. The index is not checked here, so
    // callers must keep it at or below the page count.
    if (page == nullptr) {
        return -1;
    }
    mPages.insert(mPages.begin() + index, std::move(page));
    return 0;
}

int CEMemPageHolder::addPage(const CEMemReg& ref, const CEMemPage& source)
{
    // An index equal to the count appends: with 2 pages, 0 to 2 are accepted and 3 gives -1.
    if (ref.mPage > mPages.size()) {
        return -1;
    }
    std::unique_ptr<CEMemPage> page = mLayout->newPage();
    if (page != nullptr) {
        page->copySetsFrom(source);
    }
    return insertPage(ref.mPage, std::move(page));
}

int CEMemPageHolder::addBlankPage(const CEMemReg& ref)
{
    if (ref.mRegister == kRegWorkingBuffer) {
        return insertPage(getPageCount(), mLayout->newExtendedPage());
    }
    if (ref.mPage > mPages.size()) {
        return -1;
    }
    return insertPage(ref.mPage, mLayout->newPage());
}

void CEMemPageHolder::adoptPage(std::unique_ptr<CEMemPage> page)
{
    // This only reports; the page is still appended behind the existing ones.
    if (!mPages.empty()) {
        std::cout << "ERROR: CEMemPageHolder: user default register already has a page!" << std::endl;
    }
    if (page != nullptr) {
        mPages.push_back(std::move(page));
    }
}

void CEMemPageHolder::removePage(const CEMemReg& ref)
{
    if (ref.mPage < mPages.size()) {
        mPages.erase(mPages.begin() + ref.mPage);
    }
}

CEMemPageStore::CEMemPageStore()
{
    // Holders use this pointer unchecked, and it points into this very store.
    for (CEMemPageHolder& h : mHolders) {
        h.setLayout(&mLayout);
    }
}

int CEMemPageStore::createUserDefaultPage()
{
    std::unique_ptr<CEMemPage> page = mLayout.newExtendedPage();
    // Taken before the move below, which empties the local pointer. The page object itself stays
    // put when the holder's list grows.
    mUserDefaultPage = page.get();
    if (page == nullptr) {
        return -1;
    }
    mHolders[kRegWorkingBuffer].adoptPage(std::move(page));
    return 0;
}

void CEMemPageStore::mirrorPages(const CEMemReg& from, const CEMemReg& to)
{
    if (!from.holdsValues() || !to.holdsValues()) {
        return;
    }
    CEMemPageHolder& target = mHolders[to.mRegister];
    // Clearing this register would destroy the page mUserDefaultPage points to. With 1 page there
    // and 3 in the source, it ends with 4.
    if (to.mRegister != kRegWorkingBuffer) {
        target.clearPages();
    }
    const uint16_t count = mHolders[from.mRegister].getPageCount();
    for (uint16_t i = 0; i < count; ++i) {
        target.addBlankPage(CEMemReg{to.mRegister, i});
    }
}

CEMemPage* CEMemPageStore::getWritablePage(const CEMemReg& ref)
{
    if (!ref.holdsValues()) {
        return nullptr;
    }
    CEMemPageHolder& pages = mHolders[ref.mRegister];
    if (CEMemPage* page = pages.findPage(ref.mPage)) {
        return page;
    }
    // The order matters: addPage runs only for page 0 of an empty register. With 2 pages present,
    // a reference to page 5 gets null and nothing is created.
    if (ref.mPage != 0 || pages.getPageCount() != 0 || pages.addPage(ref, mLayout.getDefaultPage()) != 0) {
        return nullptr;
    }
    CEMemPage* page = pages.findPage(0);
    // addPage leaves the alternate set empty, so it is copied from the default page separately.
    if (ref.mRegister == kRegWorkingBuffer) {
        page->mThirdRecords = mLayout.getDefaultPage().mThirdRecords;
    }
    return page;
}

template <typename E>
void CEMemPageStore::copyElement(const CEMemReg& from, const CEMemReg& to, uint16_t index, bool secondary)
{
    if (!from.holdsValues() || !to.holdsValues()) {
        return;
    }
    const uint16_t count = getPageCount(from.mRegister);
    // An empty source still gets one pass, which reads the default page. With 3 source pages and
    // an empty target, pass 0 makes page 0 and passes 1 and 2 find no page to write.
    const uint16_t pages = count == 0 ? 1 : count;
    for (uint16_t p = 0; p < pages; ++p) {
        // Held by value, since getting the target may add a page or grow an array.
        const E value = readMember<E>(CEMemReg{from.mRegister, p}, index, secondary);
        if (E* target = writableMember<E>(CEMemReg{to.mRegister, p}, index, secondary)) {
            *target = value;
        }
    }
}

void CEMemPageStore::copyMember(const CEMemReg& from, const CEMemReg& to, uint16_t index, eEMemMemberKind kind,
                                bool secondary)
{
    switch (kind) {
    case kMemberFloat:
        copyElement<float>(from, to, index, secondary);
        break;
    case kMemberU16:
        copyElement<uint16_t>(from, to, index, secondary);
        break;
    case kMemberBool:
        copyElement<uint8_t>(from, to, index, secondary);
        break;
    case kMemberKeyframe:
        copyElement<CKeyframeRecord>(from, to, index, secondary);
        break;
    case kMemberDual:
        // Dual records exist only in the secondary array, so the caller's flag is ignored.
        copyElement<CKeyframeRecord>(from, to, index, true);
        break;
    case kMemberRotation:
        copyElement<CRotationRecord>(from, to, index, secondary);
        break;
    case kMemberU32:
        copyElement<uint32_t>(from, to, index, secondary);
        break;
    case kMemberString:
        copyElement<std::string>(from, to, index, secondary);
        break;
    default:
        break;
    }
}

void CEMemPageStore::copyRegisterPages(const CEMemReg& from, const CEMemReg& to)
{
    if (!from.holdsValues() || !to.holdsValues() || from.mRegister == to.mRegister) {
        return;
    }
    const CEMemPageHolder& source = mHolders[from.mRegister];
    CEMemPageHolder& target = mHolders[to.mRegister];
    const uint16_t count = source.getPageCount();
    for (uint16_t p = 0; p < count; ++p) {
        // Existing pages are overwritten in place, which keeps pointers to them valid. Missing
        // ones are appended, as p then equals the target's page count.
        if (CEMemPage* page = target.findPage(p)) {
            page->copySetsFrom(*source.findPage(p));
        } else {
            target.addPage(CEMemReg{to.mRegister, p}, *source.findPage(p));
        }
    }
    if (to.mRegister != kRegWorkingBuffer) {
        // Surplus pages go from the end: with 2 source and 4 target pages, page 3 is removed, then
        // page 2. An empty source leaves the target without pages, so it reads defaults.
        while (target.getPageCount() > count) {
            target.removePage(CEMemReg{to.mRegister, uint16_t(target.getPageCount() - 1)});
        }
    }
}
