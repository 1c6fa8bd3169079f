/*
 * Gives the addressable objects their default answers and applies panel sets, list changes and
 * events to registered objects. The base classes answer deliver and processMsg with a printed line
 * and an error code, so a subclass overrides what it really handles. The container's handlers
 * share one path: check that the message's data type and payload pointer agree, hand the payload
 * to the registry, then turn the registry's answer into a delivery result. The XML base settles
 * its ID text at construction and stores nothing itself.
 */
#include "api/cpi/FrFeature.h"

#include <cstdio>
#include <iostream>

#include "api/cpi/NumberText.h"
#include "frame/runtime/MenuTree.h"
#include "nv/PISetData.h"

namespace {

// Misuse and data errors of the handlers: one line each, never gated.
void reportLine(const char* before, const char* name, const char* after)
{
    std::cout << before << name << after << std::endl;
}

}  // namespace

// ---- CIOCMailBox ----

uint32_t CIOCMailBox::deliver(CFrameMsg&)
{
    std::cout << "ERROR: CIOCMailBox::deliver() called with no defined ops" << std::endl;
    return kIOCDeliverOpNotSupported;
}

// ---- CFrFeatureBase ----

CFrFeatureBase::CFrFeatureBase(const CDeviceID& did) : mDID(did) {}

CFrFeatureBase::CFrFeatureBase(const CDeviceID& did, const CFrameID& fid) : mDID(did), mFrameID(fid) {}

CFrFeatureBase::~CFrFeatureBase() = default;

bool CFrFeatureBase::printIdentity(CConsoleIO& console) const
{
    char text[96];
    std::snprintf(text, sizeof text, "Device ID: 0x%x\t FrameID: ", mDID.getIDValue());
    if (!console.print(text)) {
        return false;
    }
    // A frame identifier made below the deepest tier can carry a depth of 7 or more, while mTier
    // ends at index 6. A depth of 9 therefore prints tiers 0 to 6 instead of reading past the
    // array.
    const uint16_t depth = mFrameID.mDepth < kFrameIDTiers ? mFrameID.mDepth : kFrameIDMaxDepth;
    int used = 0;
    for (uint16_t t = 0; t <= depth; ++t) {
        // The buffer is reused once its first text has been printed. Seven tiers of at most five
        // digits with six dots need 41 characters, so the remaining size never runs out.
        used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), t == 0 ? "%u" : ".%u",
                              static_cast<unsigned>(mFrameID.mTier[t]));
    }
    return console.print(text) && console.print("\n");
}

bool CFrFeatureBase::runFeatureTests(CConsoleIO& console)
{
    console.print("\n");
    printIdentity(console);
    console.print("Other Feature Tests not supported for this feature\n");
    return true;
}

// At depth 6 this gives 7, which equals kFrameIDTiers: routeFrameMsg then reports the depth and
// lets the object handle the message itself.
uint16_t CFrFeatureBase::getTierDepth() const { return static_cast<uint16_t>(mFrameID.mDepth + 1); }

uint32_t CFrFeatureBase::processMsg(CFrameMsg&)
{
    reportLine("ERROR: ", getName(), "::deliver() called with no defined ops");
    return kIOCProcessMsgOpNotSupported;
}

uint32_t CFrFeatureBase::processRegister(CFrameMsg& msg)
{
    // The answer travels back in the target field, overwriting the identifier that the message was
    // sent with.
    msg.mTargetDID = mDID;
    return kIOCSuccess;
}

void CFrFeatureBase::recallFromScratch() {}

uint32_t CFrFeatureBase::deliver(CFrameMsg&)
{
    reportLine("ERROR: ", getName(), "::deliver() called with no defined ops");
    return kIOCDeliverOpNotSupported;
}

// ---- CFrFeatureContainer ----

CFrFeatureContainer::CFrFeatureContainer(const CDeviceID& did, const CFrameID& fid) : CFrFeatureBase(did, fid) {}

CFrFeatureContainer::~CFrFeatureContainer() = default;

