/*
 * Decodes the panels' E-MEM command events and runs them on a level. handleEMemEvent picks a
 * handler by event ID; the handler reads its fields in wire order through CFields, passes a chain
 * of checks that write the status and a message when they refuse, and only then calls the command.
 * Two adapters carry the commands out: CEMemLevelCommands on the master E-MEM level,
 * CEMemLevelBaseCommands on a CEMemLevelBase and its enabled levels. For the base, handleEvent
 * puts the whole run under the master's command mutex and reports the status to the sending
 * control point.
 */
#include "emem/EMemLevelCmdIface.h"

#include <cstdio>
#include <cstring>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/MenuTree.h"
#include "emem/MEGroup.h"
#include "emem/MemoryCheck.h"
#include "frame/runtime/MsgControl.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"

namespace {

// Two-byte register fields when the data is longer than this.
constexpr size_t kLearnWidth = 6;
// Source word 4, register 1 and flags 1 make 6 bytes; a two-byte register makes 7, which is longer
// than this and selects the wide reading.
constexpr size_t kRecallWidth = 6;
// Two one-byte registers, the flags and a four-byte delay make 7; with two-byte registers the same
// data takes 9.
constexpr size_t kAddLinkWidth = 7;
constexpr size_t kSingleRegisterWidth = 1;
// First register, last register and state, one byte each; the wide form takes 5.
constexpr size_t kLockWidth = 3;
constexpr size_t kRangeWidth = 2;
// Keyframe room a get or a put needs.
constexpr uint32_t kRegisterKeyframes = 128;
// Lock states 0 to 3 are accepted, the same limit that CEMemLevelBase::lockRegister documents.
constexpr uint32_t kLockStates = 4;

// A check or failure message: only while "E-MEM Messages" is on.
void message(const char* text)
{
    if (isSwitchOn(gEMemMessagesOn)) std::cout << text;
}

void message(const std::string& text) { message(text.c_str()); }

// digits is a minimum width filled with zeros, not a limit: hex(5, 4) gives "0005". A 32-bit value
// needs at most 8 digits, so the widths used here fit the buffer with its terminator.
std::string hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// Big-endian whatever the host's byte order: 00 00 03 E8 reads as 1000. The casts come before the
// shifts so that a top byte of 0x80 or more is not shifted into the sign bit of an int.
uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bits are copied, not converted: 3F 80 00 00 becomes 1.0. A NaN or an infinity comes through
// unchanged, so the caller has to judge the value.
float readFloat(const uint8_t* p)
{
    const uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The panels of both suites show the refusal for 60 seconds.
void reportNoKeyframeSpace(const char* command)
{
    // The status message goes out whenever a ResourceMgr exists; the console copy also depends on
    // the message switch.
    const std::string text = std::string("E-Mem: Keyframe storage space is empty. ") + command + " Cancelled.\n";
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->setStatusMessage(2, text, 60, 0);
    message(text);
}

const char* const kNoData = "E-Mem: Invalid data pointer from CpiEventData!\n";
const char* const kNoCurrent = "E-Mem: No current register!\n";

}  // namespace

// The event's data read field by field; nothing past its length is read.
// A field the data does not hold fails the read, and the event is refused
// as one without data.
struct CEMemLevelCmdIface::CFields {
    CEMemLevelCmdIface& mOwner;
    // Borrowed from the event, which must outlive the reader.
    const uint8_t* mData;
    size_t mSize;
    // The one read position shared by all the readers, so a handler must ask for its fields in the
    // order they lie in the data. A successful read moves it past the field; a failed one leaves
    // it where it was.
    size_t mPos = 0;
    bool mTrace;

