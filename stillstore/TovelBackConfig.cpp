/*
 * Keeps six parameters in a registry it does not own and carries them to and from XML in one fixed
 * order. The constructor registers them, the destructor removes them, and make builds the object
 * behind its base class.
 */
#include "stillstore/TovelBackConfig.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"

// Five of the six start at 0 and span the full unsigned 32-bit range; only the cycles have
// narrower limits.
CTovelBackConfig::CTovelBackConfig(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CCacheBackConfigBase(did, fid, "TovelBack", ""),
      mRegistry(registry),
      mRecorder(kPIDTovelBackRecorder, false, 0u, 0u, 0xFFFFFFFFu),
      mOutput(kPIDTovelBackOutput, false, 0u, 0u, 0xFFFFFFFFu),
      mAuxBus(kPIDTovelBackAuxBus, false, 0u, 0u, 0xFFFFFFFFu),
      mCycles(kPIDTovelBackCycles, false, 0, -1, 999),
      mPlayer(kPIDTovelBackPlayer, false, 0u, 0u, 0xFFFFFFFFu),
      mInput(kPIDTovelBackInput, false, 0u, 0u, 0xFFFFFFFFu) {
    mName = "CTovelBackConfig";
    // The casts give the braced list one element type, which the loop needs because the parameters
    // are of two classes.
    for (CParam* param : {static_cast<CParam*>(&mRecorder), static_cast<CParam*>(&mOutput),
                          static_cast<CParam*>(&mAuxBus), static_cast<CParam*>(&mCycles),
                          static_cast<CParam*>(&mPlayer), static_cast<CParam*>(&mInput)})
        mRegistry.registerObj(mDID, param, this);
}

// The registry is the system configuration's and outlives us: no entry
// may point at a destroyed parameter.
CTovelBackConfig::~CTovelBackConfig() {
    // This list must name the same six as the constructor's: a parameter added there needs its PID
    // here.
    for (uint16_t pid : {kPIDTovelBackRecorder, kPIDTovelBackOutput, kPIDTovelBackAuxBus, kPIDTovelBackCycles,
                         kPIDTovelBackPlayer, kPIDTovelBackInput})
        mRegistry.unregisterObj(pid, mDID);
}

std::unique_ptr<CCacheBackConfigBase> CTovelBackConfig::make(const CDeviceID& did, const CFrameID& fid,
                                                             ObjMap& registry) {
    // Deleting through the base pointer still reaches the destructor above, and so the
    // unregistering.
    return std::unique_ptr<CCacheBackConfigBase>(new CTovelBackConfig(did, fid, registry));
}

void CTovelBackConfig::writeXml(CNVXmlNodeRef element) {
    writeUInt32ParamXML(element, mRecorder);
    writeUInt32ParamXML(element, mOutput);
    writeUInt32ParamXML(element, mAuxBus);
    writeInt16ParamXML(element, mCycles);
    writeUInt32ParamXML(element, mPlayer);
    writeUInt32ParamXML(element, mInput);
}

// Same order and types as writeXml. The cycles go through the signed reader because -1 is a valid
// value.
void CTovelBackConfig::readXml(CNVXmlNodeRef element) {
    readUInt32ParamXML(element, mRecorder);
    readUInt32ParamXML(element, mOutput);
    readUInt32ParamXML(element, mAuxBus);
    readInt16ParamXML(element, mCycles);
    readUInt32ParamXML(element, mPlayer);
    readUInt32ParamXML(element, mInput);
}
