#include "emem/EMemLevelCmdIface.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "frame/runtime/MsgControl.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"

namespace {

// Two-byte register fields when the data is longer than this.
constexpr size_t kLearnWidth = 6;
constexpr size_t kRecallWidth = 6;

bool isLevelEventID(uint16_t id)
{
    switch (id) {
    case 2: case 3: case 4: case 16: case 64: case 65: case 70:
    case 85: case 86: case 87: case 88: case 89: case 90:
    case 92: case 93: case 94: case 95: case 116:
        return true;
    default:
        return false;
    }
}

// A check or failure message: only while "E-MEM Messages" is on.
void message(const char* text)
{
    if (isSwitchOn(gEMemMessagesOn)) std::cout << text;
}

std::string hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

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
    const std::string text = std::string("E-Mem: Keyframe storage space is empty. ") + command + " Cancelled.\n";
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->setStatusMessage(2, text, 60, 0);
    message(text.c_str());
}

}  // namespace

bool CEMemLevelCmdIface::readRegister(const uint8_t* data, size_t size, size_t& pos, bool wide, uint32_t& reg)
{
    if (data == nullptr || pos + (wide ? 2 : 1) > size) return false;
    if (!wide) {
        reg = data[pos++];
        return true;
    }
    const int16_t value = int16_t(uint16_t(data[pos] << 8 | data[pos + 1]));
    pos += 2;
    reg = (value >= 0 && value <= 1003) || value == 1023 ? uint32_t(value) : 999u;
    return true;
}

bool CEMemLevelCmdIface::handleEMemEvent(const CpiEventData& event, uint32_t& status)
{
    status = kEMemCmdOK;
    const bool trace = isEventDebugOn();
    if (trace) std::cout << "EMem Event " << event.mEventID << ' ';
    switch (event.mEventID) {
    case kEIDLearn:
        handleLearn(event, status);
        break;
    case kEIDRecall:
        handleRecall(event, status);
        break;
    default:
        if (isLevelEventID(event.mEventID)) {
            // Say so rather than report done.
            std::cout << "EMem Event " << event.mEventID << ": level commands not available";
            status = kEMemCmdNotBuilt;
        } else {
            std::cout << "Unknown EMem Event! ";
        }
        std::cout << std::endl;
        return true;
    }
    if (trace) std::cout << std::endl;
    return true;
}

const uint8_t* CEMemLevelCmdIface::getEventData(const CpiEventData& event)
{
    const uint8_t* data = event.getData();
    if (data == nullptr) message("E-Mem: Invalid data pointer from CpiEventData!\n");
    return data;
}

bool CEMemLevelCmdIface::checkDiskLoad(uint32_t& status)
{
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
    if (reg < kRegUserDefault || reg == kRegWorkingBuffer) return true;
    status = kEMemCmdRegOutOfRange;
    message("E-Mem: Specified register number is greater than number of registers.\n");
    return false;
}

bool CEMemLevelCmdIface::checkRegisterNotLocked(uint32_t reg, uint32_t& status)
{
    if (!isRegisterLocked(reg)) return true;
    status = kEMemCmdRegLocked;
    message("E-Mem: Current register is locked.\n");
    return false;
}

bool CEMemLevelCmdIface::parseRegister(uint32_t& reg, const CpiEventData& event, size_t& pos, bool wide,
                                       const char* label)
{
    if (!readRegister(event.getData(), event.getDataSize(), pos, wide, reg)) return false;
    if (isEventDebugOn()) std::cout << "  " << label << ": 0x" << hex(reg, wide ? 4 : 2) << ' ' << reg << '\n';
    return true;
}

// Data shorter than its layout is refused like an event without data.
void CEMemLevelCmdIface::handleLearn(const CpiEventData& event, uint32_t& status)
{
    const bool trace = isEventDebugOn();
    if (trace) std::cout << "kEIDLearn ";
    if (!checkDiskLoad(status)) return;
    const uint8_t* data = getEventData(event);
    if (data == nullptr) return;
    const size_t size = event.getDataSize();
    size_t pos = 0;
    uint32_t reg = kRegNone;
    if (!parseRegister(reg, event, pos, size > kLearnWidth, "Reg") || pos >= size) {
        message("E-Mem: Invalid data pointer from CpiEventData!\n");
        return;
    }
    const uint8_t flags = data[pos++];
    const bool fromPanel = (flags & 0x80) != 0;
    const bool holdDown = fromPanel && (flags & 0x40) != 0;
    const bool effectsDissolve = (flags & 0x02) != 0;
    const bool hasRate = (flags & 0x01) != 0;
    float rate = 1.0f;
    if (hasRate) {
        if (pos + 4 > size) {
            message("E-Mem: Invalid data pointer from CpiEventData!\n");
            return;
        }
        rate = readFloat(data + pos);
    }
    if (trace) {
        std::cout << " From= " << (fromPanel ? "CP" : "Menu") << ", HoldDown = " << (holdDown ? "HoldDown" : "Normal")
                  << ", EffDis = " << (effectsDissolve ? "On" : "Off");
        if (hasRate)
            std::cout << " present; Rate(sec) = " << rate;
        else
            std::cout << " not present";
    }
    if (reg == kRegNone) {
        reg = getNextEmptyRegister();
        if (reg == kRegNone) {
            status = kEMemCmdNoEmptyReg;
            message("E-Mem: No empty registers are available.\n");
            return;
        }
    }
    if (!checkRegisterRange(reg, status) || !checkRegisterNotLocked(reg, status)) return;
    if (isRegisterEmpty(reg) && !CMemoryCheck::canAllocate(1)) {
        status = kEMemCmdNoKeyframeSpace;
        reportNoKeyframeSpace("Learn");
        return;
    }
    learn(reg, effectsDissolve, rate, fromPanel, holdDown, 0);
}

