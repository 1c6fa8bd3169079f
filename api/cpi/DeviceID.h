// Device identifiers: the 32-bit name of every addressable thing.
//
// Bits 24 to 31 are the kind, bits 0 to 23 the kind's fields. The value
// 0xFFFFFFFF means no identifier. Identifiers are small values: copy them,
// pass them by value, embed them in records.
//
// Encoding adds each field shifted to its lowest bit: a field argument wider
// than its field carries into the fields above (and at the top into the
// kind) unless the layout masks it. Callers keep arguments within their
// widths. Decoding trusts the kind: decoding an identifier of another kind
// answers whatever its bits hold.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Kind codes, bits 24 to 31 of an identifier. Codes 153 to 255 have no name.
enum eDIDType : uint32_t {
    kDIDZero = 0,
    kDIDSystem = 1,
    kDIDME = 2,
    kDIDMEPartition = 3,
    kDIDMEBkgd = 4,
    kDIDMEBkgdMask = 5,
    kDIDMEBkgdMatte = 6,
    kDIDMEBkgdMatteColor = 7,
    kDIDMEKeyer = 8,
    kDIDMEKeyerBus = 9,
    kDIDMEKeyerMask = 10,
    kDIDMEKeyerMatte = 11,
    kDIDMEKeyerMatteColor = 12,
    kDIDMEKeyerColor = 13,
    kDIDMEKeyerPriSec = 14,
    kDIDMEWipeGen = 15,
    kDIDMEMatte = 16,
    kDIDMEMatteColor = 17,
    kDIDMEAutoTrans = 18,
    kDIDBkgdGen = 19,
    kDIDBkgdGenColor = 20,
    kDIDTransEng = 21,
    kDIDTransEngChannel = 22,
    kDIDTransEngChannelBus = 23,
    kDIDAuxVVK = 24,
    kDIDAuxVVKBus = 25,
    kDIDDVEChannel = 26,
    kDIDSource = 27,
    kDIDDelegateKeyer = 28,
    kDIDDelegateMatteME = 29,
    kDIDDelegateMatteMEKeyer = 30,
    kDIDDelegateMatteMEKeyerPattern = 31,
    kDIDProtocol = 32,
    kDIDSuiteSurfaceCtlPoint = 33,
    kDIDSurface = 34,
    kDIDSurfaceME = 35,
    kDIDSurfaceMEBus = 36,
    kDIDSurfaceAuxDeleg = 37,
    kDIDSurfaceMappingButton = 38,
    kDIDSurfaceAuxPnl = 39,
    kDIDDelegateMEWipe = 40,
    kDIDMEBkgdEfxSend = 41,
    kDIDMEKeyerEfxSend = 42,
    kDIDAuxPanel = 43,
    kDIDSerialPort = 44,
    kDIDVTR = 45,
    kDIDEfxBus = 46,
    kDIDCpuType = 47,
    kDIDMEKeyerWashGen = 48,
    kDIDMEPartitionTransWipe = 49,
    kDIDMEPartitionTransWipeColor = 50,
    kDIDCfgOutputMap = 51,
    kDIDEMemLevels = 52,
    kDIDMasterEMemLevel = 53,
    kDIDMEPartitionTransWipeGen = 54,
    kDIDMEPartitionTransWipeGenColor = 55,
    kDIDBkgdGenMatte = 56,
    kDIDBkgdGenMatteColor = 57,
    kDIDMEPGMOutput = 58,
    kDIDGPIInput = 59,
    kDIDPBus2Trigger = 60,
    kDIDGPIOut = 61,
    kDIDMachine = 62,
    kDIDDve = 63,
    kDIDExternalIF = 64,
    kDIDAuxBusButton = 65,
    kDIDStillStoreInput = 66,
    kDIDStillStoreOutput = 67,
    kDIDRouter = 68,
    kDIDRemAuxBusButton = 69,
    kDIDRemAuxMapping = 70,
    kDIDRemAuxMappingButton = 71,
    kDIDEbsRouterSrcName = 72,
    kDIDDelegateME = 73,
    kDIDDelegateTransition = 74,
    kDIDDelegate = 75,
    kDIDSurfaceMappingAuxBusDelegation = 76,
    kDIDMEKeyerPath = 77,
    kDIDMEPartitionPath = 78,
    kDIDMEKeyerWashGenPath = 79,
    kDIDBkgdGenMattePath = 80,
    kDIDBkgdGenPath = 81,
    kDIDMEWipeGenPath = 82,
    kDIDMEPartitionUserTrans = 83,
    kDIDMEKeyerTEPath = 84,
    kDIDMEPartitionTEPath = 85,
    kDIDMEPartitionTransWipeGenWashPath = 86,
    kDIDBkgdGenMatteWashPath = 87,
    kDIDTallyCalc = 88,
    kDIDDelegateKeyerMask = 89,
    kDIDMEKeyerWipeGenPath = 90,
    kDIDMEFTB = 91,
    kDIDDelegateTEParam = 92,
    kDIDPBus2DeviceProfile = 93,
    kDIDPBus2DeviceConfig = 94,
    kDIDSystemNode = 95,
    kDIDPBus2Device = 96,
    kDIDRouterSource = 97,
    kDIDSystemConfig = 98,
    kDIDSystemConfigForDevice = 99,
    kDIDSuiteProfileForDevice = 100,
    kDIDUserProfileForDevice = 101,
    kDIDBusProfile = 102,
    kDIDBusSourceProfile = 103,
    kDIDRelayBlk = 104,
    kDIDRemAuxPnl = 105,
    kDIDShotBox = 106,
    kDIDMEBkgdBus = 107,
    kDIDMEBkgdBusPair = 108,
    kDIDMEComplexWipeGen = 109,
    kDIDAuxBusSuiteGroup = 110,
    kDIDRouterSuite = 111,
    kDIDMEPartitionPGMOutput = 112,
    kDIDRouterSuitePreference = 113,
    kDIDMEPartitionTransWipePath = 114,
    kDIDMEVideoProcPath = 115,
    kDIDMETEPath = 116,
    kDIDAuxBusMappingPerSuite = 117,
    kDIDKeyDropPreference = 118,
    kDIDMacroMgr = 119,
    kDIDExtDeviceSource = 120,
    kDIDTELight = 121,
    kDIDTELightMatte = 122,
    kDIDTEMatte = 123,
    kDIDPBus2PortParams = 124,
    kDIDStillStore = 125,
    kDIDMatchDefSource = 126,
    kDIDMatchDef = 127,
    kDIDDoNotUse = 128,
    kDIDSetDefConfig = 129,
    kDIDSetDef = 130,
    kDIDSurfaceEMemLevel = 131,
    kDIDEMemSublevel = 132,
    kDIDDefEMemLevels = 133,
    kDIDSurfacePanelGlobalButtons = 134,
    kDIDSurfacePanelStripeMEBusses = 135,
    kDIDSurfacePanelMapping = 136,
    kDIDSurfacePanelMappingButton = 137,
    kDIDSurfacePanelOffsets = 138,
    kDIDEMemPortals = 139,
    kDIDStillStoreInputBus = 140,
    kDIDCueDevice = 141,
    kDIDCue = 142,
    kDIDBusLinking = 143,
    kDIDTEKeyerTransform = 144,
    kDIDMETransition = 145,
    kDIDKeyerWipes = 146,
    kDIDMachineControl = 147,
    kDIDMachineControlMapper = 148,
    kDIDSurfacePanelMachineCntrlAssignments = 149,
    kDIDSourceRules = 150,
    kDIDCacheManager = 151,
    kDIDEnd = 152,
};

