#include "features/me/FrFeatureAuxVVKBus.h"

#include <iostream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"

namespace {

constexpr uint32_t kSuiteFieldMask = 0x00F00000u;

uint32_t busNumberOf(const CDeviceID& did) {
    if (did.getKind() == kDIDAuxVVK) return did.getIDValue() & 0xFFu;
    if (did.getKind() == kDIDStillStoreInputBus) return 45u + (did.getIDValue() & 0xFu);
    return CFrFeatureAuxVVKBus::kOtherBusNumber;
}

// Suite aux buses register under their identifier with suite field 0, so
// both suites' buses answer the same panel identifier in their own group.
CDeviceID registrationDIDOf(const CDeviceID& did) {
    if (did.getKind() == kDIDAuxVVK) return CDeviceID(did.getIDValue() & ~kSuiteFieldMask);
    if (did.getKind() == kDIDStillStoreInputBus) return did;
    return CDeviceID();
}

const char* const kFillListName = "FrontAndBackFillIDList";

}  // namespace

CFrFeatureAuxVVKBus::CFrFeatureAuxVVKBus(CDeviceID did, const CFrameID& fid, ObjMap& registry, int suite,
                                         bool videoKeyDefault)
    : CFrFeatureBase(did, fid),
      CXptBus(suite),
      mRegistry(registry),
      mBusNumber(busNumberOf(did)),
      mRegistrationDID(registrationDIDOf(did)),
      mIsVideoKey(kPIDAuxBusIsVideoKey, false, videoKeyDefault),
      mIsXptOverride(kPIDIsXptOverride, false, false),
      mIsBusHeld(kPIDIsBusHeld, false, false),
      mBusLink(did) {
    mName = "CFrFeatureAuxVVKBus";
    const CDeviceID& under = paramDID();
    mRegistry.registerObj(under, &mIsVideoKey, this);
    mRegistry.registerFeatureObj(under, &mIsXptOverride, this);
    mRegistry.registerFeatureObj(under, &mIsBusHeld, this);
    resetFillLists();
}

CFrFeatureAuxVVKBus::~CFrFeatureAuxVVKBus() {
    const CDeviceID& under = paramDID();
    for (CParam* param : {static_cast<CParam*>(&mIsVideoKey), static_cast<CParam*>(&mIsXptOverride),
                          static_cast<CParam*>(&mIsBusHeld)})
        mRegistry.unregisterObj(param->getPID(), under);
}

void CFrFeatureAuxVVKBus::resetFillLists() {
    for (int s = 0; s <= kNumFillSources; ++s) {
        mFrontFill[s] = uint16_t(s);
        mBackFill[s] = uint16_t(s);
    }
}

const CFrFeatureAuxVVKBus::FillListEntry CFrFeatureAuxVVKBus::kFillLists[2] = {
    {"FrontFill", &CFrFeatureAuxVVKBus::mFrontFill},
    {"BackFill", &CFrFeatureAuxVVKBus::mBackFill},
};

bool CFrFeatureAuxVVKBus::setFill(FillList& list, int source, uint16_t key) {
    if (!inFillRange(source) || !inFillRange(key)) return false;
    list[source] = key;
    return true;
}

bool CFrFeatureAuxVVKBus::setFrontFill(int source, uint16_t key) { return setFill(mFrontFill, source, key); }

bool CFrFeatureAuxVVKBus::setBackFill(int source, uint16_t key) { return setFill(mBackFill, source, key); }

