// A logical machine's messages: by operation type, and the custom actions
// with which the configuration, the channel, the cue data, the pool and the
// panel managers talk to it.
#include <iostream>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/MachineEvent.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/NVParamXml.h"

namespace {

// The panel managers' machine table takes a machine with this action.
constexpr int16_t kAnnounceMachine = 3;
// The cue data's own action, answered without a started machine too.
constexpr int16_t kCueStateQuery = 49;

}  // namespace

// The return code only says how the message went; an answer proper travels back in the message's
// own fields, such as mResultParam or mArg. The external and internal machines override this,
// treat a few operation types themselves and come here for the rest.
uint32_t CLogicalSrcMachine::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeGetParamValue:
        case kIOCOpTypeLogicalDIDAssigned:
        case kIOCOpTypeSuiteAssignment:
            return kIOCSuccess;
        case kIOCOpTypeSetParam:
            return setParamValue(msg);
        case kIOCOpTypeSetList:
            return setListValue(msg);
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetListObject:
            msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[2]), msg.mTargetDID, 0);
            return msg.mResultList ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetEventObject:
            // Panel events are the channel's while the machine is open.
            msg.mResultEvent = mActiveChannel.load();
            return msg.mResultEvent ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeEvent:
            return enjoyEvent(msg);
        case kIOCOpTypeOpActionCustom:
            return customAction(msg);
        case kIOCOpTypeNVSave:
        case kIOCOpTypeNVLoad:
        case kIOCOpTypeUserFileSave:
        case kIOCOpTypeUserFileLoad:
            return saveOrLoad(msg);
        // Operation type 19 is only counted and answered with kIOCFail; an internal machine calls
        // this for the count and then gives its own answer when the sender is a suite profile.
        // Custom action 19 in customAction() is another matter.
        case 19:
            mBroadcasts.fetch_add(1);
            return kIOCFail;
        case kIOCOpTypeIOCReadySet:
            return iocReady(msg);
        default:
            std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported optype." << std::endl;
            return kIOCOpTypeNotSupported;
    }
}

// The channel's state as its object element while the machine is started;
// the reply word says whether there was anything to save or load.
uint32_t CLogicalSrcMachine::saveOrLoad(CFrameMsg& msg) {
    // 1 means nothing was done. It is set before the early return, so that a machine not started
    // or a message without an element reports it, while the return code is kIOCSuccess on all
    // paths.
    msg.mHandlerStatus = 1;
    CLogicalChannelControl* channel = mActiveChannel.load();
    if (!channel || !isStarted() || !msg.mXmlElement) return kIOCSuccess;
    CNVXmlNodeRef& node = *msg.mXmlElement;
    if (msg.mOpType == kIOCOpTypeNVSave || msg.mOpType == kIOCOpTypeUserFileSave) {
        xmlBeginObject(node, *channel);
        if (node.node().first_child()) msg.mHandlerStatus = 0;
    } else if (node.node().first_child()) {
        // Loading clears the status under a stricter test than saving: the channel must hold at
        // least one event and its event list must be active. A channel with 3 events and an
        // inactive list thus still answers 1.
        xmlFindObject(node, *channel);
        auto* active = dynamic_cast<CParamBool*>(channel->findParam(kPIDEventListActive));
        if (channel->getEventCount() > 0 && active && active->get()) msg.mHandlerStatus = 0;
    }
    return kIOCSuccess;
}

// Every assigned machine joins the panel managers' table; the root reads
// its suite answer from the first value, so that stays untouched.
uint32_t CLogicalSrcMachine::iocReady(CFrameMsg& msg) {
    // Only the low byte counts as the flag: 0x0101 announces the machine, 0x0100 does not.
    if ((msg.mArg[1] & 0xFFu) != 0) {
        CFrameMsg announce;
        announce.mOpType = kIOCOpTypeOpActionCustom;
        announce.mCustomAction = kAnnounceMachine;
        announce.mTargetDID = CDeviceID(kDIDMachineControl, 0, 0);
        announce.mSenderDID = getDID();
        announce.mLogicalSenderDID = CDeviceID(0xFFFFFFFFu);
        announce.mCustomData = this;
        announce.mCustomDataType = kTypeObjectPointer;
        announce.mArg[1] = mMachineNumber;
        announce.mArgType = 1;
        announce.mResolveTarget = 1;
        announce.mRouteLocal = 1;
        if (ResourceMgr* rm = ResourceMgr::instance()) rm->deliver(announce);
    }
    // Only raised here: without a device mArg[3] keeps what it held, so an answer already in the
    // message survives.
    if (physical()) msg.mArg[3] = 1;
    return kIOCSuccess;
}

