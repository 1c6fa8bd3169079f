/*
 * Each field, fieldUpdate rebuilds the tally graph from the contributions of M/Es, external DPM,
 * output groups and still store, runs the calculations on it and then updates the relay blocks.
 * While the serial port is open, it also queues changed records, periodic refreshes and source
 * names for the stream. The manager owns all these objects and routes messages to the calculations
 * and relay blocks through mChildren. It also translates a suite's slots into graph nodes, where
 * node 0 stands for none. The order of steps within a field matters, because later ones read what
 * earlier ones left.
 */
#include "devices/tally/FrameTallyMgr.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "devices/tally/FrameTallyCalc.h"
#include "devices/tally/FrameTallyRelayBlk.h"
#include "devices/tally/TallyContribs.h"
#include "devices/tally/TallyHost.h"
#include "frame/api/HardwareSupport/TallyRelayServices.h"
#include "hal/ReferenceStatus.h"
#include "nv/NVParamXml.h"

using namespace tally;

namespace {

// First positions of the calculations and the relay blocks in mChildren. The frame IDs given to
// the children carry the same numbers, so the two must change together.
constexpr int kCalcTier = 1, kBlockTier = 7;
// Calculation numbers start at 1; number k is kept in mCalcs[k - 1].
constexpr int kSuite1OnAirCalc = 1, kSuite2OnAirCalc = 6;
constexpr int kAuxLevel = 5;
constexpr int kNumAuxBuses = 46;

// Suites count from 0 here and in the lookups, but from 1 in setSuiteMEMapping.
bool validSuite(int32_t suite) { return suite == 0 || suite == 1; }

// The channel table's data type of the settings it hands over.
constexpr uint32_t kObjectPointerData = 11;

}  // namespace

CFrameTallyMgr::CFrameTallyMgr(const CDeviceID& did, const CFrameID& fid, CTallyHost* host)
    : CFrFeatureXmlContainer(did, fid, "TallyMgr", "1"), mHost(host), mGraph(new CTallyGraph) {
    mName = "CFrameTallyMgr";
    for (int m = 0; m < kNumMEs; ++m) {
        mME[m] = new CTallyMEContrib(uint16_t(m), this);
        mME[m]->assignBusNodes();
    }
    // Each source stands for itself at first. Entry 0 is filled as well, since sources are
    // numbered from 1 to kNumSources.
    for (int n = 0; n <= kNumSources; ++n) mSourceMap[n] = uint16_t(n);
    mExtDpm = new CTallyExtDpmContrib(this);
    for (int g = 0; g < kNumOutputGroups; ++g) mGroups[g] = new CTallyOutputGroup(uint32_t(g), this);
    mStillStore = new CTallyStillStoreContrib(this);
    for (int k = 1; k <= kNumCalcs; ++k) {
        mCalcs[k - 1] = new CFrameTallyCalc(CDeviceID(kDIDTallyCalc, uint32_t(k), 0),
                                            CFrameID(fid, uint16_t(kCalcTier + k - 1)), mObjMap, k, this);
        mChildren[kCalcTier + k - 1] = mCalcs[k - 1];
    }
    // Needs the calculations created above, because it looks them up by number.
    setUpOnAirCalc(kSuite1OnAirCalc);
    setUpOnAirCalc(kSuite2OnAirCalc);
    CTallyRelayServices& relays = CTallyRelayServices::instance();
    for (int b = 0; b < kNumRelayBlocks; ++b) {
        mBlocks[b] = new CFrameTallyRelayBlk(CDeviceID(kDIDRelayBlk, uint32_t(b + 1), 0),
                                             CFrameID(fid, uint16_t(kBlockTier + b)), mObjMap, uint32_t(b), this,
                                             relays);
        mChildren[kBlockTier + b] = mBlocks[b];
    }
    for (int s = 0; s < kNumMEs; ++s) {
        // The first suite starts with slot s on M/E s. The second starts with no M/E at all, so
        // its M/E lookups answer node 0 until setSuiteMEMapping fills a slot.
        mSuiteME[0][s].store(s, std::memory_order_relaxed);
        mSuiteME[1][s].store(-1, std::memory_order_relaxed);
    }
    // Idle until a port is open; it lives as long as the manager.
    mSerial.startAndWait();
}

// Deletes in the reverse order of creation, after emptying the routing table so that it holds no
// pointer to a deleted child.
CFrameTallyMgr::~CFrameTallyMgr() {
    for (CIOCMailBox*& child : mChildren) child = nullptr;
    for (CFrameTallyRelayBlk*& block : mBlocks) {
        delete block;
        block = nullptr;
    }
    for (CFrameTallyCalc*& calc : mCalcs) {
        delete calc;
        calc = nullptr;
    }
    delete mStillStore;
    for (CTallyOutputGroup* group : mGroups) delete group;
    delete mExtDpm;
    for (CTallyMEContrib* me : mME) delete me;
}

