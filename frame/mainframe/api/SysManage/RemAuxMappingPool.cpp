/*
 * Keeps the button mappings of 40 remote aux panels, one set per panel, and lets messages read,
 * change, save, load and reset them. The pool builds the sets and routes messages to them through
 * a table; a set then finds the addressed parameter or event object in its object map. A changed
 * flag in each set records whether there is something new for NV. connectMaps passes out plain
 * pointers to the sets, which the pool still owns and deletes, so they are valid only while the
 * pool lives.
 */
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"

#include <iostream>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "suite/RemAuxButtonToBusPrefs.h"

namespace {

constexpr uint32_t kTypeBool = 6;
constexpr uint32_t kTypeObjectPointer = 11;

// The device type fills the top byte and the panel index starts at bit 4, leaving the low four
// bits 0: panel 3 gives 0x30 below the type, panel 39 gives 0x270.
CDeviceID panelDID(int p) { return CDeviceID((uint32_t(kDIDRemAuxPnl) << 24) | (uint32_t(p) << 4)); }

}  // namespace

// ---- CRemAuxMaps ----

// An empty identifier text becomes the set's device identifier, so each
// panel's set is found again under its own element when loaded.
CRemAuxMaps::CRemAuxMaps(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureXmlContainer(did, fid, "RemAuxBtnSourceMap", ""),
      mShiftBusPrefsOn(kPIDShiftBusPrefsOn, false, false) {
    mName = "CRemAuxMaps";
    mShiftBusPrefsOn.setRange(false, true);
    // Registered under the set's own identifier, whereas the maps below get identifiers derived
    // from it; 0 and 1 keep the two source maps apart.
    mObjMap.registerObj(did, &mShiftBusPrefsOn, this);
    mpButtonToSource.reset(new (std::nothrow)
                               CRemAuxButtonToSourceMappingPrefs(CDeviceID::makeRemAuxMappingID(did, 0), &mObjMap, this));
    // A failed allocation leaves a null pointer and construction goes on, which is why every later
    // use of a map tests it first.
    if (mpButtonToSource) mpButtonToSource->setDefault();
    mpJsoToSource.reset(new (std::nothrow)
                            CRemAuxJsoToSourceMappingPrefs(CDeviceID::makeRemAuxMappingID(did, 1), &mObjMap, this));
    if (mpJsoToSource) mpJsoToSource->setDefault();
    for (int i = 0; i < kButtons; ++i) {
        mpButtMap[i] = new (std::nothrow)
            CRemAuxButtonToBusPrefs(CDeviceID::makeAuxButtonID(did, uint32_t(i)), &mObjMap, this, uint16_t(i));
        if (!mpButtMap[i]) {
            std::cout << "Error: new failed on CRemAuxMappingPool::mpButtMap[ " << i << "]" << std::endl;
            continue;
        }
        // By default button i selects bus i, so button 34 starts on bus 34.
        mpButtMap[i]->setAuxBusID(i);
    }
    // Comes last so that a new set counts as unchanged, whatever the steps above did to the flag.
    mChanged = false;
}

// Only the bus maps are raw pointers and need deleting here; the two source maps go with their
// unique_ptr members.
CRemAuxMaps::~CRemAuxMaps() {
    for (CRemAuxButtonToBusPrefs*& m : mpButtMap) {
        delete m;
        m = nullptr;
    }
}

CRemAuxButtonToBusPrefs* CRemAuxMaps::getButtonBusMap(int button) const {
    return button >= 0 && button < kButtons ? mpButtMap[button] : nullptr;
}

// A result of 0 is ambiguous: it stands for a missing map or a button out of range, but is also
// the default bus of button 0.
int16_t CRemAuxMaps::getButtonBus(int button) const {
    const CRemAuxButtonToBusPrefs* map = getButtonBusMap(button);
    return map ? map->getAuxBusID() : int16_t(0);
}

void CRemAuxMaps::setDefaults() {
    if (mpButtonToSource) mpButtonToSource->setDefault();
    if (mpJsoToSource) mpJsoToSource->setDefault();
    for (int i = 0; i < kButtons; ++i)
        if (mpButtMap[i]) mpButtMap[i]->setAuxBusID(i);
}

// No route table is passed, as a set has no mailboxes below it; its maps are reached through
// mObjMap in processMsg.
uint32_t CRemAuxMaps::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRemAuxMaps::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam: {
            uint32_t rc = setParamValue(msg);
            // Set whatever setParamValue returned, so a refused value also marks the set as
            // changed.
            mChanged = true;
            return rc;
        }
        case kIOCOpTypeGetParamObject:
            // The cast yields null when the object found is not a CParam, so that case fails in
            // the same way as an object not found.
            msg.mResultParam = dynamic_cast<CParam*>(
                mObjMap.find(msg.mPID, msg.mTargetDID.getIDValue(), static_cast<uint32_t>(msg.mCPID)));
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetEventObject:
            msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
            return msg.mResultEvent ? kIOCSuccess : kIOCFail;
        // The result is success even when nobody handles the event; only mHandlerStatus 1 tells
        // the sender so.
        case kIOCOpTypeEvent: {
            CAppObj* handler = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
            if (msg.mDataType == kMsgDataEventData && msg.mEventData && handler)
                handler->enjoyEvent(msg.mEventData);
            else
                msg.mHandlerStatus = 1;
            return kIOCSuccess;
        }
        // Asking clears the flag: after one change, two queries in a row answer 1 and then 0, so
        // the caller has to act on the first answer.
        case kIOCOpTypeNVDirtyQuery:
            msg.mArg[0] = mChanged ? 1 : 0;
            msg.mArgType = kTypeBool;
            mChanged = false;
            return kIOCSuccess;
        case kIOCOpTypeNVSave:
        case kIOCOpTypeUserFileSave:
            if (msg.mXmlElement) xmlBeginObject(*msg.mXmlElement, *this);
            // A user file save leaves the flag alone, because the change has still not reached NV.
            if (msg.mOpType == kIOCOpTypeNVSave) mChanged = false;
            return kIOCSuccess;
        case kIOCOpTypeNVLoad:
        case kIOCOpTypeUserFileLoad:
            if (msg.mXmlElement) xmlFindObject(*msg.mXmlElement, *this);
            // Values from a user file may differ from those in NV and so need saving; values
            // loaded from NV do not raise the flag.
            if (msg.mOpType == kIOCOpTypeUserFileLoad) mChanged = true;
            return kIOCSuccess;
        case kIOCOpTypeSuiteAssignment:
        case kIOCOpTypeLogicalDIDAssigned:
        case kIOCOpTypeIOCReadySet:
            return kIOCSuccess;
        case kOpTypeReset:
            setDefaults();
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

// Maps that could not be made are left out of the element. Anything added here needs its
// counterpart in readXml, or it is saved but never restored.
void CRemAuxMaps::writeXml(CNVXmlNodeRef element) {
    if (element.isNull()) return;
    if (mpButtonToSource) xmlBeginObject(element, *mpButtonToSource);
    if (mpJsoToSource) xmlBeginObject(element, *mpJsoToSource);
    for (CRemAuxButtonToBusPrefs* m : mpButtMap)
        if (m) m->save(element);
    writeBoolParamXML(element, mShiftBusPrefsOn);
}

void CRemAuxMaps::readXml(CNVXmlNodeRef element) {
    if (element.isNull()) return;
    if (mpButtonToSource) xmlFindObject(element, *mpButtonToSource);
    if (mpJsoToSource) xmlFindObject(element, *mpJsoToSource);
    for (CRemAuxButtonToBusPrefs* m : mpButtMap)
        if (m) m->load(element);
    readBoolParamXML(element, mShiftBusPrefsOn);
}

// ---- CRemAuxMappingPool ----

CRemAuxMappingPool::CRemAuxMappingPool(const CDeviceID& did, const CFrameID& fid) : CFrFeatureBase(did, fid) {
    mName = "CRemAuxMappingPool";
    for (int p = 0; p < kPanels; ++p) {
        // Set numbers start at 1 to match the route table, whose entry 0 is unused: panel 0 gets 1
        // and panel 39 gets 40.
        CFrameID setFID(fid, static_cast<uint16_t>(p + 1));
        mpButtMaps[p] = new (std::nothrow) CRemAuxMaps(panelDID(p), setFID);
        if (!mpButtMaps[p]) std::cout << "Error: new failed on CRemAuxMappingPool::mpButtMaps[ " << p << "]" << std::endl;
    }
    // A set that could not be made leaves its route entry null.
    for (int p = 0; p < kPanels; ++p) mRoute[p + 1] = mpButtMaps[p];
}

CRemAuxMappingPool::~CRemAuxMappingPool() {
    for (int p = 0; p < kPanels; ++p) {
        // The route entry is cleared before the set is deleted, so the table never points to a
        // freed set.
        mRoute[p + 1] = nullptr;
        delete mpButtMaps[p];
        mpButtMaps[p] = nullptr;
    }
}

uint32_t CRemAuxMappingPool::deliver(CFrameMsg& msg) {
    // The table length is 41, not 40, because the sets occupy entries 1 to 40.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mRoute, kPanels + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// The pool has no parameters of its own; those belong to the sets, so a parameter operation that
// ends here is reported as unsupported.
uint32_t CRemAuxMappingPool::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeIOCReadySet) return framemsg::kIOCReadyIgnored;
    return framemsg::reportUnsupportedOpType(getName());
}

