#include "machinecontrol/emem/OstrelaControlEMemLevel.h"

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/PISetData.h"

namespace {

bool isMachine(uint32_t n) { return n >= 1 && n <= COstrelaControlEMemLevel::kHighestMachine; }
uint64_t bit(uint16_t n) { return uint64_t(1) << (n - 1); }
uint16_t machineOf(uint32_t did) { return uint16_t((did >> 4) & 0xFFu); }
int machineCount(uint64_t set)
{
    int count = 0;
    for (; set != 0; set &= set - 1) ++count;
    return count;
}

}  // namespace

COstrelaControlEMemLevel::COstrelaControlEMemLevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CMachineControlEMemSubLevel(did, fid, registry),
      mGangDevice(kPIDExtDevEMemGangDevice, 0, 0, 0xFFFF),
      mGangEnable(kPIDExtDevEMemGangEnable, false),
      mGangDisable(kPIDExtDevEMemGangDisable, false),
      mGangedCount("GangedDevCnt"),
      mGangedLow("GangedDevLMap"),
      mGangedHigh("GangedDevHMap"),
      mMachineNumber(machineOf(did.getIDValue())),
      mRegistry(registry)
{
    mName = "COstrelaControlEMemLevel";
    forEachGangParam([this](auto& param) { param.attach(getKfsSublevel().getPages()); });
    mRegistry.registerFeatureObj(did, &mGangDevice, this);
    mRegistry.registerFeatureObj(did, &mGangEnable, this);
    mRegistry.registerFeatureObj(did, &mGangDisable, this);
}

COstrelaControlEMemLevel::~COstrelaControlEMemLevel()
{
    for (uint16_t pid : {kPIDExtDevEMemGangDevice, kPIDExtDevEMemGangEnable, kPIDExtDevEMemGangDisable})
        mRegistry.unregisterObj(pid, getDID());
}

template <class Op>
void COstrelaControlEMemLevel::forEachGangParam(Op&& op)
{
    op(mGangDevice);
    op(mGangEnable);
    op(mGangDisable);
    op(mGangedCount);
    op(mGangedLow);
    op(mGangedHigh);
}

// ---- the gang set ----

uint64_t COstrelaControlEMemLevel::getGangSet() const
{
    return (uint64_t(mGangedLow.get()) | uint64_t(mGangedHigh.get()) << 32) & ((uint64_t(1) << kHighestMachine) - 1);
}

void COstrelaControlEMemLevel::setGangSet(uint64_t machines)
{
    mGangedLow.apply(uint32_t(machines));
    mGangedHigh.apply(uint32_t(machines >> 32));
}

void COstrelaControlEMemLevel::setGangMap(uint32_t machines)
{
    mGangedLow.apply(machines);
    mGangedHigh.apply(0);
}

void COstrelaControlEMemLevel::setGangEnable(bool on)
{
    mGangEnable.apply(on);
    if (!on) return;
    mGangDisable.apply(false);
    clearTransportExcept(0);
}

void COstrelaControlEMemLevel::setGangDisable(bool on)
{
    mGangDisable.apply(on);
    if (!on) return;
    mGangEnable.apply(false);
    clearTransportExcept(0);
}

void COstrelaControlEMemLevel::handFlag(uint16_t operation, bool on)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->gangMachineLevel(getGangSet(), operation, on);
}

void COstrelaControlEMemLevel::handFlags(bool enableFirst)
{
    if (enableFirst) {
        handFlag(CLogicalSrcMachine::kLevelGangEnable, mGangEnable.get());
        handFlag(CLogicalSrcMachine::kLevelGangDisable, mGangDisable.get());
    } else {
        handFlag(CLogicalSrcMachine::kLevelGangDisable, mGangDisable.get());
        handFlag(CLogicalSrcMachine::kLevelGangEnable, mGangEnable.get());
    }
}

uint32_t COstrelaControlEMemLevel::sendGangMessage(int16_t action, uint16_t target)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, target, 0);
    msg.mSenderDID = getDID();
    msg.mArg[0] = mMachineNumber;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    if (mRouter != nullptr) return mRouter->deliver(msg);
    ResourceMgr* resources = ResourceMgr::instance();
    return resources != nullptr ? resources->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