    CFields(CEMemLevelCmdIface& owner, const CpiEventData& event)
        : mOwner(owner), mData(event.getData()), mSize(event.getDataSize()), mTrace(owner.isEventDebugOn())
    {
    }
    // The data check: false, with its message, for an event without data.
    bool present() const
    {
        // Call this before byte(), word() or real(): those compare only the position with the size
        // and do not test the pointer.
        if (mData != nullptr) return true;
        message(kNoData);
        return false;
    }
    // False, with the no-data message, when the field is not there.
    bool refused()
    {
        message(kNoData);
        return false;
    }
    bool reg(uint32_t& value, size_t width, const char* label)
    {
        // The width follows from the length of the whole data, not from what is left, so two
        // registers of one event are read alike. With a width of 2, data of 2 bytes holds two
        // one-byte registers and data of 4 bytes two two-byte ones.
        const bool wide = mSize > width;
        if (!readRegister(mData, mSize, mPos, wide, value)) return refused();
        if (mTrace) std::cout << "  " << label << ": 0x" << hex(value, wide ? 4 : 2) << ' ' << std::dec << value << '\n';
        return true;
    }
    bool byte(uint8_t& value)
    {
        if (mPos >= mSize) return refused();
        value = mData[mPos++];
        return true;
    }
    bool word(uint32_t& value)
    {
        // The position is compared first because the subtraction is unsigned: with mPos beyond
        // mSize it would wrap to a huge remainder and let the read through.
        if (mPos > mSize || mSize - mPos < 4) return refused();
        value = readU32(mData + mPos);
        mPos += 4;
        return true;
    }
    bool real(float& value)
    {
        if (mPos > mSize || mSize - mPos < 4) return refused();
        value = readFloat(mData + mPos);
        mPos += 4;
        return true;
    }
};

// 0.1 seconds. handleAddLink uses it both as the delay when the event carries none and as the
// floor for one it does carry.
float CEMemLevelCmdIface::getMinimumSequenceDelay() { return 6.0f / 60.0f; }

const char* CEMemLevelCmdIface::clearModeName(uint32_t mode)
{
    // The position in the table is the mode number, so the order must stay. The names serve the
    // trace only and say nothing about which modes are accepted: handleClearWorkingBuffer refuses
    // some that have a name here.
    static const char* const kNames[] = {"kUserDefaultsToFactoryDefaults",
                                         "kUserDefaultsToCurrentWB",
                                         "kClearWBAllLevels",
                                         "kClearWBSrcMemAllLevels",
                                         "kClearWBSrcMem",
                                         "kClearWBME",
                                         "kClearWBKeyer",
                                         "kClearWBKeyerSrcMem",
                                         "kClearWBTransformEngineTransformsOnly",
                                         "kClearWBTransformEngineAllParameters"};
    return mode < sizeof kNames / sizeof kNames[0] ? kNames[mode] : "Unknown";
}

bool CEMemLevelCmdIface::readRegister(const uint8_t* data, size_t size, size_t& pos, bool wide, uint32_t& reg)
{
    // A failed read leaves pos and reg as they were.
    if (data == nullptr || pos > size || size - pos < (wide ? 2u : 1u)) return false;
    if (!wide) {
        // One byte reaches registers 0 to 255 only, so 1023 can be sent only in the two-byte form.
        reg = data[pos++];
        return true;
    }
    // Read as a signed 16-bit number, so FF FF is -1 and falls to 999 below along with the other
    // values out of range. 03 EB (1003) and 03 FF (1023) are kept, while 03 EC (1004) becomes 999.
    const int16_t value = int16_t(uint16_t(data[pos] << 8 | data[pos + 1]));
    pos += 2;
    reg = (value >= 0 && value <= 1003) || value == 1023 ? uint32_t(value) : 999u;
    return true;
}

bool CEMemLevelCmdIface::handleEMemEvent(const CpiEventData& event, uint32_t& status)
{
    // Preset, so a handler writes the status only when it has something else to report. An event
    // with missing data, or one that is not known, therefore ends with this value.
    status = kEMemCmdOK;
    const bool trace = isEventDebugOn();
    if (trace) std::cout << "EMem Event " << event.mEventID << ' ';
    CFields in(*this, event);
    switch (event.mEventID) {
    case kEIDRun:
    case kEIDRewind:
        if (trace) std::cout << (event.mEventID == kEIDRun ? "kEIDRun " : "kEIDRewind ");
        // Run and rewind share this test: with no keyframe to run, neither is started and the
        // sender gets kEMemCmdRegEmpty.
        if (!checkEffectNotEmpty(status)) break;
        if (event.mEventID == kEIDRun)
            run(false);
        else
            rewind(false);
        break;
    case kEIDStop:
        if (trace) std::cout << "kEIDStop ";
        // Stop, all-stop and the two cancels go through without a check, so a disk load or an
        // empty register does not hold them back.
        stop();
        break;
    case kEIDClearWorkingBuffer:
        handleClearWorkingBuffer(in, status);
        break;
    case kEIDLearn:
        handleLearn(in, status);
        break;
    case kEIDRecall:
        handleRecall(in, status);
        break;
    case kEIDAllstop:
        if (trace) std::cout << "kEIDAllstop";
        allStop();
        break;
    case kEIDAddLink:
        handleAddLink(in, status);
        break;
    case kEIDRemoveLink:
        handleRemoveLink(in, status);
        break;
    case kEIDGetReg:
        handleGetRegister(in, status);
        break;
    case kEIDPutReg:
        handlePutRegister(in, status);
        break;
    case kEIDRegisterLock:
        handleRegisterLock(in, status);
        break;
    case kEIDRegUndo:
        if (trace) std::cout << "kEIDRegUndo ";
        if (checkDiskLoad(status)) undoRegister();
        break;
    case kEIDCancelSeq:
        if (trace) std::cout << "kEIDCancelSeq ";
        cancelSequence();
        break;
    case kEIDCancelEffDis:
        if (trace) std::cout << "kEIDCancelEffDis ";
        cancelEffectsDissolve();
        break;
    case kEIDClearRegister:
        handleClearRange(in, status, false);
        break;
    case kEIDClearRegSeq:
        handleClearRange(in, status, true);
        break;
    case kEIDRestoreWorkBuffer:
        handleRestoreWorkingBuffer(status);
        break;
    default:
        if (trace) std::cout << "Unknown EMem Event! ";
        break;
    }
    if (trace) std::cout << std::endl;
    // True for every event, the unknown ones too; the outcome is in status alone.
    return true;
}

// ---- the checks: each writes its status and message and ends the event ----

bool CEMemLevelCmdIface::checkEffectNotEmpty(uint32_t& status)
{
    if (!isEffectEmpty()) return true;
    status = kEMemCmdRegEmpty;
    message("E-Mem register is empty!\n");
    return false;
}

bool CEMemLevelCmdIface::checkDiskLoad(uint32_t& status)
{
    // Asked first by the handlers that edit registers or links, before they look at the event's
    // data. Recall does not ask it; it asks about its one register instead.
    if (isDiskLoadDone()) return true;
    status = kEMemCmdNotAvailable;
    message("E-Mem: NV E-MEM disk load is in process!\n");
    return false;
}

bool CEMemLevelCmdIface::checkNotDot(uint32_t reg, uint32_t& status)
{
    if (reg != kRegNone) return true;
    status = kEMemCmdDotIllegal;
    message("E-Mem: '.' operator illegal for recall register.\n");
    return false;
}

bool CEMemLevelCmdIface::checkRegisterRange(uint32_t reg, uint32_t& status)
{
    // The numbers below kRegUserDefault and the working buffer pass. Learn and put resolve the '.'
    // register before they come here, so what is tested is the register that will be written.
    if (reg < kRegUserDefault || reg == kRegWorkingBuffer) return true;
    status = kEMemCmdRegOutOfRange;
    message("E-Mem: Specified register number is greater than number of registers.\n");
    return false;
}

bool CEMemLevelCmdIface::checkRegisterNotEmpty(uint32_t reg, uint32_t& status)
{
    if (!isRegisterEmpty(reg)) return true;
    status = kEMemCmdRegEmpty;
    message("E-Mem: Specified register is empty.\n");
    return false;
}

bool CEMemLevelCmdIface::checkRegisterNotLocked(uint32_t reg, uint32_t& status)
{
    if (!isRegisterLocked(reg)) return true;
    status = kEMemCmdRegLocked;
    message("E-Mem: Current register is locked.\n");
    return false;
}

bool CEMemLevelCmdIface::checkCurrentRegister(uint32_t current, uint32_t& status)
{
    if (current != kRegNone) return true;
    status = kEMemCmdNoCurrentReg;
    message(kNoCurrent);
    return false;
}

bool CEMemLevelCmdIface::checkRoomFor(uint32_t keyframes, const char* command, uint32_t& status)
{
    // Only asks whether the keyframes would fit, before the command changes anything. command is
    // the word the operator reads in front of "Cancelled".
    if (CMemoryCheck::canAllocate(keyframes)) return true;
    status = kEMemCmdNoKeyframeSpace;
    reportNoKeyframeSpace(command);
    return false;
}

bool CEMemLevelCmdIface::takeNextEmpty(uint32_t& reg, uint32_t& status)
{
    // A register that was given passes untouched; only the '.' register is replaced, in place, so
    // the checks after this one see the register chosen. When none is free, reg stays kRegNone and
    // the command is refused.
    if (reg != kRegNone) return true;
    reg = getNextEmptyRegister();
    if (reg != kRegNone) return true;
    status = kEMemCmdNoEmptyReg;
    message("E-Mem: No empty registers are available.\n");
    return false;
}

// ---- the events with data ----

void CEMemLevelCmdIface::handleLearn(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDLearn ";
    if (!checkDiskLoad(status) || !in.present()) return;
    uint32_t reg = kRegNone;
    uint8_t flags = 0;
    if (!in.reg(reg, kLearnWidth, "Reg") || !in.byte(flags)) return;
    // 0x80 marks the panel, 0x40 a hold-down learn that counts only together with 0x80, 0x02 the
    // effects dissolve, and 0x01 a rate that follows the flags. So 0xC3 sets all four, while 0x41
    // is a menu learn with a rate and without hold-down.
    const bool fromPanel = (flags & 0x80) != 0;
    const bool holdDown = fromPanel && (flags & 0x40) != 0;
    const bool effectsDissolve = (flags & 0x02) != 0;
    bool hasRate = (flags & 0x01) != 0;
    float rate = 1.0f;
    if (hasRate && !in.real(rate)) return;
    // A rate that is no number of seconds counts as none.
    if (hasRate && !std::isfinite(rate)) {
        // Only the trace reads hasRate from here on. The learn gets no such flag, so the default
        // of 1.0 must be put back in rate itself.
        hasRate = false;
        rate = 1.0f;
    }
    if (in.mTrace) {
        std::cout << " From= " << (fromPanel ? "CP" : "Menu") << ", HoldDown = " << (holdDown ? "HoldDown" : "Normal")
                  << ", EffDis = " << (effectsDissolve ? "On" : "Off");
        if (hasRate)
            std::cout << " present; Rate(sec) = " << rate;
        else
            std::cout << " not present";
    }
    // The order matters: the '.' register is resolved first, and the range is tested before the
    // lock question is put for that number.
    if (!takeNextEmpty(reg, status) || !checkRegisterRange(reg, status) || !checkRegisterNotLocked(reg, status))
        return;
    // Learning into an empty register needs room for one new keyframe; a register that already
    // holds something is learned without this test.
    if (isRegisterEmpty(reg) && !checkRoomFor(1, "Learn", status)) return;
    // The operator's learn: the peripheral devices learn their memories too.
    CDeviceLearnScope deviceLearn;
    // Runs while deviceLearn is alive. A refused learn has returned before the scope opens, so it
    // does not reach the devices.
    learn(reg, effectsDissolve, rate, fromPanel, holdDown, 0);
}

void CEMemLevelCmdIface::handleRecall(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDRecall ";
    if (!in.present()) return;
    uint32_t source = 0;
    // The source word comes first in the data and must be read even though only the trace uses it,
    // or the register would be taken from its bytes.
    if (!in.word(source)) return;
    if (in.mTrace) std::cout << "sourceID: 0x" << hex(source, 8);
    uint32_t reg = kRegNone;
    uint8_t flags = 0;
    if (!in.reg(reg, kRecallWidth, "Reg") || !in.byte(flags)) return;
    const bool sequence = (flags & 0x01) != 0;
    const bool effectsDissolve = (flags & 0x02) != 0;
    if (in.mTrace)
        std::cout << " 0x" << hex(flags, 2) << " & 0x01 Seq=> " << (sequence ? "On" : "Off")
                  << "\n      & 0x02 EffDis=> " << (effectsDissolve ? "On" : "Off");
    if (!checkRealRegister(reg, status)) return;
    // Asked before the empty test and stronger than it: a register whose file is still loading may
    // look empty, and it must answer kEMemCmdNotAvailable without the empty-register notice below.
    const bool unavailable = isRegisterUnavailable(reg);
    if (unavailable || isRegisterEmpty(reg)) {
        if (unavailable) {
            status = kEMemCmdNotAvailable;
        } else {
            status = kEMemCmdRegEmpty;
            recallEmptyRegister(reg);
        }
        // Printed whether or not the message switch is on, unlike the texts of the shared checks.
        std::cout << "E-Mem Reg:" << reg << " is not available!\n";
        return;
    }
    // The recall's own answer becomes the status. Auto-run is not in the event; it is the level's
    // setting at this moment.
    status = recall(reg, sequence, effectsDissolve, isAutoRunOn(), false);
}

void CEMemLevelCmdIface::handleClearWorkingBuffer(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDClearWorkingBuffer";
    uint8_t mode = 0;
    if (!in.present() || !in.byte(mode)) return;
    if (in.mTrace) std::cout << "mode= " << " 0x" << hex(mode, 1) << ' ' << clearModeName(mode);
    // Modes 0 to 3 and 5 go on. Mode 4 and everything from 6 up are refused, so 6 is turned away
    // although clearModeName knows it.
    if (mode == 4 || mode > 5) {
        status = kEMemCmdBadClearMode;
        message("E-Mem: Invalid Clear Work Buffer mode!\n");
        return;
    }
    clearWorkingBuffer(mode);
}

void CEMemLevelCmdIface::handleAddLink(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDAddLink ";
    if (!checkDiskLoad(status) || !in.present()) return;
    uint32_t reg = kRegNone;
    uint32_t link = kRegNone;
    uint8_t flags = 0;
    if (!in.reg(reg, kAddLinkWidth, "Reg") || !in.reg(link, kAddLinkWidth, "LinkReg") || !in.byte(flags)) return;
    const float minimum = getMinimumSequenceDelay();
    // Stands when bit 0x01 is clear, since no delay then follows the flags.
    float delay = minimum;
    const bool hasDelay = (flags & 0x01) != 0;
    if (hasDelay) {
        if (!in.real(delay)) return;
        if (in.mTrace) std::cout << "   0x" << hex(flags, 2) << " & 0x01  => Delay " << "Included" << " Secs: " << delay;
    }
    // Both registers must be real ones, but only the one that receives the link must be unlocked;
    // the register it leads to may be locked.
    if (!checkRealRegister(reg, status) || !checkRegisterNotLocked(reg, status) || !checkRealRegister(link, status))
        return;
    // No number of seconds counts as too short.
    if (hasDelay && !(delay >= minimum)) {
        std::ostringstream text;
        text << "E-Mem: desired sequence delay of '" << delay << "' is below minimum of '" << minimum << "'.\n"
             << "    Setting sequence delay to '" << minimum << "'.\n";
        message(text.str());
        delay = minimum;
        // A notice, not a refusal: the link is still added below. A delay of 0.05 is stored as 0.1
        // and the sender gets this status.
        status = kEMemCmdDelayBelowMin;
    }
    addLink(reg, link, delay);
}

void CEMemLevelCmdIface::handleRemoveLink(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDRemoveLink ";
    uint32_t reg = kRegNone;
    if (!checkDiskLoad(status) || !in.present() || !in.reg(reg, kSingleRegisterWidth, "Reg")) return;
    if (!checkRealRegister(reg, status) || !checkRegisterNotLocked(reg, status)) return;
    removeLink(reg);
}

void CEMemLevelCmdIface::handleGetRegister(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDGetReg ";
    uint32_t reg = kRegNone;
    if (!checkDiskLoad(status) || !in.present() || !in.reg(reg, kSingleRegisterWidth, "Reg")) return;
    const uint32_t current = getCurrentRegister();
    // The current register is what a get writes to, so it must exist and be unlocked before the
    // source register is looked at.
    if (!checkCurrentRegister(current, status)) return;
    if (isRegisterLocked(current)) {
        status = kEMemCmdRegLocked;
        message("E-Mem: Current register is locked.\n");
        return;
    }
    // The '.' register: the current register is cleared instead.
    if (reg == kRegNone) {
        // The lock test above has already covered the current register. False keeps the clear to
        // the enabled levels.
        clearRegisters(current, current, false);
        return;
    }
    if (!checkRegisterRange(reg, status) || !checkRegisterNotEmpty(reg, status)) return;
    // Refused because source and target would be one register; an empty current register named
    // here has already been reported as empty.
    if (reg == current) {
        status = kEMemCmdSameAsCurrentReg;
        message("E-Mem: Specified register is same as current register.\n");
        return;
    }
    // The fixed amount is asked for whatever the source register holds, so a get can be refused
    // even when its own keyframes would fit.
    if (!checkRoomFor(kRegisterKeyframes, "Get", status)) return;
    bool master = false;
    getRegister(reg, master);
}

void CEMemLevelCmdIface::handlePutRegister(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDPutReg ";
    if (!checkDiskLoad(status)) return;
    const uint32_t current = getCurrentRegister();
    // Tested before the data is read, so without a current register the sender gets
    // kEMemCmdNoCurrentReg even when the event has no data.
    if (!checkCurrentRegister(current, status)) return;
    uint32_t reg = kRegNone;
    if (!in.present() || !in.reg(reg, kSingleRegisterWidth, "Reg")) return;
    // The target is the register being written, so its lock counts here, while a locked current
    // register can still be copied out. The '.' register puts into the next empty one.
    if (!takeNextEmpty(reg, status) || !checkRegisterRange(reg, status) || !checkRegisterNotLocked(reg, status))
        return;
    if (reg == current) {
        status = kEMemCmdSameAsCurrentReg;
        std::cout << "E-Mem: Specified register (" << reg << ") is the same as current register.\n";
        return;
    }
    if (!checkRoomFor(kRegisterKeyframes, "Put", status)) return;
    putRegister(reg);
}

void CEMemLevelCmdIface::handleRegisterLock(CFields& in, uint32_t& status)
{
    if (in.mTrace) std::cout << "kEIDRegisterLock ";
    if (!checkDiskLoad(status) || !in.present()) return;
    uint32_t first = kRegNone;
    uint32_t last = kRegNone;
    uint8_t state = 0;
    if (!in.reg(first, kLockWidth, "firstReg") || !in.reg(last, kLockWidth, "lastReg") || !in.byte(state)) return;
    // Each end is tested by itself; their order is not. A first above last is passed on as it is,
    // since the lock command reads it as a range that wraps past 999.
    if (!checkRealRegister(first, status) || !checkRealRegister(last, status)) return;
    if (state >= kLockStates) {
        status = kEMemCmdBadLockState;
        std::cout << "E-Mem: Illegal lock state request: " << unsigned(state) << ".\n";
        return;
    }
    lockRegisters(first, last, state);
}

void CEMemLevelCmdIface::handleClearRange(CFields& in, uint32_t& status, bool sequence)
{
    if (in.mTrace) std::cout << (sequence ? "kEIDClearRegSeq " : "kEIDClearRegister ");
    // A refused clear leaves the total started; the next clear starts it
    // afresh.
    CStopwatch& total = getClearTimers().mClearRegTotalTime;
    // Started before the checks, so the total includes the decoding. The sequence form neither
    // starts nor stops it and leaves the last clear's time in place.
    if (!sequence) total.start();
    if (!checkDiskLoad(status) || !in.present()) return;
    uint32_t first = kRegNone;
    uint32_t last = kRegNone;
    if (!in.reg(first, kRangeWidth, "firstReg") || !in.reg(last, kRangeWidth, "lastReg")) return;
    if (!checkRealRegister(first, status) || !checkRealRegister(last, status)) return;
    if (sequence) {
        clearRegisterSequence(first, last);
        return;
    }
    clearRegisters(first, last, false);
    total.stop();
    std::cout << "Clear Register Command Complete\n";
}

void CEMemLevelCmdIface::handleRestoreWorkingBuffer(uint32_t& status)
{
    const bool trace = isEventDebugOn();
    if (trace) std::cout << "kEIDRestoreWorkBuffer";
    if (!checkDiskLoad(status)) return;
    // Restoring is refused while an effect runs. This text appears only in the event trace; the
    // sender learns of it from the status.
    if (isEffectRunning()) {
        status = kEMemCmdEffectRunning;
        if (trace) std::cout << "Ignored Cmd, Effect is Running!";
        return;
    }
    if (!checkCurrentRegister(getCurrentRegister(), status)) return;
    restoreWorkingBuffer();
}

// ---- the master E-MEM level's command part ----

namespace {

CEMemReg asReg(uint32_t reg) { return CEMemReg(reg, 0); }

}  // namespace

void CEMemLevelCommands::learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool, bool, uint32_t)
{
    // The master level's learn has no place for the panel, hold-down and reserved arguments, so
    // they end here and a hold-down learn is passed on like a plain one.
    mLevel.learn(asReg(reg), effectsDissolve, rateSeconds);
}

