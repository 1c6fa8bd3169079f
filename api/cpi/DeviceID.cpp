/*
 * Packs a kind code and a few small numbers into one 32-bit identifier and reads them back. The
 * constructors pass their arguments to constructValue, which admits kinds with a public
 * constructor and hands on to encode; encode picks the kind's row in kLayouts and sums the shifted
 * fields, with kDIDME and the device-packing kinds computed by functions of their own. The decode
 * operations do not consult that table: their bit positions are written out by hand, so a changed
 * row needs the matching decode changed too. A request that cannot be encoded yields kDIDNoneValue
 * rather than an exception. The name table and the layout table are both indexed by kind code and
 * must stay in the order of eDIDType.
 */
#include "api/cpi/DeviceID.h"

#include <cstdio>
#include <iomanip>
#include <ostream>

namespace {

// Indexed directly by kind code, so a new kind needs its name at the same position as its enum
// value. A surplus name fails to compile, but a missing one compiles: the names after the gap
// shift down by one and the last entry becomes null.
const char* const kKindNames[kDIDKindCount] = {
    "kDIDZero",
    "kDIDSystem",
    "kDIDME",
    "kDIDMEPartition",
    "kDIDMEBkgd",
    "kDIDMEBkgdMask",
    "kDIDMEBkgdMatte",
    "kDIDMEBkgdMatteColor",
    "kDIDMEKeyer",
    "kDIDMEKeyerBus",
    "kDIDMEKeyerMask",
    "kDIDMEKeyerMatte",
    "kDIDMEKeyerMatteColor",
    "kDIDMEKeyerColor",
    "kDIDMEKeyerPriSec",
    "kDIDMEWipeGen",
    "kDIDMEMatte",
    "kDIDMEMatteColor",
    "kDIDMEAutoTrans",
    "kDIDBkgdGen",
    "kDIDBkgdGenColor",
    "kDIDTransEng",
    "kDIDTransEngChannel",
    "kDIDTransEngChannelBus",
    "kDIDAuxVVK",
    "kDIDAuxVVKBus",
    "kDIDDVEChannel",
    "kDIDSource",
    "kDIDDelegateKeyer",
    "kDIDDelegateMatteME",
    "kDIDDelegateMatteMEKeyer",
    "kDIDDelegateMatteMEKeyerPattern",
    "kDIDProtocol",
    "kDIDSuiteSurfaceCtlPoint",
    "kDIDSurface",
    "kDIDSurfaceME",
    "kDIDSurfaceMEBus",
    "kDIDSurfaceAuxDeleg",
    "kDIDSurfaceMappingButton",
    "kDIDSurfaceAuxPnl",
    "kDIDDelegateMEWipe",
    "kDIDMEBkgdEfxSend",
    "kDIDMEKeyerEfxSend",
    "kDIDAuxPanel",
    "kDIDSerialPort",
    "kDIDVTR",
    "kDIDEfxBus",
    "kDIDCpuType",
    "kDIDMEKeyerWashGen",
    "kDIDMEPartitionTransWipe",
    "kDIDMEPartitionTransWipeColor",
    "kDIDCfgOutputMap",
    "kDIDEMemLevels",
    "kDIDMasterEMemLevel",
    "kDIDMEPartitionTransWipeGen",
    "kDIDMEPartitionTransWipeGenColor",
    "kDIDBkgdGenMatte",
    "kDIDBkgdGenMatteColor",
    "kDIDMEPGMOutput",
    "kDIDGPIInput",
    "kDIDPBus2Trigger",
    "kDIDGPIOut",
    "kDIDMachine",
    "kDIDDve",
    "kDIDExternalIF",
    "kDIDAuxBusButton",
    "kDIDStillStoreInput",
    "kDIDStillStoreOutput",
    "kDIDRouter",
    "kDIDRemAuxBusButton",
    "kDIDRemAuxMapping",
    "kDIDRemAuxMappingButton",
    "kDIDEbsRouterSrcName",
    "kDIDDelegateME",
    "kDIDDelegateTransition",
    "kDIDDelegate",
    "kDIDSurfaceMappingAuxBusDelegation",
    "kDIDMEKeyerPath",
    "kDIDMEPartitionPath",
    "kDIDMEKeyerWashGenPath",
    "kDIDBkgdGenMattePath",
    "kDIDBkgdGenPath",
    "kDIDMEWipeGenPath",
    "kDIDMEPartitionUserTrans",
    "kDIDMEKeyerTEPath",
    "kDIDMEPartitionTEPath",
    "kDIDMEPartitionTransWipeGenWashPath",
    "kDIDBkgdGenMatteWashPath",
    "kDIDTallyCalc",
    "kDIDDelegateKeyerMask",
    "kDIDMEKeyerWipeGenPath",
    "kDIDMEFTB",
    "kDIDDelegateTEParam",
    "kDIDPBus2DeviceProfile",
    "kDIDPBus2DeviceConfig",
    "kDIDSystemNode",
    "kDIDPBus2Device",
    "kDIDRouterSource",
    "kDIDSystemConfig",
    "kDIDSystemConfigForDevice",
    "kDIDSuiteProfileForDevice",
    "kDIDUserProfileForDevice",
    "kDIDBusProfile",
    "kDIDBusSourceProfile",
    "kDIDRelayBlk",
    "kDIDRemAuxPnl",
    "kDIDShotBox",
    "kDIDMEBkgdBus",
    "kDIDMEBkgdBusPair",
    "kDIDMEComplexWipeGen",
    "kDIDAuxBusSuiteGroup",
    "kDIDRouterSuite",
    "kDIDMEPartitionPGMOutput",
    "kDIDRouterSuitePreference",
    "kDIDMEPartitionTransWipePath",
    "kDIDMEVideoProcPath",
    "kDIDMETEPath",
    "kDIDAuxBusMappingPerSuite",
    "kDIDKeyDropPreference",
    "kDIDMacroMgr",
    "kDIDExtDeviceSource",
    "kDIDTELight",
    "kDIDTELightMatte",
    "kDIDTEMatte",
    "kDIDPBus2PortParams",
    "kDIDStillStore",
    "kDIDMatchDefSource",
    "kDIDMatchDef",
    "kDIDDoNotUse",
    "kDIDSetDefConfig",
    "kDIDSetDef",
    "kDIDSurfaceEMemLevel",
    "kDIDEMemSublevel",
    "kDIDDefEMemLevels",
    "kDIDSurfacePanelGlobalButtons",
    "kDIDSurfacePanelStripeMEBusses",
    "kDIDSurfacePanelMapping",
    "kDIDSurfacePanelMappingButton",
    "kDIDSurfacePanelOffsets",
    "kDIDEMemPortals",
    "kDIDStillStoreInputBus",
    "kDIDCueDevice",
    "kDIDCue",
    "kDIDBusLinking",
    "kDIDTEKeyerTransform",
    "kDIDMETransition",
    "kDIDKeyerWipes",
    "kDIDMachineControl",
    "kDIDMachineControlMapper",
    "kDIDSurfacePanelMachineCntrlAssignments",
    "kDIDSourceRules",
    "kDIDCacheManager",
    "kDIDEnd",
};

// How a kind is made.
enum class Access : uint8_t {
    None,        // a code only: identifiers of it come from raw values
    Public,      // encoding and public constructor
    Internal,    // encoding without a public constructor (derived identifiers)
    // encode refuses these just as it refuses None; their identifiers come in as raw values and
    // are only taken apart.
    DecodeOnly,  // a decode layout and no encoding
    // The row's field list stays empty because encode branches to encodeME before any field is
    // looked up.
    ME,          // kDIDME's own encoding with the level flag
    // These take a whole device value instead of separate fields, so only encodeForDevice builds
    // them and encode answers kDIDNoneValue.
    Packing,     // packs another identifier
};

// One constructor argument: added at shift after the mask; mask 0 ignores it.
struct Field {
    // The mask limits the argument before the shift. It does not have to match the width that the
    // decode operation reads back, so a masked argument can still reach into a neighbouring field.
    uint8_t shift;
    uint32_t mask;
};

// The arity counts ignored arguments as well, because encode compares it with the number of
// arguments passed.
struct Layout {
    Access access;
    uint8_t arity;
    // Five slots serve the longest layout, kInt5. Slots past the arity are zero and are not read.
    Field fields[5];
    // Added together with the kind before the fields, so no field may cover these bits:
    // kDIDEMemSublevel starts its lowest field at bit 1 and leaves bit 0 free.
    uint32_t fixedBits;  // bits every identifier of the kind carries
};

// Lets the argument through whole; the caller alone keeps it within its field.
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr Field F(uint8_t shift) { return {shift, kAll}; }
constexpr Field M(uint8_t shift, uint32_t mask) { return {shift, mask}; }
// Holds a place in the argument list yet adds nothing, since any argument masked with 0 is 0. The
// arguments after it keep their positions.
constexpr Field kIgnored{0, 0};

// With neither Public nor Internal access, both constructValue and encode answer kDIDNoneValue.
constexpr Layout kNone{Access::None, 0, {}, 0};
constexpr Layout kDecodeOnly{Access::DecodeOnly, 0, {}, 0};
// Takes four fields because the longest kind constructor has four. The fixed bits come last, so a
// row that needs them must fill the unused fields with {} first, as kDIDCpuType does.
constexpr Layout pub(uint8_t arity, Field a, Field b = {}, Field c = {}, Field d = {}, uint32_t fixed = 0)
{
    return {Access::Public, arity, {a, b, c, d, {}}, fixed};
}
// Can describe five fields, one more than a constructor can pass, because these kinds are encoded
// from an array given to encode.
constexpr Layout internal(uint8_t arity, Field a, Field b = {}, Field c = {}, Field d = {}, Field e = {})
{
    return {Access::Internal, arity, {a, b, c, d, e}, 0};
}

// The nibble layouts that most kinds share.
constexpr Layout kPub2 = pub(2, F(0), F(4));
// Arguments 1, 2, 3 become the low bits 0x321: the first argument is the lowest nibble.
constexpr Layout kPub3 = pub(3, F(0), F(4), F(8));
constexpr Layout kPub4 = pub(4, F(0), F(4), F(8), F(12));
constexpr Layout kInt2 = internal(2, F(0), F(4));
constexpr Layout kInt3 = internal(3, F(0), F(4), F(8));
constexpr Layout kInt4 = internal(4, F(0), F(4), F(8), F(12));
// Reaches bit 19, so bits 20 to 23 stay zero while each argument fits its nibble.
constexpr Layout kInt5 = internal(5, F(0), F(4), F(8), F(12), F(16));

// One row per kind code, in code order.
constexpr Layout kLayouts[kDIDKindCount] = {
    kNone,                                          // 0 kDIDZero
    pub(3, F(0), F(8), F(12)),                      // 1 kDIDSystem: unit, suite, sub-unit
    {Access::ME, 4, {}, 0},                         // 2 kDIDME
    kPub3,                                          // 3 kDIDMEPartition
    kPub3,                                          // 4 kDIDMEBkgd
    kInt3,                                          // 5 kDIDMEBkgdMask
    kInt3,                                          // 6 kDIDMEBkgdMatte
    kInt4,                                          // 7 kDIDMEBkgdMatteColor
    kPub3,                                          // 8 kDIDMEKeyer
    kInt3,                                          // 9 kDIDMEKeyerBus
    kInt3,                                          // 10 kDIDMEKeyerMask
    kPub3,                                          // 11 kDIDMEKeyerMatte
    kInt4,                                          // 12 kDIDMEKeyerMatteColor
    kInt3,                                          // 13 kDIDMEKeyerColor
    kInt3,                                          // 14 kDIDMEKeyerPriSec
    kPub3,                                          // 15 kDIDMEWipeGen
    kInt2,                                          // 16 kDIDMEMatte
    kInt3,                                          // 17 kDIDMEMatteColor
    kDecodeOnly,                                    // 18 kDIDMEAutoTrans
    kPub2,                                          // 19 kDIDBkgdGen
    kNone,                                          // 20 kDIDBkgdGenColor
    kNone,                                          // 21 kDIDTransEng
    kNone,                                          // 22 kDIDTransEngChannel
    kNone,                                          // 23 kDIDTransEngChannelBus
    pub(3, F(0), F(8), F(20)),                      // 24 kDIDAuxVVK: bus, sub-index, suite
    pub(3, M(0, 0xFF), M(8, 0xF), M(12, 0xF)),      // 25 kDIDAuxVVKBus
    kNone,                                          // 26 kDIDDVEChannel
    pub(1, M(0, 0xFFFF)),                           // 27 kDIDSource
    kDecodeOnly,                                    // 28 kDIDDelegateKeyer
    kNone,                                          // 29 kDIDDelegateMatteME
    kNone,                                          // 30 kDIDDelegateMatteMEKeyer
    kNone,                                          // 31 kDIDDelegateMatteMEKeyerPattern
    pub(2, F(0), M(4, 0xFFFF)),                     // 32 kDIDProtocol
    kPub3,                                          // 33 kDIDSuiteSurfaceCtlPoint
    pub(1, F(0)),                                   // 34 kDIDSurface
    kInt2,                                          // 35 kDIDSurfaceME
    kInt3,                                          // 36 kDIDSurfaceMEBus
    kInt2,                                          // 37 kDIDSurfaceAuxDeleg
    kNone,                                          // 38 kDIDSurfaceMappingButton
    pub(2, F(0), M(4, 0xFFFF)),                     // 39 kDIDSurfaceAuxPnl
    kDecodeOnly,                                    // 40 kDIDDelegateMEWipe
    kInt3,                                          // 41 kDIDMEBkgdEfxSend
    kInt3,                                          // 42 kDIDMEKeyerEfxSend
    kNone,                                          // 43 kDIDAuxPanel
    kNone,                                          // 44 kDIDSerialPort
    kNone,                                          // 45 kDIDVTR
    kNone,                                          // 46 kDIDEfxBus
    pub(1, F(12), {}, {}, {}, 1),                   // 47 kDIDCpuType: bit 0 always set
    kPub3,                                          // 48 kDIDMEKeyerWashGen
    kPub3,                                          // 49 kDIDMEPartitionTransWipe
    kInt4,                                          // 50 kDIDMEPartitionTransWipeColor
    pub(1, M(0, 0xFFFF)),                           // 51 kDIDCfgOutputMap
    pub(3, F(0), F(4), M(23, 1)),                   // 52 kDIDEMemLevels
    pub(2, F(0), M(23, 1)),                         // 53 kDIDMasterEMemLevel
    kPub4,                                          // 54 kDIDMEPartitionTransWipeGen
    kInt5,                                          // 55 kDIDMEPartitionTransWipeGenColor
    kPub2,                                          // 56 kDIDBkgdGenMatte
    kInt3,                                          // 57 kDIDBkgdGenMatteColor
    kPub2,                                          // 58 kDIDMEPGMOutput
    pub(1, F(0)),                                   // 59 kDIDGPIInput
    kInt3,                                          // 60 kDIDPBus2Trigger
    pub(2, F(0), F(8)),                             // 61 kDIDGPIOut
    pub(3, F(0), M(4, 0xFFFF), F(12)),              // 62 kDIDMachine
    kPub2,                                          // 63 kDIDDve
    pub(2, F(0), M(4, 0xFFFF)),                     // 64 kDIDExternalIF
    kNone,                                          // 65 kDIDAuxBusButton
    kPub3,                                          // 66 kDIDStillStoreInput
    kPub3,                                          // 67 kDIDStillStoreOutput
    pub(2, M(0, 0xF), M(4, 0xF)),                   // 68 kDIDRouter
    internal(3, F(0), M(4, 0xFFFF), F(12)),         // 69 kDIDRemAuxBusButton
    internal(3, F(0), M(4, 0xFFFF), F(12)),         // 70 kDIDRemAuxMapping
    internal(4, F(0), M(4, 0xFFFF), F(12), F(16)),  // 71 kDIDRemAuxMappingButton
    pub(1, M(0, 0xFFFF)),                           // 72 kDIDEbsRouterSrcName
    kDecodeOnly,                                    // 73 kDIDDelegateME
    kDecodeOnly,                                    // 74 kDIDDelegateTransition
    kNone,                                          // 75 kDIDDelegate
    kInt3,                                          // 76 kDIDSurfaceMappingAuxBusDelegation
    kInt3,                                          // 77 kDIDMEKeyerPath
    kInt3,                                          // 78 kDIDMEPartitionPath
    kInt4,                                          // 79 kDIDMEKeyerWashGenPath
    kInt3,                                          // 80 kDIDBkgdGenMattePath
    kInt2,                                          // 81 kDIDBkgdGenPath
    kInt3,                                          // 82 kDIDMEWipeGenPath
    kPub3,                                          // 83 kDIDMEPartitionUserTrans
    kInt3,                                          // 84 kDIDMEKeyerTEPath
    kInt3,                                          // 85 kDIDMEPartitionTEPath
    kInt5,                                          // 86 kDIDMEPartitionTransWipeGenWashPath
    kNone,                                          // 87 kDIDBkgdGenMatteWashPath
    pub(2, F(0), M(4, 0xFFFF)),                     // 88 kDIDTallyCalc
    kDecodeOnly,                                    // 89 kDIDDelegateKeyerMask
    kInt3,                                          // 90 kDIDMEKeyerWipeGenPath
    kDecodeOnly,                                    // 91 kDIDMEFTB
    kNone,                                          // 92 kDIDDelegateTEParam
    kPub3,                                          // 93 kDIDPBus2DeviceProfile
    kPub3,                                          // 94 kDIDPBus2DeviceConfig
    pub(1, M(0, 0xFF)),                             // 95 kDIDSystemNode
    kPub2,                                          // 96 kDIDPBus2Device
    pub(2, M(0, 0xF), M(4, 0xFF)),                  // 97 kDIDRouterSource
    pub(2, kIgnored, F(0)),                         // 98 kDIDSystemConfig: (ignored, suite)
    {Access::Packing, 1, {}, 0},                    // 99 kDIDSystemConfigForDevice
    {Access::Packing, 1, {}, 0},                    // 100 kDIDSuiteProfileForDevice
    kNone,                                          // 101 kDIDUserProfileForDevice
    pub(1, F(0)),                                   // 102 kDIDBusProfile
    internal(2, F(0), M(8, 0xFFFF)),                // 103 kDIDBusSourceProfile
    pub(2, F(0), M(4, 0xFFFF)),                     // 104 kDIDRelayBlk
    kPub2,                                          // 105 kDIDRemAuxPnl
    kNone,                                          // 106 kDIDShotBox
    kPub3,                                          // 107 kDIDMEBkgdBus
    kPub3,                                          // 108 kDIDMEBkgdBusPair
    kInt3,                                          // 109 kDIDMEComplexWipeGen
    pub(2, kIgnored, F(20)),                        // 110 kDIDAuxBusSuiteGroup: (ignored, suite)
    pub(3, M(0, 0xF), M(20, 0xF), M(4, 0xF)),       // 111 kDIDRouterSuite: router, suite, index
    kDecodeOnly,                                    // 112 kDIDMEPartitionPGMOutput
    pub(3, M(0, 0xF), M(20, 0xF), M(4, 0xFF)),      // 113 kDIDRouterSuitePreference
    internal(4, F(0), F(4), F(8), F(16)),           // 114 kDIDMEPartitionTransWipePath
    kInt2,                                          // 115 kDIDMEVideoProcPath
    kInt2,                                          // 116 kDIDMETEPath
    pub(3, kIgnored, F(0), F(20)),                  // 117 kDIDAuxBusMappingPerSuite
    {Access::Packing, 1, {}, 0},                    // 118 kDIDKeyDropPreference
    pub(4, kIgnored, F(20), M(0, 0xFFF), F(12)),    // 119 kDIDMacroMgr: (ignored, suite, register, flag)
    internal(3, F(0), M(4, 0xFFFF), M(8, 0xFFFF)),  // 120 kDIDExtDeviceSource
    kInt3,                                          // 121 kDIDTELight
    kInt4,                                          // 122 kDIDTELightMatte
    kInt3,                                          // 123 kDIDTEMatte
    pub(1, F(0)),                                   // 124 kDIDPBus2PortParams
    pub(1, F(0)),                                   // 125 kDIDStillStore
    pub(1, F(0)),                                   // 126 kDIDMatchDefSource
    kPub2,                                          // 127 kDIDMatchDef
    kNone,                                          // 128 kDIDDoNotUse
    pub(1, F(0)),                                   // 129 kDIDSetDefConfig
    kPub2,                                          // 130 kDIDSetDef
    kNone,                                          // 131 kDIDSurfaceEMemLevel
    // 132 kDIDEMemSublevel: (first, second, third, suite), bit 0 always set
    pub(4, M(16, 0xF), M(8, 0xFF), M(1, 0x7F), M(23, 1), 1),
    pub(4, M(16, 0x7F), M(8, 0xFF), M(1, 0x7F), M(23, 1), 1),  // 133 kDIDDefEMemLevels
    kInt2,                                          // 134 kDIDSurfacePanelGlobalButtons
    kInt3,                                          // 135 kDIDSurfacePanelStripeMEBusses
    kInt3,                                          // 136 kDIDSurfacePanelMapping
    internal(4, F(0), F(4), F(8), M(12, 0xFFFF)),   // 137 kDIDSurfacePanelMappingButton
    kInt4,                                          // 138 kDIDSurfacePanelOffsets
    kDecodeOnly,                                    // 139 kDIDEMemPortals
    pub(4, F(0), F(4), F(12), kIgnored),            // 140 kDIDStillStoreInputBus
    pub(2, F(8), M(0, 0xFF)),                       // 141 kDIDCueDevice: (suite, device)
    pub(3, kIgnored, F(8), M(0, 0xFF)),             // 142 kDIDCue: (ignored, suite, cue)
    kNone,                                          // 143 kDIDBusLinking
    kPub3,                                          // 144 kDIDTEKeyerTransform
    pub(4, F(0), F(4), kIgnored, F(8)),             // 145 kDIDMETransition
    pub(4, F(0), F(4), kIgnored, F(8)),             // 146 kDIDKeyerWipes
    pub(2, F(0), F(8)),                             // 147 kDIDMachineControl
    pub(3, kIgnored, M(12, 0xFFFF), F(8)),          // 148 kDIDMachineControlMapper
    kInt2,                                          // 149 kDIDSurfacePanelMachineCntrlAssignments
    pub(2, kIgnored, F(20)),                        // 150 kDIDSourceRules: (ignored, suite)
    kPub2,                                          // 151 kDIDCacheManager
    kNone,                                          // 152 kDIDEnd
};

// The width must stay below 32, as shifting 1u by 32 is undefined; the widest use here is 24. For
// 0x0800012A with low 4 and width 4, the shift gives 0x00800012 and the mask leaves 2.
constexpr uint32_t bits(uint32_t value, unsigned low, unsigned width)
{
    return (value >> low) & ((1u << width) - 1u);
}

// Requires an array of at least arity entries, which encode establishes by checking the count
// first. For kDIDMEKeyer (8) with fields 10, 2, 1 the sum is 0x08000000 + 0xA + 0x20 + 0x100 =
// 0x0800012A.
uint32_t encodeFields(uint32_t kind, const Layout& layout, const uint32_t* fields)
{
    // Unsigned arithmetic: a wide argument carries into the fields above.
    uint32_t value = (kind << 24) + layout.fixedBits;
    for (unsigned i = 0; i < layout.arity; ++i) {
        // Masking comes before shifting, so the mask is written in argument terms: for
        // kDIDRouterSource a second argument of 0x1FF is cut to 0xFF and lands as 0xFF0. Without a
        // mask the excess moves up: 0x12 as the first field of kDIDMEPartition reads back as 2
        // with 1 in the second field.
        value += (fields[i] & layout.fields[i].mask) << layout.fields[i].shift;
    }
    return value;
}

// The gate in front of the numeric kind constructors. It turns away Internal kinds that encode
// would accept: fields 1, 2, 3 for kDIDMEKeyerBus give kDIDNoneValue here but 0x09000321 from
// encode.
uint32_t constructValue(eDIDType kind, const uint32_t* fields, unsigned count)
{
    // Must come before the table lookup, since a raw number cast to eDIDType can lie beyond the
    // last row.
    if (kind >= kDIDKindCount) {
        return kDIDNoneValue;
    }
    Access access = kLayouts[kind].access;
    if (access != Access::Public && access != Access::ME) {
        return kDIDNoneValue;
    }
    // The argument count is not checked here; encode compares it with the kind's arity.
    return CDeviceID::encode(kind, fields, count);
}

}  // namespace

