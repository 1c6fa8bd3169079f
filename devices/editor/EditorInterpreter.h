// A suite's edit controller interpreter: owns the serial link to the
// controller and the command schedule, turns each packet the link accepts
// into the suite's changes, and is an E-MEM level of its own whose enable
// map names the master E-MEM levels an editor recall or learn reaches.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ParamTypes.h"
#include "devices/editor/EditorProtocol.h"
#include "devices/editor/EditorSchedule.h"
#include "emem/EMemLevelBase.h"
#include "frame/runtime/SyncObjects.h"

class CEditorSrcMappingPrefs;
class CFrFeatureMasterEMem;
class CSerialPortSettings;
class CEnableFlag;
class CPISetData;

class CEditorInterpreter : public CFrFeatureXmlContainer, public CEMemLevelBase, public CEditorLinkOwner {
public:
    static constexpr uint32_t kEnableEntries = 31;
    // Fewer operand bytes than any command needs: not in the table.
    static constexpr int kNotACommand = -1;
    static constexpr int kWithName = 0x100;

    // surface: the sending surface stamped on what the interpreter sends,
    // 2 for the first suite and 4 for the second.
    CEditorInterpreter(CFrFeatureMasterEMem* masterEMem, const CDeviceID& did, const CFrameID& fid,
                       ObjMapBase* hub, uint16_t surface);
    // Stops the link and joins both threads before anything goes.
    ~CEditorInterpreter() override;
    // The link stopped and closed and both threads joined; for the
    // destructor, and for a derived class's first, since the threads call
    // its operations.
    void stopThreads();

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration; parameter objects; custom action 0 (start the link on
    // the channel of the 16-bit value, with the settings object of data
    // type 11) and 1 (stop it); the system's IOC-ready notice.
    uint32_t processMsg(CFrameMsg& msg) override;

    // False when the link is open.
    bool startProtocol(CSerialPortSettings* settings, int32_t channel);
    // False unless the link is open.
    bool stopProtocol();
    EditorProtocol& getLink() { return *mLink; }

    void setStarted(bool started) { mReady.store(started, std::memory_order_release); }
    bool isStarted() const { return mReady.load(std::memory_order_acquire); }

    // The suite's editor preferences: the interface switch and the source
    // map; null until the resource manager hands them over.
    void setMappingPrefs(CEditorSrcMappingPrefs* prefs) { mPrefs.store(prefs, std::memory_order_release); }
    CEditorSrcMappingPrefs* getMappingPrefs() const { return mPrefs.load(std::memory_order_acquire); }

    uint16_t getSendingSurface() const { return mSurface; }
    ObjMapBase* getHub() const { return mHub; }
    CFrFeatureMasterEMem* getMasterEMem() const { return mMasterEMem; }
    CParamState& getDeviceStatus() { return mDeviceStatus; }

    // ---- the link's side ----
    bool isLinkReady() const override { return isStarted(); }
    // Dropped while the suite's editor switch is off (or not yet known).
    void handlePacket(const uint8_t* packet, uint32_t length) override;
    float getTimeCursor() override;
    // Through the hub's get-value operation, from the suite's state object.
    uint16_t readParamUInt16(uint16_t pid) override;
    void showLinkState(int32_t state) override;

    // The packet to its command's handler when it brings the operands the
    // command needs; a command outside the table or a short packet is
    // dropped.
    void interpretCommand(const uint8_t* packet, uint32_t length);
    // Operand bytes the command needs (kWithName added: and a name of at
    // least one byte after them); kNotACommand outside the table.
    static int operandsNeeded(uint8_t command);
    // The packet is whole (its count matches the length) and brings the
    // operands its command needs.
    static bool hasOperands(const uint8_t* packet, uint32_t length);
    // M/E index and partition of an effects address; false above 7 (no
    // M/E; partition 0).
    static bool decodeEffectsAddress(uint8_t address, int& meIndex, int& partition);

    // ---- the schedule ----
    void schedule(CEditorScheduledCmd* command, int32_t delay);
    // Stamps the sending surface; the command owns the object.
    void scheduleData(std::unique_ptr<CpiData> data, int32_t delay);
    virtual void scheduleMasterRecall(uint8_t reg, uint8_t sequence, uint8_t effectsDissolve, uint8_t autoRun,
                                      int32_t delay);
    virtual void scheduleLevelRecall(uint8_t reg, uint8_t sequence, uint8_t effectsDissolve, uint8_t autoRun,
                                     int32_t delay);
    virtual void scheduleMasterLearn(uint8_t reg, uint8_t effectsDissolve, const float* rate, int32_t delay);
    virtual void scheduleLevelLearn(uint8_t reg, uint8_t effectsDissolve, const float* rate, int32_t delay);
    // One pass; the schedule mutex is never held while a command runs.
    void runDueCommands();
    uint32_t getScheduledCount();

protected:
    // A packet with its command's operands: the handler of the command's
    // row in the command table (the bus, transition and E-MEM commands).
    virtual void handleCommand(uint8_t command, const uint8_t* packet, uint32_t length);
    // The end time of the master E-MEM's effect, seconds; 0 without one.
    virtual float getEffectEndTime();

private:
    // ---- the handlers (EditorCommands.cpp), on the link's task ----
    void cmdCrosspoint(const uint8_t* packet, uint32_t length);
    void cmdKeySources(const uint8_t* packet, uint32_t length);
    void cmdPvwPri(const uint8_t* packet, uint32_t length);
    void cmdCommandWord(const uint8_t* packet, uint32_t length);
    void cmdWipePattern(const uint8_t* packet, uint32_t length);
    void cmdTransitionElements(const uint8_t* packet, uint32_t length);
    void cmdTransitionRate(const uint8_t* packet, uint32_t length);
    void cmdAllStop(const uint8_t* packet, uint32_t length);
    void cmdEMemLearnRecall(const uint8_t* packet, uint32_t length);
    void cmdEffectTime(const uint8_t* packet, uint32_t length);
    void cmdEMemFile(const uint8_t* packet, uint32_t length);
    // The partition operations.
    void setTransitionType(int me, int partition, int16_t type);
    void setTransitionElements(int me, int partition, uint16_t elements);
    void changeTransitionElements(int me, int partition, uint16_t mask, bool on);
    void setGroupDelegation(uint8_t command, uint32_t level);
    // The parameter's current value through the hub's get-value operation,
    // asked from the sending surface; false when it came back undefined.
    bool readValue(uint16_t pid, const CDeviceID& did, CPISetData& value);

    CFrFeatureMasterEMem* mMasterEMem;
    uint16_t mSurface;
    ObjMapBase* mHub;
    std::atomic<bool> mReady{false};
    std::atomic<CEditorSrcMappingPrefs*> mPrefs{nullptr};
    CParamState mDeviceStatus;
    CMutex mScheduleMutex;
    CEditorScheduledCmd* mHead = nullptr;
    CEditorScheduledCmd* mTail = nullptr;
    uint32_t mCount = 0;
    CSublevelEnables* mEnablesOwned;
    std::array<std::unique_ptr<CEnableFlag>, kEnableEntries> mEnableFlags;
    std::unique_ptr<EditorProtocol> mLink;
    std::unique_ptr<CEditorCmdTask> mCmdTask;
    int mSuite = 0;
};
