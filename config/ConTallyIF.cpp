/*
 * Stores and reloads a serial device that consists of a port number and its line settings.
 */
#include "config/ConTallyIF.h"

#include "nv/NVParamXml.h"

ConTallyIF::ConTallyIF(const CDeviceID& did, const CFrameID& fid, ObjMap* registry)
    : CSerialBusDevice(did, fid, "ConTallyIF", 750, 750, 1, 1, registry, 6, 7, 2, false, false) {}

void ConTallyIF::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mPortNum, mPortNamedBefore);
    mSerialPortParams.setIDText("1");
    xmlBeginObject(element, mSerialPortParams);
}

void ConTallyIF::readXml(CNVXmlNodeRef element) {
    // Quiet from the first value on, so that a new port number is not acted on while the line
    // settings are still the old ones.
    mListener.setSuppressed(true);
    readInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlFindObject(element, mSerialPortParams);
    assignPort();
    mListener.setSuppressed(false);
}