uint32_t CEMemLevelCommands::recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse)
{
    return mLevel.recall(asReg(reg), sequence, effectsDissolve, autoRun, reverse ? 1 : 0);
}

void CEMemLevelCommands::putRegister(uint32_t reg) { mLevel.copyCurrentToRegister(asReg(reg)); }

void CEMemLevelCommands::getRegister(uint32_t reg, bool& master)
{
    // Receives the copy's second result, which is not handed on; the caller's flag is false for
    // every get on this level.
    uint8_t mapping = 0;
    mLevel.copyRegisterToCurrent(asReg(reg), mapping);
    master = false;
}

void CEMemLevelCommands::clearWorkingBuffer(uint32_t mode) { mLevel.clearWorkingBufferCommand(int32_t(mode)); }
void CEMemLevelCommands::restoreWorkingBuffer() { mLevel.restoreWorkingBuffer(); }

void CEMemLevelCommands::addLink(uint32_t reg, uint32_t linkReg, float delaySeconds)
{
    mLevel.addSequenceLink(asReg(reg), asReg(linkReg), delaySeconds);
}

void CEMemLevelCommands::removeLink(uint32_t reg) { mLevel.removeSequenceLink(asReg(reg)); }

void CEMemLevelCommands::clearRegisters(uint32_t first, uint32_t last, bool includeDisabled)
{
    mLevel.clearRegisters(asReg(first), asReg(last), includeDisabled ? 1 : 0);
}

