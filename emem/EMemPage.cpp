#include "emem/EMemPage.h"

#include <iostream>

const CEMemPage& CEMemPageHolder::getPage(const CEMemReg& ref) const
{
    if (!ref.holdsValues()) {
        return mDefaultPage;
    }
    const std::vector<std::unique_ptr<CEMemPage>>& pages = mPages[ref.mRegister];
    return ref.mPage < pages.size() ? *pages[ref.mPage] : mDefaultPage;
}

CEMemPage* CEMemPageHolder::getWritablePage(const CEMemReg& ref)
{
    if (!ref.holdsValues()) {
        return nullptr;
    }
    if (ref.mPage >= mPages[ref.mRegister].size()) {
        setPageCount(ref.mRegister, static_cast<uint16_t>(ref.mPage + 1));
    }
    return mPages[ref.mRegister][ref.mPage].get();
}

uint16_t CEMemPageHolder::getPageCount(uint16_t reg) const
{
    return reg < kRegCount ? static_cast<uint16_t>(mPages[reg].size()) : 0;
}

void CEMemPageHolder::setPageCount(uint16_t reg, uint16_t count)
{
    if (reg >= kRegCount) {
        return;
    }
    std::vector<std::unique_ptr<CEMemPage>>& pages = mPages[reg];
    while (pages.size() > count) {
        pages.pop_back();
    }
    while (pages.size() < count) {
        pages.push_back(std::make_unique<CEMemPage>(mDefaultPage));
    }
}

template <typename E>
void CEMemPageHolder::copyElement(const CEMemReg& from, const CEMemReg& to, uint16_t index, bool secondary)
{
    if (!to.holdsValues()) {
        return;
    }
    const uint16_t count = getPageCount(from.mRegister);
    const uint16_t pages = count == 0 ? 1 : count;
    for (uint16_t p = 0; p < pages; ++p) {
        const E value = readMember<E>(CEMemReg{from.mRegister, p}, index, secondary);
        if (E* target = writableMember<E>(CEMemReg{to.mRegister, p}, index, secondary)) {
            *target = value;
        }
    }
}

void CEMemPageHolder::copyMember(const CEMemReg& from, const CEMemReg& to, uint16_t index, eEMemMemberKind kind,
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

void CEMemPageHolder::addPage(const CEMemReg& ref, const CEMemPage& source)
{
    if (!ref.holdsValues()) {
        return;
    }
    std::vector<std::unique_ptr<CEMemPage>>& pages = mPages[ref.mRegister];
    if (!pages.empty()) {
        std::cout << "ERROR: CEMemPageHolder: user default register already has a page!" << std::endl;
    }
    pages.push_back(std::make_unique<CEMemPage>(source));
}

void CEMemPageHolder::copyRegisterPages(const CEMemReg& from, const CEMemReg& to)
{
    if (!from.holdsValues() || !to.holdsValues() || from.mRegister == to.mRegister) {
        return;
    }
    std::vector<std::unique_ptr<CEMemPage>>& target = mPages[to.mRegister];
    target.clear();
    for (const std::unique_ptr<CEMemPage>& page : mPages[from.mRegister]) {
        target.push_back(std::make_unique<CEMemPage>(*page));
    }
}
