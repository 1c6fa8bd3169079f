// The router memory register as a file section, the E-MEM register record
// of the link, and the messages the list answers.
#include <cstdio>
#include <string>

#include "devices/router/ConnectionList.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "emem/RegParamXml.h"
#include "nv/ListItemsResources.h"
#include "nv/NVParamXml.h"

namespace {

const char* const kSectionName = "ROUTER_CONNECTION_LIST";
// The suffix counts from 0 while sources count from 1: source 1 is stored under "RMemSrcEnable_0"
// and source 96 under "RMemSrcEnable_95".
const char* const kEnablePrefix = "RMemSrcEnable_";
const char* const kNamePrefix = "RMemSrcName_";

// The first "param" child of the name, or a null reference.
CNVXmlNodeRef findParam(CNVXmlNodeRef section, const std::string& name) {
    CNVXmlNodeRef found;
    CNVXmlDoc::instance().findChildByAttribute(section, "param", "name", name.c_str(), found);
    return found;
}

}  // namespace

// ---- the section ----

void CConnectionList::saveSection(CNVXmlNodeRef node) {
    SectionXML section{kSectionName, "1", "obj", CNVXmlNodeRef()};
    xmlWriteSection(node, section);
    if (!section.node.isNull()) saveRegisterXml(section.node);
}

void CConnectionList::loadSection(CNVXmlNodeRef node) {
    SectionXML section{kSectionName, "1", "obj", CNVXmlNodeRef()};
    xmlReadSection(node, section);
    loadRegisterXml(section.node);
}

void CConnectionList::saveRegisterXml(CNVXmlNodeRef section) {
    // The register comes from the global target and not from an argument, so the target has to be
    // set before a save or load is asked for.
    const uint32_t r = gRegisterTarget.mRegister;
    std::printf("Saving R-Mem reg:%uFile...\n", unsigned(r));
    std::fflush(stdout);
    if (r >= kRegisters) return;
    const CEMemReg stored(r, 0);
    bool takePart[kSources + 1] = {};
    std::string names[kSources + 1];
    {
        // Both arrays are copied in one go under the lock, which gives the file a consistent
        // picture and keeps the XML writing outside the lock.
        std::lock_guard<std::mutex> lock(mStoreLock);
        for (uint32_t i = 1; i <= kSources; ++i) {
            takePart[i] = mTakePart[i]->getRegisterValue(stored);
            names[i] = mNames[i]->getRegisterValue(stored);
        }
    }
    for (uint32_t i = 0; i < kSources; ++i) {
        ParamBasicXML enable(kEnablePrefix + std::to_string(i), "dAdt", takePart[i + 1] ? "true" : "false");
        writeParamBasicXML(section, enable);
        ParamBasicXML name(kNamePrefix + std::to_string(i), "dAdt", names[i + 1]);
        xmlWriteParamNode(section, name);
    }
    {
        CListGuard guard(mNameList);
        if (CListItemEMEMNames* entry = item(r)) entry->writeXml(section);
    }
    std::printf("Save Complete\n");
    std::fflush(stdout);
}

void CConnectionList::loadRegisterXml(CNVXmlNodeRef section) {
    const uint32_t r = gRegisterTarget.mRegister;
    std::printf("Loading R-Mem reg:%uFile...\n", unsigned(r));
    std::fflush(stdout);
    if (r >= kRegisters) return;
    const CEMemReg stored(r, 0);
    for (uint32_t i = 0; i < kSources; ++i) {
        // A missing element, or a flag that is neither "true" nor "false",
        // keeps what the register holds.
        const CNVXmlNodeRef enable = findParam(section, kEnablePrefix + std::to_string(i));
        bool takePart = false;
        const bool haveFlag = !enable.isNull() && nvxml::parseBool(enable.node().child_value(), takePart);
        const CNVXmlNodeRef name = findParam(section, kNamePrefix + std::to_string(i));
        // Taken anew for each source, after the XML lookups, so other users of the store wait only
        // for two assignments.
        std::lock_guard<std::mutex> lock(mStoreLock);
        // Writes into the register itself and not through the current value, so a load doesn't
        // disturb the current parameters; a recall makes the loaded values current.
        if (haveFlag) mTakePart[i + 1]->setRegisterValue(stored, takePart);
        if (!name.isNull()) mNames[i + 1]->setRegisterValue(stored, name.node().child_value());
    }
    {
        CListGuard guard(mNameList);
        if (CListItemEMEMNames* entry = item(r)) {
            const uint32_t before = mNameList.getChangeCount();
            entry->readXml(section);
            entry->setValid(true);
            mNameList.touchOnceSince(before);
        }
    }
    // Happens even if no element matched, so from here on a recall event for this register is no
    // longer turned down as empty.
    setEmpty(r, false);
    // In this mode the loaded register also counts as changed, so the next dirty query for it
    // answers 1.
    if (gNVLoadMode == 1) {
        markChanged(r);
        markValid(r);
    }
    std::printf("Load Complete\n");
    std::fflush(stdout);
}