// Takes a plain number so that the top byte of any value can be passed, including 153 to 255. The
// result points to a string literal, so the caller does not free it but must test it for null.
const char* getDIDKindName(uint32_t kind)
{
    return kind < kDIDKindCount ? kKindNames[kind] : nullptr;
}

// ---- CGenericID ----

CGenericID::~CGenericID() = default;

// Reads and writes through the virtual accessors, so a derived class that overrides setIDValue
// also sees assignments. The assignment operator comes through here as well.
CGenericID& CGenericID::assign(const CGenericID& other)
{
    if (&other != this) {
        setIDValue(other.getIDValue());
    }
    return *this;
}

void CGenericID::display(std::ostream&) const {}

// The virtual call picks the text form, so a CDeviceID streamed through a base reference still
// prints its kind name.
std::ostream& operator<<(std::ostream& out, const CGenericID& id)
{
    id.display(out);
    return out;
}

// ---- CDeviceID ----

CDeviceID::CDeviceID(eDIDType kind, uint32_t a)
{
    // The base constructor has already set mValue to kDIDNoneValue. The array length and the count
    // passed with it must agree, because encode relies on the count to know how much it may read.
    const uint32_t fields[] = {a};
    mValue = constructValue(kind, fields, 1);
}

CDeviceID::CDeviceID(eDIDType kind, uint32_t a, uint32_t b)
{
    const uint32_t fields[] = {a, b};
    mValue = constructValue(kind, fields, 2);
}

