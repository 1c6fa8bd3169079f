#include "nv/ListItem.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<uint32_t> gNextKey{1};
std::atomic<CListItemFactory*> gFactory{nullptr};
}  // namespace

void CListItem::copy(const CListItem& other) { mKey = other.mKey; }

void CListItem::setKey(uint32_t key) { mKey = key != 0 ? key : gNextKey.fetch_add(1); }

CListItemFactory& CListItemFactory::instance() {
    static CListItemFactory* f = [] {
        auto* made = new CListItemFactory();  // lives for the program
        gFactory.store(made);
        return made;
    }();
    return *f;
}

bool CListItemFactory::exists() { return gFactory.load() != nullptr; }

int CListItemFactory::registerPrototype(CListItem* item) {
    std::lock_guard<std::mutex> g(mLock);
    auto& slot = mPrototypes[item->getListID()];
    if (slot) return 1;
    slot.reset(item);
    return 0;
}

CListItem* CListItemFactory::create(uint32_t listID) {
    {
        std::lock_guard<std::mutex> g(mLock);
        auto it = mPrototypes.find(listID);
        if (it != mPrototypes.end() && it->second) return it->second->clone();
    }
    std::printf("CListItemFactory unregistered ListID %u\n", listID);
    std::fflush(stdout);
    return nullptr;
}

bool CListItemFactory::hasPrototype(uint32_t listID) const {
    std::lock_guard<std::mutex> g(mLock);
    auto it = mPrototypes.find(listID);
    return it != mPrototypes.end() && it->second;
}
