#include "api/cpi/ControlUnit.h"

#include "api/cpi/DeviceID.h"

// Generated from the control-unit listing; one row per kind code.
const CControlUnitEntry kDIDControlUnitTable[kDIDControlUnitTableSize] = {
    {kDIDZero, 0x0, 0x0},  // 0 kDIDZero
    {kDIDSystem, 0xF1FF, 0xF1FF},  // 1 kDIDSystem
    {kDIDME, 0xF, 0xF},  // 2 kDIDME
    {kDIDME, 0x0, 0x0},  // 3 kDIDMEPartition
    {kDIDME, 0x0, 0x0},  // 4 kDIDMEBkgd
    {kDIDME, 0x0, 0x0},  // 5 kDIDMEBkgdMask
    {kDIDME, 0x0, 0x0},  // 6 kDIDMEBkgdMatte
    {kDIDME, 0x0, 0x0},  // 7 kDIDMEBkgdMatteColor
    {kDIDME, 0x0, 0x0},  // 8 kDIDMEKeyer
    {kDIDME, 0x0, 0x0},  // 9 kDIDMEKeyerBus
    {kDIDME, 0x0, 0x0},  // 10 kDIDMEKeyerMask
    {kDIDME, 0x0, 0x0},  // 11 kDIDMEKeyerMatte
    {kDIDME, 0x0, 0x0},  // 12 kDIDMEKeyerMatteColor
    {kDIDME, 0x0, 0x0},  // 13 kDIDMEKeyerColor
    {kDIDME, 0x0, 0x0},  // 14 kDIDMEKeyerPriSec
    {kDIDME, 0x0, 0x0},  // 15 kDIDMEWipeGen
    {kDIDME, 0x0, 0x0},  // 16 kDIDMEMatte
    {kDIDME, 0x0, 0x0},  // 17 kDIDMEMatteColor
    {kDIDME, 0x0, 0x0},  // 18 kDIDMEAutoTrans
    {kDIDBkgdGen, 0xF, 0xF},  // 19 kDIDBkgdGen
    {kDIDZero, 0x0, 0x0},  // 20 kDIDBkgdGenColor
    {kDIDZero, 0x0, 0x0},  // 21 kDIDTransEng
    {kDIDZero, 0x0, 0x0},  // 22 kDIDTransEngChannel
    {kDIDZero, 0x0, 0x0},  // 23 kDIDTransEngChannelBus
    {kDIDAuxBusSuiteGroup, 0x0, 0xFF0000},  // 24 kDIDAuxVVK
    {kDIDAuxBusSuiteGroup, 0x0, 0xFF0000},  // 25 kDIDAuxVVKBus
    {kDIDDVEChannel, 0xF, 0xF},  // 26 kDIDDVEChannel
    {kDIDSystemConfig, 0x0, 0x0},  // 27 kDIDSource
    {kDIDZero, 0x0, 0x0},  // 28 kDIDDelegateKeyer
    {kDIDZero, 0x0, 0x0},  // 29 kDIDDelegateMatteME
    {kDIDZero, 0x0, 0x0},  // 30 kDIDDelegateMatteMEKeyer
    {kDIDZero, 0x0, 0x0},  // 31 kDIDDelegateMatteMEKeyerPattern
    {kDIDProtocol, 0xFF, 0xFF},  // 32 kDIDProtocol
    {kDIDSuiteSurfaceCtlPoint, 0xF, 0x0},  // 33 kDIDSuiteSurfaceCtlPoint
    {kDIDSurface, 0xF, 0xF},  // 34 kDIDSurface
    {kDIDSurface, 0x0, 0x0},  // 35 kDIDSurfaceME
    {kDIDSurface, 0x0, 0x0},  // 36 kDIDSurfaceMEBus
    {kDIDSurface, 0x0, 0x0},  // 37 kDIDSurfaceAuxDeleg
    {kDIDSurface, 0x0, 0x0},  // 38 kDIDSurfaceMappingButton
    {kDIDSurface, 0x0, 0x0},  // 39 kDIDSurfaceAuxPnl
    {kDIDZero, 0x0, 0x0},  // 40 kDIDDelegateMEWipe
    {kDIDME, 0x0, 0x0},  // 41 kDIDMEBkgdEfxSend
    {kDIDME, 0x0, 0x0},  // 42 kDIDMEKeyerEfxSend
    {kDIDZero, 0x0, 0x0},  // 43 kDIDAuxPanel
    {kDIDZero, 0x0, 0x0},  // 44 kDIDSerialPort
    {kDIDZero, 0x0, 0x0},  // 45 kDIDVTR
    {kDIDZero, 0x0, 0x0},  // 46 kDIDEfxBus
    {kDIDSystem, 0x0, 0x0},  // 47 kDIDCpuType
    {kDIDME, 0x0, 0x0},  // 48 kDIDMEKeyerWashGen
    {kDIDME, 0x0, 0x0},  // 49 kDIDMEPartitionTransWipe
    {kDIDME, 0x0, 0x0},  // 50 kDIDMEPartitionTransWipeColor
    {kDIDSystemConfig, 0x0, 0x0},  // 51 kDIDCfgOutputMap
    {kDIDMasterEMemLevel, 0x0, 0x0},  // 52 kDIDEMemLevels
    {kDIDMasterEMemLevel, 0x800001, 0x800001},  // 53 kDIDMasterEMemLevel
    {kDIDME, 0x0, 0x0},  // 54 kDIDMEPartitionTransWipeGen
    {kDIDME, 0x0, 0x0},  // 55 kDIDMEPartitionTransWipeGenColor
    {kDIDBkgdGen, 0x0, 0x0},  // 56 kDIDBkgdGenMatte
    {kDIDBkgdGen, 0x0, 0x0},  // 57 kDIDBkgdGenMatteColor
    {kDIDME, 0x0, 0x0},  // 58 kDIDMEPGMOutput
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 59 kDIDGPIInput
    {kDIDPBus2Device, 0x0, 0x0},  // 60 kDIDPBus2Trigger
    {kDIDGPIOut, 0xFF, 0xFF},  // 61 kDIDGPIOut
    {kDIDMachine, 0xFFF, 0xFFF},  // 62 kDIDMachine
    {kDIDDve, 0xF, 0xF},  // 63 kDIDDve
    {kDIDSystemConfig, 0x0, 0x0},  // 64 kDIDExternalIF
    {kDIDZero, 0x0, 0x0},  // 65 kDIDAuxBusButton
    {kDIDStillStore, 0x0, 0x0},  // 66 kDIDStillStoreInput
    {kDIDStillStore, 0x0, 0x0},  // 67 kDIDStillStoreOutput
    {kDIDRouter, 0xF, 0xF},  // 68 kDIDRouter
    {kDIDRemAuxPnl, 0x0, 0x0},  // 69 kDIDRemAuxBusButton
    {kDIDRemAuxPnl, 0x0, 0x0},  // 70 kDIDRemAuxMapping
    {kDIDRemAuxPnl, 0x0, 0x0},  // 71 kDIDRemAuxMappingButton
    {kDIDSystemConfig, 0x0, 0x0},  // 72 kDIDEbsRouterSrcName
    {kDIDZero, 0x0, 0x0},  // 73 kDIDDelegateME
    {kDIDZero, 0x0, 0x0},  // 74 kDIDDelegateTransition
    {kDIDZero, 0x0, 0x0},  // 75 kDIDDelegate
    {kDIDSurface, 0x0, 0x0},  // 76 kDIDSurfaceMappingAuxBusDelegation
    {kDIDME, 0x0, 0x0},  // 77 kDIDMEKeyerPath
    {kDIDME, 0x0, 0x0},  // 78 kDIDMEPartitionPath
    {kDIDME, 0x0, 0x0},  // 79 kDIDMEKeyerWashGenPath
    {kDIDBkgdGen, 0x0, 0x0},  // 80 kDIDBkgdGenMattePath
    {kDIDBkgdGen, 0x0, 0x0},  // 81 kDIDBkgdGenPath
    {kDIDME, 0x0, 0x0},  // 82 kDIDMEWipeGenPath
    {kDIDME, 0x0, 0x0},  // 83 kDIDMEPartitionUserTrans
    {kDIDME, 0x0, 0x0},  // 84 kDIDMEKeyerTEPath
    {kDIDME, 0x0, 0x0},  // 85 kDIDMEPartitionTEPath
    {kDIDME, 0x0, 0x0},  // 86 kDIDMEPartitionTransWipeGenWashPath
    {kDIDBkgdGen, 0x0, 0x0},  // 87 kDIDBkgdGenMatteWashPath
    {kDIDTallyCalc, 0x0, 0x0},  // 88 kDIDTallyCalc
    {kDIDZero, 0x0, 0x0},  // 89 kDIDDelegateKeyerMask
    {kDIDME, 0x0, 0x0},  // 90 kDIDMEKeyerWipeGenPath
    {kDIDME, 0x0, 0x0},  // 91 kDIDMEFTB
    {kDIDME, 0x0, 0x0},  // 92 kDIDDelegateTEParam
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 93 kDIDPBus2DeviceProfile
    {kDIDSystemConfig, 0x0, 0x0},  // 94 kDIDPBus2DeviceConfig
    {kDIDSystemConfig, 0x0, 0x0},  // 95 kDIDSystemNode
    {kDIDPBus2Device, 0xF, 0xF},  // 96 kDIDPBus2Device
    {kDIDRouterSource, 0xFFF, 0xFFF},  // 97 kDIDRouterSource
    {kDIDSystemConfig, 0x0, 0x0},  // 98 kDIDSystemConfig
    {kDIDSystemConfig, 0x0, 0x0},  // 99 kDIDSystemConfigForDevice
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 100 kDIDSuiteProfileForDevice
    {kDIDSurface, 0x0, 0x0},  // 101 kDIDUserProfileForDevice
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 102 kDIDBusProfile
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 103 kDIDBusSourceProfile
    {kDIDTallyCalc, 0x0, 0x0},  // 104 kDIDRelayBlk
    {kDIDRemAuxPnl, 0xFF0, 0xFF0},  // 105 kDIDRemAuxPnl
    {kDIDShotBox, 0xFF, 0xFF},  // 106 kDIDShotBox
    {kDIDME, 0x0, 0x0},  // 107 kDIDMEBkgdBus
    {kDIDME, 0x0, 0x0},  // 108 kDIDMEBkgdBusPair
    {kDIDME, 0x0, 0x0},  // 109 kDIDMEComplexWipeGen
    {kDIDAuxBusSuiteGroup, 0xF00000, 0x0},  // 110 kDIDAuxBusSuiteGroup
    {kDIDRouterSuite, 0xF0000F, 0xF00000},  // 111 kDIDRouterSuite
    {kDIDME, 0x0, 0x0},  // 112 kDIDMEPartitionPGMOutput
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 113 kDIDRouterSuitePreference
    {kDIDME, 0x0, 0x0},  // 114 kDIDMEPartitionTransWipePath
    {kDIDME, 0x0, 0x0},  // 115 kDIDMEVideoProcPath
    {kDIDME, 0x0, 0x0},  // 116 kDIDMETEPath
    {kDIDSystemConfig, 0x0, 0x0},  // 117 kDIDAuxBusMappingPerSuite
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 118 kDIDKeyDropPreference
    {kDIDMacroMgr, 0xF00000, 0xF00000},  // 119 kDIDMacroMgr
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 120 kDIDExtDeviceSource
    {kDIDME, 0x0, 0x0},  // 121 kDIDTELight
    {kDIDME, 0x0, 0x0},  // 122 kDIDTELightMatte
    {kDIDME, 0x0, 0x0},  // 123 kDIDTEMatte
    {kDIDSystemConfig, 0x0, 0x0},  // 124 kDIDPBus2PortParams
    {kDIDStillStore, 0xF, 0xF},  // 125 kDIDStillStore
    {kDIDSystemConfig, 0x0, 0x0},  // 126 kDIDMatchDefSource
    {kDIDMatchDef, 0xF, 0xF},  // 127 kDIDMatchDef
    {kDIDDoNotUse, 0x0, 0x0},  // 128 kDIDDoNotUse
    {kDIDSystemConfig, 0x0, 0x0},  // 129 kDIDSetDefConfig
    {kDIDSetDef, 0xF, 0xF},  // 130 kDIDSetDef
    {kDIDSurface, 0x0, 0x0},  // 131 kDIDSurfaceEMemLevel
    {kDIDMasterEMemLevel, 0x0, 0x0},  // 132 kDIDEMemSublevel
    {kDIDMasterEMemLevel, 0x0, 0x0},  // 133 kDIDDefEMemLevels
    {kDIDSurface, 0x0, 0x0},  // 134 kDIDSurfacePanelGlobalButtons
    {kDIDSurface, 0x0, 0x0},  // 135 kDIDSurfacePanelStripeMEBusses
    {kDIDSurface, 0x0, 0x0},  // 136 kDIDSurfacePanelMapping
    {kDIDSurface, 0x0, 0x0},  // 137 kDIDSurfacePanelMappingButton
    {kDIDSurface, 0x0, 0x0},  // 138 kDIDSurfacePanelOffsets
    {kDIDMasterEMemLevel, 0x0, 0x0},  // 139 kDIDEMemPortals
    {kDIDStillStore, 0x0, 0x0},  // 140 kDIDStillStoreInputBus
    {kDIDCueDevice, 0xFFF, 0xFFF},  // 141 kDIDCueDevice
    {kDIDCue, 0xFF0, 0xFF0},  // 142 kDIDCue
    {kDIDBusLinking, 0xFF, 0xFF},  // 143 kDIDBusLinking
    {kDIDME, 0x0, 0x0},  // 144 kDIDTEKeyerTransform
    {kDIDME, 0x0, 0x0},  // 145 kDIDMETransition
    {kDIDME, 0x0, 0x0},  // 146 kDIDKeyerWipes
    {kDIDMachineControl, 0xF0F, 0xF0F},  // 147 kDIDMachineControl
    {kDIDMachineControlMapper, 0xFF00, 0xFF00},  // 148 kDIDMachineControlMapper
    {kDIDSurface, 0x0, 0x0},  // 149 kDIDSurfacePanelMachineCntrlAssignments
    {kDIDSuiteSurfaceCtlPoint, 0x0, 0x0},  // 150 kDIDSourceRules
    {kDIDCacheManager, 0xFF, 0xFF},  // 151 kDIDCacheManager
    {kDIDZero, 0x0, 0x0},  // 152 kDIDEnd
    // 153 to 255: zero.
};

namespace {

constexpr uint32_t kLowBits = 0xFFFFFFu;

}  // namespace

bool isControlUnitID(uint32_t value)
{
    const uint32_t kind = value >> 24;
    const CControlUnitEntry& entry = kDIDControlUnitTable[kind];
    return entry.cuKind == kind && (value & kLowBits & ~entry.validMask) == 0;
}
