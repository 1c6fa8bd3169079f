/*
 * Configures the shared serial bus base for the remote aux line, passes port and settings to the
 * resource manager, and saves or loads both. A load mutes the port listener, so the values go out
 * together in one assignment at the end.
 */
#include "config/RemAuxSerialIF.h"

#include <iostream>

#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"

CRemAuxSerialIF::CRemAuxSerialIF(const CDeviceID& did, const CFrameID& fid, ObjMap* registry)
    : CSerialBusDevice(did, fid, "RemAuxSerialIF", 750, 750, 1, 1, registry, -1, 4, 2, false, false) {
    mName = "CRemAuxSerialIF";
}

void CRemAuxSerialIF::assignPort() {
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm) return;
    const int32_t channel = mPortNum.get();
    if (!rm->assignDevice(mDID, channel, &getSerialPortParams()))
        std::cout << "ERROR: " << getName() << "::assignPort() serial channel " << channel
                  << " not assigned: the remote aux line stays closed" << std::endl;
}

void CRemAuxSerialIF::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlBeginObject(element, mSerialPortParams);
}

void CRemAuxSerialIF::readXml(CNVXmlNodeRef element) {
    // Unmuted, a changed port would call assignPort before object "1" is read and hand over the
    // old line settings.
    mListener.setSuppressed(true);
    readInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlFindObject(element, mSerialPortParams);
    mListener.setSuppressed(false);
    // Before startDevice nothing is assigned here; startDevice later assigns the loaded values.
    if (isStarted()) assignPort();
}
