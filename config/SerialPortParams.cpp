/*
 * Holds one device's line settings and tells the attached client when one changes. A change runs
 * from the parameter through the listener to settingsChanged, which carries no values, so the
 * client has to fetch them through the getters. Resets and loads mute the listener while they
 * touch several settings. With no client attached, a change is simply stored.
 */
#include "config/SerialPortParams.h"

#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"

// The settings are small codes, not physical values: baud runs from 0 to 7, for instance. The
// caller chooses the initial baud and parity; data bits start at 3, stop bits and direction at 0.
CSerialPortParams::CSerialPortParams(const CDeviceID& did, const CFrameID& fid, int32_t sendTimeout,
                                     int32_t recvTimeout, int32_t txRxCtrlMode, int32_t duplexMode, ObjMap* registry,
                                     int16_t baudrate, int16_t parity, bool loopback, bool readOnly)
    : CFrFeatureXmlBase(did, fid, "SerialPrtParams", ""),
      mBaudrate(&mListener, kPIDSerialPortBaudrate, readOnly, baudrate, 0, 7),
      mParity(&mListener, kPIDSerialPortParity, readOnly, parity, 0, 2),
      mDatabits(&mListener, kPIDSerialPortDatabits, readOnly, 3, 0, 3),
      mStopbits(&mListener, kPIDSerialPortStopbits, readOnly, 0, 0, 2),
      mDirection(&mListener, kPIDSerialPortDirection, readOnly, 0, 0, 1),
      mDuplexMode(duplexMode),
      mTxRxCtrlMode(txRxCtrlMode),
      mLoopback(loopback),
      mRecvTimeout(recvTimeout),
      mSendTimeout(sendTimeout),
      mRegistry(registry) {
    mName = "CSerialPortParams";
    // All five share mDID and differ only by parameter ID. The destructor removes them by those
    // IDs, so a setting added here must be added there, or the registry keeps a pointer to a
    // destroyed parameter.
    if (mRegistry)
        for (CParam* param : {static_cast<CParam*>(&mBaudrate), static_cast<CParam*>(&mParity),
                              static_cast<CParam*>(&mDatabits), static_cast<CParam*>(&mStopbits),
                              static_cast<CParam*>(&mDirection)})
            mRegistry->registerObj(mDID, param, this);
}

CSerialPortParams::~CSerialPortParams() {
    if (mRegistry)
        for (uint16_t pid : {kPIDSerialPortBaudrate, kPIDSerialPortParity, kPIDSerialPortDatabits,
                             kPIDSerialPortStopbits, kPIDSerialPortDirection})
            mRegistry->unregisterObj(pid, mDID);
}

void CSerialPortParams::CListener::paramNotify(uint16_t) {
    if (isSuppressed()) return;
    // The client is loaded once into a local, so the null check and the call use the same pointer
    // even if detachClient runs in between.
    if (CSerialPortNotify* client = mOwner.getClient()) client->settingsChanged();
}

void CSerialPortParams::resetToDefaults() {
    // Without this, one reset could call the client up to five times, with some settings still at
    // their old values.
    mListener.setSuppressed(true);
    for (CNotifyingStateParam* param : {&mBaudrate, &mParity, &mDatabits, &mStopbits, &mDirection})
        param->resetToDefaultNotify();
    mListener.setSuppressed(false);
}

uint32_t CSerialPortParams::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSerialPortParams::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    // The reporter's return value is dropped in favour of kIOCFail, unlike in CSerialBusDevice,
    // which passes it on.
    framemsg::reportUnsupportedOpType(getName());
    return kIOCFail;
}

void CSerialPortParams::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mBaudrate);
    writeInt16ParamXML(element, mParity);
    writeInt16ParamXML(element, mDatabits);
    writeInt16ParamXML(element, mStopbits);
}

void CSerialPortParams::readXml(CNVXmlNodeRef element) {
    // The owner announces loaded settings instead: CRemAuxSerialIF assigns its port after the load
    // and hands over this object complete.
    mListener.setSuppressed(true);
    readInt16ParamXML(element, mBaudrate);
    readInt16ParamXML(element, mParity);
    readInt16ParamXML(element, mDatabits);
    readInt16ParamXML(element, mStopbits);
    mListener.setSuppressed(false);
}
