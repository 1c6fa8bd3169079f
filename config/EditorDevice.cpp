/*
 * Sets up, saves and loads the settings of one editor interface on top of the serial base. The
 * editor's number comes from the device identifier, and the factory name is built from that number
 * before the parameters are registered. A load reads all values with the port listener silenced,
 * fills in an empty name and assigns the port as its last step.
 */
#include "config/EditorDevice.h"

#include <string>

#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"

namespace {

constexpr uint16_t kOwnPIDs[] = {kPIDDeviceName, kPIDDveControlDelay, kPIDPeripheralSetupEditorIfOn,
                                 kPIDEditorIfProtocol};

}  // namespace

CEditorDevice::CEditorDevice(const CDeviceID& did, const CFrameID& fid, ObjMap* registry)
    : CSerialBusDevice(did, fid, "EditorIF", -1, 0, 0, 1, registry, -1, 4, 0, false, false),
      mProtocol(kPIDEditorIfProtocol, false, 0, 0, 2),
      mInterfaceOn(kPIDPeripheralSetupEditorIfOn, false, false),
      mDeviceName(kPIDDeviceName, false, ""),
      mControlDelay(kPIDDveControlDelay, false, 0, 0, 300) {
    mName = "CEditorDevice";
    uint32_t type = 0;
    uint32_t index = 0;
    did.decodeExternalIF(type, index);
    // Counted from 1 and taken from the low byte of the index: index 0 is editor 1, index 1 is
    // editor 2. The decoded type is not used.
    mEditorNumber = (index & 0xFF) + 1;
    mDeviceName.setDefault("Editor " + std::to_string(mEditorNumber));
    // Puts the default just set into the value too, so a new editor 1 reads "Editor 1" before
    // anything is loaded.
    mDeviceName.setToFactoryDefault(nullptr);
    // Without a registry the object still works as a plain holder of settings; the destructor
    // makes the same test.
    if (mRegistry) {
        mRegistry->registerObj(mDID, &mDeviceName, this);
        mRegistry->registerObj(mDID, &mControlDelay, this);
        mRegistry->registerObj(mDID, &mInterfaceOn, this);
        mRegistry->registerObj(mDID, &mProtocol, this);
    }
}

CEditorDevice::~CEditorDevice() {
    if (mRegistry)
        for (uint16_t pid : kOwnPIDs) mRegistry->unregisterObj(pid, mDID);
}

void CEditorDevice::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mProtocol);
    writeBoolParamXML(element, mInterfaceOn);
    // Compared with the empty construction text: the factory name is written.
    saveParamNode(element, mDeviceName);
    writeUInt16ParamXML(element, mControlDelay);
    writeInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlBeginObject(element, mSerialPortParams);
}

void CEditorDevice::readXml(CNVXmlNodeRef element) {
    mListener.setSuppressed(true);
    readInt16ParamXML(element, mProtocol);
    readBoolParamXML(element, mInterfaceOn);
    loadParamNode(element, mDeviceName);
    readUInt16ParamXML(element, mControlDelay);
    readInt16ParamXML(element, mPortNum);
    // Has to follow the load of the name, which can leave it empty, whether the element is missing
    // or stored without text.
    if (mDeviceName.get().empty()) mDeviceName.setToFactoryDefault(nullptr);
    mSerialPortParams.setIDText("1");
    xmlFindObject(element, mSerialPortParams);
    mListener.setSuppressed(false);
    // By now the port and its line settings are both in, so the assignment works with a matching
    // pair.
    assignPort();
}