uint32_t CFrameTallyMgr::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildren,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrameTallyMgr::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            return setParamValue(msg);
        case kIOCOpTypeGetParamObject:
            // The key is the PID, the device ID and the CPID together. An entry that is not a
            // CParam is answered like a missing one.
            msg.mResultParam = dynamic_cast<CParam*>(
                mObjMap.find(msg.mPID, msg.mTargetDID.getIDValue(), static_cast<uint32_t>(msg.mCPID)));
            return msg.mResultParam ? kIOCSuccess : kIOCOpTypeNotSupported;
        case kIOCOpTypeGetEventObject:
            msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
            return msg.mResultEvent ? kIOCSuccess : kIOCOpTypeNotSupported;
        case kIOCOpTypeOpActionCustom:
            // 0: the channel table gives the stream its channel and the line's
            // settings; 1: it takes it back.
            if (msg.mCustomAction == CSerialChannelHold::kActionTake) {
                mSerialChannel.apply(msg);
                // The cast is valid only for data marked as an object pointer; with other data the
                // channel is taken but no port is opened. The channel number is the low 16 bits
                // read as signed, so 0xFFFF becomes -1.
                if (msg.mCustomData && msg.mCustomDataType == kObjectPointerData)
                    openSerialTally(static_cast<CSerialPortSettings*>(msg.mCustomData), int32_t(int16_t(msg.mArg[1])));
                return kIOCSuccess;
            }
            if (msg.mCustomAction == CSerialChannelHold::kActionGiveUp) {
                mSerialChannel.apply(msg);
                closeSerialTally();
                return kIOCSuccess;
            }
            return kIOCOpTypeNotSupported;
        case kIOCOpTypeNVSave:
        case kIOCOpTypeUserFileSave:
            // Without an element nothing is written, yet the message still succeeds with status 0;
            // loading below does the same.
            if (msg.mXmlElement) xmlBeginObject(*msg.mXmlElement, *this);
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        case kIOCOpTypeNVLoad:
        case kIOCOpTypeUserFileLoad:
            if (msg.mXmlElement) xmlFindObject(*msg.mXmlElement, *this);
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        case kIOCOpTypeIOCReadySet:
            return framemsg::kIOCReadyIgnored;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

void CFrameTallyMgr::writeXml(CNVXmlNodeRef element) {
    if (element.isNull()) return;
    // Each child gets an object of its own inside the manager's element, which readXml looks up
    // again.
    for (CFrameTallyCalc* calc : mCalcs) xmlBeginObject(element, *calc);
    for (CFrameTallyRelayBlk* block : mBlocks) xmlBeginObject(element, *block);
}

void CFrameTallyMgr::readXml(CNVXmlNodeRef element) {
    // A null element (an object missing from an operator's file) gives the
    // defaults.
    for (CFrameTallyCalc* calc : mCalcs) xmlFindObject(element, *calc);
    for (CFrameTallyRelayBlk* block : mBlocks) xmlFindObject(element, *block);
}

void CFrameTallyMgr::fieldUpdate() {
    // Edges kept from the last field would go on tallying routes that no longer exist.
    mGraph->clear();
    if (mHost) mHost->beginField();
    mExtDpm->fieldUpdate();
    for (CTallyMEContrib* me : mME) me->fieldUpdate();
    // Uses the parameters of the on-air calculations and not their results, so it can run before
    // them. Whatever asks isOnAirRoot earlier in the field still sees the last field's roots.
    computeOnAirRoots();
    for (CTallyOutputGroup* group : mGroups) group->fieldUpdate();
    mStillStore->fieldUpdate();
    // Runs once all contributions are in, since the calculations walk the graph. The relay blocks
    // follow, so that combineCalcResults gives them this field's results.
    for (CFrameTallyCalc* calc : mCalcs) calc->fieldUpdate();
    // Every reference rate other than 50 counts as 60, including 0.
    const uint32_t rate = gReferenceRate.load(std::memory_order_relaxed) == 50 ? 50 : 60;
    for (CFrameTallyRelayBlk* block : mBlocks) block->fieldUpdate(rate);
    if (mSerial.isPortOpen()) serialStep();
}

// ---- the serial stream ----

