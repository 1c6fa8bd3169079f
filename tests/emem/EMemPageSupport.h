// Test set-up: a register of a page store given exactly count pages, new
// ones copies of the default page (as keyframes added from it would be).
#pragma once

#include <cstdint>

#include "emem/EMemPage.h"

inline void givePages(CEMemPageStore& store, uint16_t reg, uint16_t count)
{
    CEMemPageHolder& pages = store.holder(reg);
    while (pages.getPageCount() > count) {
        pages.removePage(CEMemReg{reg, uint16_t(pages.getPageCount() - 1)});
    }
    while (pages.getPageCount() < count) {
        pages.addPage(CEMemReg{reg, pages.getPageCount()}, store.getDefaultPage());
    }
}
