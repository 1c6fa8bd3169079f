/*
 * Reaches the genlock through 16-bit accesses at fixed offsets from two base addresses, the only
 * state an object holds, so short-lived instances all work on the same registers. programFormat
 * builds a complete setup from the line values and standards of CVideoStandardTable and the format
 * codes here; programStoredFormat runs it with the format stored in the chassis. The dependency
 * goes both ways, as CVideoStandardTable reads and writes the genlock through this class.
 */
#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "platform/hwio.h"

namespace {

// Genlock format register values by 5-bit reference code.
constexpr uint16_t kFormatCodes[CVideoReferenceRegisters::kNumFormatCodes] = {
    0x02, 0x01, 0x26, 0x25, 0x0E, 0x2E, 0x0D, 0x2D, 0xCE, 0xAC, 0, 0, 0, 0, 0, 0,
    0x02, 0x01, 0x24, 0x25, 0x0C, 0x2C, 0x0D, 0x2D, 0xCC, 0xAC, 0, 0, 0, 0, 0, 0};

// Block A offsets.
constexpr uint32_t kMode = 0x00;
constexpr uint32_t kStatus = 0x02;
constexpr uint32_t kFormatCode = 0x06;
constexpr uint32_t kFieldIdentity = 0x08;
constexpr uint32_t kCleared = 0x0A;
constexpr uint32_t kReferenceCode = 0x0C;
constexpr uint32_t kHorizontal = 0x10;
constexpr uint32_t kVertical = 0x12;
// First of four consecutive 16-bit registers, 0x14 to 0x1A.
constexpr uint32_t kLineValues = 0x14;
// Block B offsets.
constexpr uint32_t kFlags = 0x00;
constexpr uint32_t kValue1 = 0x04;
constexpr uint32_t kValue2 = 0x06;

}  // namespace

CVideoReferenceRegisters::CVideoReferenceRegisters() : mBlockA(cpuboard::kGenlockA), mBlockB(cpuboard::kGenlockB) {}

bool CVideoReferenceRegisters::isReferencePresent() const { return (hw::read16(mBlockA + kStatus) & 0x0001) != 0; }
bool CVideoReferenceRegisters::isReferenceLocked() const { return (hw::read16(mBlockA + kStatus) & 0x0002) != 0; }
uint16_t CVideoReferenceRegisters::readFieldIdentity() const { return hw::read16(mBlockA + kFieldIdentity); }
// Drops bit 4, which readReferenceCode keeps: a register value of 0x12 is index 2 here and code 18
// there. The two select different format codes, 0x26 and 0x24.
uint16_t CVideoReferenceRegisters::readFormatIndex() const {
    return static_cast<uint16_t>(hw::read16(mBlockA + kReferenceCode) & 0x0F);
}
uint16_t CVideoReferenceRegisters::readReferenceCode() const {
    return static_cast<uint16_t>(hw::read16(mBlockA + kReferenceCode) & 0x1F);
}
bool CVideoReferenceRegisters::readBlockBFlag0() const { return (hw::read16(mBlockB + kFlags) & 0x0001) != 0; }
bool CVideoReferenceRegisters::readBlockBFlag1() const { return (hw::read16(mBlockB + kFlags) & 0x0002) != 0; }
bool CVideoReferenceRegisters::readBlockBFlag4() const { return (hw::read16(mBlockB + kFlags) & 0x0010) != 0; }
uint16_t CVideoReferenceRegisters::readBlockBValue1() const { return hw::read16(mBlockB + kValue1); }
uint16_t CVideoReferenceRegisters::readBlockBValue2() const { return hw::read16(mBlockB + kValue2); }

void CVideoReferenceRegisters::writeMode(uint16_t mode) { hw::write16(mBlockA + kMode, mode); }
void CVideoReferenceRegisters::writeFormatCode(uint16_t code) {
    hw::write16(mBlockA + kFormatCode, getFormatCode(code));
}
void CVideoReferenceRegisters::writeLineValue1(uint16_t value) { hw::write16(mBlockA + kLineValues, value); }
void CVideoReferenceRegisters::writeLineValue2(uint16_t value) { hw::write16(mBlockA + kLineValues + 2, value); }
void CVideoReferenceRegisters::writeLineValue3(uint16_t value) { hw::write16(mBlockA + kLineValues + 4, value); }
void CVideoReferenceRegisters::writeLineValue4(uint16_t value) { hw::write16(mBlockA + kLineValues + 6, value); }
void CVideoReferenceRegisters::writeHorizontalTiming(uint16_t value) { hw::write16(mBlockA + kHorizontal, value); }
void CVideoReferenceRegisters::writeVerticalTiming(uint16_t value) { hw::write16(mBlockA + kVertical, value); }

uint16_t CVideoReferenceRegisters::getFormatCode(uint16_t code) {
    // Codes 10 to 15 and 26 to 31 are inside the table but give 0 as well.
    return code < kNumFormatCodes ? kFormatCodes[code] : 0;
}

void CVideoReferenceRegisters::programFormat(uint16_t index) {
    // The constructor already follows the live reference and may write its format code and lines.
    // It must run before the writes below, so that the requested format is what remains.
    CVideoStandardTable table;
    hw::write16(mBlockA + kCleared, 0);
    writeHorizontalTiming(0);
    writeVerticalTiming(0);
    writeLineValue1(table.getLineValue1(index));
    writeLineValue2(table.getLineValue2(index));
    writeLineValue3(table.getLineValue3(index));
    writeLineValue4(table.getLineValue4(index));
    // Mode 1 is for 525 and 625 lines: index 1 has standard 1 and gets 1, index 4 has standard 3
    // and gets 0.
    writeMode(CVideoStandardTable::getStandardOfFormat(index) < 2 ? 1 : 0);
    writeFormatCode(index);
}

void CVideoReferenceRegisters::programStoredFormat() {
    uint16_t stored = 10;
    // Set again on failure, so the result does not depend on what the failed read left behind.
    // Index 10 programs the default lines, mode 0 and format code 0.
    if (!CChassisInfoServices().getStoredVideoFormat(stored)) stored = 10;
    programFormat(stored);
}