bool CFrameTallyMgr::openSerialTally(CSerialPortSettings* settings, int32_t channel) {
    // A second open is refused and leaves the running stream as it is.
    if (mSerial.isPortOpen()) return false;
    return mSerial.open(settings, channel) == 0;
}

bool CFrameTallyMgr::closeSerialTally() {
    if (!mSerial.isPortOpen()) return false;
    return mSerial.close() == 0;
}

// Spreads the changed records over the fields by a byte count. mByteBudget holds the bytes still
// owed for the last batch, and each field pays off one field budget. With a field budget of 20, a
// batch of 52 bytes leaves 32, then 12, then -8, so the third field after it may queue again.
void CFrameTallyMgr::serialStep() {
    if (mSendStartMarkers) {
        mSerial.queueStartMarkers();
        mSendStartMarkers = false;
    }
    mByteBudget -= mSerial.getFieldBudget();
    bool changed = false;
    if (mByteBudget < 1) {
        // Drops what is left below zero, so that quiet fields do not save up for a larger batch
        // later.
        mByteBudget = 0;
        mByteBudget += queueChangedRecords(changed);
    }
    // The refresh record goes out whether it changed or not and is not charged to the byte budget.
    // Its end marker also closes any changed records queued just before, so one marker is enough.
    if (mSerial.isRefreshDue()) {
        queueRefreshRecord();
        mSerial.queueEndMarker();
    } else if (changed) {
        mSerial.queueEndMarker();
    }
    if (mSerial.isNameDue())
        for (int i = 0; i < 3; ++i) queueSourceNameRecord();
    // Comes last, when all bytes of this field are queued.
    mSerial.pulse();
}

namespace {
// Bytes queued; the record's change counts whether or not the queue took it.
template <int N>
int32_t queueIfChanged(CFrameTallySerial& serial, CTallyRecord<N>& record, bool& changed) {
    // Leaves the flag alone when nothing changed, so that one flag can be passed through several
    // calls and collect their changes.
    if (!record.isRecordChanged()) return 0;
    changed = true;
    return serial.queueBytes(record.getRecordToQueue(), N);
}

// The first changed record of a row of contributions.
template <class Contrib>
int32_t queueFirstChanged(CFrameTallySerial& serial, Contrib* const* row, int n, bool& changed) {
    for (int i = 0; i < n; ++i) {
        // A flag of its own for each record, because the caller's may already be true from an
        // earlier one and would end the search too soon.
        bool mine = false;
        const int32_t queued = queueIfChanged(serial, row[i]->record(), mine);
        // Stops at the first changed record even if the queue took none of it. If entries 1 and 3
        // changed, 1 goes now and 3 waits for a later batch.
        if (mine) {
            changed = true;
            return queued;
        }
    }
    return 0;
}
}  // namespace

// Takes at most one M/E, the external DPM, the still store and one output group. With the lengths
// used in queueRefreshRecord that is 40 + 14 + 10 + 12 = 76 bytes at most.
int32_t CFrameTallyMgr::queueChangedRecords(bool& changed) {
    changed = false;
    int32_t queued = queueFirstChanged(mSerial, mME, kNumMEs, changed);
    queued += queueIfChanged(mSerial, mExtDpm->record(), changed);
    queued += queueIfChanged(mSerial, mStillStore->record(), changed);
    return queued + queueFirstChanged(mSerial, mGroups, kNumOutputGroups, changed);
}

void CFrameTallyMgr::queueRefreshRecord() {
    // One record per call in a cycle of 13: 0 to 4 are the M/Es, 5 the external DPM, 6 the still
    // store and 7 to 12 the output groups 0 to 5.
    const int i = mRefreshIndex;
    if (i <= 4)
        mSerial.queueBytes(mME[i]->record().getRecordToQueue(), 40);
    else if (i == 5)
        mSerial.queueBytes(mExtDpm->record().getRecordToQueue(), 14);
    else if (i == 6)
        mSerial.queueBytes(mStillStore->record().getRecordToQueue(), 10);
    else
        mSerial.queueBytes(mGroups[i - 7]->record().getRecordToQueue(), 12);
    mRefreshIndex = i >= 12 ? 0 : i + 1;
}

