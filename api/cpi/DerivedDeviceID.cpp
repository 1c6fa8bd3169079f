// Identifiers of the parts of a feature, derived from the feature's own.
// Each derivation is a short list of rules, one per parent kind it takes:
// the child kind and where each child field comes from (a field of the
// parent, an index argument or a constant), added at its shift as the
// kinds' encodings add them.
#include "api/cpi/DeviceID.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint16_t kDefaultKind = 255;

enum class Src : uint8_t { None, Parent, Index, Const };

// One child field. Parent: bits [arg, arg + width) of the parent; Index:
// index argument arg; Const: the value arg. Added as (x & mask) << shift.
struct Part {
    Src src;
    uint8_t arg;
    uint8_t width;
    uint8_t shift;
    uint32_t mask;
};

constexpr Part P(uint8_t lo, uint8_t width, uint8_t shift, uint32_t mask = kAll)
{
    return {Src::Parent, lo, width, shift, mask};
}
// A parent nibble kept in place.
constexpr Part N(uint8_t lo) { return P(lo, 4, lo); }
constexpr Part I(uint8_t shift, uint32_t mask = kAll) { return {Src::Index, 0, 0, shift, mask}; }
constexpr Part In(uint8_t n, uint8_t shift) { return {Src::Index, n, 0, shift, kAll}; }
constexpr Part K(uint8_t value, uint8_t shift) { return {Src::Const, value, 0, shift, kAll}; }

enum class Op : uint8_t {
    Encode,      // the child from its parts
    SameAsParent,
    NoID,        // the default identifier
    Path,        // path base + the parent's part number (bits 4-7) below limit
};

struct Rule {
    uint16_t parent;
    uint8_t child;
    Op op;
    Part parts[5];
    uint8_t limit = 0;
    uint8_t base = 0;
};

constexpr Rule enc(uint16_t parent, uint8_t child, Part a, Part b = {}, Part c = {}, Part d = {}, Part e = {})
{
    return {parent, child, Op::Encode, {a, b, c, d, e}};
}
constexpr Rule path(uint16_t parent, uint8_t child, uint8_t limit, uint8_t base)
{
    return {parent, child, Op::Path, {}, limit, base};
}
constexpr Rule same(uint16_t parent) { return {parent, 0, Op::SameAsParent, {}}; }
constexpr Rule none(uint16_t parent) { return {parent, 0, Op::NoID, {}}; }

constexpr uint32_t bits(uint32_t value, unsigned low, unsigned width)
{
    return width >= 32 ? value >> low : (value >> low) & ((1u << width) - 1u);
}

// Applies the rule for the parent's kind; a kind without a rule gives 0.
template <size_t N>
CDeviceID derive(const Rule (&rules)[N], CDeviceID parent, uint32_t i0, uint32_t i1 = 0, uint32_t i2 = 0)
{
    const uint32_t value = parent.getIDValue();
    const uint32_t kind = value >> 24;
    const uint32_t index[3] = {i0, i1, i2};
    for (const Rule& rule : rules) {
        if (rule.parent != kind) {
            continue;
        }
        switch (rule.op) {
        case Op::SameAsParent:
            return parent;
        case Op::NoID:
            return CDeviceID();
        case Op::Path: {
            const uint32_t part = bits(value, 4, 4);
            if (part >= rule.limit) {
                return CDeviceID();
            }
            return CDeviceID((uint32_t(rule.child) << 24) + bits(value, 0, 4) + ((rule.base + part) << 4));
        }
        case Op::Encode:
        default: {
            uint32_t child = uint32_t(rule.child) << 24;
            for (const Part& p : rule.parts) {
                uint32_t x = 0;
                switch (p.src) {
                case Src::Parent:
                    x = bits(value, p.arg, p.width);
                    break;
                case Src::Index:
                    x = index[p.arg];
                    break;
                case Src::Const:
                    x = p.arg;
                    break;
                case Src::None:
                default:
                    continue;
                }
                child += (x & p.mask) << p.shift;
            }
            return CDeviceID(child);
        }
        }
    }
    return CDeviceID(0u);
}