// Three arguments must be the kind's full arity, except for kDIDMacroMgr, where they are the short
// form that encode widens to four.
CDeviceID::CDeviceID(eDIDType kind, uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t fields[] = {a, b, c};
    mValue = constructValue(kind, fields, 3);
}

// The only constructor that can build a kDIDME: arguments 1, 2, 1, 3 give 0x02001321, with the
// flag nibble 1 above the level 3.
CDeviceID::CDeviceID(eDIDType kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t fields[] = {a, b, c, d};
    mValue = constructValue(kind, fields, 4);
}

// Only the device's raw value is used, so its kind is not checked and a device without an
// identifier is packed like any other.
CDeviceID::CDeviceID(eDIDType kind, const CDeviceID& device)
{
    mValue = encodeForDevice(kind, device.getIDValue());
}

CDeviceID::~CDeviceID() = default;

// Checks run in a fixed order: range before the table lookup, then the special kinds, then the
// count. Argument widths are not checked. Unlike constructValue it accepts Internal kinds, so it
// can build identifiers that no constructor will.
uint32_t CDeviceID::encode(eDIDType kind, const uint32_t* fields, unsigned count)
{
    if (kind >= kDIDKindCount) {
        return kDIDNoneValue;
    }
    const Layout& layout = kLayouts[kind];
    if (layout.access == Access::ME) {
        // The count is tested before the fields are read, so a shorter array is not overrun.
        return count == 4 ? encodeME(fields[0], fields[1], fields[2], fields[3]) : kDIDNoneValue;
    }
    if (layout.access != Access::Public && layout.access != Access::Internal) {
        return kDIDNoneValue;
    }
    // Has to precede the arity test, which would reject three arguments because the row lists
    // four. The arguments (ignored, 2, 1) become (ignored, 2, 0, 1) and encode as 0x77201000:
    // suite 2 at bit 20, flag at bit 12.
    if (kind == kDIDMacroMgr && count == 3) {
        // The short form (ignored, suite, flag) has register 0.
        const uint32_t full[] = {fields[0], fields[1], 0, fields[2]};
        return encodeFields(kind, layout, full);
    }
    // An exact match is required, ignored arguments included; this is what lets encodeFields read
    // arity entries without a bound of its own.
    if (count != layout.arity) {
        return kDIDNoneValue;
    }
    return encodeFields(kind, layout, fields);
}

