// A table of six rows addressed by key: keys 0 to 4 are rows 0 to 4 and
// key 10 is row 5 (the partition feature's rows of 16-bit values).
#pragma once

#include <cstddef>
#include <cstdint>

template <typename T, size_t Columns>
class CKeyedRowTable {
public:
    static constexpr size_t kRows = 6;

    // The row of the key; null for any other key.
    T* row(uint16_t key)
    {
        const int index = rowIndex(key);
        return index < 0 ? nullptr : mRows[index];
    }
    const T* row(uint16_t key) const { return const_cast<CKeyedRowTable*>(this)->row(key); }

    static int rowIndex(uint16_t key)
    {
        for (size_t i = 0; i < kRows; ++i) {
            if (kKeys[i] == key) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    static constexpr uint16_t kKeys[kRows] = {0, 1, 2, 3, 4, 10};
    T mRows[kRows][Columns] = {};
};
