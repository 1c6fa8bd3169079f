/*
 * Turns numeric device identifier fields into display text through constant tables. Functions
 * taking a whole identifier first find where its kind keeps the field, extract the bits and pass
 * the number to the matching bare-value function, which indexes a text table. Sublevel types take
 * a separate route, because their numbers fall into three ranges rather than one dense table.
 * Rejected input is reported on the console and still yields a string, so callers need no error
 * path. The only data shared between calls is constant.
 */
#include "api/cpi/DeviceIDNames.h"

#include <iostream>

namespace {

// One table of field-value texts: entries may be null (a gap).
struct CNameTable {
    const char* const* names;
    uint32_t count;
    // Ends with an open parenthesis; reportBad appends the value and the closing ")!".
    const char* badMessage;
};

// The index is the field value, so order and gaps matter: 0 gives "1", 3 gives "PGM", 4 gives "4",
// 5 to 9 are gaps, and 10 gives "eDPM".
const char* const kMENames[] = {"1", "2", "3", "PGM", "4", nullptr, nullptr, nullptr, nullptr, nullptr, "eDPM"};
const char* const kSuiteNames[] = {"1", "2"};
const char* const kKeyerNames[] = {"1", "2", "3", "4", "5", "6"};
const char* const kGPIInputNames[] = {"1", "2", "3", "4", "5", "6", "7", "8",
                                      "9", "10", "11", "12", "13", "14", "15", "16"};
// Indexed by level identifier, 0 to 30. The order is not regular: the odd ISTORE entries sit at 18
// to 20 and the even ones at 22 to 24, after "EXT DEV". Sorting the texts would give identifiers
// the wrong names.
const char* const kLevelNames[] = {
    "ME1 Pri", "ME2 Pri", "ME3 Pri", "ME4 Pri", "ME5 Pri", "eDPM Pri", "MISC 1", "MISC 2",
    "MISC 3", "MISC 4", "MISC 5", "MISC 6", "MISC 7", "MISC 8", "PART", "AUX",
    "GPI", "PBUS", "ISTORE 1", "ISTORE 3", "ISTORE 5", "EXT DEV", "ISTORE 2", "ISTORE 4",
    "ISTORE 6", "ME1 Sec", "ME2 Sec", "ME3 Sec", "ME4 Sec", "ME5 Sec", "eDPM Sec",
};
const char* const kCrossbarNames[] = {"35 button", "25 button", "15 button"};

// Sublevel types: the global sublevels 0-12, the parts of each M/E block
// 128 + 16 (n - 1) + k for M/E n = 1 to 5, and the external DPM sublevels
// from 208.
const char* const kGlobalSublevelNames[] = {"AUX", "GPI", "PBus", "IStore", "Dev", "BkgdGen", "DVE",
                                            "Macro", "RMEM", "MatchDef", "SetDef", "UNUSED", "Cue"};
// Fills only the first 8 of the 16 numbers in each M/E block; offsets 8 to 15 have no name.
const char* const kMESublevelPartNames[] = {"Part Boundary", "BkgdBus", "Partition", "Transition",
                                            "Wipe", "Keyer", "Keyer Wipe", "iDPM"};
// The null entries hold the places of 209 and 212, so that "EDPM Wipe" stays at 216.
const char* const kEDPMSublevelNames[] = {
    "EDPM Part Boundary", nullptr, "EDPM Partition", "EDPM Transition", nullptr,
    "EDPM Keyer", "EDPM Keyer Wipe", "EDPM Keyer DPM", "EDPM Wipe",
};
constexpr uint32_t kMESublevelFirst = 128;
constexpr uint32_t kMESublevelBlock = 16;
// Five blocks of 16 from 128 end at 207, right below the external DPM range; a sixth block would
// overlap it.
constexpr uint32_t kMESublevelMEs = 5;
constexpr uint32_t kEDPMSublevelFirst = 208;

// Takes the array by reference so that its length is deduced and the count follows when entries
// are added. Only the pointer is kept, so the array must outlive the table.
template <size_t N>
constexpr CNameTable table(const char* const (&names)[N], const char* badMessage)
{
    return CNameTable{names, static_cast<uint32_t>(N), badMessage};
}

const CNameTable kMETable = table(kMENames, "CDeviceID::display: bad ME identifier (");
const CNameTable kSuiteTable = table(kSuiteNames, "CDeviceID::display: bad suite identifier (");
const CNameTable kKeyerTable = table(kKeyerNames, "CDeviceID::display: bad keyer identifier (");
const CNameTable kGPIInputTable = table(kGPIInputNames, "CDeviceID::display: bad GPI input identifier (");
const CNameTable kLevelTable = table(kLevelNames, "CDeviceID::display: bad level identifier (");
const CNameTable kCrossbarTable = table(kCrossbarNames, "CDeviceID::display: bad CrossbarTypes identifier (");
const char* const kBadSublevelMessage = "CDeviceID::display: bad sublevel type (";

// The 64-bit parameter holds both signed field values and unsigned kinds without changing them, so
// -1 is printed as -1.
void reportBad(const char* message, int64_t value)
{
    std::cout << message << value << ")!" << std::endl;
}

std::string lookup(const CNameTable& names, int32_t value)
{
    // A negative value wraps to a huge index (-1 becomes 4294967295), so the single upper bound
    // rejects it too. The bound must be tested before the entry is read.
    const uint32_t index = static_cast<uint32_t>(value);
    if (index < names.count && names.names[index] != nullptr) {
        return names.names[index];
    }
    reportBad(names.badMessage, value);
    return "XXX";
}

// Where a kind keeps a field: its lowest bit and width.
struct CFieldAt {
    uint32_t kind;
    uint8_t shift;
    uint8_t width;
};

// The M/E field of the kinds that have one.
const CFieldAt kMEFields[] = {
    {kDIDME, 0, 4}, {kDIDMEPartition, 0, 4}, {kDIDMEBkgd, 0, 4}, {kDIDMEBkgdMask, 0, 4},
    {kDIDMEBkgdMatte, 0, 4}, {kDIDMEBkgdMatteColor, 0, 4}, {kDIDMEKeyer, 0, 4}, {kDIDMEKeyerBus, 0, 4},
    {kDIDMEKeyerMask, 0, 4}, {kDIDMEKeyerMatte, 0, 4}, {kDIDMEKeyerMatteColor, 0, 4},
    {kDIDMEKeyerColor, 0, 4}, {kDIDMEKeyerPriSec, 0, 4}, {kDIDMEWipeGen, 0, 4}, {kDIDMEMatte, 0, 4},
    {kDIDMEMatteColor, 0, 4}, {kDIDMEAutoTrans, 0, 4}, {kDIDDelegateKeyer, 8, 4},
    {kDIDSurfaceME, 4, 4}, {kDIDSurfaceMEBus, 4, 4}, {kDIDDelegateMEWipe, 8, 4},
    {kDIDMEBkgdEfxSend, 0, 4}, {kDIDMEKeyerEfxSend, 0, 4}, {kDIDMEKeyerWashGen, 0, 4},
    {kDIDMEPartitionTransWipe, 0, 4}, {kDIDMEPartitionTransWipeColor, 0, 4},
    {kDIDMEPartitionTransWipeGen, 0, 4}, {kDIDMEPartitionTransWipeGenColor, 0, 4},
    {kDIDMEPGMOutput, 0, 4}, {kDIDDelegateME, 8, 4}, {kDIDDelegateTransition, 8, 4},
    {kDIDMEKeyerPath, 0, 4}, {kDIDMEPartitionPath, 0, 4}, {kDIDMEKeyerWashGenPath, 0, 4},
    {kDIDMEWipeGenPath, 0, 4}, {kDIDMEPartitionUserTrans, 0, 4}, {kDIDMEKeyerTEPath, 0, 4},
    {kDIDMEPartitionTEPath, 0, 4}, {kDIDMEPartitionTransWipeGenWashPath, 0, 4},
    {kDIDDelegateKeyerMask, 8, 4}, {kDIDMEKeyerWipeGenPath, 0, 4}, {kDIDMEFTB, 0, 4},
    {kDIDMEBkgdBus, 0, 4}, {kDIDMEBkgdBusPair, 0, 4}, {kDIDMEComplexWipeGen, 0, 4},
    {kDIDMEPartitionPGMOutput, 0, 4}, {kDIDSurfacePanelStripeMEBusses, 4, 4},
    {kDIDTEKeyerTransform, 0, 4}, {kDIDMETransition, 0, 4}, {kDIDKeyerWipes, 0, 4},
};

// The suite field of the kinds that have one. kDIDProtocol is handled on
// its own; kDIDMachineControl and kDIDMachineControlMapper carry no suite
// field and are not named.
const CFieldAt kSuiteFields[] = {
    {kDIDSystem, 8, 4}, {kDIDCueDevice, 8, 4}, {kDIDCue, 8, 4},
    {kDIDAuxVVK, 20, 4}, {kDIDAuxBusSuiteGroup, 20, 4}, {kDIDRouterSuite, 20, 4},
    {kDIDAuxBusMappingPerSuite, 20, 4}, {kDIDSuiteSurfaceCtlPoint, 0, 4}, {kDIDSystemConfig, 0, 4},
    {kDIDEMemLevels, 23, 1}, {kDIDMasterEMemLevel, 23, 1}, {kDIDEMemSublevel, 23, 1},
    {kDIDDefEMemLevels, 23, 1}, {kDIDEMemPortals, 23, 1},
};

// Four bits give 0 to 15 and the input table has 16 entries, so an extracted input always has a
// name.
const CFieldAt kGPIInputFields[] = {{kDIDGPIInput, 0, 4}};
const CFieldAt kLevelFields[] = {{kDIDEMemLevels, 4, 8}};

// kDIDProtocol: the protocol type (bits 0-3) that names a suite, and its
// instance (bits 4-7).
constexpr uint32_t kSuiteProtocolType = 2;

// Linear search by kind; null means the kind has no such field, which nameField turns into a
// report.
template <size_t N>
const CFieldAt* findField(const CFieldAt (&fields)[N], uint32_t kind)
{
    for (const CFieldAt& field : fields) {
        if (field.kind == kind) {
            return &field;
        }
    }
    return nullptr;
}

// Shifts the field down and masks it to its width. With shift 8 and width 4, 0x312 gives 3. The
// width must stay below 32, or the mask's shift is undefined.
uint32_t fieldValue(const CDeviceID& id, const CFieldAt& field)
{
    return (id.getIDValue() >> field.shift) & ((1u << field.width) - 1u);
}

// Shared path of the identifier functions: the field list decides which kinds are accepted, and
// the function pointer decides which table names the number.
template <size_t N>
std::string nameField(const CDeviceID& id, const CFieldAt (&fields)[N], std::string (*name)(int32_t))
{
    const CFieldAt* field = findField(fields, id.getKind());
    if (field == nullptr) {
        reportBad("CDeviceID::display: bad decodeType (", id.getKind());
        return std::string();
    }
    return name(static_cast<int32_t>(fieldValue(id, *field)));
}

}  // namespace

