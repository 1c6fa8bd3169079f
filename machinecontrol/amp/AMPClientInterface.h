// What every AMP client shares: the AMP operations that the clients fill
// in, the command and status queues and the one thread that talks to the
// server, "AMPProtocolSendTask". Machine commands arriving on other threads
// only queue items; the send task takes them off one at a time and runs the
// operation the item's code names, commands always before queries. After
// three missed responses in a row it stops serving and asks the owner to
// close the client.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "machinecontrol/amp/AMPSendQueue.h"
#include "machinecontrol/physical/MachineProtocol.h"

class CAMPClientInterface : public CMachineProtocol, private CAMPSendOperations {
public:
    static constexpr DWORD kSendTaskStack = 100000;
    static constexpr DWORD kRunWaitMs = 1000;
    static constexpr DWORD kHandshakeMs = 5000;
    // The longest a pass waits for the machines' signal.
    static constexpr DWORD kSignalWaitMs = 40;
    // Between the closing requests while the misses stay.
    static constexpr DWORD kClosingRepeatMs = 500;

    CAMPClientInterface(CSourceMachine* owner, uint16_t machineNumber, const std::atomic<uint32_t>& traceFlags,
                        const char* taskName, int taskPriority, CReportInterface* report = nullptr);
    // Stops a send task still running (its thread is ended). A client
    // whose operations the task calls stops it in its own destructor first.
    ~CAMPClientInterface() override;

    uint32_t getStatusWord() override { return mStatusWord.load(std::memory_order_relaxed); }
    uint16_t getMachineNumber() override { return mMachineNumber; }

    // ---- the AMP operations; a client that has no use for one leaves it
    // doing nothing ----
    virtual int createTransport(int) { return 0; }
    virtual int connectTransport(const char*, uint32_t) { return 0; }
    virtual int openChannel(const char*, const char*) { return 0; }
    virtual int executeCommand(int, const char*, int*, uint8_t**) { return 0; }
    virtual int closeChannel() { return 0; }
    virtual int closeTransport() { return 0; }
    virtual int WaitState(int state) { return state; }
    virtual void connectToServer() {}
    virtual void disconnectFromServer() {}
    virtual void sendStatusSense() {}
    virtual void sendGangStatusRequest() {}
    virtual void sendGangInfoRequest() {}
    virtual void sendDeviceNameRequest() {}
    virtual void sendTimecodeRequest() {}
    virtual void sendClipListRequest() {}
    virtual void sendFirstClipRequest() {}
    virtual void sendNextClipRequest() {}
    virtual void sendFolderListRequest() {}
    virtual void sendFirstFolderRequest() {}
    virtual void sendNextFolderRequest() {}
    virtual void sendCurrentFolderRequest() {}
    virtual void sendCurrentClipRequest() {}
    virtual void sendClipDurationRequest() {}
    virtual void sendClipStartTimeRequest() {}
    virtual void sendDeviceTypeRequest() {}
    virtual void sendTimecodeMode() {}
    virtual void sendPlay() {}
    virtual void sendStop() {}
    virtual void sendEject() {}
    virtual void sendFastForward() {}
    virtual void sendRewind() {}
    // Speeds are never negative: the sign picked the operation.
    virtual void sendShuttleForward(float) {}
    virtual void sendShuttleReverse(float) {}
    virtual void sendVariablePlayForward(float) {}
    virtual void sendVariablePlayReverse(float) {}
    // 0xFFFFFFFF: fast forward instead.
    virtual void sendCue(uint32_t, int) {}
    virtual void sendCueToMarkIn(uint32_t) {}
    virtual void sendSetFolder(const char*) {}
    virtual void sendLoadClipToTime(const char*, uint32_t) {}
    virtual void sendLoadClipToBeginning(const char*) {}
    virtual void sendOutPreset(uint32_t) {}
    virtual void sendStepForward() {}
    virtual void sendStepReverse() {}
    virtual void sendLoopMode(bool) {}
    virtual void sendLocalDisable(int) {}
    virtual void sendGangId(uint16_t) {}
    virtual void sendGangInfo() {}
    virtual void sendRecord() {}
    virtual void sendRecordData(const char*, uint32_t) {}
    virtual void sendRecordDuration(uint32_t) {}
    virtual void sendStripeTimecode(uint32_t, uint32_t) {}
    virtual void sendCopyClip(uint32_t, uint32_t) {}
    virtual void sendPreviousClip() {}
    virtual void sendNextClip() {}
    virtual void stopControlTask(void* unused) = 0;
    virtual void startControlTask() = 0;
    // Nothing calls it: the send task only keeps the renewal schedule.
    virtual int renewChannel() { return 0; }

    uint32_t missedResponses() const override { return mMissedResponses.load(std::memory_order_relaxed); }
    uint32_t renewalFieldCount() const { return mRenewalFieldCount.load(std::memory_order_relaxed); }
    size_t queuedCommands() { return mCommandQueue.size(); }
    size_t queuedQueries() { return mStatusQueue.size(); }
    bool isSendTaskRunning() const { return mSendTask.isRunning(); }
    // Where the client's texts go (tests); the protocol's facility when null.
    // Also a constructor argument, for the constructors' own texts.
    void setReport(CReportInterface* report) { mAmpReport.store(report); }

protected:
    // To the queue of the item's code; an item of no queue is dropped.
    void queueItem(const QItem& item);
    // One pass over the queues and the renewal schedule (the send task's;
    // tests step it with the task stopped).
    void runPass();
    CReportInterface& ampReport();
    bool traced(uint32_t bits) const { return (traceFlags() & bits) != 0; }
    void setMissedResponses(uint32_t count) { mMissedResponses.store(count, std::memory_order_relaxed); }
    void setRenewalFieldCount(uint32_t count) { mRenewalFieldCount.store(count, std::memory_order_relaxed); }
    // True when the send task has been asked to stop (the request stays).
    bool stopRequested() {
        CEvent& stop = mSendTask.getWakeEvent();
        if (!stop.wait(0)) return false;
        stop.set();
        return true;
    }

    class CSendTask : public CTask {
    public:
        CSendTask(CAMPClientInterface& client, const char* name, int priority)
            : CTask(name, priority, 0, kSendTaskStack, kRunWaitMs, kHandshakeMs, kHandshakeMs), mClient(client) {}
        void run() override { mClient.sendTaskRun(); }
        void confirmStartNow() { confirmStart(); }
        void confirmStopNow() { confirmStop(); }

    private:
        CAMPClientInterface& mClient;
    };

    CSendTask mSendTask;
    const uint16_t mMachineNumber;
    ProtocolSendQ mCommandQueue;
    ProtocolSendQ mStatusQueue;
    std::atomic<uint32_t> mStatusWord{0};

private:
    void runItem(const QItem& item) override;
    void sendTaskRun();

    CEvent mSignal;
    std::atomic<uint32_t> mMissedResponses{0};
    std::atomic<uint32_t> mRenewalFieldCount{0};
    std::atomic<CReportInterface*> mAmpReport{nullptr};
};
