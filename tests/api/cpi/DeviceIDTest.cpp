/*
 * Checks how a kind and its fields are packed into one 32-bit identifier, how they are read back,
 * and how identifiers compare and print. The kind fills bits 24-31 and each kind has its own
 * layout below that, so the tables pair constructor arguments with exact bit patterns. The value
 * with all bits set stands for "no device": it is the default, and also what a refused encoding
 * yields. Several layouts drop or mask arguments, so a decode need not return what was passed in.
 */
#include "api/cpi/DeviceID.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the base class by reference, so the text printed depends on the object's real type: a
// CDeviceID prints its kind and digits, a plain CGenericID prints nothing.
std::string text(const CGenericID& id)
{
    std::ostringstream out;
    out << id;
    return out.str();
}

// Validity depends on the whole value and not on the kind: 0xFFFFFFFE also has kind 255, yet it is
// valid, and so is zero.
TEST(DeviceID, DefaultIsNone)
{
    CDeviceID id;
    EXPECT_EQ(id.getIDValue(), 0xFFFFFFFFu);
    EXPECT_FALSE(id.isValid());
    EXPECT_EQ(id.getKind(), 255u);
    EXPECT_TRUE(CDeviceID(0u).isValid());
    EXPECT_TRUE(CDeviceID(0xFFFFFFFEu).isValid());
}

// Encodings checked against the layouts, and each decoded back.
struct EncodeCase {
    const char* what;
    CDeviceID id;
    uint32_t value;
};

TEST(DeviceID, KindConstructorsPackFields)
{
    // Arguments do not always land in bit order, and some are dropped. For the router suite, 0x12,
    // 0x11 and 0x13 are cut to 2, 1 and 3 and go to bits 0, 20 and 4, giving 0x100032. The mapper
    // ignores its 9 and packs 0x12 at bit 12 and 3 at bit 8, giving 0x012300. The partition row is
    // not masked: 16 shifted by 4 becomes 0x100 and runs into the next field.
    const EncodeCase cases[] = {
        {"keyer", CDeviceID(kDIDMEKeyer, 1, 2, 0), 0x08000021u},
        {"M/E without level", CDeviceID(kDIDME, 0, 1, 0, 2), 0x02000010u},
        {"M/E with level", CDeviceID(kDIDME, 3, 0, 1, 1), 0x02001103u},
        {"partition carries", CDeviceID(kDIDMEPartition, 0, 16, 0), 0x03000100u},
        {"aux VVK", CDeviceID(kDIDAuxVVK, 5, 0, 1), 0x18100005u},
        {"aux VVK bus masked", CDeviceID(kDIDAuxVVKBus, 0x1FF, 0x12, 0x13), 0x190032FFu},
        {"aux suite group", CDeviceID(kDIDAuxBusSuiteGroup, 77, 1), 0x6E100000u},
        {"cue masks the cue", CDeviceID(kDIDCue, 9, 1, 0x1FF), 0x8E0001FFu},
        {"cue device", CDeviceID(kDIDCueDevice, 1, 0x123), 0x8D000123u},
        {"sublevel", CDeviceID(kDIDEMemSublevel, 6, 0xFF, 0, 1), 0x8486FF01u},
        {"sublevel masks", CDeviceID(kDIDEMemSublevel, 0x16, 0x1FF, 0xFF, 3), 0x8486FFFFu},
        {"default levels", CDeviceID(kDIDDefEMemLevels, 0x45, 2, 3, 0), 0x85450207u},
        {"E-MEM levels", CDeviceID(kDIDEMemLevels, 1, 0x1E, 3), 0x348001E1u},
        {"master E-MEM level", CDeviceID(kDIDMasterEMemLevel, 1, 1), 0x35800001u},
        {"source", CDeviceID(kDIDSource, 0x10104u), 0x1B000104u},
        {"system", CDeviceID(kDIDSystem, 7, 1, 2), 0x01002107u},
        {"system config", CDeviceID(kDIDSystemConfig, 99, 1), 0x62000001u},
        {"router suite", CDeviceID(kDIDRouterSuite, 0x12, 0x11, 0x13), 0x6F100032u},
        {"router suite preference", CDeviceID(kDIDRouterSuitePreference, 2, 1, 0x1AB), 0x71100AB2u},
        {"macro manager", CDeviceID(kDIDMacroMgr, 5, 1, 0x1ABC, 1), 0x77101ABCu},
        {"macro manager short", CDeviceID(kDIDMacroMgr, 5, 1, 1), 0x77101000u},
        {"mapper", CDeviceID(kDIDMachineControlMapper, 9, 0x12, 3), 0x94012300u},
        {"CPU type", CDeviceID(kDIDCpuType, 3), 0x2F003001u},
        {"transition", CDeviceID(kDIDMETransition, 1, 2, 0xF, 3), 0x91000321u},
        {"input bus", CDeviceID(kDIDStillStoreInputBus, 1, 0x22, 3, 0xF), 0x8C003221u},
        {"machine", CDeviceID(kDIDMachine, 2, 0x25, 1), 0x3E001252u},
        {"router source", CDeviceID(kDIDRouterSource, 0x13, 0x1AB), 0x61000AB3u},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(c.id.getIDValue(), c.value) << c.what;
    }
}