// ---- the E-MEM register record ----

void CConnectionList::writeRegisterXml(CNVXmlNodeRef element) { saveRegParam<CRegHdrTag>(element, mCurRegNum); }

void CConnectionList::readRegisterXml(CNVXmlNodeRef element) {
    loadRegParam<CRegHdrTag>(element, mCurRegNum);
    // Looks up the router memory that the E-MEM register just read is linked to. If that memory is
    // empty, the same notice goes out as for a recall event on an empty register. A link of 1023
    // gives no notice, because isRegisterEmpty answers false for it.
    const uint32_t linked = mCurRegNum.registerValue(gRegisterTarget.getRegRef());
    if (isRegisterEmpty(linked))
        if (CRouterConfigLinks* links = mRouter.getLinks()) links->notifyFileChanged(kFileKindRMem, mSuite, linked);
}

// ---- messages ----

uint32_t CConnectionList::saveMessage(CFrameMsg& msg) {
    const uint32_t r = gRegisterTarget.mRegister;
    // Registers above 99 have nothing to save.
    if (r >= kRegisters || isRegisterEmpty(r)) {
        // The call itself still returns success; that nothing was saved shows only in
        // mHandlerStatus, and here also in mArg[1]. A missing XML element sets the status alone.
        msg.mArgType = kMsgDataByte;
        msg.mArg[1] = 1;
        msg.mHandlerStatus = 1;
        return kIOCSuccess;
    }
    if (msg.mXmlElement == nullptr) {
        msg.mHandlerStatus = 1;
        return kIOCSuccess;
    }
    saveSection(*msg.mXmlElement);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t CConnectionList::loadMessage(CFrameMsg& msg) {
    // Registers above 99 have no place to load into.
    if (gRegisterTarget.mRegister >= kRegisters || msg.mXmlElement == nullptr) {
        // As with saving, a load that didn't take place is told by the status and not by the
        // return value.
        msg.mHandlerStatus = 1;
        return kIOCSuccess;
    }
    loadSection(*msg.mXmlElement);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t CConnectionList::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList:
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        // Object lookups report a miss through the return code, unlike save and load, which use
        // mHandlerStatus.
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList =
            mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[2]), msg.mTargetDID, uint32_t(msg.mCPID));
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        return answerEventObject(msg);
    case kIOCOpTypeEvent:
        // The type is tested along with the pointer, so enjoyEvent is reached only by messages
        // that declare event data.
        if (msg.mDataType != kMsgDataEventData || msg.mEventData == nullptr) {
            msg.mHandlerStatus = 1;
            return kIOCSuccess;
        }
        enjoyEvent(msg.mEventData);
        return kIOCSuccess;
    case kIOCOpTypeNVDirtyQuery:
        msg.mArgType = kMsgDataByte;
        // Asking consumes the mark: a second query for the same register answers 0 unless
        // something changed in between. Numbers above 100 answer 0.
        msg.mArg[0] = takeChanged(msg.mArg[1]) ? 1 : 0;
        return kIOCSuccess;
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        return saveMessage(msg);
    case kIOCOpTypeNVLoad:
    case kIOCOpTypeUserFileLoad:
        return loadMessage(msg);
    case kIOCOpTypeIOCReadySet:
        // The ready message is handed to the sublevel, since the list has no handling of its own
        // for it.
        return mSublevel.processMsg(msg);
    case kIOCOpTypeClearMacro:
        if (msg.mArg[0] < kRegisters) {
            // clearRegisters blanks only the list item, so the empty bit has to be set here. With
            // it set, recall events are refused and the next learn gives the default name again.
            setEmpty(msg.mArg[0], true);
            clearRegisters(msg.mArg[0], msg.mArg[0]);
        }
        return kIOCSuccess;
    case kIOCOpTypeIsMacroEmpty:
        msg.mArgType = kMsgDataByte;
        // The range test comes first, so 1023 answers 1 here although isRegisterEmpty alone would
        // say false for it.
        msg.mArg[1] = msg.mArg[0] >= kRegisters || isRegisterEmpty(msg.mArg[0]) ? 1 : 0;
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}