std::string meName(const CDeviceID& id)
{
    return nameField(id, kMEFields, meIdName);
}

std::string suiteName(const CDeviceID& id)
{
    // Must come before the general search, since this kind is absent from kSuiteFields and would
    // be reported as a bad kind. Low byte 0x12 means type 2, instance 1, giving suite text "2". A
    // wrong type or instance answers the empty string, not "XXX".
    if (id.getKind() == kDIDProtocol) {
        const uint32_t type = id.getIDValue() & 0xFu;
        const uint32_t instance = (id.getIDValue() >> 4) & 0xFu;
        if (type != kSuiteProtocolType) {
            reportBad("CDeviceID::display: bad protocol type (", type);
            return std::string();
        }
        if (instance > 1) {
            reportBad("CDeviceID::display: bad instance number (", instance);
            return std::string();
        }
        return suiteIdName(static_cast<int32_t>(instance));
    }
    // The one-bit fields at bit 23 can only give 0 or 1, both named; the four-bit fields can reach
    // 15, and values from 2 up end as "XXX".
    return nameField(id, kSuiteFields, suiteIdName);
}

std::string gpiInputName(const CDeviceID& id)
{
    return nameField(id, kGPIInputFields, gpiInputIdName);
}

std::string levelName(const CDeviceID& id)
{
    return nameField(id, kLevelFields, levelIdName);
}