void CEMemLevelCommands::clearRegisterSequence(uint32_t first, uint32_t last)
{
    mLevel.removeSequenceLinks(asReg(first), asReg(last));
}

void CEMemLevelCommands::lockRegisters(uint32_t first, uint32_t last, uint32_t state)
{
    mLevel.lockRegisters(asReg(first), asReg(last), int32_t(state));
}

void CEMemLevelCommands::run(bool reverse) { mLevel.runEffect(reverse ? 1 : 0); }
void CEMemLevelCommands::rewind(bool reverse) { mLevel.rewindEffect(reverse ? 1 : 0); }
void CEMemLevelCommands::stop() { mLevel.cancelRun(); }
void CEMemLevelCommands::cancelSequence() { mLevel.cancelSequence(); }
void CEMemLevelCommands::cancelEffectsDissolve() { mLevel.cancelEffectsDissolve(); }
bool CEMemLevelCommands::isRegisterLocked(uint32_t reg) { return mLevel.isRegisterLocked(asReg(reg)); }
bool CEMemLevelCommands::isCurrentRegisterLocked() { return mLevel.isCurrentRegisterLocked(); }
bool CEMemLevelCommands::isRegisterEmpty(uint32_t reg) { return mLevel.isRegisterEmpty(asReg(reg)); }
bool CEMemLevelCommands::isEffectEmpty() { return mLevel.hasNoEffect(); }
void CEMemLevelCommands::allStop() { mLevel.allStop(); }
uint32_t CEMemLevelCommands::getCurrentRegister() { return mLevel.getCurrentRegister().mRegister; }
uint32_t CEMemLevelCommands::getNextEmptyRegister() { return mLevel.getNextAvailable(); }
bool CEMemLevelCommands::isDiskLoadDone()
{
    // Between start-up and the level's first field tick the level's state
    // still reads its start value: the master's state, which the tick will
    // copy, decides (read only; the tick alone writes the level's state).
    if (mLevel.isNoDiskLoadRunning()) return true;
    CFrFeatureMasterEMem* master = mLevel.getMaster();
    // The master decides only while the level's state still reads 1. With another state, or
    // without a master, the answer is no, and every event behind checkDiskLoad is refused.
    return mLevel.getDiskLoad().get() == 1 && master != nullptr && master->isNoDiskLoad();
}
bool CEMemLevelCommands::isEffectRunning() { return mLevel.isEffectRunning(); }
bool CEMemLevelCommands::isAutoRunOn() { return mLevel.getAutoRun().get(); }
// The trace switch lives in the same object as the clear timers; the base keeps a flag of its own
// for it.
bool CEMemLevelCommands::isEventDebugOn() const { return mLevel.getCmdTimers().mEventDebug != 0; }
CEMemClearTimers& CEMemLevelCommands::getClearTimers() { return mLevel.getCmdTimers(); }

