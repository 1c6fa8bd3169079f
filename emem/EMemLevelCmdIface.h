// The level command interface and the E-MEM event handler: a panel's E-MEM
// event is decoded, checked against the level's state and turned into one
// call of the interface; the answer is the command status the panels see as
// kPIDEMemCmdStatus.
#pragma once

#include <cstddef>
#include <cstdint>

class CpiEventData;
class CEMemLevel;
class CEMemLevelBase;
struct CEMemClearTimers;
class CConsoleIO;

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
    };

    // E-MEM event identifiers the handler decodes.
    enum eEventID : uint16_t {
        kEIDRun = 2,
        kEIDStop = 3,
        kEIDRewind = 4,
        kEIDClearWorkingBuffer = 16,
        kEIDLearn = 64,
        kEIDRecall = 65,
        kEIDAllstop = 70,
        kEIDAddLink = 85,
        kEIDRemoveLink = 86,
        kEIDGetReg = 87,
        kEIDPutReg = 88,
        kEIDRegisterLock = 89,
        kEIDRegUndo = 90,
        kEIDCancelSeq = 92,
        kEIDCancelEffDis = 93,
        kEIDClearRegister = 94,
        kEIDClearRegSeq = 95,
        kEIDRestoreWorkBuffer = 116,
    };

    // The sequence state machine's settle time (6 fields at 60 fields per
    // second): a link's delay is never shorter.
    static float getMinimumSequenceDelay();
    // The trace name of a clear-working-buffer mode; "Unknown" past 9.
    static const char* clearModeName(uint32_t mode);

    // Sets status to kEMemCmdOK, handles the event and answers true in
    // every case; the status tells the outcome.
    bool handleEMemEvent(const CpiEventData& event, uint32_t& status);

    // ---- the commands ----
    virtual void learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool fromPanel, bool holdDown,
                       uint32_t unused) = 0;
    virtual uint32_t recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse) = 0;
    virtual void putRegister(uint32_t reg) = 0;
    // master: whether the registers map as the master's.
    virtual void getRegister(uint32_t reg, bool& master) = 0;
    virtual void undoRegister() = 0;
    virtual void clearWorkingBuffer(uint32_t mode) = 0;
    virtual void restoreWorkingBuffer() = 0;
    virtual void addLink(uint32_t reg, uint32_t linkReg, float delaySeconds) = 0;
    virtual void removeLink(uint32_t reg) = 0;
    virtual void clearRegisters(uint32_t first, uint32_t last, bool includeDisabled) = 0;
    virtual void clearRegisterSequence(uint32_t first, uint32_t last) = 0;
    virtual void lockRegisters(uint32_t first, uint32_t last, uint32_t state) = 0;
    virtual void run(bool reverse) = 0;
    virtual void rewind(bool reverse) = 0;
    virtual void stop() = 0;
    virtual void cancelSequence() = 0;
    virtual void cancelEffectsDissolve() = 0;

    virtual ~CEMemLevelCmdIface() = default;

    // ---- the queries ----
    virtual bool isRegisterLocked(uint32_t reg) = 0;
    virtual bool isCurrentRegisterLocked() = 0;
    virtual bool isRegisterEmpty(uint32_t reg) = 0;
    // No keyframe to run.
    virtual bool isEffectEmpty() = 0;
    virtual void allStop() = 0;
    virtual uint32_t getCurrentRegister() = 0;
    virtual uint32_t getNextEmptyRegister() = 0;
    virtual bool isDiskLoadDone() = 0;
    virtual bool isRegisterUnavailable(uint32_t) { return false; }
    virtual bool isEffectRunning() = 0;
    virtual bool isAutoRunOn() = 0;
    // A recall named an empty register.
    virtual void recallEmptyRegister(uint32_t reg) = 0;

    // ---- the owner's state: the handler keeps none between events ----
    // The trace switch (the owner's event-debug flag).
    virtual bool isEventDebugOn() const = 0;
    virtual CEMemClearTimers& getClearTimers() = 0;
    // The clear-register steps in milliseconds, in one print; a step never
    // run, or still running, reads 0.000.
    void printClearRegisterTiming(CConsoleIO& console) { printClearRegisterTiming(console, getClearTimers()); }
    static void printClearRegisterTiming(CConsoleIO& console, const CEMemClearTimers& timers);

    // A register field of the event data at pos: two bytes, big-endian and
    // signed (0 to 1003 and 1023 stay, anything else is 999), when wide,
    // else one byte. False when the data ends first.
    static bool readRegister(const uint8_t* data, size_t size, size_t& pos, bool wide, uint32_t& reg);