// A machine joins: this one becomes (or stays) its master and gives every
// machine of the set the new set and its flags.
uint32_t COstrelaControlEMemLevel::join(uint16_t from)
{
    uint64_t set = getGangSet();
    if (set == 0 && isMachine(mMachineNumber)) set |= bit(mMachineNumber);
    if (isMachine(from)) set |= bit(from);
    setGangSet(set);
    if (CLogicalChannelControl* channel = mChannel.load())
        channel->gangMachineLevel(set, CLogicalSrcMachine::kLevelGangMap, uint32_t(set));
    handFlags(true);
    mGangDevice.apply(mMachineNumber);
    return kIOCSuccess;
}

// A machine leaves: a master left alone dissolves its gang.
uint32_t COstrelaControlEMemLevel::leave(uint16_t from)
{
    uint64_t set = getGangSet();
    if (isMachine(from)) set &= ~bit(from);
    const bool ownIn = isMachine(mMachineNumber) && (set & bit(mMachineNumber)) != 0;
    if (machineCount(set) <= 1 && ownIn) {
        setGangSet(0);
        mGangEnable.apply(false);
        mGangDisable.apply(false);
        mGangDevice.apply(0);
        return kIOCSuccess;
    }
    setGangSet(set);
    if (CLogicalChannelControl* channel = mChannel.load())
        channel->gangMachineLevel(set, CLogicalSrcMachine::kLevelGangMap, uint32_t(set));
    return kIOCSuccess;
}

// ---- panel sets ----

uint16_t COstrelaControlEMemLevel::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    uint16_t result = 0;
    switch (setData->getPID()) {
    case kPIDExtDevEMemGangDevice: {
        const uint16_t requested = setData->getUInt16();
        const uint16_t current = mGangDevice.get();
        // A master keeps its gang until its members leave.
        if (current == mMachineNumber || requested == mMachineNumber) return 0;
        if (isMachine(requested)) {
            result = mGangDevice.setAbs(setData);
            sendGangMessage(kActionJoin, requested);
        } else if (isMachine(current)) {
            sendGangMessage(kActionLeave, current);
            result = mGangDevice.setAbs(setData);
            setGangSet(0);
            mGangEnable.apply(false);
            mGangDisable.apply(false);
        }
        return result;
    }
    case kPIDExtDevEMemGangEnable:
        result = mGangEnable.setAbs(setData);
        setGangEnable(mGangEnable.get());
        handFlags(true);
        return result;
    case kPIDExtDevEMemGangDisable:
        result = mGangDisable.setAbs(setData);
        setGangDisable(mGangDisable.get());
        handFlags(false);
        return result;
    default:
        return CMachineControlEMemSubLevel::setAbs(setData);
    }
}

void COstrelaControlEMemLevel::clearTransportExcept(int keep)
{
    CMachineControlEMemSubLevel::clearTransportExcept(keep);
    if (keep != 8 && keep != 16) return;
    // A play or a stop of the register takes the gang command out of it.
    const bool externalInSet = (getGangSet() & 0xFFFFFFFFu) != 0;
    if (mGangEnable.get()) {
        mGangEnable.apply(false);
        if (externalInSet) handFlag(CLogicalSrcMachine::kLevelGangEnable, false);
    }
    if (mGangDisable.get()) {
        mGangDisable.apply(false);
        if (externalInSet) handFlag(CLogicalSrcMachine::kLevelGangDisable, false);
    }
}

// ---- the machine ----

void COstrelaControlEMemLevel::recallToMachine(bool selectClipToo)
{
    CLogicalChannelControl* channel = mChannel.load();
    if (channel == nullptr) {
        resetParams();
        return;
    }
    if (mGangEnable.get()) {
        const uint16_t master = mGangDevice.get();
        const uint64_t set = getGangSet();
        if (isMachine(master) && set != 0) channel->gangLink(master, set, kRecallGangMode);
    }
    if (mGangDisable.get()) channel->gangUnlink(mMachineNumber);
    CMachineControlEMemSubLevel::recallToMachine(selectClipToo);
}

void COstrelaControlEMemLevel::resetParams()
{
    CMachineControlEMemSubLevel::resetParams();
    mGangDevice.apply(0);
    mGangedCount.apply(0);
    setGangSet(0);
    mGangEnable.apply(false);
    mGangDisable.apply(false);
}

bool COstrelaControlEMemLevel::getMachineClipName(std::string& clip)
{
    CLogicalChannelControl* channel = mChannel.load();
    if (channel == nullptr) return false;
    channel->getLoadedClipName(clip);
    return true;
}