// ---- the level base's command part ----

void CEMemLevelBaseCommands::learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool fromPanel,
                                   bool holdDown, uint32_t reserved)
{
    // The base takes the rate by reference. What it is given is this call's own copy, so a rate it
    // writes back does not reach the event handler.
    mBase.learn(asReg(reg), effectsDissolve, rateSeconds, fromPanel, holdDown, reserved);
}

uint32_t CEMemLevelBaseCommands::recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun,
                                        bool reverse)
{
    return mBase.recall(asReg(reg), sequence, effectsDissolve, autoRun, reverse ? 1 : 0);
}

void CEMemLevelBaseCommands::putRegister(uint32_t reg) { mBase.copyCurrentToRegister(asReg(reg)); }

void CEMemLevelBaseCommands::getRegister(uint32_t reg, bool& master)
{
    mBase.copyRegisterToCurrent(asReg(reg), master);
}

void CEMemLevelBaseCommands::undoRegister() { mBase.registerUndo(); }
void CEMemLevelBaseCommands::clearWorkingBuffer(uint32_t mode) { mBase.clearWorkingBuffer(mode); }
void CEMemLevelBaseCommands::restoreWorkingBuffer() { mBase.restoreWorkingBuffer(); }

void CEMemLevelBaseCommands::addLink(uint32_t reg, uint32_t linkReg, float delaySeconds)
{
    mBase.addSequenceLink(asReg(reg), asReg(linkReg), delaySeconds);
}

