/*
 * Keeps the settings of one GPI output and stores them together with the access map and logical
 * identifier that the resource manager reports for it. A load reads the parameters first, and only
 * then may it send the stored entry back through the resource manager as a restore message. Saving
 * works without a resource manager and then writes an access map of 0, which a load takes as
 * nothing to restore.
 */
#include "config/GpiOutputsConfig.h"

#include <iostream>
#include <string>

#include "api/cpi/CuEntryMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"

namespace {

constexpr uint32_t kFirstAccessMap = 1;
constexpr uint32_t kLastAccessMap = 9;

}  // namespace

CDeviceID CGpiOutputsConfig::configID(uint32_t output) {
    return CDeviceID(kDIDSystemConfigForDevice, CDeviceID(kDIDGPIOut, output, 0));
}

CGpiOutputsConfig::CGpiOutputsConfig(const CDeviceID& did, ObjMap& registry)
    : CFrFeatureXmlBase(did, "SysConfigGpiOutputs", ""),
      mTriggerName(kPIDGpiOutTriggerName, false, ""),
      mDuration(kPIDGpiOutDuration, false, 2u, 0u, 16000u),
      mDveControlDelay(kPIDDveControlDelay, false, 0, 0, 300) {
    mName = "CGpiOutputsConfig";
    registry.registerObj(mDID, &mDuration, this);
    registry.registerObj(mDID, &mTriggerName, this);
    registry.registerObj(mDID, &mDveControlDelay, this);
}

CDeviceID CGpiOutputsConfig::getOutputID() const {
    // The type goes into the top byte and the low 16 bits come from the configuration's
    // identifier, so bits 16 to 23 are zero.
    return CDeviceID((uint32_t(kDIDGPIOut) << 24) | (mDID.getIDValue() & 0xFFFFu));
}

void CGpiOutputsConfig::writeXml(CNVXmlNodeRef element) {
    saveParamNode(element, mTriggerName);
    writeUInt32ParamXML(element, mDuration);
    writeUInt16ParamXML(element, mDveControlDelay);
    // With no resource manager to ask, all ones is what gets stored as the logical identifier.
    uint32_t logical = 0xFFFFFFFFu;
    const ResourceMgr* rm = ResourceMgr::instance();
    const int accessMap = rm ? rm->findCUItem(getOutputID().getIDValue(), logical) : 0;
    writeDAdtParamXML(element, "Access_Map", uint32_t(accessMap));
    writeDAdtParamXML(element, "LogicalDID", logical);
}

void CGpiOutputsConfig::readXml(CNVXmlNodeRef element) {
    loadParamNode(element, mTriggerName);
    readUInt32ParamXML(element, mDuration);
    readUInt16ParamXML(element, mDveControlDelay);
    DAdtParamXML accessMap{2, ParamBasicXML("Access_Map", "dAdt", "")};
    DAdtParamXML logical{0, ParamBasicXML("LogicalDID", "dAdt", "")};
    readDAdtParamXML(element, accessMap);
    readDAdtParamXML(element, logical);
    // The three parameters are loaded by now and stay, whatever becomes of the directory entry.
    if (gNVLoadMode != 1 || accessMap.value == 0) return;
    // Drive C is writable from outside: a file grants nothing beyond the
    // access maps a frame writes.
    if (accessMap.value < kFirstAccessMap || accessMap.value > kLastAccessMap) {
        std::cout << "ERROR: CGpiOutputsConfig::doLoad() GPI output " << (mDID.getIDValue() & 0xFFFFu)
                  << " access map " << accessMap.value << " not in 1 to 9: not restored" << std::endl;
        // A stored map of 12, for example, is logged and dropped here before a message is built.
        return;
    }
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = cuentry::kActionRestoreEntry;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = mDID;
    msg.mRouteLocal = 1;
    cuentry::fill(msg, accessMap.value, logical.value, getOutputID().getIDValue());
    ResourceMgr* rm = ResourceMgr::instance();
    // A missing resource manager is turned into a failure code, so that it is logged like a
    // refused delivery.
    const uint32_t result = rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result != kIOCSuccess)
        std::cout << "CSystemConfig::doLoad() deliver() failed with result " << result << std::endl;
}
