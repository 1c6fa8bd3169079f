// The line settings of the serial channel one device uses: five settings a
// panel may change (baud, parity, data bits, stop bits, direction) and five
// the owner fixes. The channel that holds the device's port reads them
// through the settings interface and is told when a panel changed one.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "config/NotifyingParams.h"
#include "devices/serial/SerialPortSettings.h"

class CSerialPortParams : public CFrFeatureXmlBase, public CSerialPortSettings {
public:
    // Time-outs in milliseconds, -1 without limit. The registry (may be
    // null) gets the five settings as plain entries under did.
    CSerialPortParams(const CDeviceID& did, const CFrameID& fid, int32_t sendTimeout, int32_t recvTimeout,
                      int32_t txRxCtrlMode, int32_t duplexMode, ObjMap* registry, int16_t baudrate, int16_t parity,
                      bool loopback, bool readOnly);
    ~CSerialPortParams() override;
    CSerialPortParams(const CSerialPortParams&) = delete;
    CSerialPortParams& operator=(const CSerialPortParams&) = delete;

    // ---- the settings interface ----
    bool getSwFlowControl() const override { return false; }
    int32_t getDuplexMode() const override { return mDuplexMode; }
    int32_t getTxRxCtrlMode() const override { return mTxRxCtrlMode; }
    bool getLoopback() const override { return mLoopback; }
    uint32_t getRecvTimeout() const override { return uint32_t(mRecvTimeout); }
    uint32_t getSendTimeout() const override { return uint32_t(mSendTimeout); }
    uint16_t getDirection() const override { return uint16_t(mDirection.get()); }
    uint16_t getBaudrate() const override { return uint16_t(mBaudrate.get()); }
    uint16_t getParity() const override { return uint16_t(mParity.get()); }
    uint16_t getDatabits() const override { return uint16_t(mDatabits.get()); }
    uint16_t getStopbits() const override { return uint16_t(mStopbits.get()); }
    int16_t getQuery16() const override { return -1; }
    void detachClient() override { mClient.store(nullptr, std::memory_order_release); }
    void attachClient(CSerialPortNotify* client) override { mClient.store(client, std::memory_order_release); }
    CSerialPortNotify* getClient() const { return mClient.load(std::memory_order_acquire); }

    // All five back to their initial values; the client is not told.
    void resetToDefaults();

    uint32_t deliver(CFrameMsg& msg) override;
    // Register only; anything else is reported and answered 0.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Baud, parity, data bits and stop bits; never the direction. A load
    // tells the client nothing.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CNotifyingStateParam& getBaudrateParam() { return mBaudrate; }
    CNotifyingStateParam& getParityParam() { return mParity; }
    CNotifyingStateParam& getDatabitsParam() { return mDatabits; }
    CNotifyingStateParam& getStopbitsParam() { return mStopbits; }
    CNotifyingStateParam& getDirectionParam() { return mDirection; }

private:
    // A reported change goes to the attached client.
    class CListener : public CNotifyListener {
    public:
        explicit CListener(CSerialPortParams& owner) : mOwner(owner) {}
        void paramNotify(uint16_t pid) override;

    private:
        CSerialPortParams& mOwner;
    };

    std::atomic<CSerialPortNotify*> mClient{nullptr};
    CListener mListener{*this};
    CNotifyingStateParam mBaudrate;
    CNotifyingStateParam mParity;
    CNotifyingStateParam mDatabits;
    CNotifyingStateParam mStopbits;
    CNotifyingStateParam mDirection;
    const int32_t mDuplexMode;
    const int32_t mTxRxCtrlMode;
    const bool mLoopback;
    const int32_t mRecvTimeout;
    const int32_t mSendTimeout;
    ObjMap* mRegistry;
};
