#include "config/MidiDevice.h"

#include <new>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/NVParamXml.h"

CMidiDevice::CMidiDevice(const CDeviceID& did, ObjMap* registry)
    : CSerialBusDevice(did, CFrameID(), "MidiIF", -1, -1, 1, 1, registry, -1, 4, 0, false, true),
      mChannel(kPIDMidiIfChannelNum, false, 1, 1, 16),
      mMidiName(kPIDMidiIfName, false, ""),
      mMidiIfOn(kPIDPeripheralSetupMidiIfOn, false, false),
      mOwnRegistry(registry),
      mMutex(new (std::nothrow) CMutex(false, frfeature::mutexName("Midi", did).c_str())) {
    mName = "CMidiDevice";
    if (!mOwnRegistry) return;
    mOwnRegistry->registerObj(mDID, &mMidiIfOn, this);
    mOwnRegistry->registerObj(mDID, &mChannel, this);
    mOwnRegistry->registerObj(mDID, &mMidiName, this);
}

CMidiDevice::~CMidiDevice() {
    if (mOwnRegistry)
        for (uint16_t pid : {kPIDPeripheralSetupMidiIfOn, kPIDMidiIfChannelNum, kPIDMidiIfName})
            mOwnRegistry->unregisterObj(pid, mDID);
}

void CMidiDevice::writeXml(CNVXmlNodeRef element) {
    writeUInt16ParamXML(element, mChannel);
    saveParamNode(element, mMidiName);
    writeBoolParamXML(element, mMidiIfOn);
    writeInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlBeginObject(element, mSerialPortParams);
}

void CMidiDevice::readXml(CNVXmlNodeRef element) {
    mListener.setSuppressed(true);
    readUInt16ParamXML(element, mChannel);
    loadParamNode(element, mMidiName);
    readBoolParamXML(element, mMidiIfOn);
    readInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlFindObject(element, mSerialPortParams);
    mListener.setSuppressed(false);
}