std::string meIdName(int32_t me) { return lookup(kMETable, me); }
std::string suiteIdName(int32_t suite) { return lookup(kSuiteTable, suite); }
std::string keyerName(int32_t keyer) { return lookup(kKeyerTable, keyer); }
std::string gpiInputIdName(int32_t input) { return lookup(kGPIInputTable, input); }
std::string levelIdName(int32_t level) { return lookup(kLevelTable, level); }
std::string crossbarTypeName(int32_t type) { return lookup(kCrossbarTable, type); }

// Tries the three ranges in turn; a number that falls in none of them, or on a gap within one,
// drops through to the report at the end.
std::string sublevelTypeName(int32_t type)
{
    const uint32_t value = static_cast<uint32_t>(type);
    constexpr uint32_t kGlobals = sizeof kGlobalSublevelNames / sizeof kGlobalSublevelNames[0];
    constexpr uint32_t kParts = sizeof kMESublevelPartNames / sizeof kMESublevelPartNames[0];
    constexpr uint32_t kEDPMs = sizeof kEDPMSublevelNames / sizeof kEDPMSublevelNames[0];
    if (value < kGlobals) {
        return kGlobalSublevelNames[value];
    }
    if (value >= kMESublevelFirst && value < kMESublevelFirst + kMESublevelMEs * kMESublevelBlock) {
        const uint32_t offset = value - kMESublevelFirst;
        // The remainder selects the part and the quotient the M/E, counted from 1. For 150 the
        // offset is 22: part 6 of block 1, so "ME2 Keyer Wipe". For 136 the part is 8, which has
        // no name.
        const uint32_t part = offset % kMESublevelBlock;
        if (part < kParts) {
            return "ME" + std::to_string(offset / kMESublevelBlock + 1) + " " + kMESublevelPartNames[part];
        }
    }
    // The range test has to precede the null test, which indexes the table. 215 gives entry 7,
    // "EDPM Keyer DPM"; 209 is in range but null and is reported.
    if (value >= kEDPMSublevelFirst && value < kEDPMSublevelFirst + kEDPMs &&
        kEDPMSublevelNames[value - kEDPMSublevelFirst] != nullptr) {
        return kEDPMSublevelNames[value - kEDPMSublevelFirst];
    }
    reportBad(kBadSublevelMessage, type);
    return "XXX";
}