constexpr uint32_t kDIDKindCount = 153;
constexpr uint32_t kDIDNoneValue = 0xFFFFFFFFu;

// The name of a kind code ("kDIDMEKeyer"); null for codes 153 and above.
const char* getDIDKindName(uint32_t kind);

// The identifier base: one unsigned 32-bit value.
class CGenericID {
public:
    CGenericID() : mValue(kDIDNoneValue) {}
    explicit CGenericID(uint32_t value) : mValue(value) {}
    CGenericID(const CGenericID& other) : mValue(other.getIDValue()) {}
    CGenericID& operator=(const CGenericID& other)
    {
        assign(other);
        return *this;
    }

    virtual ~CGenericID();
    // Takes the other's value; self-assignment changes nothing.
    virtual CGenericID& assign(const CGenericID& other);
    virtual bool operator==(const CGenericID& other) const { return mValue == other.mValue; }
    virtual bool operator!=(const CGenericID& other) const { return mValue != other.mValue; }
    // Unsigned order of the values: groups identifiers by kind.
    virtual bool operator<(const CGenericID& other) const { return mValue < other.mValue; }
    virtual bool isValid() const { return mValue != kDIDNoneValue; }
    virtual void setIDValue(uint32_t value) { mValue = value; }
    virtual uint32_t getIDValue() const { return mValue; }
    // Writes the identifier's text form; the base writes nothing.
    virtual void display(std::ostream& out) const;

protected:
    uint32_t mValue;
};

