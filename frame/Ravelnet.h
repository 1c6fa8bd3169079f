// Ravelnet: the UDP protocol by which the network configuration tool finds
// the frame, reads its identity and changes its settings. A datagram is a
// sequence of big-endian items {u16 type, u16 length, value}; containers
// hold items. Requests arrive on port 18263, replies leave for port 18264
// (the defaults of the settings ravelnet_request_port and ravelnet_reply_port).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/runtime/Thread.h"

namespace ravelnet {
// The ports of the settings; a value outside 1 to 65535 keeps the default.
uint16_t requestPort();
uint16_t replyPort();
constexpr size_t kRxSize = 1025;
constexpr size_t kTxSize = 1027;
constexpr uint32_t kMaxIndex = 32;
constexpr size_t kTextSize = 128;  // longer texts are cut to 127 characters
}  // namespace ravelnet

// The values a device reports; the engine reads them for replies and writes
// them when a request changes one. Addresses and values in host order.
struct CRavelnetValues {
    uint8_t mac[6] = {};
    uint32_t ipAddress = 0;
    uint32_t subnetMask = 0;
    uint32_t gateway = 0;
    uint32_t value63 = 0;
    uint32_t value64 = 0;
    uint32_t deviceTypeCode = 0;
    char updateFolder[ravelnet::kTextSize] = {};
    char systemName[ravelnet::kTextSize] = {};
    char text13[ravelnet::kTextSize] = {};
    char deviceType[ravelnet::kTextSize] = {};
    char softwareVersion[ravelnet::kTextSize] = {};
    char buildDate[ravelnet::kTextSize] = {};
    char text29[ravelnet::kTextSize] = {};
    char text28[ravelnet::kTextSize] = {};
    char text30[ravelnet::kTextSize] = {};
    char assetTag[ravelnet::kTextSize] = {};
    char location[ravelnet::kTextSize] = {};
    uint16_t value50 = 0;
};

// A device that the engine answers for. Texts returned by the getters stay
// valid until the device's next call.
class CRavelnetDevice {
public:
    explicit CRavelnetDevice(uint32_t index) : mIndex(index) {}
    virtual ~CRavelnetDevice() = default;
    virtual void refresh() = 0;
    virtual void reset() = 0;
    virtual void sleep(uint32_t milliseconds) = 0;
    virtual void setIPAddress(uint32_t) {}
    virtual void setSubnetMask(uint32_t) {}
    virtual void setGateway(uint32_t) {}
    virtual void setValue63(uint32_t) {}
    virtual void setValue64(uint32_t) {}
    virtual void setText13(const char* text) = 0;
    virtual void setAssetTag(const char* text) = 0;
    virtual void setLocation(const char* text) = 0;
    virtual void identify(uint32_t) {}
    virtual void loadSoftware(uint32_t, const char*, uint32_t) {}
    virtual int softwareStatus() { return 0; }
    virtual void idle() {}
    virtual void setSystemName(const char*) {}
    virtual void drainNV() {}
    virtual const char* getIPAddressText() { return nullptr; }
    virtual const char* getSubnetMaskText() { return nullptr; }
    virtual const char* getGatewayText() { return nullptr; }
    virtual const char* getValue63Text() { return nullptr; }
    virtual const char* getValue64Text() { return nullptr; }
    virtual const char* getText13() = 0;
    virtual const char* getSystemName() = 0;
    virtual const char* getUpdateFolder() = 0;
    virtual const char* getDeviceType() = 0;
    virtual const char* getSoftwareVersion() = 0;
    virtual const char* getBuildDate() = 0;
    virtual const char* getText30() = 0;
    virtual const char* getText29() = 0;
    virtual const char* getText28() = 0;
    virtual const char* getAssetTag() = 0;
    virtual const char* getLocation() = 0;
    virtual uint32_t getDeviceTypeCode() = 0;
    virtual uint16_t getValue50() = 0;

    uint32_t getIndex() const { return mIndex; }
    CRavelnetValues& values() { return mValues; }

protected:
    uint32_t mIndex;
    CRavelnetValues mValues;
};

// The module's devices by subsystem index (0 the main device, 1 to 32
// subsystems); bit n - 1 of each mask stands for index n.
namespace ravelnetregistry {
void registerDevice(uint32_t index, CRavelnetDevice* device);
void unregisterDevice(uint32_t index);
void markActive(uint32_t index);
void markInactive(uint32_t index);
// Null for an index above 32 or an empty slot.
CRavelnetDevice* deviceOf(uint32_t index);
CRavelnetValues* valuesOf(uint32_t index);
uint32_t registeredMask();
uint32_t activeMask();
}  // namespace ravelnetregistry

class CRavelnetEngine {
public:
    explicit CRavelnetEngine(uint32_t traceFlags);
    ~CRavelnetEngine();

    // Sockets, announcement, then requests for ever; returns only when a
    // socket cannot be set up or is gone.
    void run();

    // The announcement of index 0 in the transmit buffer: its length, 0 when
    // there is no device (nothing to send).
    size_t buildAnnouncement();
    // Handles one received datagram from the sender (IPv4, network order):
    // the reply's length in the transmit buffer (0: nothing to send). A
    // malformed datagram is reported and answers 0.
    size_t processDatagram(const uint8_t* data, size_t length, uint32_t senderAddress);
    const uint8_t* txBuffer() const { return mTx; }
    // After a reply: when a reset is pending, clears it and resets the
    // device of the current subsystem index (after 500 ms).
    void handlePendingReset();

