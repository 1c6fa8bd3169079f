// One of the frame's 16 MIDI interfaces: channel, name and switch, and its
// serial port through the serial-bus base. Held, served and stored only.
#pragma once

#include <memory>

#include "api/cpi/ParamTypes.h"
#include "config/SerialBusDevice.h"

class CMutex;

class CMidiDevice : public CSerialBusDevice {
public:
    // did: kDIDExternalIF (4, n); the registry is the configuration's.
    CMidiDevice(const CDeviceID& did, ObjMap* registry);
    ~CMidiDevice() override;

    CParamUInt16& getChannelParam() { return mChannel; }
    CParamString& getNameParam() { return mMidiName; }
    CParamBool& getMidiIfOnParam() { return mMidiIfOn; }

    void writeXml(CNVXmlNodeRef element) override;
    // A stored port is not handed to the resource manager: it goes there at
    // the port's next change.
    void readXml(CNVXmlNodeRef element) override;

private:
    CParamUInt16 mChannel;
    CParamString mMidiName;
    CParamBool mMidiIfOn;
    ObjMap* mOwnRegistry;
    // Created for the object; none of its operations takes it.
    std::unique_ptr<CMutex> mMutex;
};