void CEMemLevelBaseCommands::removeLink(uint32_t reg) { mBase.removeSequenceLink(asReg(reg)); }

void CEMemLevelBaseCommands::clearRegisters(uint32_t first, uint32_t last, bool includeDisabled)
{
    mBase.clearRegisters(asReg(first), asReg(last), includeDisabled);
}

void CEMemLevelBaseCommands::clearRegisterSequence(uint32_t first, uint32_t last)
{
    mBase.removeSequenceLinks(asReg(first), asReg(last));
}

void CEMemLevelBaseCommands::lockRegisters(uint32_t first, uint32_t last, uint32_t state)
{
    mBase.lockRegisters(asReg(first), asReg(last), state);
}

void CEMemLevelBaseCommands::run(bool reverse) { mBase.runEffect(reverse ? 1 : 0); }
void CEMemLevelBaseCommands::rewind(bool reverse) { mBase.rewindEffect(reverse ? 1 : 0); }
void CEMemLevelBaseCommands::stop() { mBase.cancelRun(); }
void CEMemLevelBaseCommands::cancelSequence() { mBase.cancelSequence(); }
void CEMemLevelBaseCommands::cancelEffectsDissolve() { mBase.cancelEffectsDissolve(); }
void CEMemLevelBaseCommands::allStop() { mBase.allStop(); }
bool CEMemLevelBaseCommands::isRegisterLocked(uint32_t reg) { return mBase.isRegisterLocked(asReg(reg)); }
bool CEMemLevelBaseCommands::isCurrentRegisterLocked() { return mBase.isCurrentRegisterLocked(); }
bool CEMemLevelBaseCommands::isRegisterEmpty(uint32_t reg) { return mBase.isRegisterEmpty(asReg(reg)); }
bool CEMemLevelBaseCommands::isEffectEmpty() { return mBase.isEffectEmpty(); }
uint32_t CEMemLevelBaseCommands::getCurrentRegister() { return mBase.getCurrentRegister().mRegister; }

