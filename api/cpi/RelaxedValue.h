// Values written on one thread and read on others without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace paramkind {

// A value that one thread writes while others read it, with no ordering
// asked: relaxed atomic loads and stores, used as the plain value. Increments
// are a load and a store (no read-modify-write): a set counter only has to be
// non-zero after a set, and sets to one parameter race anyway.
template <typename T>
class CRelaxed {
public:
    static_assert(sizeof(T) <= 8 && std::atomic<T>::is_always_lock_free, "a value the field reads without a lock");

    CRelaxed(T v = T()) : mValue(v) {}
    CRelaxed(const CRelaxed& other) : mValue(other.load()) {}
    CRelaxed& operator=(const CRelaxed& other)
    {
        store(other.load());
        return *this;
    }
    CRelaxed& operator=(T v)
    {
        store(v);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return mValue.load(std::memory_order_relaxed); }
    void store(T v) { mValue.store(v, std::memory_order_relaxed); }
    CRelaxed& operator++()
    {
        store(static_cast<T>(load() + 1));
        return *this;
    }

private:
    std::atomic<T> mValue;
};

static_assert(std::atomic<int16_t>::is_always_lock_free && std::atomic<uint16_t>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free && std::atomic<uint8_t>::is_always_lock_free,
              "every storage kind up to 8 bytes is read by the field without a lock");

}  // namespace paramkind