    bool isResetPending() const { return mResetPending; }
    uint32_t getSubsystemIndex() const { return mSubIndex; }
    uint32_t getIdentifyDuration() const { return mIdentifyDuration; }

    // Item layout: true when every item lies within the data, containers
    // hold well-formed sequences and the walk ends exactly at the end. An
    // empty datagram is not well formed (an empty container value is).
    static bool isWellFormed(const uint8_t* data, size_t length);

    CRavelnetEngine(const CRavelnetEngine&) = delete;
    CRavelnetEngine& operator=(const CRavelnetEngine&) = delete;

    struct Item;
    typedef void (CRavelnetEngine::*Handler)(const Item& item, int depth);

private:
    void dispatch(const Item& item, int depth);
    void dispatchAll(const uint8_t* data, size_t length, int depth);
    void onDiscovery(const Item& item, int depth);
    void onStatus(const Item& item, int depth);
    void onSubsystemDiscovery(const Item& item, int depth);
    void onConfiguration(const Item& item, int depth);
    void onMacFilter(const Item& item, int depth);
    void onText13(const Item& item, int depth);
    void onAddresses(const Item& item, int depth);
    void onSystemName(const Item& item, int depth);
    void onSubsystemIndex(const Item& item, int depth);
    void onUpdateFileName(const Item& item, int depth);
    void onResetAfterUpdate(const Item& item, int depth);
    void onAssetTag(const Item& item, int depth);
    void onLocation(const Item& item, int depth);
    void onUpdateArgument(const Item& item, int depth);
    void onIdentify(const Item& item, int depth);
    void onIdentifyDuration(const Item& item, int depth);
    void onValue63(const Item& item, int depth);
    void onValue64(const Item& item, int depth);
    void onDrain(const Item& item, int depth);
    void onSoftwareUpdate(const Item& item, int depth);
    void onSoftwareStatus(const Item& item, int depth);
    void answerSoftwareStatus();

    // Reply writing: every append checks the room left; once an item does
    // not fit nothing more is added to this reply.
    bool appendHeader(uint16_t type, uint16_t length);
    bool appendBytes(const void* data, size_t length);
    bool appendItem(uint16_t type, const void* value, uint16_t length);
    bool openContainer(uint16_t type);
    void closeContainer();
    // A leaf reply item from the current block; false for a container type
    // or an unknown one (nothing appended).
    bool buildReply(uint16_t type, uint32_t progress = 0);
    void appendRequested(const Item& list);
    bool selectIndex(uint32_t index);
    bool discoveryAllowed() const;

    bool setUpSockets();
    void closeSockets();

    uint32_t mTraceFlags;
    CRavelnetValues* mValues = nullptr;
    CRavelnetDevice* mDevice = nullptr;
    uint8_t mRx[ravelnet::kRxSize] = {};
    uint8_t mTx[ravelnet::kTxSize] = {};
    size_t mTxPos = 0;
    size_t mContainerLengthPos = 0;
    bool mContainerOpen = false;
    bool mTxFull = false;
    bool mDiscoveryDone = false;  // one discovery per datagram
    bool mResetPending = false;
    bool mMacMatched = false;
    bool mResetAfterUpdate = false;
    uint32_t mSender = 0;
    uint32_t mSubIndex = 0;
    uint32_t mIdentifyDuration = 0;
    char mUpdateFileName[ravelnet::kTextSize] = {};
    uint32_t mUpdateArgument = 0;
    uint32_t mDrainTarget;

    // Requesters whose discovery was answered lately, and how long that
    // answer slept: a discovery that queued meanwhile is answered by it.
    struct Peer {
        uint32_t address;
        DWORD answeredAt;
        DWORD window;
    };
    static constexpr size_t kPeers = 16;
    Peer mPeers[kPeers] = {};
    size_t mNextPeer = 0;

    uint16_t mReplyPort = 0;  // from the settings when the sockets are set up
    uint32_t mListen = 0xFFFFFFFFu;  // ws::INVALID_SOCKET
    uint32_t mWrite = 0xFFFFFFFFu;
};

// The "Ravelnet" thread: owns the engine and the program's device (index 0).
class CRavelnetClientTask : public CThread {
public:
    CRavelnetClientTask();
    ~CRavelnetClientTask() override;
    void run() override;
    CRavelnetEngine* getEngine() { return mEngine; }
    CRavelnetDevice* getDevice() { return mDevice; }

private:
    CRavelnetEngine* mEngine = nullptr;
    CRavelnetDevice* mDevice = nullptr;
    bool mWinsockStarted = false;
};

// The maker of the program's own device (index 0), which the program
// registers at start; without one the client answers no request.
typedef CRavelnetDevice* (*RavelnetDeviceMaker)(uint32_t index);
void setRavelnetDeviceMaker(RavelnetDeviceMaker maker);

// The frame's network configuration client, made and started once by the
// network start-up step.
void startNetworkConfigClient();
CRavelnetClientTask* getNetworkConfigClient();
// Ends and frees the client (tests; the program never stops it).
void stopNetworkConfigClient();