uint32_t CEMemLevelBaseCommands::getNextEmptyRegister()
{
    CEMemReg next;
    // The overload with an out register searches the empty set, starting after the current
    // register and wrapping: with 5 current, 6 in use and 7 empty it gives 7. The one without an
    // argument would only return the number last published to the panels.
    return mBase.getNextEmptyRegister(next).mRegister;
}

bool CEMemLevelBaseCommands::isDiskLoadDone() { return mBase.isDiskLoadDone(); }

bool CEMemLevelBaseCommands::isEffectRunning()
{
    bool running = false;
    // Asks the levels themselves rather than the base's run-state parameter, and stops at the
    // first one that runs. With no master or no enabled level nothing is visited and the answer is
    // false.
    mBase.forEachLevel([&](CEMemLevel& level) {
        running = level.isEffectRunning();
        return !running;
    });
    return running;
}

bool CEMemLevelBaseCommands::isAutoRunOn()
{
    // The group has no auto-run setting of its own here; the master's applies, and without a
    // master it is off.
    return mBase.getMaster() != nullptr && mBase.getMaster()->getAutoRunValue();
}

// File type 2 is a suite's E-MEM register file, 17 the external DPM's.
void CEMemLevelBaseCommands::recallEmptyRegister(uint32_t reg)
{
    ResourceMgr* resources = ResourceMgr::instance();
    if (resources == nullptr) return;
    const CDeviceID& did = mBase.getLevelDID();
    if (did.getKind() == kDIDMasterEMemLevel) {
        uint32_t level = 0;
        uint32_t suite = 0;
        did.decodeMasterEMemLevel(level, suite);
        // The suite comes from the device ID itself, unlike the M/E case below, which takes the
        // base's suite. The decoded level number is not needed.
        resources->notifyFileChanged(2, suite, reg);
    } else if (did.getKind() == kDIDME && mBase.getLevelSuite() != CMEGroup::kNoSuite) {
        // The low four bits of the ID tell the external DPM, value 10, from the other M/E groups.
        // An M/E group without a suite and the other kinds of device report nothing.
        const bool edpm = (did.getIDValue() & 0xF) == 10;
        resources->notifyFileChanged(edpm ? 17 : 2, uint32_t(mBase.getLevelSuite()), reg);
    }
}

