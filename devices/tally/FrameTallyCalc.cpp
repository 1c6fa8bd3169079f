/*
 * Once per field, fieldUpdate turns the parameters of one calculation into the set of nodes that
 * carry tally. The strategy in force asks the manager for the node behind each of four
 * tributaries, lets the manager's graph find what belongs to it and merges the parts into mResult,
 * which the manager then combines or publishes. The strategy is derived from the type parameter,
 * so setAbs and readXml derive it again after they change the type. The graph must already hold
 * the current field's edges when fieldUpdate runs.
 */
#include "devices/tally/FrameTallyCalc.h"

#include <iostream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "devices/tally/FrameTallyMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"

namespace {

// Levels below this one are passed on as M/E slots of the suite; this one selects the aux slots
// instead.
constexpr int16_t kAuxLevel = 5;

std::unique_ptr<CParamInt16> ranged(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum, const char* base,
                                    int index) {
    const std::string name = std::string(base) + "_" + std::to_string(index);
    return std::make_unique<CParamInt16>(pid, false, def, minimum, maximum, name.c_str());
}

void reportDefaultCondition() { std::cout << "Calculate Tally Default Condition" << std::endl; }

}  // namespace

CFrameTallyCalc::CFrameTallyCalc(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, int k,
                                 CFrameTallyMgr* mgr)
    : CFrFeatureXmlBase(did, fid, "TallyCalc", std::to_string(k)),
      mMgr(mgr),
      mNumber(k),
      mNameParam(kPIDName, false, ""),
      mOn(kPIDTallyCalcOn, false, false),
      mType(kPIDTallyCalcType, false, 1, -32768, 32767),
      mSuite(kPIDSuiteID, false, 0, -32768, 32767) {
    mName = "CFrameTallyCalc";
    mOn.setRange(false, true);
    for (int i = 0; i < kNumTribs; ++i) {
        // A tributary of -1, the default, means unused: the manager's lookups answer node 0 for
        // it.
        mMETrib[i] = ranged(kPIDMETallyTrib, -1, -1, 5, "METallyTrib", i + 1);
        mAuxTrib[i] = ranged(kPIDAuxTallyTrib, -1, -1, 92, "AuxTallyTrib", i + 1);
        mLapTrib[i] = ranged(kPIDMELapTallyTrib, -1, -1, 4, "MELapTallyTrib", i + 1);
        mBusIsoMETrib[i] = ranged(kPIDBusIsoMETallyTrib, -1, -1, 16, "BusIsoMETallyTrib", i + 1);
        mBusIsoAuxTrib[i] = ranged(kPIDBusIsoAuxTallyTrib, -1, -1, 92, "BusIsoAuxTallyTrib", i + 1);
    }
    for (int i = 0; i < kNumLevels; ++i) mLevels[i] = ranged(kPIDCalcLevel, 3, 0, 5, "CalcLevel", i + 1);

    const uint32_t unit = uint32_t(k);
    const CDeviceID own(kDIDTallyCalc, unit, 0);
    registry.registerObj(own, &mNameParam, this);
    registry.registerObj(own, &mOn, this);
    registry.registerFeatureObj(own, &mType, this);
    registry.registerObj(own, &mSuite, this);
    for (int i = 0; i < kNumTribs; ++i) {
        // The five parameters of one tributary share a device ID and are told apart by their PID.
        // The number in the ID starts at 1, so index 0 is registered as 1.
        const CDeviceID n(kDIDTallyCalc, unit, uint32_t(i + 1));
        registry.registerObj(n, mMETrib[i].get(), this);
        registry.registerObj(n, mAuxTrib[i].get(), this);
        registry.registerObj(n, mLapTrib[i].get(), this);
        registry.registerObj(n, mBusIsoMETrib[i].get(), this);
        registry.registerObj(n, mBusIsoAuxTrib[i].get(), this);
    }
    for (int i = 0; i < kNumLevels; ++i) registry.registerObj(CDeviceID(kDIDTallyCalc, unit, uint32_t(i + 1)),
                                                              mLevels[i].get(), this);
}

CFrameTallyCalc::~CFrameTallyCalc() = default;

uint32_t CFrameTallyCalc::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Lookups of the parameters are answered by the manager, from the registry that the constructor
// filled.
uint32_t CFrameTallyCalc::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

// Type 1, the default, and every value without a case of its own select on-air. kOnAirPublish
// cannot come from here: setUpOnAir and readXml assign it.
CFrameTallyCalc::Strategy CFrameTallyCalc::strategyOf(int16_t type) {
    switch (type) {
        case 0:
            return kLookAhead;
        case 2:
            return kBusIso;
        default:
            return kOnAir;
    }
}

uint16_t CFrameTallyCalc::setAbs(CPISetData* setData) {
    if (!setData || setData->mPID != kPIDTallyCalcType) return 0;
    const uint16_t result = mType.setAbs(setData);
    // Read back from the parameter and not from setData, so that the strategy matches the value
    // held even if it differs from the one asked for.
    mStrategy = strategyOf(mType.get());
    return result;
}

void CFrameTallyCalc::setName(const std::string& text) { mNameParam.set(text); }