private:
    struct CFields;
    void handleLearn(CFields& in, uint32_t& status);
    void handleRecall(CFields& in, uint32_t& status);
    void handleClearWorkingBuffer(CFields& in, uint32_t& status);
    void handleAddLink(CFields& in, uint32_t& status);
    void handleRemoveLink(CFields& in, uint32_t& status);
    void handleGetRegister(CFields& in, uint32_t& status);
    void handlePutRegister(CFields& in, uint32_t& status);
    void handleRegisterLock(CFields& in, uint32_t& status);
    void handleClearRange(CFields& in, uint32_t& status, bool sequence);
    void handleRestoreWorkingBuffer(uint32_t& status);
    bool checkEffectNotEmpty(uint32_t& status);
    bool checkDiskLoad(uint32_t& status);
    bool checkNotDot(uint32_t reg, uint32_t& status);
    bool checkRegisterRange(uint32_t reg, uint32_t& status);
    bool checkRegisterNotEmpty(uint32_t reg, uint32_t& status);
    bool checkRegisterNotLocked(uint32_t reg, uint32_t& status);
    bool checkRealRegister(uint32_t reg, uint32_t& status) { return checkNotDot(reg, status) && checkRegisterRange(reg, status); }
    bool checkCurrentRegister(uint32_t current, uint32_t& status);
    bool checkRoomFor(uint32_t keyframes, const char* command, uint32_t& status);
    // 1023 becomes the next empty register; false (status 2) when none.
    bool takeNextEmpty(uint32_t& reg, uint32_t& status);
};

// The command part of a master E-MEM level: the interface over the level's
// own commands, made for one event.
class CEMemLevelCommands : public CEMemLevelCmdIface {
public:
    explicit CEMemLevelCommands(CEMemLevel& level) : mLevel(level) {}
    void learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool fromPanel, bool holdDown,
               uint32_t unused) override;
    uint32_t recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse) override;
    void putRegister(uint32_t reg) override;
    void getRegister(uint32_t reg, bool& master) override;
    // A single level keeps no undo of its own.
    void undoRegister() override {}
    void clearWorkingBuffer(uint32_t mode) override;
    void restoreWorkingBuffer() override;
    void addLink(uint32_t reg, uint32_t linkReg, float delaySeconds) override;
    void removeLink(uint32_t reg) override;
    void clearRegisters(uint32_t first, uint32_t last, bool includeDisabled) override;
    void clearRegisterSequence(uint32_t first, uint32_t last) override;
    void lockRegisters(uint32_t first, uint32_t last, uint32_t state) override;
    void run(bool reverse) override;
    void rewind(bool reverse) override;
    void stop() override;
    void cancelSequence() override;
    void cancelEffectsDissolve() override;
    bool isRegisterLocked(uint32_t reg) override;
    bool isCurrentRegisterLocked() override;
    bool isRegisterEmpty(uint32_t reg) override;
    bool isEffectEmpty() override;
    void allStop() override;
    uint32_t getCurrentRegister() override;
    uint32_t getNextEmptyRegister() override;
    bool isDiskLoadDone() override;
    bool isEffectRunning() override;
    bool isAutoRunOn() override;
    void recallEmptyRegister(uint32_t) override {}
    bool isEventDebugOn() const override;
    CEMemClearTimers& getClearTimers() override;

private:
    CEMemLevel& mLevel;
};

// The command part of a level base (an M/E group, the master E-MEM's own
// level): the commands run over the levels its enable map enables.
class CEMemLevelBaseCommands : public CEMemLevelCmdIface {
public:
    explicit CEMemLevelBaseCommands(CEMemLevelBase& base) : mBase(base) {}
    void learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool fromPanel, bool holdDown,
               uint32_t unused) override;
    uint32_t recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse) override;
    void putRegister(uint32_t reg) override;
    void getRegister(uint32_t reg, bool& master) override;
    void undoRegister() override;
    void clearWorkingBuffer(uint32_t mode) override;
    void restoreWorkingBuffer() override;
    void addLink(uint32_t reg, uint32_t linkReg, float delaySeconds) override;
    void removeLink(uint32_t reg) override;
    void clearRegisters(uint32_t first, uint32_t last, bool includeDisabled) override;
    void clearRegisterSequence(uint32_t first, uint32_t last) override;
    void lockRegisters(uint32_t first, uint32_t last, uint32_t state) override;
    void run(bool reverse) override;
    void rewind(bool reverse) override;
    void stop() override;
    void cancelSequence() override;
    void cancelEffectsDissolve() override;
    // Locked in some enabled level.
    bool isRegisterLocked(uint32_t reg) override;
    // The base's own answers, as its last refresh left them.
    bool isCurrentRegisterLocked() override;
    bool isRegisterEmpty(uint32_t reg) override;
    // No enabled level has a keyframe to run (also when none is enabled).
    bool isEffectEmpty() override;
    void allStop() override;
    uint32_t getCurrentRegister() override;
    // The first user register after the current one (cyclic) that is
    // empty in the base's set; 1023 when none.
    uint32_t getNextEmptyRegister() override;
    bool isDiskLoadDone() override;
    // Some enabled level runs an effect.
    bool isEffectRunning() override;
    bool isAutoRunOn() override;
    // The register's stored file is to be saved again.
    void recallEmptyRegister(uint32_t reg) override;
    bool isEventDebugOn() const override;
    CEMemClearTimers& getClearTimers() override;

protected:
    CEMemLevelBase& mBase;
};