void CEMemLevelCmdIface::handleRecall(const CpiEventData& event, uint32_t& status)
{
    const bool trace = isEventDebugOn();
    if (trace) std::cout << "kEIDRecall ";
    const uint8_t* data = getEventData(event);
    if (data == nullptr) return;
    const size_t size = event.getDataSize();
    if (size < 4) {
        message("E-Mem: Invalid data pointer from CpiEventData!\n");
        return;
    }
    if (trace) std::cout << "sourceID: 0x" << hex(readU32(data), 8);
    size_t pos = 4;
    uint32_t reg = kRegNone;
    if (!parseRegister(reg, event, pos, size > kRecallWidth, "Reg") || pos >= size) {
        message("E-Mem: Invalid data pointer from CpiEventData!\n");
        return;
    }
    const uint8_t flags = data[pos];
    const bool sequence = (flags & 0x01) != 0;
    const bool effectsDissolve = (flags & 0x02) != 0;
    if (trace)
        std::cout << " 0x" << hex(flags, 2) << " & 0x01 Seq=> " << (sequence ? "On" : "Off")
                  << "\n      & 0x02 EffDis=> " << (effectsDissolve ? "On" : "Off");
    if (!checkNotDot(reg, status) || !checkRegisterRange(reg, status)) return;
    const bool unavailable = isRegisterUnavailable(reg);
    if (unavailable || isRegisterEmpty(reg)) {
        if (unavailable) {
            status = kEMemCmdNotAvailable;
        } else {
            status = kEMemCmdRegEmpty;
            recallEmptyRegister(reg);
        }
        std::cout << "E-Mem Reg:" << reg << " is not available!\n";
        return;
    }
    status = recall(reg, sequence, effectsDissolve, isAutoRunOn(), false);
}

// ---- the master E-MEM level's command part ----

void CEMemLevelCommands::learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool, bool, uint32_t)
{
    mLevel.learn(CEMemReg(reg, 0), effectsDissolve, rateSeconds);
}

uint32_t CEMemLevelCommands::recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse)
{
    return mLevel.recall(CEMemReg(reg, 0), sequence, effectsDissolve, autoRun, reverse ? 1 : 0);
}

bool CEMemLevelCommands::isRegisterLocked(uint32_t reg) { return mLevel.isRegisterLocked(CEMemReg(reg, 0)); }
bool CEMemLevelCommands::isRegisterEmpty(uint32_t reg) { return mLevel.isRegisterEmpty(CEMemReg(reg, 0)); }
uint32_t CEMemLevelCommands::getNextEmptyRegister() { return mLevel.getNextAvailable(); }
bool CEMemLevelCommands::isDiskLoadDone()
{
    // Between start-up and the level's first field tick the level's state
    // still reads its start value: the master's state, which the tick will
    // copy, decides (read only; the tick alone writes the level's state).
    if (mLevel.isNoDiskLoadRunning()) return true;
    CFrFeatureMasterEMem* master = mLevel.getMaster();
    return mLevel.getDiskLoad().get() == 1 && master != nullptr && master->isNoDiskLoad();
}
bool CEMemLevelCommands::isAutoRunOn() { return mLevel.getAutoRun().get(); }
bool CEMemLevelCommands::isEventDebugOn() const { return mLevel.getCmdTimers().mEventDebug != 0; }

// ---- the level base's command part ----

void CEMemLevelBaseCommands::learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool, bool, uint32_t)
{
    mBase.learn(CEMemReg(reg, 0), effectsDissolve, rateSeconds);
}

uint32_t CEMemLevelBaseCommands::recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun,
                                        bool reverse)
{
    return mBase.recall(CEMemReg(reg, 0), sequence, effectsDissolve, autoRun, reverse ? 1 : 0);
}

bool CEMemLevelBaseCommands::isRegisterLocked(uint32_t reg)
{
    bool locked = false;
    mBase.forEachLevel([&](CEMemLevel& level) {
        locked = level.isRegisterLocked(CEMemReg(reg, 0));
        return !locked;
    });
    return locked;
}

bool CEMemLevelBaseCommands::isRegisterEmpty(uint32_t reg)
{
    bool empty = true;
    mBase.forEachLevel([&](CEMemLevel& level) {
        empty = level.isRegisterEmpty(CEMemReg(reg, 0));
        return empty;
    });
    return empty;
}

uint32_t CEMemLevelBaseCommands::getNextEmptyRegister()
{
    CBitset<kRegCount> empty;
    empty.fill(~uint32_t(0));
    mBase.forEachLevel([&](CEMemLevel& level) {
        empty.andWith(level.getEmptyRegisters());
        return true;
    });
    const uint32_t current = mBase.getCurrentRegister().mRegister;
    const uint32_t start = current < kRegUserDefault ? current : 0;
    for (uint32_t i = 0; i < kRegUserDefault; ++i) {
        const uint32_t reg = (start + i) % kRegUserDefault;
        if (empty.test(reg)) return reg;
    }
    return kRegNone;
}

bool CEMemLevelBaseCommands::isDiskLoadDone()
{
    return mBase.getMaster() == nullptr || mBase.getMaster()->isNoDiskLoad();
}

bool CEMemLevelBaseCommands::isAutoRunOn()
{
    return mBase.getMaster() != nullptr && mBase.getMaster()->getAutoRunValue();
}

bool CEMemLevelBaseCommands::isEventDebugOn() const { return mBase.isEventTraceOn(); }

bool CEMemLevelBase::handleEMemEvent(const CpiEventData& event, uint32_t& status)
{
    return CEMemLevelBaseCommands(*this).handleEMemEvent(event, status);
}
