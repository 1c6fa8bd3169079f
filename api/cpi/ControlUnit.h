// Control units: the M/E, surface, suite aux group, still store, router and
// so on that control over the switcher is handed out by. Every device
// identifier maps to the identifier of the control unit that owns it.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"

// One entry per kind code.
struct CControlUnitEntry {
    // The kind of the control unit owning identifiers of this kind; a kind
    // that is its own control-unit kind names control units.
    uint32_t cuKind;
    // Low 24 bits that a control-unit identifier of this kind may have set.
    uint32_t validMask;
    // Low 24 bits copied from a device identifier into its control unit's.
    uint32_t fieldMask;
};

constexpr unsigned kDIDControlUnitTableSize = 256;

// Indexed by kind code; entries 152 to 255 are zero (kDIDZero, no bits).
// Masks are read from the control-unit kind's entry, except the field masks
// of the aux kinds, which map to the aux-bus suite group of their suite.
extern const CControlUnitEntry kDIDControlUnitTable[kDIDControlUnitTableSize];

// The control-unit identifier of a device identifier, and the field mask of
// that control-unit kind. Every value maps (unknown kinds to 0); always
// true. E-MEM levels and sublevels of either suite map to master E-MEM
// level 1 of suite 0.
// Inline: the access check encodes a sender and a target per message.
inline bool encodeCUDID(uint32_t value, uint32_t& cuValue, uint32_t& fieldMask)
{
    const uint32_t kind = value >> 24;
    const uint32_t cuKind = kDIDControlUnitTable[kind].cuKind;
    const CControlUnitEntry& cu = kDIDControlUnitTable[cuKind];
    fieldMask = cu.fieldMask;
    // Aux kinds keep their suite, which the suite group's own mask drops.
    const uint32_t mask =
        (cuKind == kDIDAuxBusSuiteGroup && kind != kDIDAuxBusSuiteGroup) ? kDIDControlUnitTable[kind].fieldMask
                                                                          : cu.fieldMask;
    cuValue = (cuKind << 24) + (value & mask & 0xFFFFFFu);
    if (kind == kDIDEMemLevels || kind == kDIDEMemSublevel || kind == kDIDDefEMemLevels || kind == kDIDEMemPortals) {
        // All E-MEM levels are controlled through master level 1 of suite 0.
        cuValue = (uint32_t(kDIDMasterEMemLevel) << 24) | 1u;
    }
    return true;
}

// True when the value's kind is a control-unit kind and its low 24 bits
// lie within that kind's valid mask.
bool isControlUnitID(uint32_t value);