// Writes the identifier with its display operation.
std::ostream& operator<<(std::ostream& out, const CGenericID& id);

class CDeviceID : public CGenericID {
public:
    // No identifier (0xFFFFFFFF).
    CDeviceID() = default;
    // A raw value, kept as it is whatever its kind.
    explicit CDeviceID(uint32_t value) : CGenericID(value) {}
    // A kind alone is no identifier: the kind constructors take its fields.
    CDeviceID(eDIDType kind) = delete;
    CDeviceID(const CDeviceID& other) = default;
    CDeviceID& operator=(const CDeviceID& other) = default;

    // Kind constructors: the fields in the kind's argument order, as the
    // layout table in DeviceID.cpp lists them (kDIDME: M/E, instance, level
    // flag, level; kDIDMacroMgr also takes (ignored, suite, flag)). A kind
    // without a public constructor of that many arguments leaves the value
    // at 0xFFFFFFFF.
    CDeviceID(eDIDType kind, uint32_t a);
    CDeviceID(eDIDType kind, uint32_t a, uint32_t b);
    CDeviceID(eDIDType kind, uint32_t a, uint32_t b, uint32_t c);
    CDeviceID(eDIDType kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // The device-packing kinds (kDIDSystemConfigForDevice,
    // kDIDSuiteProfileForDevice, kDIDKeyDropPreference): the device's kind in
    // bits 16-23, its bits 0-15 in bits 0-15; its bits 16-23 are lost.
    // Any other kind leaves 0xFFFFFFFF.
    CDeviceID(eDIDType kind, const CDeviceID& device);

    ~CDeviceID() override;

    // The kind's name followed by the low 24 bits as six lowercase hex
    // digits ("kDIDMEKeyer00012a"); a kind of 153 or more as "kDID?", the kind
    // in two hex digits, then the six digits. The stream's number base and
    // fill are left as they were.
    void display(std::ostream& out) const override;

    // The diagnostic form: the kind's name, ": 0x" and the whole value in
    // lowercase hex ("kDIDMEKeyer: 0x800012a"); for a kind of 153 or more the
    // name part is "kDID?", the kind in hex, " 0x" and the low 24 bits in hex.
    static std::string toString(const CDeviceID& id);

    uint32_t getKind() const { return mValue >> 24; }

    // The encoding of a kind from its fields (in constructor order), for every
    // kind with an encoding, with or without a public constructor (the
    // derivations of child identifiers use it). count must be the kind's
    // argument count; otherwise, and for kinds without an encoding, the
    // result is 0xFFFFFFFF.
    static uint32_t encode(eDIDType kind, const uint32_t* fields, unsigned count);
    // kDIDME: the level and bits 12-15 = 1 are stored only when levelFlag is 1.
    static uint32_t encodeME(uint32_t me, uint32_t instance, uint32_t levelFlag, uint32_t level);
    static uint32_t encodeForDevice(eDIDType kind, uint32_t deviceValue);

    // Decode operations, one per layout, outputs in constructor order.
    void decodeLowNibble(uint32_t& a) const;                              // 0-3
    void decodeNibbles2(uint32_t& a, uint32_t& b) const;                  // 0-3, 4-7
    void decodeNibbles3(uint32_t& a, uint32_t& b, uint32_t& c) const;     // 0-3, 4-7, 8-11
    void decodeNibbles4(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) const;  // ... 12-15
    void decodeNibbles5(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                        uint32_t& e) const;                               // ... 16-19
    // kDIDME: the level is 2 unless the flag field (bits 12-15) is 1.
    void decodeME(uint32_t& me, uint32_t& instance, uint32_t& levelFlag, uint32_t& level) const;
    // kDIDMETransition, kDIDKeyerWipes: M/E 0-3, index 4-7, 0, sub-index 8-11.
    void decodeMETransition(uint32_t& me, uint32_t& index, uint32_t& unused,
                            uint32_t& subIndex) const;
    // kDIDMEPartitionTransWipePath: 0-3, 4-7, 8-11, 16-19.
    void decodeTransWipePath(uint32_t& me, uint32_t& partition, uint32_t& wipe,
                             uint32_t& path) const;
    // kDIDDelegateME: 0-3, M/E 8-11, 12-15.
    void decodeDelegateME(uint32_t& a, uint32_t& me, uint32_t& c) const;
    // kDIDDelegateKeyer, kDIDDelegateTransition, kDIDDelegateKeyerMask:
    // 0-7, M/E 8-11, 12-15, 16-19.
    void decodeDelegateKeyer(uint32_t& a, uint32_t& me, uint32_t& c, uint32_t& d) const;
    // kDIDDelegateMEWipe: 0-3, M/E 8-11, 12-15, 16-19.
    void decodeDelegateMEWipe(uint32_t& a, uint32_t& me, uint32_t& c, uint32_t& d) const;
    // kDIDSurfacePanelMappingButton: 0-3, 4-7, 8-11, 12-19.
    void decodeMappingButton(uint32_t& surface, uint32_t& index, uint32_t& subIndex,
                             uint32_t& button) const;
    // 0-3, 4-11: kDIDSurfaceAuxPnl, kDIDRemAuxPnl, kDIDRouterSource.
    void decodeNibbleByte(uint32_t& a, uint32_t& b) const;
    // 0-3, 4-11, 12-15: kDIDMachine, kDIDRemAuxBusButton, kDIDRemAuxMapping.
    void decodeMachine(uint32_t& a, uint32_t& b, uint32_t& c) const;
    // 0-3, 4-11, 12-15, 16-19: kDIDStillStoreInputBus, kDIDRemAuxMappingButton.
    void decodeStillStoreInputBus(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) const;
    // 0-7, 8-11: kDIDSystem (unit, suite), kDIDGPIOut (output, index).
    void decodeSystem(uint32_t& a, uint32_t& b) const;
    // kDIDSystemConfig: the suite (bits 0-3) in both outputs.
    void decodeSystemConfig(uint32_t& suite, uint32_t& suiteAgain) const;
    // kDIDAuxBusSuiteGroup, kDIDSourceRules: 0, suite 20-23.
    void decodeAuxBusSuiteGroup(uint32_t& unused, uint32_t& suite) const;
    // kDIDAuxBusMappingPerSuite: 0, index 0-7, suite 20-23.
    void decodeAuxBusMappingPerSuite(uint32_t& unused, uint32_t& index, uint32_t& suite) const;
    // kDIDAuxVVK: bus 0-7, sub-index 8-11, suite 20-23.
    void decodeAuxVVK(uint32_t& bus, uint32_t& subIndex, uint32_t& suite) const;
    void decodeAuxVVK(uint32_t& bus, uint32_t& subIndex) const;
    // kDIDAuxVVKBus: 0-7, 8-11, 12-15.
    void decodeAuxVVKBusFields(uint32_t& a, uint32_t& b, uint32_t& c) const;
    // kDIDRouterSuite: router 0-3, suite 20-23, index 4-7.
    void decodeRouterSuite(uint32_t& router, uint32_t& suite, uint32_t& index) const;
    // kDIDRouterSuitePreference: router 0-3, suite 20-23, index 4-11.
    void decodeRouterSuitePreference(uint32_t& router, uint32_t& suite, uint32_t& index) const;
    // kDIDMacroMgr: suite 20-23, register 0-11, flag bit 12.
    void decodeMacroMgr(uint32_t& suite, uint16_t& reg, uint32_t& flag) const;
    void decodeMacroMgr(uint32_t& suite, uint16_t& reg) const;
    // kDIDCueDevice: suite 8-11, device 0-7.
    void decodeCueDevice(uint32_t& suite, uint32_t& device) const;
    // kDIDCue: 0, suite 8-11, cue 0-7.
    void decodeCue(uint32_t& unused, uint32_t& suite, uint32_t& cue) const;
    // kDIDMachineControl: 0-3, 8-11.
    void decodeMachineControl(uint32_t& a, uint32_t& b) const;
    // kDIDMachineControlMapper: 0, 12-15, 8-11.
    void decodeMachineControlMapper(uint32_t& unused, uint32_t& a, uint32_t& b) const;
    // kDIDCpuType: the CPU type, bits 12-15.
    void decodeCpuType(uint32_t& type) const;
    // kDIDSource: bits 0-7 only, although the constructor stores 16 bits.
    void decodeSource(uint16_t& source) const;
    // kDIDCfgOutputMap, kDIDEbsRouterSrcName: bits 0-15.
    void decodeLowWord(uint32_t& number) const;
    // kDIDSystemNode, kDIDBusProfile: bits 0-7.
    void decodeLowByte(uint32_t& a) const;
    // kDIDBusSourceProfile: bus 0-7, source 8-23.
    void decodeBusSourceProfile(uint32_t& bus, uint32_t& source) const;
    // kDIDExtDeviceSource: 0-3, 4-7, source 8-23.
    void decodeExtDeviceSource(uint32_t& a, uint32_t& b, uint32_t& source) const;
    // kDIDExternalIF, kDIDTallyCalc, kDIDRelayBlk: 0-3, number 4-19.
    void decodeExternalIF(uint32_t& type, uint32_t& number) const;
    // kDIDPBus2PortParams, kDIDMatchDefSource, kDIDSetDefConfig: bits 0-23.
    void decodeNumber(uint32_t& number) const;
    // kDIDEMemLevels: 0-3, level identifier 4-11, suite bit 23.
    void decodeEMemLevels(uint32_t& a, uint32_t& level, uint32_t& suite) const;
    // kDIDMasterEMemLevel: level 0-7, suite bit 23.
    void decodeMasterEMemLevel(uint32_t& level, uint32_t& suite) const;
    // kDIDEMemSublevel: first 16-19, second 8-15, third 1-7, suite bit 23.
    void decodeEMemSublevel(uint32_t& first, uint32_t& second, uint16_t& third,
                            uint32_t& suite) const;
    // kDIDDefEMemLevels: as kDIDEMemSublevel with first 16-22.
    void decodeDefEMemLevels(uint32_t& first, uint32_t& second, uint16_t& third,
                             uint32_t& suite) const;
    // kDIDEMemPortals: 16-19, suite bit 23.
    void decodeEMemPortals(uint32_t& a, uint32_t& suite) const;
    // The device-packing kinds: the packed device identifier.
    void decodeSystemConfigForDevice(CDeviceID& device) const;

    // Derived identifiers: a part's identifier built from its parent's
    // fields and the given indexes, so that it names the same M/E, keyer,
    // surface or suite. A parent of a kind the derivation does not take gives
    // 0 (kDIDZero). Indexes are masked only where the child's layout masks.
    static CDeviceID makePartitionID(CDeviceID parent, uint32_t index);
    static CDeviceID makeBkgdID(CDeviceID parent, uint32_t index);
    static CDeviceID makeKeyerID(CDeviceID parent, uint32_t index);
    static CDeviceID makeWipeGenID(CDeviceID parent, uint32_t index);
    static CDeviceID makeBkgdBusPairID(CDeviceID parent, uint32_t index);
    static CDeviceID makeComplexWipeGenID(CDeviceID parent, uint32_t index);
    static CDeviceID makeMatteID(CDeviceID parent, uint32_t index);
    static CDeviceID makeMaskID(CDeviceID parent, uint32_t index);
    static CDeviceID makeEfxSendID(CDeviceID parent, uint32_t index);
    static CDeviceID makeColorID(CDeviceID parent, uint32_t index);
    static CDeviceID makeBusID(CDeviceID parent, uint32_t index);
    static CDeviceID makePriSecID(CDeviceID parent, uint32_t index);
    static CDeviceID makeWashGenID(CDeviceID parent, uint32_t index);
    static CDeviceID makeKeyerPathID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTELightID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTEMatteID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTELightMatteID(CDeviceID parent, uint32_t index);
    static CDeviceID makeWipeGenPathID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTEParamPathID(CDeviceID parent, uint32_t index);
    static CDeviceID makePartitionPathID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTransWipeID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTransWipeGenID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTransWipePathID(CDeviceID parent, uint32_t index);
    static CDeviceID makeWashPathID(CDeviceID parent, uint32_t index);
    static CDeviceID makePGMOutputID(CDeviceID parent, uint32_t index);
    static CDeviceID makeBkgdGenMatteID(CDeviceID parent, uint32_t index);
    static CDeviceID makeBkgdGenPathID(CDeviceID parent, uint32_t index);
    static CDeviceID makeStillStoreInputID(CDeviceID parent, uint32_t index);
    static CDeviceID makeStillStoreOutputID(CDeviceID parent, uint32_t index);
    static CDeviceID makeStillStoreInputBusID(CDeviceID parent, uint32_t index);
    static CDeviceID makeSurfaceMEID(CDeviceID parent, uint32_t index);
    static CDeviceID makeSurfaceAuxDelegID(CDeviceID parent, uint32_t index);
    static CDeviceID makeSurfaceAuxPnlID(CDeviceID parent, uint32_t index);
    static CDeviceID makePanelGlobalButtonsID(CDeviceID parent, uint32_t index);
    static CDeviceID makePanelMachineCntrlAssignmentsID(CDeviceID parent, uint32_t index);
    static CDeviceID makePanelMappingID(CDeviceID parent, uint32_t index, uint32_t subIndex);
    static CDeviceID makePanelStripeMEBussesID(CDeviceID parent, uint32_t me, uint32_t stripe);
    static CDeviceID makePanelOffsetsID(CDeviceID parent, uint32_t a, uint32_t b, uint32_t c);
    static CDeviceID makeSurfaceMEBusID(CDeviceID parent, uint32_t index);
    static CDeviceID makeAuxButtonID(CDeviceID parent, uint32_t index);
    static CDeviceID makeRemAuxMappingID(CDeviceID parent, uint32_t index);
    static CDeviceID makeMappingButtonID(CDeviceID parent, uint32_t index);
    static CDeviceID makePBus2ChildID(CDeviceID parent, uint32_t index);
    // The parent's kind with one field replaced by the index; the default
    // identifier gives itself.
    static CDeviceID makeChildID(CDeviceID parent, uint32_t index);
    static CDeviceID makeSourceID(CDeviceID parent, uint32_t source);
    // Paths of a background or keyer (video processor) and of a partition or
    // keyer (transform engine); the index is not read. A part number without
    // a path gives the default identifier.
    static CDeviceID makeVideoProcPathID(CDeviceID parent, uint32_t index);
    static CDeviceID makeTEPathID(CDeviceID parent, uint32_t index);
};
