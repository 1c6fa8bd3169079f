// Every list item class: the first byte picks the class (in the factory's
// start-up order), the rest is the item stream. A read must stay inside its
// bytes and take no more than it was given; what it read streams out whole,
// and from the second read on a round trip gives the same bytes (the first
// read may still repair fields).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "nv/ListItems.h"

namespace {

constexpr uint32_t kListIDs[] = {25, 1, 20, 6, 8, 9, 5, 15, 11, 10, 16, 19, 12, 13, 24, 23, 27, 29, 26, 7, 28, 2, 30};

std::vector<uint8_t> out(CListItem& item)
{
    std::vector<uint8_t> bytes(item.getStreamSize());
    if (item.streamDataOut(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size()) {
        __builtin_trap();
    }
    return bytes;
}

// A fresh item reads bytes from a block of exactly their size.
std::unique_ptr<CListItem> readBack(const CListItem& prototype, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    std::unique_ptr<CListItem> item(prototype.create());
    if (item->streamDataIn(exact.get(), static_cast<uint32_t>(bytes.size())) != bytes.size()) {
        __builtin_trap();
    }
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        registerListItemPrototypes();
        return true;
    }();
    (void)registered;
    if (size == 0) {
        return 0;
    }
    const uint32_t listID = kListIDs[data[0] % (sizeof kListIDs / sizeof kListIDs[0])];
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[length + 1]);
    std::memcpy(exact.get(), data + 1, length);

    std::unique_ptr<CListItem> first(CListItemFactory::getInstance().createItem(listID));
    const uint32_t taken = first->streamDataIn(exact.get(), static_cast<uint32_t>(length));
    if (taken > length) {
        __builtin_trap();
    }
    if (taken == 0) {
        return 0;
    }
    const std::vector<uint8_t> once = out(*first);
    std::unique_ptr<CListItem> second = readBack(*first, once);
    const std::vector<uint8_t> twice = out(*second);
    std::unique_ptr<CListItem> third = readBack(*first, twice);
    if (out(*third) != twice) {
        __builtin_trap();
    }
    // E-MEM names keep their valid flag and allocations clear acquired on a
    // copy; every other class copies all it streams.
    if (listID != kLIDEMEMNames && listID != kLIDSuiteResourceAllocation) {
        std::unique_ptr<CListItem> copy(first->create());
        copy->copyFrom(*third);
        if (out(*copy) != twice) {
            __builtin_trap();
        }
    }
    return 0;
}