constexpr Rule kPartition[] = {enc(kDIDME, kDIDMEPartition, N(0), I(4), P(4, 4, 8))};
constexpr Rule kBkgd[] = {enc(kDIDME, kDIDMEBkgd, N(0), I(4), P(4, 4, 8))};
constexpr Rule kKeyer[] = {enc(kDIDME, kDIDMEKeyer, N(0), I(4), P(4, 4, 8))};
constexpr Rule kWipeGen[] = {enc(kDIDME, kDIDMEWipeGen, N(0), I(4), P(4, 4, 8))};
constexpr Rule kBkgdBusPair[] = {enc(kDIDME, kDIDMEBkgdBusPair, N(0), I(4))};
constexpr Rule kComplexWipeGen[] = {enc(kDIDME, kDIDMEComplexWipeGen, N(0), I(4))};
constexpr Rule kMatte[] = {
    enc(kDIDME, kDIDMEMatte, N(0), I(4)),
    enc(kDIDMEBkgd, kDIDMEBkgdMatte, N(0), N(4), I(8)),
    enc(kDIDMEKeyer, kDIDMEKeyerMatte, N(0), N(4), I(8)),
};
constexpr Rule kMask[] = {
    enc(kDIDMEBkgd, kDIDMEBkgdMask, N(0), N(4), I(8)),
    enc(kDIDMEKeyer, kDIDMEKeyerMask, N(0), N(4), I(8)),
};
constexpr Rule kEfxSend[] = {
    enc(kDIDMEBkgd, kDIDMEBkgdEfxSend, N(0), N(4), I(8)),
    enc(kDIDMEKeyer, kDIDMEKeyerEfxSend, N(0), N(4), I(8)),
};
constexpr Rule kColor[] = {
    enc(kDIDMEKeyer, kDIDMEKeyerColor, N(0), N(4), I(8)),
    enc(kDIDMEMatte, kDIDMEMatteColor, N(0), N(4), I(8)),
    enc(kDIDBkgdGenMatte, kDIDBkgdGenMatteColor, N(0), N(4), I(8)),
    enc(kDIDMEBkgdMatte, kDIDMEBkgdMatteColor, N(0), N(4), N(8), I(12)),
    enc(kDIDMEKeyerMatte, kDIDMEKeyerMatteColor, N(0), N(4), N(8), I(12)),
    enc(kDIDMEPartitionTransWipe, kDIDMEPartitionTransWipeColor, N(0), N(4), N(8), I(12)),
    enc(kDIDMEPartitionTransWipeGen, kDIDMEPartitionTransWipeGenColor, N(0), N(4), N(8), N(12), I(16)),
};
constexpr Rule kBus[] = {
    enc(kDIDMEKeyer, kDIDMEKeyerBus, N(0), N(4), I(8)),
    // The suite is not carried over.
    enc(kDIDAuxVVK, kDIDAuxVVKBus, P(0, 8, 0), I(8, 0xF)),
    enc(kDIDStillStoreInputBus, kDIDStillStoreInputBus, N(0), P(4, 8, 4), I(12)),
};
constexpr Rule kPriSec[] = {enc(kDIDMEKeyer, kDIDMEKeyerPriSec, N(0), N(4), I(8))};
constexpr Rule kWashGen[] = {enc(kDIDMEKeyer, kDIDMEKeyerWashGen, N(0), N(4), I(8))};
constexpr Rule kKeyerPath[] = {enc(kDIDMEKeyer, kDIDMEKeyerPath, N(0), N(4), I(8))};
constexpr Rule kTELight[] = {enc(kDIDMEKeyer, kDIDTELight, N(0), N(4), I(8))};
constexpr Rule kTEMatte[] = {enc(kDIDMEKeyer, kDIDTEMatte, N(0), N(4), I(8))};
constexpr Rule kTELightMatte[] = {enc(kDIDTELight, kDIDTELightMatte, N(0), N(4), N(8), I(12))};
constexpr Rule kWipeGenPath[] = {
    enc(kDIDMEKeyer, kDIDMEKeyerWipeGenPath, N(0), N(4), I(8)),
    enc(kDIDMEWipeGen, kDIDMEWipeGenPath, N(0), N(4), I(8)),
};
constexpr Rule kTEParamPath[] = {
    enc(kDIDMEPartition, kDIDMEPartitionTEPath, N(0), N(4), I(8)),
    enc(kDIDMEKeyer, kDIDMEKeyerTEPath, N(0), N(4), I(8)),
};
constexpr Rule kPartitionPath[] = {enc(kDIDMEPartition, kDIDMEPartitionPath, N(0), N(4), I(8))};
constexpr Rule kTransWipe[] = {enc(kDIDMEPartition, kDIDMEPartitionTransWipe, N(0), N(4), I(8))};
constexpr Rule kTransWipeGen[] = {
    enc(kDIDMEPartitionTransWipe, kDIDMEPartitionTransWipeGen, N(0), N(4), N(8), I(12)),
};
constexpr Rule kTransWipePath[] = {
    enc(kDIDMEPartitionTransWipe, kDIDMEPartitionTransWipePath, N(0), N(4), N(8), I(16)),
};
constexpr Rule kWashPath[] = {
    enc(kDIDMEKeyerWashGen, kDIDMEKeyerWashGenPath, N(0), N(4), N(8), I(12)),
    enc(kDIDMEPartitionTransWipeGen, kDIDMEPartitionTransWipeGenWashPath, N(0), N(4), N(8), N(12), I(16)),
    enc(kDIDBkgdGenMatte, kDIDBkgdGenMattePath, N(0), N(4), I(8)),
};
constexpr Rule kPGMOutput[] = {
    enc(kDIDME, kDIDMEPGMOutput, N(0), I(4)),
    enc(kDIDMEPartition, kDIDMEPGMOutput, N(0), N(4), I(8)),
};
constexpr Rule kBkgdGenMatte[] = {enc(kDIDBkgdGen, kDIDBkgdGenMatte, N(0), I(4))};
constexpr Rule kBkgdGenPath[] = {enc(kDIDBkgdGen, kDIDBkgdGenPath, N(0), I(4))};
constexpr Rule kStillStoreInput[] = {enc(kDIDStillStore, kDIDStillStoreInput, N(0), I(4))};
constexpr Rule kStillStoreOutput[] = {enc(kDIDStillStore, kDIDStillStoreOutput, N(0), I(4))};
constexpr Rule kStillStoreInputBus[] = {
    enc(kDIDStillStoreInput, kDIDStillStoreInputBus, N(0), I(4), K(3, 12)),
    enc(kDIDStillStore, kDIDStillStoreInputBus, N(0), I(4), K(3, 12)),
};
constexpr Rule kSurfaceME[] = {enc(kDIDSurface, kDIDSurfaceME, N(0), I(4))};
constexpr Rule kSurfaceAuxDeleg[] = {enc(kDIDSurface, kDIDSurfaceAuxDeleg, N(0), I(4))};
constexpr Rule kSurfaceAuxPnl[] = {enc(kDIDSurface, kDIDSurfaceAuxPnl, N(0), I(4, 0xFFFF))};
constexpr Rule kPanelGlobalButtons[] = {enc(kDIDSurface, kDIDSurfacePanelGlobalButtons, N(0), I(4))};
constexpr Rule kPanelMachineCntrl[] = {enc(kDIDSurface, kDIDSurfacePanelMachineCntrlAssignments, N(0), I(4))};
constexpr Rule kPanelMapping[] = {enc(kDIDSurface, kDIDSurfacePanelMapping, N(0), In(0, 4), In(1, 8))};
constexpr Rule kPanelStripe[] = {enc(kDIDSurface, kDIDSurfacePanelStripeMEBusses, N(0), In(0, 4), In(1, 8))};
constexpr Rule kPanelOffsets[] = {
    enc(kDIDSurface, kDIDSurfacePanelOffsets, N(0), In(0, 4), In(1, 8), In(2, 12)),
};
constexpr Rule kSurfaceMEBus[] = {enc(kDIDSurfaceME, kDIDSurfaceMEBus, N(0), N(4), I(8))};
constexpr Rule kAuxButton[] = {
    enc(kDIDSurfaceAuxDeleg, kDIDSurfaceMappingAuxBusDelegation, N(0), N(4), I(8)),
    enc(kDIDSurfaceAuxPnl, kDIDRemAuxBusButton, N(0), P(4, 8, 4), I(12)),
    enc(kDIDRemAuxPnl, kDIDRemAuxBusButton, N(0), P(4, 8, 4), I(12)),
};
constexpr Rule kRemAuxMapping[] = {
    enc(kDIDSurfaceAuxPnl, kDIDRemAuxMapping, N(0), P(4, 8, 4), I(12)),
    enc(kDIDRemAuxPnl, kDIDRemAuxMapping, N(0), P(4, 8, 4), I(12)),
};
constexpr Rule kMappingButton[] = {
    enc(kDIDRemAuxMapping, kDIDRemAuxMappingButton, N(0), P(4, 8, 4), N(12), I(16)),
    enc(kDIDSurfacePanelMapping, kDIDSurfacePanelMappingButton, N(0), N(4), N(8), I(12, 0xFFFF)),
};
constexpr Rule kPBus2Child[] = {
    enc(kDIDPBus2DeviceProfile, kDIDPBus2DeviceProfile, N(0), I(4), N(8)),
    enc(kDIDPBus2DeviceConfig, kDIDPBus2DeviceConfig, N(0), I(4), N(8)),
    enc(kDIDPBus2Device, kDIDPBus2Trigger, N(0), I(4), P(4, 4, 8)),
};

