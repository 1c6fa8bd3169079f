// Key -> entry, open addressing with linear probing: a lookup, an insert and
// an erase each touch a few neighbouring slots, with no allocation but the
// table's doubling. The entries stay where their owner keeps them; the index
// only points. Erase shifts the following run back, so the table never
// fills with dead slots and emptying it one key at a time stays linear.
// No lock: the owner's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class CKeyIndex {
public:
    // The table keeps its size: a list emptied and filled again does not
    // grow it anew.
    void clear() {
        std::fill(mSlots.begin(), mSlots.end(), Slot{});
        mCount = 0;
    }
    size_t size() const { return mCount; }
    // Room for count entries in all without growing on the way.
    void reserve(size_t count) {
        if (count * 2 > mSlots.size()) grow(count * 2);
    }
    // A key already in the index takes the new entry; a null entry is not
    // stored.
    void insert(uint32_t key, T* entry) {
        if (entry == nullptr) return;
        if ((mCount + 1) * 2 > mSlots.size()) grow(mCount + 1);
        const size_t mask = mSlots.size() - 1;
        size_t i = slotOf(key, mask);
        for (; mSlots[i].entry != nullptr; i = (i + 1) & mask) {
            if (mSlots[i].key == key) {
                mSlots[i].entry = entry;
                return;
            }
        }
        mSlots[i] = Slot{key, entry};
        ++mCount;
    }
    T* find(uint32_t key) const {
        const size_t i = locate(key);
        return i == kNone ? nullptr : mSlots[i].entry;
    }
    // False when the key is not in the index.
    bool erase(uint32_t key) {
        size_t hole = locate(key);
        if (hole == kNone) return false;
        const size_t mask = mSlots.size() - 1;
        // Each later entry of the run moves into the hole unless its home
        // slot lies after the hole (cyclically), where a probe would no
        // longer find it.
        for (size_t j = (hole + 1) & mask; mSlots[j].entry != nullptr; j = (j + 1) & mask) {
            const size_t home = slotOf(mSlots[j].key, mask);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays) continue;
            mSlots[hole] = mSlots[j];
            hole = j;
        }
        mSlots[hole] = Slot{};
        --mCount;
        return true;
    }

private:
    struct Slot {
        uint32_t key = 0;
        T* entry = nullptr;  // null: empty
    };
    static constexpr size_t kNone = ~size_t(0);
    static size_t slotOf(uint32_t key, size_t mask) {
        return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    size_t locate(uint32_t key) const {
        if (mSlots.empty()) return kNone;
        const size_t mask = mSlots.size() - 1;
        for (size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
            const Slot& slot = mSlots[i];
            if (slot.entry == nullptr) return kNone;
            if (slot.key == key) return i;
        }
    }
    // To the first power of two from 64 of at least that many slots and
    // more than now.
    void grow(size_t atLeast) {
        size_t size = 64;
        while (size < atLeast || size <= mSlots.size()) size *= 2;
        std::vector<Slot> old;
        old.swap(mSlots);
        mSlots.resize(size);
        const size_t mask = mSlots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.entry == nullptr) continue;
            size_t i = slotOf(slot.key, mask);
            while (mSlots[i].entry != nullptr) i = (i + 1) & mask;
            mSlots[i] = slot;
        }
    }
    std::vector<Slot> mSlots;
    size_t mCount = 0;
};
