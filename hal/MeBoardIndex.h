// The program's one set of conversions between slot numbers, M/E
// identifiers and M/E board indexes, and the names formed from them. The
// switcher's M/E identifiers: 0 to 2 are ME 1 to ME 3 (slots B to D), 3 the
// program/preset bank in slot A, 4 the half M/E on the controller and 10
// the external DPM in slot O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t kNoMEBoardIndex = 65535;

// 0, 1, 2 give 1, 2, 3; 3 gives 0; 10 gives 4; anything else 65535.
uint16_t meIdToBoardIndex(uint32_t meId);
// Slots 2 to 6 give 0 to 4; anything else 65535.
uint16_t slotToMEBoardIndex(uint32_t slot);
// 0 to 3 give slots 3, 4, 5, 2; 4 gives slot 1; anything else -1.
int meIndexToSlot(int32_t meId);
// Slot - 2 when that is 0 to 5; anything else -2.
int slotToBoardIndex(uint32_t slot);
// As meIdToBoardIndex for 0 to 3; 4 gives -1; anything else -2.
int meIdToBoardIndexChecked(int32_t meId);
// "MEA_" to "MED_" for slots 2 to 5, "EDPM_" for slot 6, "ME_" otherwise.
const char* meSlotPrefix(uint32_t slot);
// The slot's prefix followed by the name.
std::string meSlotNamePrefix(const char* name, uint32_t slot);
// The channel suffix of an index 0 to 10 ("_1" ... "_7-12"); null above.
const char* channelSuffix(uint32_t index);
// Name and suffix into output when the text and its terminating zero fit
// in maxLength; otherwise, or for an index above 10, the empty string.
// Answers output.
char* appendChannelSuffix(char* output, const char* name, uint32_t index, size_t maxLength);
