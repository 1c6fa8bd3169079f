// The level command interface and the E-MEM event handler: a panel's E-MEM
// event is decoded, checked against the level's state and turned into one
// call of the interface; the answer is the command status the panels see as
// kPIDEMemCmdStatus.
//
// The handler serves learn (64) and recall (65). The other E-MEM events of
// the levels answer kEMemCmdNotBuilt and say so, until their commands take
// the same arguments as the interface.
#pragma once

#include <cstddef>
#include <cstdint>

class CpiEventData;
class CEMemLevel;
class CEMemLevelBase;

class CEMemLevelCmdIface {
public:
    // Command status codes.
    enum eCmdStatus : uint32_t {
        kEMemCmdOK = 0,
        kEMemCmdRegLocked = 1,
        kEMemCmdNoEmptyReg = 2,
        kEMemCmdNoCurrentReg = 4,
        kEMemCmdRegOutOfRange = 5,
        kEMemCmdSameAsCurrentReg = 6,
        kEMemCmdDotIllegal = 7,
        kEMemCmdRegEmpty = 8,
        kEMemCmdEffectRunning = 11,
        kEMemCmdNotAvailable = 12,
        kEMemCmdBadLockState = 14,
        kEMemCmdNoKeyframeSpace = 16,
        kEMemCmdBadClearMode = 18,
        kEMemCmdBusy = 19,
        kEMemCmdDelayBelowMin = 21,
        // A level event whose command is not reachable from the handler yet
        // (published as the Int16 -1).
        kEMemCmdNotBuilt = 0xffff,
    };

    // E-MEM event identifiers the handler decodes.
    enum eEventID : uint16_t {
        kEIDLearn = 64,
        kEIDRecall = 65,
    };

    virtual ~CEMemLevelCmdIface() = default;

    // Sets status to kEMemCmdOK, handles the event and answers true in
    // every case; the status tells the outcome.
    bool handleEMemEvent(const CpiEventData& event, uint32_t& status);

    // ---- the commands the handler calls ----
    virtual void learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool fromPanel, bool holdDown,
                       uint32_t unused) = 0;
    virtual uint32_t recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse) = 0;
    virtual bool isRegisterLocked(uint32_t reg) = 0;
    virtual bool isRegisterEmpty(uint32_t reg) = 0;
    virtual uint32_t getNextEmptyRegister() = 0;
    virtual bool isDiskLoadDone() = 0;
    virtual bool isRegisterUnavailable(uint32_t) { return false; }
    virtual bool isAutoRunOn() = 0;
    // A recall named an empty register.
    virtual void recallEmptyRegister(uint32_t reg) = 0;
    // The trace switch of the handler (the owner's event-debug flag).
    virtual bool isEventDebugOn() const = 0;

    // A register field of the event data at pos: two bytes, big-endian and
    // signed (0 to 1003 and 1023 stay, anything else is 999), when wide,
    // else one byte. False when the data ends first.
    static bool readRegister(const uint8_t* data, size_t size, size_t& pos, bool wide, uint32_t& reg);

private:
    void handleLearn(const CpiEventData& event, uint32_t& status);
    void handleRecall(const CpiEventData& event, uint32_t& status);
    const uint8_t* getEventData(const CpiEventData& event);
    bool checkDiskLoad(uint32_t& status);
    bool checkNotDot(uint32_t reg, uint32_t& status);
    bool checkRegisterRange(uint32_t reg, uint32_t& status);
    bool checkRegisterNotLocked(uint32_t reg, uint32_t& status);
    bool parseRegister(uint32_t& reg, const CpiEventData& event, size_t& pos, bool wide, const char* label);
};

// The command part of a master E-MEM level: the interface over the level's
// own commands, made for one event.
class CEMemLevelCommands : public CEMemLevelCmdIface {
public:
    explicit CEMemLevelCommands(CEMemLevel& level) : mLevel(level) {}
    void learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool fromPanel, bool holdDown,
               uint32_t unused) override;
    uint32_t recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse) override;
    bool isRegisterLocked(uint32_t reg) override;
    bool isRegisterEmpty(uint32_t reg) override;
    uint32_t getNextEmptyRegister() override;
    bool isDiskLoadDone() override;
    bool isAutoRunOn() override;
    void recallEmptyRegister(uint32_t) override {}
    bool isEventDebugOn() const override;

private:
    CEMemLevel& mLevel;
};

// The command part of a level base (the master E-MEM's own level): the
// commands run over the levels its enable map enables.
class CEMemLevelBaseCommands : public CEMemLevelCmdIface {
public:
    explicit CEMemLevelBaseCommands(CEMemLevelBase& base) : mBase(base) {}
    void learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool fromPanel, bool holdDown,
               uint32_t unused) override;
    uint32_t recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse) override;
    // Locked in some enabled level.
    bool isRegisterLocked(uint32_t reg) override;
    // Empty in every enabled level.
    bool isRegisterEmpty(uint32_t reg) override;
    // The first user register from the current one (cyclic) that is empty
    // in every enabled level; 1023 when none.
    uint32_t getNextEmptyRegister() override;
    bool isDiskLoadDone() override;
    bool isAutoRunOn() override;
    void recallEmptyRegister(uint32_t) override {}
    bool isEventDebugOn() const override;

private:
    CEMemLevelBase& mBase;
};