// The same kind with one field taken from the index.
constexpr Rule nibbleAt8(uint16_t kind) { return enc(kind, uint8_t(kind), N(0), N(4), I(8)); }
constexpr Rule nibbleAt4(uint16_t kind) { return enc(kind, uint8_t(kind), N(0), I(4)); }

constexpr Rule kChild[] = {
    // The level flag and level are not copied.
    enc(kDIDME, kDIDME, N(0), I(4)),
    nibbleAt8(kDIDMEPartition),
    nibbleAt8(kDIDMEKeyer),
    nibbleAt8(kDIDMEWipeGen),
    nibbleAt8(kDIDMEBkgdBus),
    nibbleAt8(kDIDMEBkgdBusPair),
    nibbleAt8(kDIDMEComplexWipeGen),
    nibbleAt8(kDIDTEKeyerTransform),
    nibbleAt8(kDIDMETransition),
    nibbleAt8(kDIDKeyerWipes),
    nibbleAt4(kDIDBkgdGen),
    nibbleAt4(kDIDDve),
    enc(kDIDRouter, kDIDRouter, N(0), I(4, 0xF)),
    nibbleAt4(kDIDPBus2Device),
    nibbleAt4(kDIDMatchDef),
    nibbleAt4(kDIDSetDef),
    enc(kDIDAuxVVK, kDIDAuxVVK, P(0, 8, 0), I(8), N(20)),
    nibbleAt8(kDIDPBus2Trigger),
    nibbleAt8(kDIDStillStoreInput),
    nibbleAt8(kDIDStillStoreOutput),
    enc(kDIDGPIOut, kDIDGPIOut, P(0, 8, 0), I(8)),
    enc(kDIDMachine, kDIDMachine, N(0), P(4, 8, 4), I(12)),
    enc(kDIDRouterSuite, kDIDRouterSuite, N(0), N(20), I(4, 0xF)),
    enc(kDIDMacroMgr, kDIDMacroMgr, P(0, 12, 0), N(20), I(12)),
    enc(kDIDStillStoreInputBus, kDIDStillStoreInputBus, N(0), P(4, 8, 4), N(12), I(16)),
    enc(kDIDCue, kDIDCue, I(0, 0xFF), N(8)),
    none(kDefaultKind),
};

