// A physical source machine that only records what it was asked, for the
// machine-control tests: each operation appends its name, and the machine
// number its owner has, to a log the test reads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/SourceMachineBase.h"
#include "nv/PISetData.h"

class CRecordingMachine : public CSourceMachineBase {
public:
    explicit CRecordingMachine(std::vector<std::string>* log = nullptr, CLogicalSrcMachine* owner = nullptr,
                               uint32_t protocol = 8)
        : CSourceMachineBase(owner, protocol), mLog(log ? log : &mOwnLog) {}

    int32_t open() override { mOpen = true; return 1; }
    int32_t close() override { mOpen = false; return 0; }
    bool isOpen() override { return mOpen; }
    int32_t refreshStatus() override { return note("refreshStatus"); }
    int32_t refresh() override { return note("refresh"); }
    int32_t varPlay(float) override { return note("varPlay"); }
    int32_t play() override { return note("play"); }
    int32_t shuttle(float) override { return note("shuttle"); }
    int32_t stop() override { return note("stop"); }
    int32_t rewind() override { return note("rewind"); }
    int32_t fastForward() override { return note("fastForward"); }
    int32_t jogReverse() override { return note("jogReverse"); }
    int32_t jogForward() override { return note("jogForward"); }
    int32_t record() override { return note("record"); }
    int32_t loadClip(const char* name) override { return note(std::string("loadClip ") + name); }
    int32_t loadClipToTime(const char*, uint32_t) override { return note("loadClipToTime"); }
    int32_t setFolder(const char*) override { return note("setFolder"); }
    int32_t cue(uint32_t) override { return note("cue"); }
    int32_t cueToMarkIn(uint32_t) override { return note("cueToMarkIn"); }
    int32_t reserved(uint32_t) override { return 0; }
    int32_t setOutPoint(uint32_t) override { return note("setOutPoint"); }
    int32_t setLoopMode(bool) override { return note("setLoopMode"); }
    uint32_t getCurrentTimecode() override { return mPosition; }
    int32_t presetRecordDuration(uint32_t frames) override { return note("presetRecordDuration " + std::to_string(frames)); }
    int32_t refreshMachineState() override { return 1; }
    int32_t isExternal() override { return 0; }
    void setGangId(uint16_t id) override { note("setGangId " + std::to_string(id)); }
    int32_t queryServerGanging() override { return mServerGanging; }

    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mMutex);
        return *mLog;
    }
    void clearLog() {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog->clear();
    }

private:
    int32_t note(const std::string& what) {
        std::lock_guard<std::mutex> lock(mMutex);
        const uint16_t n = getOwner() ? getOwner()->getMachineNumber() : 0;
        mLog->push_back(std::to_string(n) + " " + what);
        return 0;
    }

    inline static std::mutex mMutex;
    std::vector<std::string> mOwnLog;
    std::vector<std::string>* mLog;
    bool mOpen = false;

public:
    // The position the machine answers.
    uint32_t mPosition = 0;
    // The server it gangs on (0: it does not gang on a server).
    int32_t mServerGanging = 0;
};

// The still store's custom action 1 that hands machine n (33 to 38) a
// physical machine, addressed to the pool through the tree.
inline CFrameMsg stillStoreAttachMessage(uint16_t n, CSourceMachineBase& physical) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 1;
    msg.mArg[0] = CFrFeatureSrcMachinePool::kInternalProtocol;
    msg.mArg[3] = uint32_t(n) - 32;
    msg.mCustomData = &physical;
    msg.mCustomDataType = CFrFeatureSrcMachinePool::kTypeObjectPointer;
    msg.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    return msg;
}

// Makes every physical machine a recording one that is open, gangs on
// server 9, and logs into log (its own when null).
class CRecordingMachineMaker : public CSourceMachineMaker {
public:
    explicit CRecordingMachineMaker(std::vector<std::string>* log = nullptr) : mLog(log) {}
    CSourceMachineBase* make(const Request& r) override {
        auto* m = new CRecordingMachine(mLog, r.owner, r.protocol);
        m->mServerGanging = 9;
        m->open();
        return m;
    }

private:
    std::vector<std::string>* mLog;
};

// The configuration's custom action 1 with the serial protocol set, which
// has the machine make (through the installed maker) and open its
// physical machine.
inline void startBySerialProtocol(CLogicalSrcMachine& machine, CSrcMachineConfig& config) {
    CPISetData protocol(kPIDVtrIfProtocol, config.getDID().getIDValue(), kSetCmdAbs, true);
    protocol.setInt16(2);
    config.setAbs(&protocol);
    CFrameMsg changed;
    changed.mOpType = kIOCOpTypeOpActionCustom;
    changed.mCustomAction = 1;
    changed.mCustomData = &config;
    changed.mCustomDataType = CLogicalSrcMachine::kTypeObjectPointer;
    changed.mArg[1] = 1;
    machine.processMsg(changed);
}
