/*
 * Checks the text forms of 32-bit device identifiers, whose kind sits in the top byte and whose
 * fields sit in the 24 bits below. It covers three layers: the whole identifier as text, functions
 * that pick one field out of an identifier and name it, and functions that name a bare field
 * value. The tests walk tables, and where a message matters each row gets its own stdout capture,
 * so the expected text belongs to that row alone. A bad field value gives "XXX" or an empty name
 * plus a printed message, never an exception.
 */
#include "api/cpi/DeviceIDNames.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// For 0x0800012A the kind is 0x08, so the display form is its name followed by the low 24 bits
// padded to six hex digits, 00012a. The diagnostic form prints the whole value unpadded,
// 0x800012a. A kind with no name, such as 0x99, shows "?" and all eight digits instead, so no bits
// are lost.
TEST(DeviceIDText, DisplayAndToString)
{
    struct Case {
        uint32_t value;
        const char* display;
        const char* diagnostic;
    };
    const Case cases[] = {
        {0x0800012Au, "kDIDMEKeyer00012a", "kDIDMEKeyer: 0x800012a"},
        {0x02000000u, "kDIDME000000", "kDIDME: 0x2000000"},
        {0xFFFFFFFFu, "kDID?ffffffff", "kDID?ff 0xffffff: 0xffffffff"},
        {0x99000001u, "kDID?99000001", "kDID?99 0x1: 0x99000001"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        out << CDeviceID(c.value);
        // The stream's base and fill are as they were.
        out << ' ' << std::setw(3) << 42;
        // The inserter prints in zero-padded hex, so leaked stream state would show here: 42 would
        // come out as 2a under a hex base, or as 042 under a zero fill.
        EXPECT_EQ(out.str(), std::string(c.display) + "  42");
        EXPECT_EQ(CDeviceID::toString(CDeviceID(c.value)), c.diagnostic);
    }
}

struct NameCase {
    const char* what;
    std::string (*name)(const CDeviceID&);
    uint32_t value;
    const char* result;
    const char* text;
};

TEST(DeviceIDText, FieldsOfIdentifiers)
{
    // Each value sets the field under test, so a wrong shift gives another name. 0x23000030 has 3
    // in bits 4-7, which is "PGM"; 0x348001E0 has 0x1E, or 30, from bit 4 up, which is "eDPM Sec".
    // 0x347FFFFF sets every bit below 23, showing that only bit 23 chooses the suite.
    const NameCase cases[] = {
        {"surface M/E in bits 4-7", meName, 0x23000030u, "PGM", ""},
        {"delegate M/E in bits 8-11", meName, 0x49000100u, "2", ""},
        {"keyer M/E in bits 0-3", meName, 0x0800001Au, "eDPM", ""},
        {"M/E field 7", meName, 0x08000007u, "XXX", "CDeviceID::display: bad ME identifier (7)!\n"},
        {"kind without an M/E", meName, 0x1B000001u, "", "CDeviceID::display: bad decodeType (27)!\n"},
        {"aux VVK suite in bits 20-23", suiteName, 0x18100000u, "2", ""},
        {"E-MEM levels suite bit clear", suiteName, 0x347FFFFFu, "1", ""},
        {"system suite in bits 8-11", suiteName, 0x01000100u, "2", ""},
        {"suite control point in bits 0-3", suiteName, 0x21000001u, "2", ""},
        {"protocol instance 1", suiteName, 0x20000012u, "2", ""},
        {"protocol of another type", suiteName, 0x20000013u, "", "CDeviceID::display: bad protocol type (3)!\n"},
        {"protocol instance 2", suiteName, 0x20000022u, "", "CDeviceID::display: bad instance number (2)!\n"},
        {"suite field 2", suiteName, 0x18200000u, "XXX", "CDeviceID::display: bad suite identifier (2)!\n"},
        {"machine control names no suite", suiteName, 0x93000000u, "",
         "CDeviceID::display: bad decodeType (147)!\n"},
        {"GPI input", gpiInputName, 0x3B00000Fu, "16", ""},
        {"E-MEM level", levelName, 0x348001E0u, "eDPM Sec", ""},
        {"level of another kind", levelName, 0x35000000u, "", "CDeviceID::display: bad decodeType (53)!\n"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        StdoutCapture out;
        EXPECT_EQ(c.name(CDeviceID(c.value)), c.result);
        EXPECT_EQ(out.text(), c.text);
    }
}

TEST(DeviceIDText, KindsWithFields)
{
    int meKinds = 0;
    int suiteKinds = 0;
    // Kinds that lack the field print a bad decodeType message; the capture keeps those out of the
    // test log.
    StdoutCapture quiet;
    for (uint32_t kind = 0; kind < 256; ++kind) {
        // All fields 0, protocol type 2.
        const CDeviceID id(kind << 24 | (kind == kDIDProtocol ? 2u : 0u));
        // Zero is a good field value, so an empty name here means that the kind has no such field.
        // Adding a kind with an M/E or suite field changes the totals below.
        meKinds += meName(id).empty() ? 0 : 1;
        suiteKinds += suiteName(id).empty() ? 0 : 1;
    }
    EXPECT_EQ(meKinds, 50);
    EXPECT_EQ(suiteKinds, 15);
}

TEST(DeviceIDText, FieldValues)
{
    struct Case {
        std::string (*name)(int32_t);
        int32_t value;
        const char* result;
        const char* badMessage;  // null when the value is good
    };
    // The rows sit on the edges of the valid ranges. Sublevel values have gaps: 12 is good and 13
    // bad, 199 good and 200 bad, 208 good and 209 bad. The value -128 shares its low byte with 128
    // but must not be taken for it.
    const Case cases[] = {
        {meIdName, 3, "PGM", nullptr},
        {meIdName, 4, "4", nullptr},
        {meIdName, 10, "eDPM", nullptr},
        {meIdName, 5, "XXX", "CDeviceID::display: bad ME identifier (5)!\n"},
        {meIdName, -1, "XXX", "CDeviceID::display: bad ME identifier (-1)!\n"},
        {suiteIdName, 1, "2", nullptr},
        {keyerName, 5, "6", nullptr},
        {keyerName, 6, "XXX", "CDeviceID::display: bad keyer identifier (6)!\n"},
        {gpiInputIdName, 16, "XXX", "CDeviceID::display: bad GPI input identifier (16)!\n"},
        {levelIdName, 21, "EXT DEV", nullptr},
        {levelIdName, 30, "eDPM Sec", nullptr},
        {levelIdName, 31, "XXX", "CDeviceID::display: bad level identifier (31)!\n"},
        {crossbarTypeName, 0, "35 button", nullptr},
        {crossbarTypeName, 3, "XXX", "CDeviceID::display: bad CrossbarTypes identifier (3)!\n"},
        {sublevelTypeName, 0, "AUX", nullptr},
        {sublevelTypeName, 12, "Cue", nullptr},
        {sublevelTypeName, 13, "XXX", "CDeviceID::display: bad sublevel type (13)!\n"},
        {sublevelTypeName, 128, "ME1 Part Boundary", nullptr},
        {sublevelTypeName, 136, "XXX", "CDeviceID::display: bad sublevel type (136)!\n"},
        {sublevelTypeName, 149, "ME2 Keyer", nullptr},
        {sublevelTypeName, 199, "ME5 iDPM", nullptr},
        {sublevelTypeName, 200, "XXX", "CDeviceID::display: bad sublevel type (200)!\n"},
        {sublevelTypeName, 208, "EDPM Part Boundary", nullptr},
        {sublevelTypeName, 209, "XXX", "CDeviceID::display: bad sublevel type (209)!\n"},
        {sublevelTypeName, 216, "EDPM Wipe", nullptr},
        {sublevelTypeName, 217, "XXX", "CDeviceID::display: bad sublevel type (217)!\n"},
        {sublevelTypeName, -128, "XXX", "CDeviceID::display: bad sublevel type (-128)!\n"},
    };
    for (const Case& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(c.name(c.value), c.result) << c.value;
        // The null is turned into an empty string first, because comparing a std::string with a
        // null pointer is undefined.
        EXPECT_EQ(out.text(), c.badMessage != nullptr ? c.badMessage : "") << c.value;
    }
}

}  // namespace