// Manager and channel are each loaded once, so that the null test and the call use the same
// pointer even if another thread changes the member meanwhile. A notice for a missing manager is
// dropped and still answered with kIOCSuccess. Flags are read from the low byte of a value, 16-bit
// numbers from its low half.
uint32_t CLogicalSrcMachine::customAction(CFrameMsg& msg) {
    const int16_t action = msg.mCustomAction;
    CMachineControlPanelManager* manager = mPanelManager.load();
    CLogicalChannelControl* channel = mActiveChannel.load();
    const uint16_t n = mMachineNumber;
    // The channel's notices are counted for the status pages.
    if (action >= CLogicalChannelControl::kNotifyText && action <= CLogicalChannelControl::kNotifyTransportMode) {
        // Both values are packed into one word, 16 bits each: 2 and 5 become 0x00020005. Values,
        // number and count are stored in this order, so a reader that sees the new count finds
        // values at least as recent.
        mLastNoticeValues.store((msg.mArg[0] << 16) | (msg.mArg[1] & 0xFFFFu));
        mLastNotice.store(action);
        mNotices.fetch_add(1);
    }
    switch (action) {
        case 0:
            return configRemoved(msg) == 0 ? kIOCSuccess : kIOCFail;
        case 1:
            return configChanged(msg) == 0 ? kIOCSuccess : kIOCFail;
        case 2:
            return configRefreshed(msg) == 0 ? kIOCSuccess : kIOCFail;
        case 6: case 7: case 28: case 29:
            return gangAction(msg);
        case 8:
            if (manager) manager->clipNameChanged(n, msg.mText);
            return kIOCSuccess;
        case 9:
            if (manager) manager->markInStatusChanged(n, uint16_t(msg.mArg[0]));
            return kIOCSuccess;
        case 10:
            if (manager) manager->markInPointChanged(n, msg.mArg[0]);
            return kIOCSuccess;
        case 11:
            if (manager) manager->markOutPointChanged(n, msg.mArg[0]);
            return kIOCSuccess;
        case 12:
            if (manager) manager->eventListActiveChanged(n, (msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 13:
            if (manager) manager->loadCueStatusChanged(n, uint16_t(msg.mArg[0]));
            return kIOCSuccess;
        case 14:
            if (manager) manager->clipPositionsChanged(n, uint16_t(msg.mArg[0]), uint16_t(msg.mArg[1]));
            return kIOCSuccess;
        case 15:
            if (manager) manager->autoStartChanged(n, (msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 16:
            if (manager) manager->offAirAdvanceChanged(n, (msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 17:
            if (channel) channel->setOnAir((msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 18:
            if (manager) manager->showNoResponse(n);
            return kIOCSuccess;
        case 19:
            if (manager) manager->showOffLine(n);
            return kIOCSuccess;
        case 20:
            if (manager) manager->showOtherUser(n);
            return kIOCSuccess;
        case 21:
            if (manager) manager->showBadList(n);
            return kIOCSuccess;
        case 22:
            if (manager) manager->showNoMedia(n);
            return kIOCSuccess;
        case 27:
            if (manager) manager->transportModeChanged(n, uint16_t(msg.mArg[0]));
            return kIOCSuccess;
        case 31: case 33: case 35: case 36: case 37: case 43: case 44: case 45: case 46: case 47: case 48:
        case 50: case 52:
            // The channel answers these itself, and only while the machine is started; otherwise
            // they fail, whereas the cue state query below falls back on a substitute.
            return channel && isStarted() ? channel->processMsg(msg) : uint32_t(kIOCFail);
        case kCueStateQuery:
            return channel && isStarted() ? channel->processMsg(msg) : substituteCue(msg);
        case 41:
            if (manager) manager->extDevLoopChanged(n, (msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 42:
            if (channel) channel->setLoopMode((msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 51:
            // The cast to 16 bits keeps a negative suite from filling the whole word: -1 goes out
            // as 0x0000FFFF.
            msg.mArg[0] = uint32_t(uint16_t(mSuite.load()));
            msg.mArgType = 0;
            return kIOCSuccess;
        case 53:
            msg.mArg[0] = mChannelNumber.load();
            msg.mArgType = 1;
            return kIOCSuccess;
        default:
            return kIOCFail;
    }
}

// Without a started machine the cue data's place in a register file is
// kept by a substitute at its defaults.
uint32_t CLogicalSrcMachine::substituteCue(CFrameMsg& msg) {
    CCueDataSubstitute substitute;
    return substitute.processMsg(msg);
}

// Custom actions 6, 7, 28 and 29: a gang command for the gang, one to its
// primary, a machine joining and one leaving.
uint32_t CLogicalSrcMachine::gangAction(CFrameMsg& msg) {
    // The machine's own channel and not the active one, so that gang membership can change while
    // no channel is active.
    CLogicalChannelControl* channel = mChannel.get();
    if (!channel) return kIOCFail;
    const int16_t action = msg.mCustomAction;
    if (action == 28) {
        const uint32_t answer = msg.mArg[0];
        const uint16_t index = uint16_t(msg.mArg[3]);
        channel->addGangMember(index);
        channel->addToGangSet(uint16_t(msg.mArg[1]));
        const std::shared_ptr<CSourceMachineBase> p = physical();
        // Server mode needs all of this at once: a non-zero answer equal to the device's own
        // queryServerGanging(), a joining index above 0 and a server channel index above 0 here.
        // Answer 3 against a device that says 3, with indexes 2 and 1, gives a server gang; a
        // device that says 4 does not.
        const bool server = answer != 0 && p && int32_t(answer) == p->queryServerGanging() && index > 0 &&
                            getServerChannelIndex() > 0;
        // Read before the mode changes, so that the gang ID is cleared only when a server gang
        // ends. With ganging disabled the mode is still set but the ID is left alone.
        const bool was = channel->isServerGang();
        channel->setServerGangMode(server);
        if (channel->getGangEnable()) {
            if (channel->isServerGang())
                channel->setGangId(channel->getServerChannelMask());
            else if (was)
                channel->setGangId(0);
        }
        CMachineControlPanelManager* manager = mPanelManager.load();
        if (!channel->isServerGang() && p && p->isOpen() && manager) manager->acknowledgeGangToCue(mMachineNumber);
        return kIOCSuccess;
    }
    if (action == 29) {
        // Leaving places its values differently from joining: the gang set entry is in mArg[0] and
        // the member index in mArg[1], where a join has them in mArg[1] and mArg[3].
        channel->removeFromGangSet(uint16_t(msg.mArg[0]));
        channel->removeGangMember(uint16_t(msg.mArg[1]));
        return kIOCSuccess;
    }
    // Without an event record nothing changes.
    if (msg.mCustomDataType != MachineEvent::kMsgDataType || !msg.mCustomData) return kIOCFail;
    const MachineEvent& e = *static_cast<const MachineEvent*>(msg.mCustomData);
    if (action == 6) {
        if (CMachineControlPanelManager* manager = mPanelManager.load())
            manager->forwardGangEvent(mMachineNumber, e.kind, e);
        return kIOCSuccess;
    }
    const bool cueOrLoop =
        e.kind == MachineEvent::kCue || e.kind == MachineEvent::kCueToMarkIn || e.kind == MachineEvent::kSetLoopMode;
    const uint16_t role = channel->getCueData() ? channel->getCueData()->getPrimaryGangDevice() : 0;
    // With no primary, or no cue data to name one, the channel executes any command itself. With
    // primary 4 and no server gang every command goes through sendGangCommand(); in a server gang
    // kCue still does, while a kind outside the three above is executed here.
    if ((channel->isServerGang() && !cueOrLoop) || role == 0)
        channel->executeGangCommand(e.kind, e);
    else
        channel->sendGangCommand(e.kind, e.value1, e.value2, e.flag);
    return kIOCSuccess;
}
