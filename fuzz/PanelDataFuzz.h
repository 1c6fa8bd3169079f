// One fuzz pass over a panel data class: streamIn of the input (from a block
// of exactly its size), streamOut into exactly the total size, read and
// written once more to settle, then the output read and written again must
// give the same bytes, as must a copy. A broken property aborts, so that
// libFuzzer keeps the input (a fault goes to the frame's own handler).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstdlib>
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
        std::abort();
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
    std::vector<uint8_t> once = fuzzStreamOut(*first);
    if (once.empty()) {
        return;
    }
    // Normalising may change a stream once more on its next read (a job
    // description cut to nothing reads back as "---"); from then on it holds.
    {
        std::unique_ptr<T> settle(make());
        settle->streamIn(once.data(), static_cast<uint32_t>(once.size()));
        once = fuzzStreamOut(*settle);
        if (once.empty()) {
            std::abort();
        }
    }
    std::unique_ptr<T> second(make());
    if (second->streamIn(once.data(), static_cast<uint32_t>(once.size())) != once.size()) {
        std::abort();
    }
    if (fuzzStreamOut(*second) != once) {
        std::abort();
    }
    if constexpr (std::is_copy_constructible<T>::value) {
        T copy(*second);
        if (fuzzStreamOut(copy) != once) {
            std::abort();
        }
    }
}