// Sends one message per panel and goes on after a failure, so one panel that cannot be reached
// does not keep the others from getting their sets.
void CRemAuxMappingPool::connectMaps() {
    CFrameMsg msg;
    for (int p = 0; p < kPanels; ++p) {
        // The one message object serves all 40 deliveries, so whatever the previous one left in it
        // must be cleared first.
        msg.reset();
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 0;
        msg.mResolveTarget = 1;
        // Same layout as panelDID but with another device type and 7 in the low four bits: panel 2
        // gives 0x27 below the type.
        msg.mTargetDID = CDeviceID((uint32_t(kDIDExternalIF) << 24) | (uint32_t(p) << 4) | 7u);
        msg.mSenderDID = getDID();
        // The slot reads the set through its interface.
        msg.mCustomData = static_cast<CRemAuxMapSet*>(mpButtMaps[p]);
        // For a set that could not be made, the pointer is null and the message is sent all the
        // same.
        msg.mCustomDataType = kTypeObjectPointer;
        // Stays in force when there is neither a sender nor a resource manager, so each panel then
        // prints the failure line.
        uint32_t rc = kIOCTargetNotResolved;
        if (mSender) {
            rc = mSender(msg);
        } else if (ResourceMgr* rm = ResourceMgr::instance()) {
            rc = rm->deliver(msg);
        }
        if (rc != kIOCSuccess) std::cout << "CRemAuxMappingPool::connectMaps() failed to deliver msg." << std::endl;
    }
}