void CFrameTallyMgr::queueSourceNameRecord() {
    const uint16_t n = mNextNameSource;
    const uint16_t s = mSourceMap[n];
    // Clears both name fields, 12 bytes from offset 3 and 6 bytes from offset 15, so that a short
    // name leaves no characters of the source before it.
    std::memset(mNameRecord + 3, 0, 18);
    char longName[25] = {};
    char shortName[20] = {};
    std::string own;
    if (mHost) mHost->getSourceNames(s, own, longName, shortName);
    // The source's own name wins over the long name. Without a host all names stay empty and a
    // blank record is sent.
    const char* name = own.empty() ? longName : own.c_str();
    // The search is bounded by the buffer, so a name that fills it without a terminator is not
    // read past its end.
    const size_t nameLength = own.empty() ? strnlen(longName, sizeof longName) : own.size();
    // Longer names are cut: of 15 characters the first 12 are sent, with no terminator.
    std::memcpy(mNameRecord + 3, name, std::min<size_t>(nameLength, 12));
    std::memcpy(mNameRecord + 15, shortName, std::min<size_t>(strnlen(shortName, sizeof shortName), 6));
    mNameRecord[2] = uint8_t(n);
    mSerial.queueBytes(mNameRecord, sizeof mNameRecord);
    // Wraps from the last source to 1, so source 0 has no turn.
    mNextNameSource = uint16_t(n + 1 > kNumSources ? 1 : n + 1);
}

// ---- suites ----

void CFrameTallyMgr::setSuiteMEMapping(const CDeviceID& physical, const CDeviceID& slot, uint32_t suite) {
    // An ID of all ones means that the slot loses its M/E, stored as -1. Otherwise the low four
    // bits are the index, so an ID ending in hex 2 gives M/E 2.
    const int32_t m = physical.getIDValue() == 0xFFFFFFFFu ? -1 : int32_t(physical.getIDValue() & 0xFu);
    const int32_t s = int32_t(slot.getIDValue() & 0xFu);
    if (m >= kNumMEs || s >= kNumMEs) return;
    // The suite is 1 or 2 here and is shifted to the 0 or 1 that getPhysicalME expects; other
    // numbers are ignored. Each slot is stored on its own, so a reader may see some slots changed
    // before others.
    if (suite == 1 || suite == 2) mSuiteME[suite - 1][s].store(m, std::memory_order_relaxed);
}

int32_t CFrameTallyMgr::getPhysicalME(int32_t suite, uint32_t slot) const {
    if (!validSuite(suite) || slot >= uint32_t(kNumMEs)) return -1;
    return mSuiteME[suite][slot].load(std::memory_order_relaxed);
}

// ---- nodes ----

uint32_t CFrameTallyMgr::getMEOutputNode(int32_t suite, int32_t slot, int32_t j) const {
    // Suite and slot are first translated to the physical M/E, because nodes are numbered by
    // physical M/E. If slot 1 holds M/E 2, its output 3 is kMEOutputBase + 2 * kMEOutputsPerME +
    // 3.
    const int32_t p = slot < 0 ? -1 : getPhysicalME(suite, uint32_t(slot));
    if (j < 0 || j >= int32_t(kMEOutputsPerME) || p < 0) return 0;
    return kMEOutputBase + kMEOutputsPerME * uint32_t(p) + uint32_t(j);
}

// A bus index above 15 would name the next M/E's first bus: none.
uint32_t CFrameTallyMgr::getMEBusNode(int32_t suite, int32_t slot, int32_t j) const {
    const int32_t p = slot < 0 ? -1 : getPhysicalME(suite, uint32_t(slot));
    if (j < 0 || j >= int32_t(kMEBusesPerME) || p < 0) return 0;
    return kMEBusBase + kMEBusesPerME * uint32_t(p) + uint32_t(j);
}

uint32_t CFrameTallyMgr::getMELookAheadNode(int32_t suite, int32_t slot, int32_t j) const {
    const int32_t p = slot < 0 ? -1 : getPhysicalME(suite, uint32_t(slot));
    // The upper bound keeps the index within this M/E's own block of look-ahead nodes.
    if (j < 0 || j >= int32_t(kLookAheadPerME) || p < 0) return 0;
    return kLookAheadBase + kLookAheadPerME * uint32_t(p) + uint32_t(j);
}

uint32_t CFrameTallyMgr::getAuxSlotNode(int32_t suite, int32_t slot) const {
    return slot == -1 ? 0 : getAuxSlotOutputNode(suite, slot);
}

uint32_t CFrameTallyMgr::getAuxSlotOutputNode(int32_t suite, int32_t slot) const {
    // Tributary values arrive here unchecked, so both ends of the slot range are tested before the
    // map is read.
    if (!validSuite(suite) || slot < 0 || slot >= kNumAuxSlots) return 0;
    return mAuxSlotMap[suite][slot];
}

void CFrameTallyMgr::setAuxSlotOutputNode(int32_t suite, int32_t slot, uint32_t node) {
    if (validSuite(suite) && slot >= 0 && slot < kNumAuxSlots) mAuxSlotMap[suite][slot] = node;
}