TEST(DeviceID, DecodeReturnsFieldsInConstructorOrder)
{
    // The start value 99 is none of the expected results, so a decoder that leaves an output
    // unwritten is noticed. The variables are reused from one decode to the next.
    uint32_t a = 99, b = 99, c = 99, d = 99;

    CDeviceID(kDIDMEKeyer, 1, 2, 3).decodeNibbles3(a, b, c);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c}), std::vector<uint32_t>({1, 2, 3}));

    CDeviceID(kDIDME, 3, 1, 1, 4).decodeME(a, b, c, d);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c, d}), std::vector<uint32_t>({3, 1, 1, 4}));
    // Without the level flag the level reads 2 whatever was passed.
    CDeviceID(kDIDME, 3, 1, 0, 4).decodeME(a, b, c, d);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c, d}), std::vector<uint32_t>({3, 1, 0, 2}));

    // The third argument of a transition is not stored, so the 7 comes back as 0.
    CDeviceID(kDIDMETransition, 1, 2, 7, 3).decodeMETransition(a, b, c, d);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c, d}), std::vector<uint32_t>({1, 2, 0, 3}));

    CDeviceID(kDIDCue, 9, 1, 0x1FF).decodeCue(a, b, c);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c}), std::vector<uint32_t>({0, 1, 0xFF}));

    CDeviceID(kDIDAuxVVK, 5, 2, 1).decodeAuxVVK(a, b, c);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c}), std::vector<uint32_t>({5, 2, 1}));

    CDeviceID(kDIDRouterSuite, 3, 1, 2).decodeRouterSuite(a, b, c);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c}), std::vector<uint32_t>({3, 1, 2}));

    // The 99 is not stored either; the decoder returns 1 for both outputs.
    CDeviceID(kDIDSystemConfig, 99, 1).decodeSystemConfig(a, b);
    EXPECT_EQ(std::vector<uint32_t>({a, b}), std::vector<uint32_t>({1, 1}));

    CDeviceID(kDIDMachineControlMapper, 9, 2, 3).decodeMachineControlMapper(a, b, c);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c}), std::vector<uint32_t>({0, 2, 3}));

    CDeviceID(kDIDStillStoreInputBus, 1, 0x22, 3, 0xF).decodeStillStoreInputBus(a, b, c, d);
    EXPECT_EQ(std::vector<uint32_t>({a, b, c, d}), std::vector<uint32_t>({1, 0x22, 3, 0}));

    uint16_t reg = 0, third = 0;
    // Only 12 bits of the register number are kept, so 0x1ABC comes back as 0xABC, while bit 12 of
    // the identifier belongs to the flag.
    CDeviceID(kDIDMacroMgr, 5, 1, 0x1ABC, 3).decodeMacroMgr(a, reg, b);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(reg, 0xABC);
    EXPECT_EQ(b, 1u);  // the flag reads bit 12 alone

    CDeviceID(kDIDEMemSublevel, 6, 0xFF, 0x55, 1).decodeEMemSublevel(a, b, third, c);
    EXPECT_EQ(std::vector<uint32_t>({a, b, third, c}), std::vector<uint32_t>({6, 0xFF, 0x55, 1}));
    CDeviceID(kDIDDefEMemLevels, 0x45, 2, 3, 0).decodeDefEMemLevels(a, b, third, c);
    EXPECT_EQ(std::vector<uint32_t>({a, b, third, c}), std::vector<uint32_t>({0x45, 2, 3, 0}));

    // kDIDSource keeps 16 bits but decodes 8.
    uint16_t source = 0;
    // 260 is 0x104; the encoder keeps it whole and the decoder returns the low byte, 4.
    CDeviceID(kDIDSource, 260).decodeSource(source);
    EXPECT_EQ(source, 4);

    CDeviceID(kDIDSystem, 7, 1, 2).decodeSystem(a, b);
    EXPECT_EQ(std::vector<uint32_t>({a, b}), std::vector<uint32_t>({7, 1}));

    CDeviceID(kDIDCpuType, 3).decodeCpuType(a);
    EXPECT_EQ(a, 3u);
}

// A device packed inside another identifier has 24 bits to live in. Its kind moves to bits 16-23
// and its low 16 bits stay put: keyer 0x08000021 inside kind 0x63 becomes 0x63080021. The round
// trip is exact only for devices whose own bits 16-23 are zero.
TEST(DeviceID, DevicePackingKeepsKindAndLowBits)
{
    CDeviceID keyer(kDIDMEKeyer, 1, 2, 0);
    CDeviceID packed(kDIDSystemConfigForDevice, keyer);
    EXPECT_EQ(packed.getIDValue(), 0x63080021u);
    CDeviceID back;
    packed.decodeSystemConfigForDevice(back);
    EXPECT_EQ(back, keyer);

    // Bits 16-23 of the device are lost.
    CDeviceID wide(0x18120005u);
    CDeviceID(kDIDKeyDropPreference, wide).decodeSystemConfigForDevice(back);
    EXPECT_EQ(back.getIDValue(), 0x18000005u);

    // Only the packing kinds pack.
    EXPECT_FALSE(CDeviceID(kDIDMEKeyer, keyer).isValid());
}

