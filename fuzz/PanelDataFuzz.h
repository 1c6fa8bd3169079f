// One fuzz pass over a panel data class: streamIn of the input (from a block
// of exactly its size), streamOut into exactly the total size; once its
// values have settled, the output read and written again must give the same
// bytes, as must a copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

template <typename T>
std::vector<uint8_t> fuzzStreamOut(T& object)
{
    std::vector<uint8_t> out(object.getTotalSize());
    const uint32_t written = object.streamOut(out.data(), static_cast<uint32_t>(out.size()));
    if (written != out.size() && written != 0) {
        __builtin_trap();
    }
    if (written == 0) {
        out.clear();
    }
    return out;
}

template <typename T, typename Make>
void fuzzPanelData(const uint8_t* data, size_t size, Make make)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) {
        std::memcpy(exact.get(), data, size);
    }
    std::unique_ptr<T> first(make());
    first->streamIn(exact.get(), static_cast<uint32_t>(size));
    const std::vector<uint8_t> once = fuzzStreamOut(*first);
    if (once.empty()) {
        return;
    }
    // Reading normalises again, and a value may settle once more: a job
    // description that its cut left empty reads back as "---". From the
    // second output on, reading and writing must give the same bytes.
    std::unique_ptr<T> second(make());
    second->streamIn(once.data(), static_cast<uint32_t>(once.size()));
    const std::vector<uint8_t> twice = fuzzStreamOut(*second);
    if (twice.empty()) {
        __builtin_trap();
    }
    std::unique_ptr<T> third(make());
    if (third->streamIn(twice.data(), static_cast<uint32_t>(twice.size())) != twice.size()) {
        __builtin_trap();
    }
    if (fuzzStreamOut(*third) != twice) {
        __builtin_trap();
    }
    if constexpr (std::is_copy_constructible<T>::value) {
        T copy(*third);
        if (fuzzStreamOut(copy) != twice) {
            __builtin_trap();
        }
    }
}