constexpr Rule kSource[] = {
    enc(kDIDRouter, kDIDRouterSource, N(0), I(4, 0xFF)),
    enc(kDIDRouterSource, kDIDRouterSource, N(0), I(4, 0xFF)),
    // The packed device's bits 0-15 are the parent's own bits 0-15.
    enc(kDIDSuiteProfileForDevice, kDIDExtDeviceSource, N(0), P(4, 8, 4), I(8, 0xFFFF)),
    enc(kDIDBusProfile, kDIDBusSourceProfile, P(0, 8, 0), I(8, 0xFFFF)),
};

// Video-processor paths 1-6 are keyers 1-6, 7-10 backgrounds 1-4.
constexpr Rule kVideoProcPath[] = {
    path(kDIDMEBkgd, kDIDMEVideoProcPath, 4, 7),
    path(kDIDMEKeyer, kDIDMEVideoProcPath, 6, 1),
    same(kDIDAuxVVK),
    same(kDIDStillStoreInputBus),
};
// Transform-engine paths 1-2 are the partitions, 3-8 keyers 1-6.
constexpr Rule kTEPath[] = {
    path(kDIDMEPartition, kDIDMETEPath, 2, 1),
    path(kDIDMEKeyer, kDIDMETEPath, 6, 3),
};

}  // namespace