void CFrameTallyCalc::setUpOnAir(int16_t suite) {
    // These become the calculation's defaults: a file that leaves them out
    // (or lacks them) keeps the suite's on-air calculation.
    setName("On Air");
    mOn.setDefault(true);
    mOn.set(true);
    mStrategy = kOnAirPublish;
    // Outlives the strategy: readXml derives the strategy anew and needs this flag to restore
    // publishing.
    mPublishesOnAir = true;
    for (int i = 0; i < kNumTribs; ++i) {
        // Tributaries 1 to 4 take outputs 0 to 3 of the M/E in the on-air level's slot, which is
        // slot 3 by default.
        mMETrib[i]->setDefault(int16_t(i));
        mMETrib[i]->set(int16_t(i));
    }
    mSuite.setDefault(suite);
    mSuite.set(suite);
}

void CFrameTallyCalc::fieldUpdate() {
    // A calculation that is off keeps its last result, so a user of getResult has to check isOn as
    // well, as combineCalcResults does.
    if (!mOn.get()) return;
    switch (mStrategy) {
        case kOnAir:
            onAir(mResult);
            break;
        case kOnAirPublish:
            onAir(mResult);
            // Must follow onAir, which fills mResult. An empty result is published too, so that
            // sources which have left the air are switched off.
            mMgr->publishSourceOnAir(mResult, mSuite.get());
            break;
        case kBusIso:
            busIso(mResult);
            break;
        case kLookAhead:
            lookAhead(mResult);
            break;
    }
}

void CFrameTallyCalc::onAir(tally::Result& result) {
    // Cleared before the level is checked, so that an invalid level yields no tally instead of the
    // last field's.
    result.clear();
    const int32_t suite = mSuite.get();
    const int16_t level = mLevels[kOnAirLevel]->get();
    if (level < 0 || level > kAuxLevel) {
        reportDefaultCondition();
        return;
    }
    for (int i = 0; i < kNumTribs; ++i) {
        // Level 5 with aux tributary 7 takes the node stored for aux slot 7; level 2 with M/E
        // tributary 1 takes output 1 of the physical M/E mapped to slot 2.
        const uint32_t node = level == kAuxLevel ? mMgr->getAuxSlotNode(suite, mAuxTrib[i]->get())
                                                 : mMgr->getMEOutputNode(suite, level, mMETrib[i]->get());
        mMgr->getGraph().getReachableNodes(mPart, node);
        result.orWith(mPart);
    }
}

void CFrameTallyCalc::busIso(tally::Result& result) {
    result.clear();
    const int32_t suite = mSuite.get();
    const int16_t level = mLevels[kBusIsoLevel]->get();
    if (level < 0 || level > kAuxLevel) {
        reportDefaultCondition();
        return;
    }
    for (int i = 0; i < kNumTribs; ++i) {
        const uint32_t node = level == kAuxLevel ? mMgr->getAuxSlotNode(suite, mBusIsoAuxTrib[i]->get())
                                                 : mMgr->getMEBusNode(suite, level, mBusIsoMETrib[i]->get());
        // Asks for the direct source of the bus, where onAir takes every node that can be reached.
        mMgr->getGraph().getDirectSource(mPart, node);
        result.orWith(mPart);
    }
}

// Level 5, or any other level, finds no physical M/E and so no node.
void CFrameTallyCalc::lookAhead(tally::Result& result) {
    result.clear();
    const int32_t suite = mSuite.get();
    const int16_t level = mLevels[kLookAheadLevel]->get();
    for (int i = 0; i < kNumTribs; ++i) {
        mMgr->getGraph().getReachableNodes(mPart, mMgr->getMELookAheadNode(suite, level, mLapTrib[i]->get()));
        result.orWith(mPart);
    }
}

void CFrameTallyCalc::writeXml(CNVXmlNodeRef element) {
    if (element.isNull()) return;
    saveParamNode(element, mNameParam);
    writeBoolParamXML(element, mOn);
    // The strategy itself is not saved, since readXml derives it from this type.
    writeInt16ParamXML(element, mType);
    writeInt16ParamXML(element, mSuite);
    for (int i = 0; i < kNumTribs; ++i) {
        writeInt16ParamXML(element, *mMETrib[i]);
        writeInt16ParamXML(element, *mAuxTrib[i]);
        writeInt16ParamXML(element, *mLapTrib[i]);
        writeInt16ParamXML(element, *mBusIsoMETrib[i]);
        writeInt16ParamXML(element, *mBusIsoAuxTrib[i]);
    }
    for (auto& level : mLevels) writeInt16ParamXML(element, *level);
}

void CFrameTallyCalc::readXml(CNVXmlNodeRef element) {
    // A null element (an object missing from an operator's file) gives the
    // defaults.
    loadParamNode(element, mNameParam);
    readBoolParamXML(element, mOn);
    readInt16ParamXML(element, mType);
    readInt16ParamXML(element, mSuite);
    for (int i = 0; i < kNumTribs; ++i) {
        readInt16ParamXML(element, *mMETrib[i]);
        readInt16ParamXML(element, *mAuxTrib[i]);
        readInt16ParamXML(element, *mLapTrib[i]);
        readInt16ParamXML(element, *mBusIsoMETrib[i]);
        readInt16ParamXML(element, *mBusIsoAuxTrib[i]);
    }
    for (auto& level : mLevels) readInt16ParamXML(element, *level);
    // Has to wait until the type is loaded. In a suite's on-air calculation a type of 1 gives
    // kOnAirPublish, while 2 gives kBusIso and publishes nothing.
    const Strategy loaded = strategyOf(mType.get());
    mStrategy = loaded == kOnAir && mPublishesOnAir ? kOnAirPublish : loaded;
}
