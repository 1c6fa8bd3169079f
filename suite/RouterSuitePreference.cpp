/*
 * Holds one protect level as a registered parameter and forwards it to its router source. A panel
 * set enters through setAbs(), a load through readXml() or loadLevel(); both store the level first
 * and then call notifyProtectLevelChange(), which reads it back from mLevel and hands a message to
 * the sender. Frame messages come in by deliver() and end in processMsg().
 */
#include "suite/RouterSuitePreference.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"

// The suite lands in bits 20 to 23 and the source in bits 4 to 11, where getRouterSource() reads
// it back: suite 1, source 96 gives 0x100600 in the low 24 bits. Larger values are masked, not
// rejected.
CDeviceID CRouterSuitePreference::makeID(uint32_t suite, uint32_t source) {
    return CDeviceID((uint32_t(kDIDRouterSuitePreference) << 24) | ((suite & 0xFu) << 20) | ((source & 0xFFu) << 4));
}

CRouterSuitePreference::CRouterSuitePreference(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                               int16_t surface, Sender sender)
    : CFrFeatureXmlBase(did, fid, "RtrSuitePrefs", ""),
      mRegistry(registry),
      mSurface(surface),
      mSender(std::move(sender)),
      mLevel(kPIDRouterTypeRouterLevel, false, 0, 0, kMaxLevel) {
    mName = "CRouterSuitePreference";
    mRegistry.registerFeatureObj(getDID(), &mLevel, this);
}

CRouterSuitePreference::~CRouterSuitePreference() { mRegistry.unregisterObj(kPIDRouterTypeRouterLevel, getDID()); }

uint32_t CRouterSuitePreference::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRouterSuitePreference::processMsg(CFrameMsg& msg) { return preferences::processRegisterOnly(*this, msg); }

uint16_t CRouterSuitePreference::setAbs(CPISetData* set) {
    // A null set or another PID changes nothing and sends nothing; the return value is 0 either
    // way.
    if (!set || set->getPID() != kPIDRouterTypeRouterLevel) return 0;
    mLevel.setAbs(set);
    notifyProtectLevelChange();
    return 0;
}

void CRouterSuitePreference::notifyProtectLevelChange() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionProtectLevel;
    msg.mTargetDID.setIDValue((uint32_t(kDIDRouterSource) << 24) | (getRouterSource() << 4));
    msg.mLogicalSenderDID.setIDValue(0xFFFFFFFFu);
    msg.mCPID = mSurface;
    msg.mArg[0] = uint32_t(int32_t(mLevel.get()));
    msg.mArgType = 0;
    // Calling an empty std::function would throw, so a missing sender counts as a failed send.
    const uint32_t result = mSender ? mSender(msg) : uint32_t(kIOCFail);
    if (result == kIOCFail)
        std::cout << "CRouterSource ERROR in redirecting notify change of protect level to a router source"
                  << std::endl;
}

void CRouterSuitePreference::writeXml(CNVXmlNodeRef element) { writeInt16ParamXML(element, mLevel); }

void CRouterSuitePreference::readXml(CNVXmlNodeRef element) {
    int16_t level = 0;
    // Text that is missing or doesn't parse gives the factory default rather than keeping the old
    // level.
    loadLevel(storedLevel(element, level) ? &level : nullptr);
}

// As readInt16ParamXML reads a level.
bool CRouterSuitePreference::storedLevel(CNVXmlNodeRef element, int16_t& level) const {
    const char* text = CNVXmlDoc::instance().paramText(element, "param", mLevel.getParamName().c_str());
    return text != nullptr && nvxml::parseInt16(text, level);
}

void CRouterSuitePreference::loadLevel(const int16_t* level) {
    if (level) mLevel.set(*level);
    else mLevel.apply(mLevel.getFactoryDefault());
    notifyProtectLevelChange();
}