TEST(DeviceID, KindsWithoutPublicConstructorStayNone)
{
    // Encoding-only kinds are made by derivation; decode-only and code-only
    // kinds have no encoding; a wrong argument count matches no constructor.
    EXPECT_FALSE(CDeviceID(kDIDMEKeyerBus, 1, 2, 3).isValid());
    EXPECT_FALSE(CDeviceID(kDIDMEAutoTrans, 1, 2).isValid());
    EXPECT_FALSE(CDeviceID(kDIDDoNotUse, 1).isValid());
    EXPECT_FALSE(CDeviceID(kDIDMEKeyer, 1, 2).isValid());

    const uint32_t bus[] = {1, 2, 5};
    // The static encoder reaches kinds that the constructors refuse. The values 1, 2 and 5 go into
    // successive nibbles from the bottom, giving 0x521.
    EXPECT_EQ(CDeviceID::encode(kDIDMEKeyerBus, bus, 3), 0x09000521u);
    const uint32_t five[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(CDeviceID::encode(kDIDMEPartitionTransWipeGenColor, five, 5), 0x37054321u);
    EXPECT_EQ(CDeviceID::encode(kDIDMEAutoTrans, bus, 2), 0xFFFFFFFFu);
    // 200 lies beyond the last kind, so the cast value finds no layout and the result is the
    // all-ones value of a default identifier.
    EXPECT_EQ(CDeviceID::encode(static_cast<eDIDType>(200), bus, 1), 0xFFFFFFFFu);
}

TEST(DeviceID, ComparisonAssignmentAndOrder)
{
    CDeviceID a(kDIDMEKeyer, 1, 2, 0);
    CDeviceID b(0x08000021u);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    CDeviceID c;
    c.assign(a);
    EXPECT_EQ(c.getIDValue(), 0x08000021u);
    // Assigning an identifier to itself must leave the value as it was.
    c.assign(c);
    EXPECT_EQ(c.getIDValue(), 0x08000021u);
    CDeviceID copy = a;
    EXPECT_EQ(copy, a);

    // Unsigned order groups by kind; the default orders last.
    EXPECT_TRUE(CDeviceID(kDIDME, 4, 15, 1, 15) < CDeviceID());
    // As signed numbers 0x80000000 would be negative and sort first, which would put kinds from
    // 0x80 up ahead of the rest.
    EXPECT_TRUE(CDeviceID(0x7FFFFFFFu) < CDeviceID(0x80000000u));
    std::map<CDeviceID, int> byId;
    byId[CDeviceID(kDIDMEKeyer, 0, 0, 0)] = 1;
    byId[CDeviceID(kDIDME, 4, 0, 0, 2)] = 2;
    byId[CDeviceID(kDIDSource, 1)] = 3;
    byId[CDeviceID(kDIDME, 0, 0, 0, 2)] = 4;
    std::vector<uint32_t> kinds;
    for (const auto& entry : byId) kinds.push_back(entry.first.getKind());
    // The map was filled as keyer, M/E, source, M/E. Because the kind is in the highest bits,
    // iteration brings both M/E entries together and then follows the kind numbers.
    EXPECT_EQ(kinds, std::vector<uint32_t>({kDIDME, kDIDME, kDIDMEKeyer, kDIDSource}));
}

TEST(DeviceID, KindNamesAndText)
{
    std::set<std::string> names;
    for (uint32_t kind = 0; kind < kDIDKindCount; ++kind) {
        // Stops the test on a null name, since the next line builds a std::string from the
        // pointer.
        ASSERT_NE(getDIDKindName(kind), nullptr);
        // With position 0, rfind can match only at the very start, so this is a prefix test.
        EXPECT_EQ(std::string(getDIDKindName(kind)).rfind("kDID", 0), 0u);
        names.insert(getDIDKindName(kind));
    }
    // The set drops duplicates, so a size of 153 proves that the names of kinds 0 to 152 are all
    // different.
    EXPECT_EQ(names.size(), 153u);
    EXPECT_STREQ(getDIDKindName(kDIDMEKeyer), "kDIDMEKeyer");
    EXPECT_STREQ(getDIDKindName(152), "kDIDEnd");
    EXPECT_EQ(getDIDKindName(153), nullptr);

    EXPECT_EQ(text(CDeviceID(0x0800012Au)), "kDIDMEKeyer00012a");
    EXPECT_EQ(text(CDeviceID(kDIDME, 0, 0, 0, 2)), "kDIDME000000");
    EXPECT_EQ(text(CDeviceID()), "kDID?ffffffff");
    EXPECT_EQ(text(CDeviceID(0x99000001u)), "kDID?99000001");
    EXPECT_EQ(text(CGenericID(0x08000021u)), "");
}

}  // namespace