bool CFrameTallyMgr::isOnAirRoot(int32_t suite, uint32_t index) const {
    return validSuite(suite) && index < uint32_t(kNumSources) && mRoots[suite][index] != 0;
}

uint8_t CFrameTallyMgr::getPublished(int32_t suite, uint32_t node) const {
    return validSuite(suite) && node < uint32_t(kNumNodes) ? mPublished[suite][node] : 0;
}

// ---- the graph ----

void CFrameTallyMgr::addExternalDpmEdges(uint16_t source) {
    const int32_t count = mExtDpm->getListCount(source);
    // Adds one edge for each list entry; an empty list adds none.
    for (int k = 0; k < count; ++k) addTallyEdge(source, mExtDpm->getListEntry(source, k));
}

bool CFrameTallyMgr::isExternalDpmListEmpty(uint16_t source) const { return mExtDpm->getListCount(source) < 1; }

// ---- calculations ----

void CFrameTallyMgr::setUpOnAirCalc(int k) {
    CFrameTallyCalc* calc = getCalc(k);
    // Calculation 1 serves suite 0 and calculation 6 serves suite 1.
    if (calc) calc->setUpOnAir(k == kSuite1OnAirCalc ? 0 : 1);
}

void CFrameTallyMgr::computeOnAirRoots() {
    const bool multi = mHost && mHost->isMultiSuitesOn();
    for (int32_t suite = 0; suite < 2; ++suite) {
        if (suite == 1 && !multi) break;
        CFrameTallyCalc* calc = mCalcs[suite == 0 ? kSuite1OnAirCalc - 1 : kSuite2OnAirCalc - 1];
        uint8_t* roots = mRoots[suite];
        // Starts from nothing each field, so that roots of an earlier level or tributary do not
        // linger.
        std::fill(roots, roots + kNumSources, uint8_t(0));
        const int16_t level = calc->levelParam(CFrameTallyCalc::kOnAirLevel).get();
        if (level == -1) continue;
        if (level == kAuxLevel) {
            for (int i = 0; i < CFrameTallyCalc::kNumTribs; ++i) {
                const int16_t a = calc->auxTrib(i).get();
                if (a >= 0 && a < kNumSources) roots[a] = 1;
            }
            continue;
        }
        // A level without a physical M/E leaves the suite with no roots. With the default level 3
        // on M/E 3 and tributaries 0 to 3, the loop marks the first four output nodes of M/E 3.
        const int32_t p = level < 0 ? -1 : getPhysicalME(suite, uint32_t(level));
        if (p < 0) continue;
        for (int i = 0; i < CFrameTallyCalc::kNumTribs; ++i) {
            const int16_t j = calc->meTrib(i).get();
            if (j >= 0 && j < int16_t(kMEOutputsPerME)) roots[kMEOutputBase + kMEOutputsPerME * uint32_t(p) + j] = 1;
        }
    }
}

// The flags are indexed by calculation number, so the array needs kNumCalcs + 1 entries and entry
// 0 is not read. Calculations that are off are left out because their results are old.
void CFrameTallyMgr::combineCalcResults(Result& target, const bool* flags) const {
    target.clear();
    for (int k = 1; k <= kNumCalcs; ++k)
        if (flags[k] && mCalcs[k - 1]->isOn()) target.orWith(mCalcs[k - 1]->getResult());
}

void CFrameTallyMgr::publishSourceOnAir(const Result& result, int32_t suite) {
    if (!validSuite(suite)) return;
    for (int s = 0; s < 4; ++s) {
        if (!mME[s]->isMEActive()) continue;
        const int32_t p = getPhysicalME(suite, uint32_t(s));
        if (p >= 0 && p < kNumMEs) mME[p]->applyBusOnAir(result, false);
    }
    if (mHost) {
        for (int i = 0; i < kNumAuxBuses; ++i) {
            // A channel outside the range of the DPM outputs means that the bus has none, and its
            // state is left alone.
            const int c = mHost->getAuxBusExtDpmChannel(i);
            if (c >= 0 && c < CTallyExtDpmContrib::kNumOutputs)
                mHost->setAuxBusOnAir(i, suite, mExtDpm->getOutputOnAir(c));
        }
    }
    for (int n = 1; n <= kNumSources; ++n) {
        // Passes on only what changed since the last call for this suite. The raw values are
        // compared, so a step from 1 to 3 calls the host again although both count as on air.
        if (result.n[n] == mPublished[suite][n]) continue;
        mPublished[suite][n] = result.n[n];
        if (mHost) mHost->setSourceOnAir(mSourceMap[n], result.n[n] != 0, suite);
    }
}
