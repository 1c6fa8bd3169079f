/*
 * Runs the client's side of the AMP conversation on one thread. queueItem sorts items from other
 * threads into the command or the status queue; sendTaskRun wakes on the machines' signal or a
 * time-out, and runPass has ampSendPass serve the queues through runItem, which turns a code into
 * a send operation. The same loop watches the missed-response count and asks the owner to close
 * the client once it reaches the limit. The queues and the atomic counters are what the threads
 * share.
 */
#include "machinecontrol/amp/AMPClientInterface.h"

#include "hal/FieldInterrupt.h"
#include "machinecontrol/physical/SourceMachine.h"

CAMPClientInterface::CAMPClientInterface(CSourceMachine* owner, uint16_t machineNumber,
                                         const std::atomic<uint32_t>& traceFlags, const char* taskName,
                                         int taskPriority, CReportInterface* report)
    : CMachineProtocol(owner, traceFlags),
      mSendTask(*this, taskName, taskPriority),
      mMachineNumber(machineNumber),
      mSignal("ExternalMachineSignalEvent"),
      mAmpReport(report) {
    // The physical machines and the event task open the same named event.
    mSignal.create(true, false);
}

CAMPClientInterface::~CAMPClientInterface() {
    if (mSendTask.isRunning() && mSendTask.stopAndWait()) mSendTask.joinOrReport(kHandshakeMs);
}

CReportInterface& CAMPClientInterface::ampReport() {
    // Read once: setReport may swap the pointer from another thread, and a second load could
    // return null after the check.
    CReportInterface* report = mAmpReport.load();
    return report ? *report : mReport;
}

void CAMPClientInterface::queueItem(const QItem& item) {
    eAMPQueue queue;
    if (!ampQueueOfCode(item.code, &queue)) return;
    (queue == eAMPQueue::kCommand ? mCommandQueue : mStatusQueue).push(item);
}

void CAMPClientInterface::runItem(const QItem& item) {
    switch (item.code) {
        case 2: sendTimecodeMode(); break;
        case 3: sendPlay(); break;
        case 4:
            // The sign is the direction: -2 becomes sendVariablePlayReverse(2). Zero counts as
            // forward, and so does the -0.0 that variablePlayReverse(0) queues.
            if (item.speed >= 0)
                sendVariablePlayForward(item.speed);
            else
                sendVariablePlayReverse(-item.speed);
            break;
        case 5:
            if (item.speed >= 0)
                sendShuttleForward(item.speed);
            else
                sendShuttleReverse(-item.speed);
            break;
        case 6: sendLoadClipToBeginning(item.text); break;
        case 7: sendStop(); break;
        case 8: sendEject(); break;
        case 9: sendFastForward(); break;
        case 10: sendRewind(); break;
        case 11: sendStepForward(); break;
        case 12: sendStepReverse(); break;
        case 14: sendOutPreset(item.value); break;
        case 15: sendCue(item.value, 0); break;
        case 16: sendCueToMarkIn(item.value); break;
        case 17: sendLocalDisable(0); break;
        case 18: sendRecord(); break;
        case 21: sendSetFolder(item.text); break;
        case 22: sendStatusSense(); break;
        case 23: sendDeviceNameRequest(); break;
        case 24: sendTimecodeRequest(); break;
        case 25: sendCurrentClipRequest(); break;
        case 26: sendCurrentFolderRequest(); break;
        case 28: sendFirstClipRequest(); break;
        case 29: sendNextClipRequest(); break;
        case 31: sendFirstFolderRequest(); break;
        case 32: sendNextFolderRequest(); break;
        case 33: sendLoadClipToTime(item.text, item.value); break;
        case 34: sendRecordData(item.text, item.value); break;
        case 35: sendLoopMode(item.flag != 0); break;
        case 36: sendGangId(item.gangId); break;
        case 38: sendRecordDuration(item.value); break;
        case 42: connectToServer(); break;
        default: break;
    }
}

void CAMPClientInterface::runPass() {
    // Without the field interrupt only a long backlog drains at once, and
    // there is no schedule to keep.
    const bool haveFields = CFieldInterrupt::getInstance() != nullptr;
    const uint32_t fieldCount = haveFields ? CFieldInterrupt::currentFieldCount() : 0;
    const size_t waiting = ampSendPass(mCommandQueue, mStatusQueue, *this, haveFields, fieldCount);
    if (waiting > kQueryWarnBacklog && traced(kTraceErrors))
        ampReport().report(3, "AMP Ethernet Client(%u): Status queue not emptied (%d).", unsigned(mMachineNumber),
                           int(waiting));
    // Without a field count the renewal step would work against the 0 set above, so the stored
    // schedule is left as it is.
    if (!haveFields) return;
    bool rolledOver = false;
    const uint32_t renewal =
        ampRenewalFieldCount(mRenewalFieldCount.load(std::memory_order_relaxed), fieldCount, mMachineNumber, &rolledOver);
    mRenewalFieldCount.store(renewal, std::memory_order_relaxed);
    if (rolledOver && traced(kTraceInfo))
        ampReport().report(2, "AMP Ethernet Client(%u): field count roll-over, renew at (%d).", unsigned(mMachineNumber),
                           int(renewal));
}

void CAMPClientInterface::sendTaskRun() {
    mSendTask.confirmStartNow();
    CEvent& stop = mSendTask.getWakeEvent();
    for (;;) {
        // The result is not looked at: signal or time-out, a pass follows, so an item queued
        // without a signal is picked up after about 40 ms unless a pass is still busy.
        mSignal.wait(kSignalWaitMs);
        runPass();
        // Tested after the pass, so items already queued get one more pass before the task ends.
        if (stop.wait(0)) break;
        if (missedResponses() < kMissedResponseLimit) continue;
        // The owner's send task closes this client, which stops this task.
        ampReport().report(4, "AMP Protocol Client I/F (%u): Connection closed due to no response",
                           unsigned(mMachineNumber));
        if (mOwner) {
            mOwner->setConnectionState(0);
            mOwner->ProtocolDisable();
        }
        // Serves as the pause between closing requests and as the check for a stop; on a time-out
        // the loop makes another pass before it asks again.
        if (stop.wait(kClosingRepeatMs)) break;
    }
    // Done on this thread and before the confirmation: once the stop is confirmed, the stopping
    // thread may go on to destroy the client.
    disconnectFromServer();
    mSendTask.confirmStopNow();
}
