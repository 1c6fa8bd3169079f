/*
 * Converts between slots, M/E identifiers and board indexes by fixed tables and range checks, and
 * builds the names that go with them. Input out of range gets a marker value, a null or a fallback
 * string. The functions share nothing but constant tables, so calls may come in any order and on
 * any thread.
 */
#include "hal/MeBoardIndex.h"

#include <cstring>

namespace {
const char* const kSuffixes[] = {"_1", "_2", "_3", "_4", "_1-2", "_3-4", "_1-4", "_5-8", "_9-12", "_1-6", "_7-12"};
constexpr uint32_t kNumSuffixes = sizeof kSuffixes / sizeof kSuffixes[0];
const char* const kPrefixes[] = {"MEA_", "MEB_", "MEC_", "MED_", "EDPM_"};
}  // namespace

uint16_t meIdToBoardIndex(uint32_t meId) {
    static const uint16_t kIndexes[] = {1, 2, 3, 0};
    if (meId < 4) return kIndexes[meId];
    return meId == 10 ? 4 : kNoMEBoardIndex;
}

uint16_t slotToMEBoardIndex(uint32_t slot) {
    return slot >= 2 && slot <= 6 ? static_cast<uint16_t>(slot - 2) : kNoMEBoardIndex;
}

int meIndexToSlot(int32_t meId) {
    static const int kSlots[] = {3, 4, 5, 2, 1};
    return meId >= 0 && meId < 5 ? kSlots[meId] : -1;
}

int slotToBoardIndex(uint32_t slot) {
    // Slots 0 and 1 wrap round to huge unsigned values, so the single upper bound rejects them
    // too: slot 1 gives 4294967295 and answers -2.
    const uint32_t index = slot - 2;
    return index <= 5 ? static_cast<int>(index) : -2;
}

int meIdToBoardIndexChecked(int32_t meId) {
    if (meId >= 0 && meId < 4) return meIdToBoardIndex(static_cast<uint32_t>(meId));
    return meId == 4 ? -1 : -2;
}

const char* meSlotPrefix(uint32_t slot) { return slot >= 2 && slot <= 6 ? kPrefixes[slot - 2] : "ME_"; }

std::string meSlotNamePrefix(const char* name, uint32_t slot) {
    return std::string(meSlotPrefix(slot)) + (name ? name : "");
}

const char* channelSuffix(uint32_t index) { return index < kNumSuffixes ? kSuffixes[index] : nullptr; }

char* appendChannelSuffix(char* output, const char* name, uint32_t index, size_t maxLength) {
    if (!output || maxLength == 0) return output;
    // Cleared before the checks below, so a later failure leaves an empty string; name must
    // therefore not point at output.
    output[0] = '\0';
    const char* suffix = channelSuffix(index);
    if (!suffix || !name) return output;
    const size_t nameLength = std::strlen(name), suffixLength = std::strlen(suffix);
    // The 1 is the terminating zero: "KEY" with "_1-2" needs 3 + 4 + 1 = 8, so a maxLength of 7
    // leaves output empty.
    if (nameLength + suffixLength + 1 > maxLength) return output;
    std::memcpy(output, name, nameLength);
    std::memcpy(output + nameLength, suffix, suffixLength + 1);
    return output;
}
