// Control units: the M/E, surface, suite aux group, still store, router and
// so on that control over the switcher is handed out by. Every device
// identifier maps to the identifier of the control unit that owns it.
#pragma once

#include <cstdint>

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
bool encodeCUDID(uint32_t value, uint32_t& cuValue, uint32_t& fieldMask);

// True when the value's kind is a control-unit kind and its low 24 bits
// lie within that kind's valid mask.
bool isControlUnitID(uint32_t value);
