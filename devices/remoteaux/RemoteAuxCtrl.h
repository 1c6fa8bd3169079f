// The serial remote aux controller: up to 32 button panels share one
// multidrop serial line. Each frame the "RemoteAuxIO" task sends every
// panel its status (the lit source button and whether the bus is on air),
// collects the replies that came since the last poll and sends the poll;
// on the next frame-start field the field task parses those replies into
// source requests on the panels' aux buses and builds the next status. A
// panel silent for three frames goes offline and its request ends.
//
// The task alone reads and writes the port; the field task alone keeps the
// panel table. At slow rates a cycle outlasts a field, so the bytes each
// side makes are handed over under mHandOverLock, never shared; replies of
// cycles not yet parsed queue up rather than replace each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "api/cpi/FrFeature.h"
#include "devices/remoteaux/RemAuxRequests.h"
#include "devices/serial/SerialPort.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

class CRemAuxDevice;
class CSystemConfig;

class CRemoteAuxCtrl : public CFrFeatureBase, public CSerialPortClient {
public:
    static constexpr int kPanels = 32;
    static constexpr int kStatusBytes = 33;
    static constexpr int kReceiveBytes = 96;
    // What waits for the frame-start work: two cycles' reads.
    static constexpr int kHandOverBytes = 2 * kReceiveBytes;
    static constexpr uint8_t kStatusLead = 0xFF;
    static constexpr uint8_t kPoll = 0xFD;
    static constexpr uint8_t kMaxBusButton = 35;
    // The channel messages of the serial channel table.
    static constexpr int16_t kActionOpen = 0, kActionClose = 1;
    static constexpr uint32_t kSettingsData = 11;

    CRemoteAuxCtrl(const CDeviceID& did, const CFrameID& fid, CSystemConfig* config);
    ~CRemoteAuxCtrl() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Register; custom action 0 opens on the channel in the action value
    // with the settings in the data, 1 closes.
    uint32_t processMsg(CFrameMsg& msg) override;

    // 0; -1 for channel -1 or a channel without a port; an attach failure
    // as it came.
    int32_t open(CSerialPortSettings* settings, int32_t channel);
    // 0; -1 when not running.
    int32_t close();
    void portIsShuttingDownForParamUpdate(bool* reopen) override;
    void portRestartedAfterParamUpdate() override;

    // The running flag: the field task drives the controller only then.
    bool isEnabled() const { return mRunning.load(); }
    // Wakes the task for a cycle (lost when it is busy).
    void pulseEvent() { mCVEvent.pulse(); }
    // The steps of a field from its parity: the wake on the second field of
    // a frame, the frame-start work on the first. A field task that overruns
    // drops fields, and one that works every other field reads the same
    // parity each time: a step whose field was dropped then runs with the
    // other, so that the line still cycles and is parsed once a frame. The
    // field task asks once a field.
    struct FieldSteps {
        bool wake = false;
        bool parse = false;
    };
    FieldSteps fieldSteps(bool frameStart);
    // The field task's frame-start work: the replies handed over, the
    // panels' countdowns and the next status.
    void processResponses();

    // One cycle of the task: status, replies, poll.
    void runCycle();

    // ---- views for tests and the bench ----
    struct PanelView {
        uint8_t lastBus;
        uint8_t lastCode;
        int16_t countdown;
        uint16_t activeBus;
        uint32_t requestState;
    };
    PanelView getPanel(int address) const;
    // The status message the next cycle sends.
    void copyStatus(uint8_t (&out)[kStatusBytes]) const;
    // Hands bytes over as a cycle's read would: after those not yet parsed,
    // as many as fit.
    void handOver(const uint8_t* bytes, int32_t count);
    // Cycles the task finished, times it started; whether it waits for its
    // event now.
    uint32_t getCycleCount() const { return mCycles.load(); }
    uint32_t getStartCount() const { return mStarts.load(); }
    bool isWaiting() const { return mWaiting.load(); }
    CTask& getTask() { return mTask; }

private:
    class CRemoteAuxIOTask : public CTask {
    public:
        explicit CRemoteAuxIOTask(CRemoteAuxCtrl& owner);
        ~CRemoteAuxIOTask() override;
        void run() override;
        // A stop must not be lost like a pulse.
        void wake() override;

    private:
        CRemoteAuxCtrl& mOwner;
    };
    struct Panel {
        uint8_t lastBus = 0;
        uint8_t lastCode = 0;
        int16_t countdown = -1;
        remaux::Request request;
    };
    struct BusOfButton {
        uint16_t bus;
        uint8_t selector;
    };

    void setRunning(bool running);
    bool startTask(const char* failure);
    void notifyPanelStatus();
    void collectPanelResponses();
    void sendPollRequest();

    CRemAuxDevice* deviceAt(uint16_t address) const;
    static BusOfButton busForButton(const CRemAuxDevice& device, uint8_t busButton);
    static uint16_t decodeSourceCode(const CRemAuxDevice& device, uint8_t code);
    void handleReply(uint8_t address, uint8_t busButton, uint8_t code);
    void panelOffline(uint8_t address);
    void buildStatus();

    CSystemConfig* mConfig;
    std::atomic<CSerialPort*> mPort{nullptr};
    std::atomic<bool> mRunning{false};
    CMutex mLock;
    CEvent mCVEvent;

    // The field task's side.
    int8_t mLastFrameStart = -1;  // the parity of the last field, -1 before the first
    uint8_t mReceive[kHandOverBytes] = {};
    int32_t mReceived = 0;
    // A block of its own: a write past the message is caught, not spread
    // into the panel table.
    std::unique_ptr<uint8_t[]> mStatus;
    Panel mPanel[kPanels];

    // What the two sides hand over.
    mutable std::mutex mHandOverLock;
    uint8_t mReadOut[kHandOverBytes] = {};
    int32_t mReadOutCount = 0;
    uint8_t mStatusOut[kStatusBytes] = {};

    // The task's side.
    uint8_t mRead[kReceiveBytes] = {};
    uint8_t mSend[kStatusBytes] = {};
    std::atomic<uint32_t> mCycles{0};
    std::atomic<uint32_t> mStarts{0};
    std::atomic<bool> mWaiting{false};

    // Last: it stops before anything it uses goes.
    CRemoteAuxIOTask mTask;
};
