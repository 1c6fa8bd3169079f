/*
 * Turns tally results into the states of 24 relays, once per field. fieldUpdate reads the
 * parameters afresh, has the manager OR the chosen calculations into mCombined, then sets or
 * clears each relay by the entry its source number selects. The constructor registers those
 * parameters and gives them their defaults, and the XML methods save and load them. Events reach
 * the field step through one atomic, mTestRelay, where -1 means that no test is running.
 */
#include "devices/tally/FrameTallyRelayBlk.h"

#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "devices/tally/FrameTallyMgr.h"
#include "frame/api/HardwareSupport/TallyRelayServices.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"

namespace {

// For example, base RelayNum with index 3 gives RelayNum_3, so the parameters of a block have
// distinct names.
std::string indexed(const char* base, int index) { return std::string(base) + "_" + std::to_string(index); }

}  // namespace

// Block 0 starts at relay 1 and block 3 at relay 73, so the ranges of the blocks do not overlap.
CFrameTallyRelayBlk::CFrameTallyRelayBlk(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                         uint32_t block, CFrameTallyMgr* mgr, CTallyRelayServices& relays)
    : CFrFeatureXmlBase(did, fid, "TallyRelayBlock", std::to_string(block)),
      mBlock(block),
      mMgr(mgr),
      mRelays(relays),
      mFirstRelay(uint16_t(kNumRelays * block + 1)) {
    mName = "CFrameTallyRelayBlk";
    const uint32_t unit = block + 1;
    for (int k = 1; k <= kNumContribs; ++k) {
        mContrib[k - 1] =
            std::make_unique<CParamBool>(kPIDCalculationContrib, false, false, indexed("CalculationContrib", k).c_str());
        mContrib[k - 1]->setRange(false, true);
        registry.registerObj(CDeviceID(kDIDRelayBlk, unit, uint32_t(k)), mContrib[k - 1].get(), this);
    }
    for (int k = 1; k <= kNumRelays; ++k) {
        mRelayNum[k - 1] =
            std::make_unique<CParamUInt16>(kPIDRelayNum, false, 0, 0, 146, indexed("RelayNum", k).c_str());
        // Units 1 to 6 of the last field are already taken by the contributions above; the
        // property ID is what tells the two parameters apart.
        registry.registerObj(CDeviceID(kDIDRelayBlk, unit, uint32_t(k)), mRelayNum[k - 1].get(), this);
    }
    registry.registerEvent(did.getIDValue(), this);
    for (int k = 1; k <= kNumRelays; ++k) mRelays.clearRelay(mFirstRelay + k - 1);
    // The block's own defaults, so that a record left out of a file (or
    // missing from it) means them.
    for (int k = 1; k <= kNumRelays; ++k) {
        // Block 1 gets sources 25 to 48, the same numbers as its relays. Default and current value
        // are both set, because the parameter was built with 0 for each.
        mRelayNum[k - 1]->setDefault(uint16_t(kNumRelays * block + k));
        mRelayNum[k - 1]->set(uint16_t(kNumRelays * block + k));
    }
    mContrib[0]->setDefault(true);
    mContrib[0]->set(true);
}

CFrameTallyRelayBlk::~CFrameTallyRelayBlk() = default;

uint32_t CFrameTallyRelayBlk::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrameTallyRelayBlk::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrameTallyRelayBlk::enjoyEvent(CpiEventData* eventData) {
    if (!eventData || eventData->mDeviceID.getIDValue() != getDID().getIDValue()) return;
    if (eventData->mEventID == kEventStartTest) {
        const uint8_t* data = eventData->getData();
        const int index = data ? data[0] : 0;
        // An index of 24 or more is ignored and leaves a running test as it was.
        if (index >= 0 && index < kNumRelays) mTestRelay.store(index, std::memory_order_relaxed);
    } else if (eventData->mEventID == kEventStopTest) {
        mTestRelay.store(-1, std::memory_order_relaxed);
    }
}

void CFrameTallyRelayBlk::fieldUpdate(uint32_t fieldsPerSecond) {
    // Calculations count from 1, so flags[0] stays unused.
    bool flags[kNumContribs + 1] = {};
    for (int k = 1; k <= kNumContribs; ++k) flags[k] = mContrib[k - 1]->get();
    mMgr->combineCalcResults(mCombined, flags);
    for (int k = 1; k <= kNumRelays; ++k) {
        const uint16_t n = mRelayNum[k - 1]->get();
        const int relay = mFirstRelay + k - 1;
        // The bound is tested before the lookup, so a source number beyond the node table clears
        // the relay instead of reading past the array.
        if (n < tally::kNumNodes && mCombined.n[n])
            mRelays.setRelay(relay);
        else
            mRelays.clearRelay(relay);
    }
    const int32_t test = mTestRelay.load(std::memory_order_relaxed);
    if (test < 0) {
        mTestState = false;
        return;
    }
    // At 60 fields per second the phase reaches 0.5 after about 30 fields, at 50 after about 25. A
    // rate of 0 counts as 60 and avoids a division by zero.
    mBlinkPhase += 1.0f / float(fieldsPerSecond ? fieldsPerSecond : 60);
    if (mBlinkPhase >= 0.5f) {
        mBlinkPhase = 0.0f;
        mTestState = !mTestState;
        if (mTestState)
            mRelays.clearRelay(mFirstRelay + test);
        else
            mRelays.setRelay(mFirstRelay + test);
    }
}

void CFrameTallyRelayBlk::writeXml(CNVXmlNodeRef element) {
    if (element.isNull()) return;
    for (auto& contrib : mContrib) writeBoolParamXML(element, *contrib);
    for (auto& relay : mRelayNum) writeUInt16ParamXML(element, *relay);
}

void CFrameTallyRelayBlk::readXml(CNVXmlNodeRef element) {
    // A null element (an object missing from an operator's file) gives the
    // defaults.
    for (auto& contrib : mContrib) readBoolParamXML(element, *contrib);
    for (auto& relay : mRelayNum) readUInt16ParamXML(element, *relay);
}
