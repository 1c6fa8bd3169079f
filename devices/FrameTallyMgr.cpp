/*
 * Records per M/E which unit holds it and in which suite, in six slots reached through meSlot: M/E
 * 0 to 4 use their own number and 10 uses slot 5. Any other M/E is ignored on a set.
 */
#include "devices/FrameTallyMgr.h"

CFrameTallyMgr::CFrameTallyMgr(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr*,
                               CFrFeatureImageStoreChannelPair*)
    : CFrFeatureBase(did, fid) {
    mName = "CFrameTallyMgr";
}

CFrameTallyMgr::~CFrameTallyMgr() = default;

uint32_t CFrameTallyMgr::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrameTallyMgr::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrameTallyMgr::setMEOwner(int16_t me, const CDeviceID& unit, int suite) {
    const int slot = meSlot(me);
    if (slot < 0) return;
    mOwners[slot].unit = unit;
    mOwners[slot].suite = suite;
}

int CFrameTallyMgr::getMESuite(int16_t me) const {
    const int slot = meSlot(me);
    // An unknown M/E answers 0, the same as one that nobody holds.
    return slot < 0 ? 0 : mOwners[slot].suite;
}