bool CEMemLevelBaseCommands::isEventDebugOn() const { return mBase.isEventTraceOn(); }
CEMemClearTimers& CEMemLevelBaseCommands::getClearTimers() { return mBase.getClearTimers(); }

CEMemCmdStatus::CEMemCmdStatus()
    : CEMemCmdStatus(ResourceMgr::instance() != nullptr ? ResourceMgr::instance()->getConnectionListenerRegistry()
                                                         : nullptr)
{
}

bool CEMemLevelBase::handleEMemEvent(const CpiEventData& event, uint32_t& status)
{
    // The adapter lives for this one event and holds nothing between events; whatever must last
    // belongs in the base.
    return CEMemLevelBaseCommands(*this).handleEMemEvent(event, status);
}

void CEMemLevelBase::handleEvent(CpiEventData& event)
{
    // Returns before the status is touched, so without a master the sender's status keeps its
    // former value.
    if (mMaster == nullptr) return;
    const uint16_t cp = event.mControlPoint;
    // Set before the mutex is taken, so the sender sees its command in progress even while it
    // waits behind another one.
    mCmdStatus.set(cp, CEMemCmdStatus::kInProgress);
    // Held to the end of the function: the commands of all control points run one after another,
    // and the final status is written before the next command can begin.
    CSyncGuard guard(mMaster->getCmdMutex(), INFINITE);
    uint32_t status = CEMemLevelCmdIface::kEMemCmdOK;
    handleEMemEvent(event, status);
    mCmdStatus.set(cp, uint16_t(status));
    mCmdStatus.touch(cp);
}

void CEMemLevelCmdIface::printClearRegisterTiming(CConsoleIO& console, const CEMemClearTimers& timers)
{
    // The entries refer to the caller's stopwatches and copy nothing; the order here is the order
    // of the report.
    const struct {
        const char* label;
        const CStopwatch& watch;
    } lines[] = {
        {"    Clear Enables    : ", timers.mClearEnablesTime},
        {"    Clear Levels     : ", timers.mClearLevelsTime},
        {"    Clear Level Post : ", timers.mClearLevelPostTime},
        {"    CleanUp          : ", timers.mCleanUpTime},
        {" Clear Reg Total : ", timers.mClearRegTotalTime},
    };
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << std::right << std::setw(12);
    for (const auto& line : lines) {
        // Ticks become microseconds and then milliseconds with three decimals: 1234 microseconds
        // print as 1.234.
        const float ms = float(CStopwatch::ticksToMicroseconds(line.watch.getElapsed())) * 0.001f;
        out << line.label << ms << " mSecs" << std::endl;
    }
    // The report is gathered and sent in one print, so its lines reach the console together.
    console.print(out.str().c_str());
}