uint32_t CFrFeatureAuxVVKBus::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureAuxVVKBus::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            if (msg.mDataType != kMsgDataSetData || !msg.mSetData) return kIOCFail;
            return mRegistry.processSetMessage(msg.mSetData) == -1 ? kIOCFail : kIOCSuccess;
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = mRegistry.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(),
                                                           static_cast<uint32_t>(msg.mCPID));
            return kIOCSuccess;
        case kIOCOpTypeSuiteAssignment:
            mAssignedSuite = static_cast<int>(msg.mArg[0]);
            mUnassigned = false;
            resetFillLists();
            return kIOCSuccess;
        case kIOCOpTypeLogicalDIDAssigned:
            mUnassigned = true;
            return kIOCSuccess;
        // The IOC-ready notification: mArg[1] the assigned flag, mArg[2] the
        // suite index.
        case kIOCOpTypeIOCReadySet:
            if (msg.mArg[1]) {
                mAssignedSuite = static_cast<int>(msg.mArg[2]);
                mUnassigned = false;
            } else {
                mUnassigned = true;
            }
            return kIOCSuccess;
        case kOpTypeFillListFollow:
            setFillListFollow(msg.mArg[0] != 0);
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

uint16_t CFrFeatureAuxVVKBus::setAbs(CPISetData* setData) {
    if (!setData) return 3;
    if (mFillListFollow) mChanged = true;
    if (!(setData->mDeviceID == mRegistrationDID) && !(setData->mDeviceID == mDID)) return 3;
    switch (setData->mPID) {
        case kPIDIsXptOverride:
            mIsXptOverride.setAbs(setData);
            return 0;
        case kPIDIsBusHeld:
            mIsBusHeld.setAbs(setData);
            return 0;
        default:
            return 3;
    }
}

uint16_t CFrFeatureAuxVVKBus::getVideoInput(CSystemConfig* config) {
    return config ? config->getSource(mFillSource)->getVideoInput(config) : 0;
}

// The second output: the key of the key source, or the video of the second
// source when the bus carries two videos.
uint16_t CFrFeatureAuxVVKBus::getKeyInput(CSystemConfig* config) {
    if (!config) return 0;
    CSources* source = config->getSource(mKeySource);
    return mIsVideoKey.get() ? source->getKeyInput(config) : source->getVideoInput(config);
}

void CFrFeatureAuxVVKBus::save(CNVXmlNodeRef parent) {
    SectionXML section{"AuxBus", mXmlIdText, "obj", {}};
    xmlWriteSection(parent, section);
    if (!section.node.isNull()) saveFillLists(section.node);
}

void CFrFeatureAuxVVKBus::load(CNVXmlNodeRef parent) {
    SectionXML section{"AuxBus", mXmlIdText, "obj", {}};
    if (!parent.isNull()) xmlReadSection(parent, section);
    loadFillLists(section.node);
}

// Only entries that differ from the identity are written.
void CFrFeatureAuxVVKBus::saveFillLists(CNVXmlNodeRef node) {
    ListXML list{kFillListName, "", 0, "", {}};
    xmlWriteList(node, list);
    if (list.node.isNull()) return;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    for (int s = 1; s <= kNumFillSources; ++s) {
        for (const FillListEntry& fill : kFillLists) {
            uint16_t entry = (this->*fill.list)[s];
            if (entry == s) continue;
            IdTextXML element{fill.tag, std::to_string(entry), std::to_string(s), false, {}};
            if (!doc.writeIdText(list.node, element))
                std::cout << "error writing SimpleListItemXML - " << fill.tag << ": Index: " << s << std::endl;
        }
    }
}

// Identity first, so a file without the list (or with a bad entry) leaves
// identity entries; an entry outside 1 to 250 is not taken.
void CFrFeatureAuxVVKBus::loadFillLists(CNVXmlNodeRef node) {
    resetFillLists();
    if (node.isNull()) return;
    ListXML list{kFillListName, "", 0, "", {}};
    xmlReadList(node, list);
    if (list.node.isNull()) return;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    for (int s = 1; s <= kNumFillSources; ++s) {
        for (const FillListEntry& fill : kFillLists) {
            IdTextXML element{fill.tag, "", std::to_string(s), false, {}};
            if (!doc.readIdText(list.node, element)) continue;
            uint16_t value = 0;
            if (nvxml::parseUInt16(element.text, value) && inFillRange(value)) (this->*fill.list)[s] = value;
        }
    }
}
