/*
 * Checks how an identifier is reduced to that of its control unit. The first test compares results
 * and field masks with literal values, the second asks which identifiers count as control units
 * themselves, and the third runs through the whole kind table to tie the two functions together.
 */
#include "api/cpi/ControlUnit.h"

#include <gtest/gtest.h>

#include "api/cpi/DeviceID.h"

namespace {

struct CUCase {
    const char* what;
    uint32_t value;
    uint32_t cuValue;
    uint32_t fieldMask;
};

// The kind sits in the top byte, and the mask describes the field bits below it. For the remote
// aux button, 0x47012345 & 0xFF0 leaves 0x340, which under kind 0x69 gives 0x69000340. The mask
// alone does not always predict the result: an aux has mask 0, yet its suite digit stays in
// 0x6E100000.
TEST(ControlUnit, MapsIdentifiersToTheirControlUnit)
{
    const CUCase cases[] = {
        {"keyer to its M/E", CDeviceID(kDIDMEKeyer, 1, 3, 2).getIDValue(), 0x02000001u, 0xFu},
        {"M/E itself keeps only the M/E", 0x02001231u, 0x02000001u, 0xFu},
        {"aux to the suite's aux group", CDeviceID(kDIDAuxVVK, 5, 0, 1).getIDValue(), 0x6E100000u, 0u},
        {"aux bus to the suite's aux group", 0x19100327u, 0x6E100000u, 0u},
        {"aux group itself drops its suite", 0x6E100000u, 0x6E000000u, 0u},
        {"sublevel of suite 1", CDeviceID(kDIDEMemSublevel, 6, 0xFF, 0, 1).getIDValue(), 0x35000001u, 0x800001u},
        {"default levels of suite 0", CDeviceID(kDIDDefEMemLevels, 0x45, 2, 3, 0).getIDValue(), 0x35000001u,
         0x800001u},
        {"E-MEM levels", CDeviceID(kDIDEMemLevels, 1, 0x1E, 1).getIDValue(), 0x35000001u, 0x800001u},
        {"E-MEM portals", 0x8B870000u, 0x35000001u, 0x800001u},
        {"master level 2 of suite 1", 0x35800002u, 0x35800000u, 0x800001u},
        {"remote aux button to its panel", 0x47012345u, 0x69000340u, 0xFF0u},
        {"still-store input to its store", CDeviceID(kDIDStillStoreInput, 2, 3, 1).getIDValue(), 0x7D000002u, 0xFu},
        {"surface part to its surface", 0x24000123u, 0x22000003u, 0xFu},
        {"trigger to its P-Bus II device", 0x3C000321u, 0x60000001u, 0xFu},
        {"source to the system configuration", 0x1B000104u, 0x62000000u, 0u},
        {"GPI input to the control points", 0x3B00000Fu, 0x21000000u, 0u},
        {"CPU type to the system", 0x2F00F001u, 0x0100F001u, 0xF1FFu},
        {"router suite keeps its suite", 0x6F100032u, 0x6F100000u, 0xF00000u},
        {"unnamed kind to zero", 0x9A123456u, 0u, 0u},
        {"default identifier to zero", 0xFFFFFFFFu, 0u, 0u},
    };
    for (const CUCase& c : cases) {
        // Start values that no case expects, so a call that left an output unwritten would fail
        // even where 0 is the right answer.
        uint32_t cu = 0xDEADBEEFu;
        uint32_t mask = 0xDEADBEEFu;
        EXPECT_TRUE(encodeCUDID(c.value, cu, mask)) << c.what;
        EXPECT_EQ(cu, c.cuValue) << c.what;
        EXPECT_EQ(mask, c.fieldMask) << c.what;
    }
}

// Being a control unit is not the same as mapping to oneself: 0x6E100000 counts as one here,
// although the table above maps it to 0x6E000000. Zero counts too, while 0xFFFFFFFF and
// 0x98000000, which map to zero, do not.
TEST(ControlUnit, TellsControlUnitIdentifiers)
{
    const struct {
        uint32_t value;
        bool isCU;
    } cases[] = {
        {0x02000001u, true},   // M/E 1
        {0x02000011u, false},  // M/E 1, instance 1
        {0x08000001u, false},  // a keyer
        {0x08000231u, false},
        {0x6E100000u, true},   // aux group of suite 1
        {0x35800001u, true},   // master level 1, suite bit set
        {0x35000002u, false},  // master level 2: outside the valid mask
        {0u, true},
        {0xFFFFFFFFu, false},
        {0x98000000u, false},  // kDIDEnd maps to zero
    };
    for (const auto& c : cases) {
        // Hex output lets a failure be matched with the table's spelling of the value.
        EXPECT_EQ(isControlUnitID(c.value), c.isCU) << std::hex << c.value;
    }
}

// Every kind's bare identifier maps to a well-formed control unit: the table
// has no kind pointing at a kind that is not its own control unit.
TEST(ControlUnit, EveryKindMapsToAControlUnit)
{
    for (uint32_t kind = 0; kind < kDIDControlUnitTableSize; ++kind) {
        uint32_t cu = 0;
        uint32_t mask = 0;
        // Only the kind byte is set, so all fields are zero.
        encodeCUDID(kind << 24, cu, mask);
        EXPECT_TRUE(isControlUnitID(cu)) << kind;
        // Kinds from kDIDEnd upwards must give exactly zero, which the check above accepts as a
        // control unit.
        if (kind >= kDIDEnd) {
            EXPECT_EQ(cu, 0u) << kind;
        }
    }
}

}  // namespace
