// The configuration of one edit-controller interface: the editor protocol,
// whether the interface is on, a display name, a control delay and, through
// the serial-bus base, the port the editor hangs on. The editor protocol
// object gets the port through the base's assignPort.
#pragma once

#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "config/SerialBusDevice.h"

class CEditorDevice : public CSerialBusDevice {
public:
    // did: kDIDExternalIF interface 2, index 0 or 1 (editor 1 or 2).
    CEditorDevice(const CDeviceID& did, const CFrameID& fid, ObjMap* registry);
    ~CEditorDevice() override;

    void writeXml(CNVXmlNodeRef element) override;
    // Missing elements give the defaults; an empty name becomes
    // "Editor N" again; the port is assigned once, after the values are in.
    void readXml(CNVXmlNodeRef element) override;

    uint32_t getEditorNumber() const { return mEditorNumber; }
    CParamState& getProtocolParam() { return mProtocol; }
    CParamBool& getInterfaceOnParam() { return mInterfaceOn; }
    CParamString& getDeviceNameParam() { return mDeviceName; }
    CParamUInt16& getControlDelayParam() { return mControlDelay; }

private:
    CParamState mProtocol;
    CParamBool mInterfaceOn;
    // Built with the empty text, which save and load compare with; its
    // factory default is "Editor N".
    CParamString mDeviceName;
    CParamUInt16 mControlDelay;
    uint32_t mEditorNumber;
};