bool COstrelaControlEMemLevel::getMachineTimecode(uint32_t& timecode)
{
    CLogicalChannelControl* channel = mChannel.load();
    if (channel == nullptr) return false;
    timecode = channel->getCurrentTimecode();
    return true;
}

int COstrelaControlEMemLevel::getMachineTimecodeMode()
{
    CLogicalChannelControl* channel = mChannel.load();
    return channel != nullptr ? int(channel->getTimecodeMode()) : 0;
}

void COstrelaControlEMemLevel::loadClip(const std::string& clip)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->loadClip(clip);
}

void COstrelaControlEMemLevel::cueClip(const std::string& clip, uint32_t timecode)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->loadClipToTime(clip, timecode);
}

void COstrelaControlEMemLevel::cueToTimecode(uint32_t timecode)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->cue(timecode);
}

void COstrelaControlEMemLevel::setLoop(int on)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->setLoopMode(on != 0);
}

void COstrelaControlEMemLevel::variablePlay(float speed, int flag)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->varPlay(speed, flag != 0);
}

void COstrelaControlEMemLevel::play(int flag)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->play(flag != 0);
}

void COstrelaControlEMemLevel::stop()
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->stop();
}

void COstrelaControlEMemLevel::selectClip(const std::string& clip)
{
    if (CLogicalChannelControl* channel = mChannel.load()) channel->selectClip(clip);
}

// ---- E-MEM ----

uint16_t COstrelaControlEMemLevel::getSublevelInstance()
{
    uint32_t did = getDID().getIDValue();
    uint32_t logical = 0;
    if (ResourceMgr* resources = ResourceMgr::instance())
        if (resources->mapToLogicalDID(did, logical)) did = logical;
    return machineOf(did);
}

void COstrelaControlEMemLevel::getLabel(std::string& label) { label = "Dev " + std::to_string(getSublevelInstance()); }

void COstrelaControlEMemLevel::recallFromRequest(const CEMemRecallRequest& request)
{
    forEachGangParam([&](auto& param) { param.recallFromRequest(request); });
    CMachineControlEMemSubLevel::recallFromRequest(request);
}

void COstrelaControlEMemLevel::learnRegister(const CEMemLearnRequest& request)
{
    forEachGangParam([&](auto& param) { param.learnRegister(request); });
    CMachineControlEMemSubLevel::learnRegister(request);
}

void COstrelaControlEMemLevel::recallRegister(const CEMemReg& reg)
{
    forEachGangParam([&](auto& param) { param.recallRegister(reg); });
    CMachineControlEMemSubLevel::recallRegister(reg);
}

void COstrelaControlEMemLevel::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachGangParam([&](auto& param) { param.copyRegister(from, to); });
    CMachineControlEMemSubLevel::copyRegister(from, to);
}

void COstrelaControlEMemLevel::swapWithUserDefault(const CEMemReg& reg)
{
    forEachGangParam([&](auto& param) { param.swapWithUserDefault(reg); });
    CMachineControlEMemSubLevel::swapWithUserDefault(reg);
}

void COstrelaControlEMemLevel::swapCurrentWithUserDefault()
{
    forEachGangParam([](auto& param) { param.swapCurrentWithUserDefault(); });
    CMachineControlEMemSubLevel::swapCurrentWithUserDefault();
}

void COstrelaControlEMemLevel::workingBuffer(int mode)
{
    if (mode == 0 || mode == 1 || mode == 2 || mode == 5)
        forEachGangParam([mode](auto& param) { param.workingBuffer(mode); });
    CMachineControlEMemSubLevel::workingBuffer(mode);
}

void COstrelaControlEMemLevel::writeRegisterXml(CNVXmlNodeRef element)
{
    CMachineControlEMemSubLevel::writeRegisterXml(element);
    forEachGangParam([&](auto& param) { saveRegParam<CRegParamTag>(element, param); });
}

void COstrelaControlEMemLevel::readRegisterXml(CNVXmlNodeRef element)
{
    CMachineControlEMemSubLevel::readRegisterXml(element);
    forEachGangParam([&](auto& param) { loadRegParam<CRegParamTag>(element, param); });
}

// ---- messages ----

uint32_t COstrelaControlEMemLevel::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeOpActionCustom) {
        const uint16_t from = uint16_t(msg.mArg[0]);
        if (msg.mCustomAction == kActionJoin) return join(from);
        if (msg.mCustomAction == kActionLeave) return leave(from);
    }
    return CMachineControlEMemSubLevel::processMsg(msg);
}