// The arguments are added without masks, so me, instance and level must each be below 16 to stay
// in their nibbles.
uint32_t CDeviceID::encodeME(uint32_t me, uint32_t instance, uint32_t levelFlag, uint32_t level)
{
    uint32_t value = (uint32_t(kDIDME) << 24) + me + (instance << 4);
    // Any flag other than 1 drops the level: arguments 1, 2, 0, 3 give 0x02000021, which decodeME
    // reads back with flag 0 and level 2.
    if (levelFlag == 1) {
        // Bit 12 makes the flag nibble equal to 1, the value decodeME looks for before it believes
        // the level bits.
        value += (level << 8) + (1u << 12);
    }
    return value;
}

// Packs the device 0x0800012A under kDIDSystemConfigForDevice (0x63) as 0x6308012A.
// decodeSystemConfigForDevice is the inverse.
uint32_t CDeviceID::encodeForDevice(eDIDType kind, uint32_t deviceValue)
{
    if (kind >= kDIDKindCount || kLayouts[kind].access != Access::Packing) {
        return kDIDNoneValue;
    }
    // The device's kind takes the place of its own bits 16 to 23, so a field stored there, such as
    // the suite of kDIDAuxVVK at bits 20 to 23, does not survive the packing.
    uint32_t packed = ((deviceValue >> 24) << 16) + (deviceValue & 0xFFFFu);
    return (uint32_t(kind) << 24) + packed;
}

