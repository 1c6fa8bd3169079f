/*
 * Checks the factories that derive one device identifier from another, by comparing the raw 32-bit
 * result with a literal. Each table row builds its identifier in place, so the factories have all
 * run before the loop compares anything. The three tests cover children of another kind, children
 * of the same kind, and processing paths, including the values returned for parents or numbers
 * that have no result.
 */
#include "api/cpi/DeviceID.h"

#include <gtest/gtest.h>

namespace {

// The text in what is printed on failure and is the only clue to which row failed.
struct DeriveCase {
    const char* what;
    CDeviceID result;
    uint32_t expected;
};

// Most rows show where the index lands and whether it is cut. Keyer 3 on M/E 1, instance 2, reads
// from the right as 1, 3, 2 in 0x08000231; its bus 5 puts 5 in place of the instance.
TEST(DerivedDeviceID, ChildrenNameTheirParentsParts)
{
    const CDeviceID me12(kDIDME, 1, 2, 0, 2);  // M/E 1, instance 2
    const CDeviceID keyer = CDeviceID::makeKeyerID(me12, 3);
    const CDeviceID auxVVK(kDIDAuxVVK, 0x21, 0, 1);
    // Wraps the keyer's identifier, so a source made from it still carries the keyer's 0x231:
    // source 0x10 adds 0x1000 and gives 0x1231.
    const CDeviceID suiteDevice(kDIDSuiteProfileForDevice, keyer);
    // Masking differs between factories and callers may depend on it. Partition 16 is not cut and
    // spills into the next digit (0x101), whereas aux bus 0x17 is cut to 7. The panel mapping
    // button cuts 0x101FF to 0x01FF before shifting it by 12 bits.
    const DeriveCase cases[] = {
        {"keyer keeps M/E and instance", keyer, 0x08000231u},
        {"keyer bus drops the instance", CDeviceID::makeBusID(keyer, 5), 0x09000531u},
        {"index carries unmasked", CDeviceID::makePartitionID(CDeviceID(kDIDME, 1, 0, 0, 2), 16), 0x03000101u},
        {"bus pair has no instance", CDeviceID::makeBkgdBusPairID(me12, 2), 0x6C000021u},
        {"wrong parent gives zero", CDeviceID::makeKeyerID(CDeviceID(kDIDSurface, 1), 0), 0u},
        {"aux bus drops the suite", CDeviceID::makeBusID(auxVVK, 7), 0x19000721u},
        {"aux bus index masked", CDeviceID::makeBusID(auxVVK, 0x17), 0x19000721u},
        {"still-store bus", CDeviceID::makeStillStoreInputBusID(CDeviceID(kDIDStillStore, 2), 0x15), 0x8C003152u},
        {"matte of a background", CDeviceID::makeMatteID(CDeviceID(0x04000021u), 3), 0x06000321u},
        {"colour of a wipe generator", CDeviceID::makeColorID(CDeviceID(0x36004321u), 7), 0x37074321u},
        {"trans-wipe path skips 12-15", CDeviceID::makeTransWipePathID(CDeviceID(0x31000321u), 5), 0x72050321u},
        {"PGM output of a partition", CDeviceID::makePGMOutputID(CDeviceID(0x03000011u), 2), 0x3A000211u},
        {"P-Bus II trigger", CDeviceID::makePBus2ChildID(CDeviceID(0x60000021u), 3), 0x3C000231u},
        {"panel offsets", CDeviceID::makePanelOffsetsID(CDeviceID(kDIDSurface, 1), 2, 3, 4), 0x8A004321u},
        {"remote aux mapping button", CDeviceID::makeMappingButtonID(CDeviceID(0x46002345u), 1), 0x47012345u},
        {"panel mapping button masked to 16 bits",
         CDeviceID::makeMappingButtonID(CDeviceID(0x88000321u), 0x101FF), 0x891FF321u},
        {"router source", CDeviceID::makeSourceID(CDeviceID(kDIDRouter, 3, 0), 0x1AB), 0x61000AB3u},
        {"bus source profile", CDeviceID::makeSourceID(CDeviceID(0x66000012u), 0x1234), 0x67123412u},
        {"external device source", CDeviceID::makeSourceID(suiteDevice, 0x10), 0x78001231u},
        {"source of another kind", CDeviceID::makeSourceID(me12, 1), 0u},
    };
    for (const DeriveCase& c : cases) {
        EXPECT_EQ(c.result.getIDValue(), c.expected) << c.what;
    }
}

TEST(DerivedDeviceID, ChildOfTheSameKind)
{
    // The index replaces one field and the rest depends on the kind: an M/E loses its upper digits
    // (0x1231 with 5 becomes 0x051), while an aux keeps its suite (0x100321 with 9 becomes
    // 0x100921). The last two rows differ on purpose: a default identifier stays 0xFFFFFFFF, a
    // source gives 0.
    const DeriveCase cases[] = {
        {"M/E drops its level", CDeviceID::makeChildID(CDeviceID(0x02001231u), 5), 0x02000051u},
        {"keyer instance", CDeviceID::makeChildID(CDeviceID(0x08000231u), 7), 0x08000731u},
        {"aux keeps bus and suite", CDeviceID::makeChildID(CDeviceID(0x18100321u), 9), 0x18100921u},
        {"router index masked", CDeviceID::makeChildID(CDeviceID(0x44000013u), 0x12), 0x44000023u},
        {"macro flag", CDeviceID::makeChildID(CDeviceID(0x77100ABCu), 1), 0x77101ABCu},
        {"cue masked", CDeviceID::makeChildID(CDeviceID(0x8E0001FFu), 0x1AB), 0x8E0001ABu},
        {"default stays default", CDeviceID::makeChildID(CDeviceID(), 1), 0xFFFFFFFFu},
        {"source gives zero", CDeviceID::makeChildID(CDeviceID(kDIDSource, 4), 1), 0u},
    };
    for (const DeriveCase& c : cases) {
        EXPECT_EQ(c.result.getIDValue(), c.expected) << c.what;
    }
}

// Three outcomes besides a path must stay distinct: a number beyond the range gives 0xFFFFFFFF, a
// surface as parent gives 0, and an aux comes back unchanged.
TEST(DerivedDeviceID, PathsOfBackgroundsKeyersAndPartitions)
{
    // Backgrounds and keyers share one path numbering per M/E: keyer 0 becomes path 1 and
    // background 2 becomes path 9, with the M/E left in the lowest digit. The index 9 passed with
    // keyer 0 leaves no trace in the result.
    const DeriveCase cases[] = {
        {"background 2", CDeviceID::makeVideoProcPathID(CDeviceID(0x04000021u), 0), 0x73000091u},
        {"background 4 has no path", CDeviceID::makeVideoProcPathID(CDeviceID(0x04000041u), 0), 0xFFFFFFFFu},
        {"keyer 0", CDeviceID::makeVideoProcPathID(CDeviceID(0x08000001u), 9), 0x73000011u},
        {"keyer 6 has no path", CDeviceID::makeVideoProcPathID(CDeviceID(0x08000061u), 0), 0xFFFFFFFFu},
        {"aux unchanged", CDeviceID::makeVideoProcPathID(CDeviceID(0x18100021u), 0), 0x18100021u},
        {"surface", CDeviceID::makeVideoProcPathID(CDeviceID(kDIDSurface, 1), 0), 0u},
        {"TE path of keyer 5 on M/E 2", CDeviceID::makeTEPathID(CDeviceID(0x08000052u), 0), 0x74000082u},
        {"TE path of partition 1", CDeviceID::makeTEPathID(CDeviceID(0x03000012u), 0), 0x74000022u},
        {"partition 2 has no TE path", CDeviceID::makeTEPathID(CDeviceID(0x03000022u), 0), 0xFFFFFFFFu},
    };
    for (const DeriveCase& c : cases) {
        EXPECT_EQ(c.result.getIDValue(), c.expected) << c.what;
    }
}

}  // namespace