ObjMap& CFrFeatureContainer::getObjMap() { return mObjMap; }

uint32_t CFrFeatureContainer::setParamValue(CFrameMsg& msg)
{
    CPISetData* setData = msg.mSetData;
    // Both tests are needed: CFrameMsg::reset clears the payload pointers but keeps the data type,
    // so a matching type alone does not prove that there is data.
    if (msg.mDataType != kMsgDataSetData || setData == nullptr) {
        reportLine("ERROR: Unexpected null data ptr in ", getName(), "::setParamValue");
        return kIOCFail;
    }
    // The parameter number comes from the set data, not from the message's own mPID. A control
    // point of -1 becomes 0xFFFFFFFF in the lookup.
    CAppObj* object = mObjMap.find(setData->mPID, msg.mTargetDID.getIDValue(), static_cast<uint32_t>(msg.mCPID));
    if (object == nullptr) {
        return kIOCParamPIDNotInFeature;
    }
    // Looked up only after the object was found, so an unregistered parameter answers
    // kIOCParamPIDNotInFeature even when its command is invalid too.
    const SetOperation operation = findSetOperation(setData->mSetCommand);
    if (operation == nullptr) {
        reportLine("Error: invalid msgToken CmdType in ", getName(), "::setParamValue");
        return kIOCFail;
    }
    (object->*operation)(setData);
    return kIOCSuccess;
}

uint32_t CFrFeatureContainer::setListValue(CFrameMsg& msg)
{
    if (msg.mDataType != kMsgDataListData || msg.mListData == nullptr) {
        reportLine("ERROR: Unexpected null data ptr in ", getName(), "::setListValue");
        return kIOCFail;
    }
    // The registry answers 0 for success, the reverse of the delivery codes, where 0 is kIOCFail.
    return mObjMap.processListMessage(msg.mListData) == 0 ? kIOCSuccess : kIOCFail;
}

uint32_t CFrFeatureContainer::enjoyEvent(CFrameMsg& msg)
{
    if (msg.mDataType != kMsgDataEventData || msg.mEventData == nullptr) {
        reportLine("ERROR: Unexpected null data ptr in ", getName(), "::enjoyEvent");
        return kIOCFail;
    }
    return mObjMap.processEventMessage(msg.mEventData) == 0 ? kIOCEventSuccess : kIOCFail;
}

uint32_t CFrFeatureContainer::answerEventObject(CFrameMsg& msg)
{
    // Written even when nothing is found, so a null replaces any object left from an earlier
    // query.
    msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
    return msg.mResultEvent != nullptr ? kIOCSuccess : kIOCFail;
}

// ---- CFrFeatureXmlBase ----

std::string frfeature::mutexName(const char* prefix, const CDeviceID& did)
{
    char name[80];
    // A name too long for the buffer is cut at its end, where the identifier's digits stand.
    // "Mutex" and eight digits take 13 of the 79 usable characters, which leaves 66 for the
    // prefix.
    std::snprintf(name, sizeof name, "%sMutex%x", prefix ? prefix : "", did.getIDValue());
    return name;
}

std::string frfeature::idTextOrHex(const std::string& idText, const CDeviceID& did)
{
    return idText.empty() ? toHexString(did.getIDValue()) : idText;
}

CFrFeatureXmlBase::CFrFeatureXmlBase(const CDeviceID& did, const std::string& typeName, const std::string& idText)
    : CFrFeatureBase(did), mTypeName(typeName), mIDText(frfeature::idTextOrHex(idText, did))
{
}

CFrFeatureXmlBase::CFrFeatureXmlBase(const CDeviceID& did, const CFrameID& fid, const std::string& typeName,
                                     const std::string& idText)
    : CFrFeatureBase(did, fid), mTypeName(typeName), mIDText(frfeature::idTextOrHex(idText, did))
{
}

CFrFeatureXmlBase::~CFrFeatureXmlBase() = default;

void CFrFeatureXmlBase::writeXml(CNVXmlNodeRef) {}

void CFrFeatureXmlBase::readXml(CNVXmlNodeRef) {}