// No separator is written between the name and the digits. An identifier of 0xFFFFFFFF has kind
// 0xff and prints as "kDID?ffffffff".
void CDeviceID::display(std::ostream& out) const
{
    uint32_t kind = getKind();
    const char* name = getDIDKindName(kind);
    // Callers go on writing decimal numbers to the same stream.
    const std::ios_base::fmtflags flags = out.flags();
    const char fill = out.fill();
    // Zero fill matters as much as the base: without it the padded digits would start with
    // whatever fill the caller had set.
    out << std::hex << std::setfill('0');
    if (name != nullptr) {
        out << name;
    } else {
        // A width lasts for one insertion only, so the kind and the low 24 bits each set their
        // own.
        out << "kDID?" << std::setw(2) << kind;
    }
    out << std::setw(6) << (mValue & 0xFFFFFFu);
    // The fill character is not part of the format flags, so it is saved and restored separately.
    out.fill(fill);
    out.flags(flags);
}

// Formats into a local buffer and touches no stream state. The value 0xFFFFFFFF gives "kDID?ff
// 0xffffff: 0xffffffff".
std::string CDeviceID::toString(const CDeviceID& id)
{
    const uint32_t value = id.getIDValue();
    const uint32_t kind = value >> 24;
    const char* name = getDIDKindName(kind);
    // Must hold the name, four characters of ": 0x", up to eight digits and the terminator, which
    // allows names of up to 51 characters. The longest in the table has 39.
    char text[64];
    int n;
    if (name != nullptr) {
        n = std::snprintf(text, sizeof text, "%s: 0x%x", name, static_cast<unsigned>(value));
    } else {
        n = std::snprintf(text, sizeof text, "kDID?%x 0x%x: 0x%x", static_cast<unsigned>(kind),
                          static_cast<unsigned>(value & 0xFFFFFFu), static_cast<unsigned>(value));
    }
    // snprintf returns the length of the full text, which is the stored length only while the text
    // fits the buffer. A negative result, meaning a formatting error, gives an empty string.
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// ---- decode operations ----

void CDeviceID::decodeLowNibble(uint32_t& a) const { a = bits(mValue, 0, 4); }

// Like the other decode operations it checks neither kind nor validity: an identifier of
// 0xFFFFFFFF answers 15 in both outputs. For 0x0800012A the answers are 10 and 2.
void CDeviceID::decodeNibbles2(uint32_t& a, uint32_t& b) const
{
    a = bits(mValue, 0, 4);
    b = bits(mValue, 4, 4);
}

// Builds on decodeNibbles2, as the four- and five-nibble forms build on this one, so a changed
// position in a shorter form moves it in the longer ones too.
void CDeviceID::decodeNibbles3(uint32_t& a, uint32_t& b, uint32_t& c) const
{
    decodeNibbles2(a, b);
    c = bits(mValue, 8, 4);
}

void CDeviceID::decodeNibbles4(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) const
{
    decodeNibbles3(a, b, c);
    d = bits(mValue, 12, 4);
}

// The counterpart of kInt5; bits 20 to 23 are not read.
void CDeviceID::decodeNibbles5(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e) const
{
    decodeNibbles4(a, b, c, d);
    e = bits(mValue, 16, 4);
}

void CDeviceID::decodeME(uint32_t& me, uint32_t& instance, uint32_t& levelFlag, uint32_t& level) const
{
    me = bits(mValue, 0, 4);
    instance = bits(mValue, 4, 4);
    // Read as a whole nibble, though encodeME stores only 0 or 1 there; a raw value may hold
    // something else, which also counts as no level.
    levelFlag = bits(mValue, 12, 4);
    // The stored level bits are passed over unless the flag is 1: 0x02000321 has 3 in bits 8 to 11
    // but flag 0, so the level answered is 2.
    level = levelFlag == 1 ? bits(mValue, 8, 4) : 2;
}

// The constructor's third argument is not stored, so it comes back as 0: kDIDMETransition built
// from 1, 2, 9, 3 is 0x91000321 and decodes to 1, 2, 0, 3.
void CDeviceID::decodeMETransition(uint32_t& me, uint32_t& index, uint32_t& unused, uint32_t& subIndex) const
{
    decodeNibbles3(me, index, subIndex);
    unused = 0;
}

void CDeviceID::decodeTransWipePath(uint32_t& me, uint32_t& partition, uint32_t& wipe, uint32_t& path) const
{
    decodeNibbles3(me, partition, wipe);
    // Skips bits 12 to 15, matching the table row, which puts the fourth field at 16. Fields 1, 2,
    // 3, 4 encode as 0x72040321.
    path = bits(mValue, 16, 4);
}

// Bits 4 to 7 are not read. kDIDDelegateME has no encoding, so its values arrive raw.
void CDeviceID::decodeDelegateME(uint32_t& a, uint32_t& me, uint32_t& c) const
{
    a = bits(mValue, 0, 4);
    me = bits(mValue, 8, 4);
    c = bits(mValue, 12, 4);
}

// Differs from decodeDelegateMEWipe only in the width of the first output. With low bits 0x2135C
// both answer 3, 1 and 2 for the rest, but the first output is 0x5C here and 0xC there.
void CDeviceID::decodeDelegateKeyer(uint32_t& a, uint32_t& me, uint32_t& c, uint32_t& d) const
{
    a = bits(mValue, 0, 8);
    me = bits(mValue, 8, 4);
    c = bits(mValue, 12, 4);
    d = bits(mValue, 16, 4);
}

void CDeviceID::decodeDelegateMEWipe(uint32_t& a, uint32_t& me, uint32_t& c, uint32_t& d) const
{
    decodeDelegateME(a, me, c);
    d = bits(mValue, 16, 4);
}

void CDeviceID::decodeMappingButton(uint32_t& surface, uint32_t& index, uint32_t& subIndex,
                                    uint32_t& button) const
{
    decodeNibbles3(surface, index, subIndex);
    // Eight bits wide, so button numbers up to 255 read back whole.
    button = bits(mValue, 12, 8);
}

// The second output is a byte, so numbers up to 255 read back whole even where the constructor's
// mask admits 16 bits.
void CDeviceID::decodeNibbleByte(uint32_t& a, uint32_t& b) const
{
    a = bits(mValue, 0, 4);
    b = bits(mValue, 4, 8);
}

// The second field ends just below the third at bit 12, so its argument has to stay below 256 or
// it adds into the third.
void CDeviceID::decodeMachine(uint32_t& a, uint32_t& b, uint32_t& c) const
{
    decodeNibbleByte(a, b);
    c = bits(mValue, 12, 4);
}

void CDeviceID::decodeStillStoreInputBus(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) const
{
    decodeMachine(a, b, c);
    // The constructor of kDIDStillStoreInputBus ignores its fourth argument, so this is 0 for an
    // identifier built there from fields within their widths. For kDIDRemAuxMappingButton it is a
    // stored field.
    d = bits(mValue, 16, 4);
}

// kDIDSystem also stores a third field at bits 12 to 15, which this operation does not return.
void CDeviceID::decodeSystem(uint32_t& a, uint32_t& b) const
{
    a = bits(mValue, 0, 8);
    b = bits(mValue, 8, 4);
}

// The constructor drops its first argument: 7 and 2 encode as 0x62000002, and both outputs are
// then 2.
void CDeviceID::decodeSystemConfig(uint32_t& suite, uint32_t& suiteAgain) const
{
    suite = bits(mValue, 0, 4);
    suiteAgain = suite;
}

// Writes 0 for the argument the constructor ignores, so the outputs still line up with the
// constructor's order.
void CDeviceID::decodeAuxBusSuiteGroup(uint32_t& unused, uint32_t& suite) const
{
    unused = 0;
    suite = bits(mValue, 20, 4);
}

void CDeviceID::decodeAuxBusMappingPerSuite(uint32_t& unused, uint32_t& index, uint32_t& suite) const
{
    unused = 0;
    index = bits(mValue, 0, 8);
    suite = bits(mValue, 20, 4);
}

// Shares the bus and sub-index positions with the two-output overload and adds only the suite.
void CDeviceID::decodeAuxVVK(uint32_t& bus, uint32_t& subIndex, uint32_t& suite) const
{
    decodeAuxVVK(bus, subIndex);
    suite = bits(mValue, 20, 4);
}

void CDeviceID::decodeAuxVVK(uint32_t& bus, uint32_t& subIndex) const
{
    bus = bits(mValue, 0, 8);
    subIndex = bits(mValue, 8, 4);
}

// The third field sits at bits 12 to 15, not at 20 to 23 where kDIDAuxVVK keeps its suite, so the
// two kinds need different decodes.
void CDeviceID::decodeAuxVVKBusFields(uint32_t& a, uint32_t& b, uint32_t& c) const
{
    decodeAuxVVK(a, b);
    c = bits(mValue, 12, 4);
}

// Outputs follow the constructor's order, not the bit order: 1, 2, 3 encode as 0x6F200031, with
// the suite above the index.
void CDeviceID::decodeRouterSuite(uint32_t& router, uint32_t& suite, uint32_t& index) const
{
    router = bits(mValue, 0, 4);
    suite = bits(mValue, 20, 4);
    index = bits(mValue, 4, 4);
}

void CDeviceID::decodeRouterSuitePreference(uint32_t& router, uint32_t& suite, uint32_t& index) const
{
    router = bits(mValue, 0, 4);
    suite = bits(mValue, 20, 4);
    // A full byte, against the nibble decodeRouterSuite reads; using the wrong one of the two
    // would cut an index above 15.
    index = bits(mValue, 4, 8);
}

// Has no output for the constructor's ignored first argument, unlike decodeCue. The flag is a
// single bit, so only 0 and 1 read back unchanged.
void CDeviceID::decodeMacroMgr(uint32_t& suite, uint16_t& reg, uint32_t& flag) const
{
    decodeMacroMgr(suite, reg);
    flag = bits(mValue, 12, 1);
}

void CDeviceID::decodeMacroMgr(uint32_t& suite, uint16_t& reg) const
{
    suite = bits(mValue, 20, 4);
    // Registers run from 0 to 4095; twelve bits fit uint16_t, so the cast loses nothing.
    reg = static_cast<uint16_t>(bits(mValue, 0, 12));
}

// The suite is answered first although it is stored above the device: suite 2 and device 0x15
// encode as 0x8D000215.
void CDeviceID::decodeCueDevice(uint32_t& suite, uint32_t& device) const
{
    suite = bits(mValue, 8, 4);
    device = bits(mValue, 0, 8);
}

void CDeviceID::decodeCue(uint32_t& unused, uint32_t& suite, uint32_t& cue) const
{
    unused = 0;
    // kDIDCue keeps suite and cue in the same bits as kDIDCueDevice keeps suite and device.
    decodeCueDevice(suite, cue);
}

// Bits 4 to 7 lie between the two fields and are not read.
void CDeviceID::decodeMachineControl(uint32_t& a, uint32_t& b) const
{
    a = bits(mValue, 0, 4);
    b = bits(mValue, 8, 4);
}

// The constructor's second argument is stored above its third: (ignored, 5, 6) encodes as
// 0x94005600 and decodes to 0, 5, 6.
void CDeviceID::decodeMachineControlMapper(uint32_t& unused, uint32_t& a, uint32_t& b) const
{
    unused = 0;
    a = bits(mValue, 12, 4);
    b = bits(mValue, 8, 4);
}

// The fixed bit 0 is not reported: type 3 encodes as 0x2F003001 and reads back as 3.
void CDeviceID::decodeCpuType(uint32_t& type) const { type = bits(mValue, 12, 4); }

void CDeviceID::decodeSource(uint16_t& source) const { source = static_cast<uint16_t>(bits(mValue, 0, 8)); }

void CDeviceID::decodeLowWord(uint32_t& number) const { number = bits(mValue, 0, 16); }

void CDeviceID::decodeLowByte(uint32_t& a) const { a = bits(mValue, 0, 8); }

// The two fields fill all 24 bits: bus 5 with source 0x1234 encodes as 0x67123405.
void CDeviceID::decodeBusSourceProfile(uint32_t& bus, uint32_t& source) const
{
    bus = bits(mValue, 0, 8);
    source = bits(mValue, 8, 16);
}

// The source starts right above the second nibble, so the second argument has to stay below 16 or
// it adds into the source.
void CDeviceID::decodeExtDeviceSource(uint32_t& a, uint32_t& b, uint32_t& source) const
{
    decodeNibbles2(a, b);
    source = bits(mValue, 8, 16);
}

void CDeviceID::decodeExternalIF(uint32_t& type, uint32_t& number) const
{
    type = bits(mValue, 0, 4);
    number = bits(mValue, 4, 16);
}

// Answers everything below the kind, so a number above 0xFFFFFF cannot be represented.
void CDeviceID::decodeNumber(uint32_t& number) const { number = bits(mValue, 0, 24); }

// The suite has a single bit, and the constructor masks it, so a suite of 2 would be stored as 0.
// Arguments 1, 0x23, 1 encode as 0x34800231.
void CDeviceID::decodeEMemLevels(uint32_t& a, uint32_t& level, uint32_t& suite) const
{
    decodeNibbleByte(a, level);
    suite = bits(mValue, 23, 1);
}

void CDeviceID::decodeMasterEMemLevel(uint32_t& level, uint32_t& suite) const
{
    level = bits(mValue, 0, 8);
    suite = bits(mValue, 23, 1);
}

// Arguments 2, 3, 4, 1 encode as 0x84820309. The low byte 0x09 is the third field 4 shifted up by
// one, plus the fixed bit 0, which is left out of the outputs.
void CDeviceID::decodeEMemSublevel(uint32_t& first, uint32_t& second, uint16_t& third, uint32_t& suite) const
{
    first = bits(mValue, 16, 4);
    second = bits(mValue, 8, 8);
    third = static_cast<uint16_t>(bits(mValue, 1, 7));
    suite = bits(mValue, 23, 1);
}

void CDeviceID::decodeDefEMemLevels(uint32_t& first, uint32_t& second, uint16_t& third, uint32_t& suite) const
{
    decodeEMemSublevel(first, second, third, suite);
    // Must follow the call above, which writes only four bits of this field: a stored 0x25 comes
    // back from it as 5 and is replaced here by 0x25.
    first = bits(mValue, 16, 7);
}

void CDeviceID::decodeEMemPortals(uint32_t& a, uint32_t& suite) const
{
    a = bits(mValue, 16, 4);
    suite = bits(mValue, 23, 1);
}

// Moves the packed kind back to the top byte: 0x6308012A gives 0x0800012A. The device's bits 16 to
// 23 come back as 0, so the result equals the original only if they were 0 before packing.
void CDeviceID::decodeSystemConfigForDevice(CDeviceID& device) const
{
    uint32_t packed = mValue & 0xFFFFFFu;
    device.setIDValue(((packed & 0xFF0000u) << 8) + (packed & 0xFFFFu));
}