#define DERIVE1(name, rules) \
    CDeviceID CDeviceID::name(CDeviceID parent, uint32_t index) { return derive(rules, parent, index); }

DERIVE1(makePartitionID, kPartition)
DERIVE1(makeBkgdID, kBkgd)
DERIVE1(makeKeyerID, kKeyer)
DERIVE1(makeWipeGenID, kWipeGen)
DERIVE1(makeBkgdBusPairID, kBkgdBusPair)
DERIVE1(makeComplexWipeGenID, kComplexWipeGen)
DERIVE1(makeMatteID, kMatte)
DERIVE1(makeMaskID, kMask)
DERIVE1(makeEfxSendID, kEfxSend)
DERIVE1(makeColorID, kColor)
DERIVE1(makeBusID, kBus)
DERIVE1(makePriSecID, kPriSec)
DERIVE1(makeWashGenID, kWashGen)
DERIVE1(makeKeyerPathID, kKeyerPath)
DERIVE1(makeTELightID, kTELight)
DERIVE1(makeTEMatteID, kTEMatte)
DERIVE1(makeTELightMatteID, kTELightMatte)
DERIVE1(makeWipeGenPathID, kWipeGenPath)
DERIVE1(makeTEParamPathID, kTEParamPath)
DERIVE1(makePartitionPathID, kPartitionPath)
DERIVE1(makeTransWipeID, kTransWipe)
DERIVE1(makeTransWipeGenID, kTransWipeGen)
DERIVE1(makeTransWipePathID, kTransWipePath)
DERIVE1(makeWashPathID, kWashPath)
DERIVE1(makePGMOutputID, kPGMOutput)
DERIVE1(makeBkgdGenMatteID, kBkgdGenMatte)
DERIVE1(makeBkgdGenPathID, kBkgdGenPath)
DERIVE1(makeStillStoreInputID, kStillStoreInput)
DERIVE1(makeStillStoreOutputID, kStillStoreOutput)
DERIVE1(makeStillStoreInputBusID, kStillStoreInputBus)
DERIVE1(makeSurfaceMEID, kSurfaceME)
DERIVE1(makeSurfaceAuxDelegID, kSurfaceAuxDeleg)
DERIVE1(makeSurfaceAuxPnlID, kSurfaceAuxPnl)
DERIVE1(makePanelGlobalButtonsID, kPanelGlobalButtons)
DERIVE1(makePanelMachineCntrlAssignmentsID, kPanelMachineCntrl)
DERIVE1(makeSurfaceMEBusID, kSurfaceMEBus)
DERIVE1(makeAuxButtonID, kAuxButton)
DERIVE1(makeRemAuxMappingID, kRemAuxMapping)
DERIVE1(makeMappingButtonID, kMappingButton)
DERIVE1(makePBus2ChildID, kPBus2Child)
DERIVE1(makeChildID, kChild)
DERIVE1(makeSourceID, kSource)
DERIVE1(makeVideoProcPathID, kVideoProcPath)
DERIVE1(makeTEPathID, kTEPath)

#undef DERIVE1

CDeviceID CDeviceID::makePanelMappingID(CDeviceID parent, uint32_t index, uint32_t subIndex)
{
    return derive(kPanelMapping, parent, index, subIndex);
}

CDeviceID CDeviceID::makePanelStripeMEBussesID(CDeviceID parent, uint32_t me, uint32_t stripe)
{
    return derive(kPanelStripe, parent, me, stripe);
}

CDeviceID CDeviceID::makePanelOffsetsID(CDeviceID parent, uint32_t a, uint32_t b, uint32_t c)
{
    return derive(kPanelOffsets, parent, a, b, c);
}
