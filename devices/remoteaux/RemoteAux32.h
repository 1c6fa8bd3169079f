// The network remote aux panels: up to 40 button panels on UDP port 6000,
// one per remote aux panel slot configured as a network panel with the
// panel's address. A panel signs on, answers online polls and reports its
// button presses, which become source requests on aux buses; it is sent a
// lamp map (and, on the larger panel, a display text) whenever what it
// should show changes.
//
// Three threads: "Rem32AuxIO" receives, "Rem32Polling" polls the panels
// online, "Rem32Tally" sends the updates every 150 ms. One mutex covers
// the panel records, the button matrix, the display texts and the sends;
// it is held while the aux-bus operations run (they never call back here).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/DeviceID.h"
#include "devices/remoteaux/RemAuxRequests.h"
#include "frame/runtime/SyncObjects.h"

class CFrFeatureAuxVVKBus;
class CRemAuxDevice;
class CRemoteAux32Thread;
class CSystemConfig;
class ResourceMgr;

class CRemoteAux32 {
public:
    static constexpr int kPanels = 40;
    static constexpr uint16_t kPort = 6000;  // when the setting remote_aux_port is out of range
    static constexpr uint32_t kReceiveBytes = 1024;
    static constexpr uint32_t kSendBytes = 1000;
    static constexpr uint32_t kTallyPeriodMs = 150;
    static constexpr uint32_t kPollCycleMs = 2000;
    static constexpr uint32_t kLampMapBytes = 61;
    static constexpr uint16_t kMaxAuxBus = remaux::kMaxAuxBus;
    // Panel data: the sign-on item, the lamp map and display text sets, the
    // events of a panel and the frame's poll.
    static constexpr uint16_t kPIDSignOn = 8209, kPIDLampMap = 8205, kPIDDisplay = 8203;
    static constexpr uint32_t kLampMapID = 120, kDisplayID = 1;
    static constexpr uint16_t kEventOnline = 44, kEventDown = 1101, kEventUp = 1102, kEventHeld = 1103,
                              kEventPoll = 1170;
    static constexpr uint32_t kPanelType0 = 230, kPanelType1 = 231;

    // Button functions of the matrix.
    enum Function : uint32_t { kNone = 0, kBus = 1, kSource = 2, kSpecial = 3, kJso = 4, kShift = 5, kFirstBank = 6,
                               kSecondXpt = 7, kHold = 8, kFunction9 = 9, kFunction10 = 10 };

    CRemoteAux32(const CDeviceID& defaultDID, ResourceMgr* manager, CSystemConfig* config);
    virtual ~CRemoteAux32();
    CRemoteAux32(const CRemoteAux32&) = delete;
    CRemoteAux32& operator=(const CRemoteAux32&) = delete;

    CDeviceID getDID() const { return mDID; }
    // The receive thread (which opens the socket), then the tally and the
    // polling threads; once.
    void start();
    // Ends and joins the three threads and closes the socket.
    void stop();
    bool isStarted() const { return mStarted.load(); }
    // The socket is bound and the receive thread reads it.
    bool isListening() const { return mListening.load(); }
    // Wake the polling or the tally thread before its time.
    void wakePolling();
    void wakeTally();

    // One received datagram from the sender (IPv4 in host order): the
    // receive thread's dispatch.
    void handleDatagram(const uint8_t* bytes, uint32_t length, uint32_t sender);
    // One poll step and one round of updates, as the threads run them.
    void pollStep();
    void sendTallies();
    // Every active panel's next update is sent, changed or not.
    void resendAll();

    struct PanelView {
        bool active;
        uint32_t layout;
        int16_t countdown;
        uint32_t requestState;
        uint16_t activeBus;
        uint16_t selectedBusButton;
        bool bank;
        bool hold;
        std::string display;
    };
    PanelView getPanel(int index) const;
    int getActivePanelCount() const;

protected:
    // The configured name of the aux bus for the suite; false when the
    // configuration has no entry for the bus.
    virtual bool findAuxBusName(int bus, int suite, std::string& name);

private:
    struct State {
        uint8_t sourceLamp = 0xFF;
        uint8_t busLamp = 0xFF;
        uint8_t onAir = 0;
        uint32_t held = 0;
        uint32_t firstBankLamp = 0;
        uint32_t secondBankLamp = 0;
        uint32_t secondXpt = 0;
        uint32_t function9 = 0;
        uint32_t function10 = 0;
        uint8_t auxNameShown = 0;
        bool operator==(const State& o) const;
        bool operator!=(const State& o) const { return !(*this == o); }
    };
    struct Panel {
        remaux::Request request;
        bool bank = false;
        bool hold = false;
        int16_t countdown = -1;
        uint16_t selectedBusButton = 1;
        State lastSent;
        State next;
    };
    struct Matrix {
        bool active = false;
        uint32_t layout = 0;
        uint32_t lastFunction = 0;
        bool bus[17] = {};
        int busHeld = 0;
        bool source[33] = {};
        bool special[5] = {};
        bool jso[15] = {};
        bool function[11] = {};
    };
    struct Display {
        std::string text;
        uint32_t address = 0;  // host order
    };
    struct Request {
        uint16_t bus;
        uint8_t selector;
        int mode;
    };

    friend class CRemoteAux32Thread;
    void rxRun();
    void pollRun();
    void tallyRun();
    bool openSocket();
    void closeSocket();

    // Under mMutex.
    CRemAuxDevice* deviceAt(int index) const;
    int findPanel(uint32_t sender, CRemAuxDevice** device) const;
    void dispatchObject(uint16_t type, const uint8_t* payload, uint32_t length, uint32_t sender);
    void handleIssue(const uint8_t* payload, uint32_t length, uint32_t sender);
    void handleSignOn(const uint8_t* value, uint32_t length, uint32_t sender);
    void handleEvent(const uint8_t* payload, uint32_t length, uint32_t sender);
    void handleButton(int index, CRemAuxDevice& device, uint32_t button, bool down);
    void actOnKind(int index, CRemAuxDevice& device, uint32_t kind, uint32_t value);
    Request requestOf(int index, CRemAuxDevice& device) const;
    CFrFeatureAuxVVKBus* auxBus(uint16_t bus, const CRemAuxDevice& device) const;
    void endRequest(int index, CRemAuxDevice& device);
    void setHeldRequest(int index, CRemAuxDevice& device, uint16_t source);
    void setPendingRequest(int index, CRemAuxDevice& device, uint16_t source);
    void panelOffline(int index, CRemAuxDevice* device);
    void recount();
    void sendTalliesLocked();
    bool computePanelState(int index, CRemAuxDevice& device);
    void sendPanelState(int index, CRemAuxDevice& device);
    void sendTo(uint32_t address, const uint8_t* bytes, uint32_t length);
    void pollStepLocked();

    CDeviceID mDID;
    ResourceMgr* mManager;
    CSystemConfig* mConfig;
    mutable std::mutex mMutex;
    Panel mPanel[kPanels];
    Matrix mMatrix[kPanels];
    Display mDisplay[kPanels];
    std::atomic<int> mActive{0};
    int mCursor = 0;
    uint32_t mTraceFlags = 0;

    std::atomic<uint32_t> mSocket;
    std::atomic<uint16_t> mPort{kPort};  // read from the settings as the socket opens
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mListening{false};
    std::unique_ptr<CRemoteAux32Thread> mRxThread;
    std::unique_ptr<CRemoteAux32Thread> mPollThread;
    std::unique_ptr<CRemoteAux32Thread> mTallyThread;
};
