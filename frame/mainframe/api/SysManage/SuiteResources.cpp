// Suite resources: control points given to and taken from panel
// connections, the suites' requests for devices and pooled units, and the
// notifications that each change of an assignment sends.
//
// The requests run under "ResourceAssign Mutex" and "SuiteAssignMutex",
// taken by the root's event dispatch; the directory and the pools lock
// themselves.
#include <iostream>

#include "config/SystemConfig.h"
#include "devices/tally/FrameTallyMgr.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "nv/PIEventData.h"
#include "suite/SuiteProfile.h"

namespace {

// Big-endian words of the event data; false when the data is shorter.
bool eventU32(const CpiEventData& event, size_t offset, uint32_t& value) {
    // The size test runs before any byte is read, so short or absent data returns false and leaves
    // value as the caller set it. Callers use that to keep a default for an optional word.
    const uint8_t* d = event.getData();
    if (!d || event.getDataSize() < offset + 4) return false;
    value = (uint32_t(d[offset]) << 24) | (uint32_t(d[offset + 1]) << 16) | (uint32_t(d[offset + 2]) << 8) |
            uint32_t(d[offset + 3]);
    return true;
}

// Signed big-endian pair with the same short-data rule. The bytes FF FF give -1, which
// designatorOfCode accepts as a real code, so success is told by the return value and not by the
// number.
bool eventI16(const CpiEventData& event, size_t offset, int16_t& value) {
    const uint8_t* d = event.getData();
    if (!d || event.getDataSize() < offset + 2) return false;
    value = int16_t((uint16_t(d[offset]) << 8) | d[offset + 1]);
    return true;
}

// Indexed by the directory's release answer. Answer 1 is success and has no text, so a reader must
// test both the range and the null entry before printing.
const char* const kReleaseFailures[4] = {" Undefined Error.", nullptr, " Bad CPID", " DID not acquired."};

// releaseCore's answer for a device that could not be resolved.
constexpr uint32_t kReleaseNotResolved = 4;

}  // namespace

// ---- designators ----

int CSysResourceMgr::designatorOfCode(int16_t code) {
    // Codes -1, 0 and 1 are special cases and the rest shift by two: code 2 gives designator 4 and
    // code 7 gives 9. Designator 3 is never produced, and any other code gives -1, which callers
    // must reject before using it as a holder.
    if (code == -1) return 1;
    if (code == 0 || code == 1) return 2;
    if (code >= 2 && code <= 7) return code + 2;
    return -1;
}

// Unlike the event codes, selectors are already numbered like designators: 3 folds into 2, 4 to 9
// pass unchanged, and 0 or anything above 9 gives -1.
int CSysResourceMgr::designatorOfSelector(uint32_t selector) {
    if (selector == 1) return 1;
    if (selector == 2 || selector == 3) return 2;
    if (selector >= 4 && selector <= 9) return int(selector);
    return -1;
}

// Zero-based suite index. Without a directory it answers 0, so status reports then go to the first
// suite.
int CSysResourceMgr::suiteIndexOf(int16_t cpid) const {
    return mSysDirectory ? int(mSysDirectory->getSuiteIndex(cpid)) : 0;
}

// Each request ends here with its own pair of numbers, success first: 2 or 3 for acquire, 5 or 6
// for release, 8 or 9 for acquire desired, 11 or 12 for release undesired, 14 or 15 for release
// all. A suite without a state object is skipped.
void CSysResourceMgr::setAssignStatus(int suite, uint16_t status) {
    if (CFrFeatureSuiteState* state = getSuiteState(suite)) state->setSuiteAssignStatus(status);
}

// ---- control points ----

uint16_t CSysResourceMgr::getCPID(uint32_t ipAddress, uint32_t& suiteIndex, const char* designation) {
    // The address selects the designator, and the directory turns that into a control point.
    // Without a configuration the default connect info is used.
    const uint32_t designator = mSystemConfig ? mSystemConfig->getSuiteConnectInfo(ipAddress) : CSystemConfig::kDefaultConnectInfo;
    const int16_t cpid = mSysDirectory ? mSysDirectory->addAccessConnection(designator) : int16_t(-1);
    // A refused connection answers 0xFFFF, with suiteIndex untouched and neither the listeners nor
    // the system state told. Past this line the directory is known to exist, since only it can
    // supply a non-negative number.
    if (cpid < 0) return 0xFFFF;
    mConnectionListeners.notifyConnectionOpened(uint16_t(cpid));
    suiteIndex = mSysDirectory->getSuiteIndex(cpid);
    if (mSysState) {
        mSysState->addPanelConnection(uint16_t(cpid), ipAddress, designation ? designation : "");
        mSysState->setControlPointAccess(uint16_t(cpid), ipAddress, uint16_t(designator));
    }
    return uint16_t(cpid);
}

// Listeners are told of the close whether or not the directory held the connection; only the
// return value says if an entry was freed.
bool CSysResourceMgr::connectionClosed(uint16_t cpid) {
    if (mSysState) mSysState->removePanelConnection(cpid);
    const bool freed = mSysDirectory && mSysDirectory->removeAccessConnection(int16_t(cpid));
    mConnectionListeners.notifyConnectionClosed(cpid);
    return freed;
}

// ---- the core release ----

uint32_t CSysResourceMgr::releaseCore(const CDeviceID& device, int16_t holder, const char* where) {
    CFrameMsg msg;
    msg.mTargetDID = device;
    msg.mCPID = holder;
    // checkAccess also resolves the message: notifySuiteRelease later reads the frame ID and
    // device ID from it. A target that is not local stops here, before anyone has been notified.
    if (!mSysDirectory || mSysDirectory->checkAccess(msg) != CSysDirectory::kAccessLocal) {
        std::cout << "ERROR in CSysResourceMgr::" << where << "(), where target was not resolved prior to release"
                  << std::endl;
        return kReleaseNotResolved;
    }
    // The notifications go out before the directory drops the assignment, because the M/E branch
    // of assignmentChangeNotify resolves the device again through this holder and needs it to be
    // still assigned.
    assignmentChangeNotify(device, holder, false);
    notifySuiteRelease(msg);
    refreshAfterAssignment();
    const uint32_t answer = mSysDirectory->releaseWorkBufferDevice(device, holder);
    // assignmentChangeNotify marks routing for a DVE only on assignment, so the release has to
    // mark it here.
    if (device.getKind() == kDIDDve) markRoutingChanged();
    return answer;
}

// ---- acquiring ----

bool CSysResourceMgr::acquireFor(const CDeviceID& device, int16_t holder, const CDeviceID& second) {
    // The directory must accept the assignment first; on refusal nothing has been sent and nothing
    // needs undoing. The notifications after it can then resolve the device through its new
    // holder.
    if (!mSysDirectory || !mSysDirectory->assignWorkBufferDevice(device, holder, second)) return false;
    assignNotify(device, holder, suiteIndexOf(holder));
    refreshAfterAssignment();
    assignmentChangeNotify(device, holder, true);
    return true;
}

// Event data holds the device in bytes 0 to 3, an optional second device in bytes 4 to 7 and, for
// event 1208 only, a holder code in bytes 8 and 9. The status goes to the sender's suite even when
// the code names a holder in the other one.
bool CSysResourceMgr::eventSuiteAcquireResource(CpiEventData& event) {
    const int16_t sender = int16_t(event.mControlPoint);
    const int reportSuite = suiteIndexOf(sender);
    uint32_t did = 0, second = kDIDNoneValue;
    bool done = false;
    if (eventU32(event, 0, did)) {
        // The result is ignored on purpose of the default: with fewer than eight bytes, second
        // stays kDIDNoneValue.
        eventU32(event, 4, second);
        int16_t holder = sender;
        int16_t code = 0;
        if (event.mEventID == 1208 && event.getDataSize() >= 10 && eventI16(event, 8, code))
            holder = int16_t(designatorOfCode(code));
        // The sender is the holder unless a 1208 code replaced it. Code 3 gives holder 5, while
        // code 8 gives -1 and the acquire fails without reaching the directory.
        done = holder >= 0 && acquireFor(CDeviceID(did), holder, CDeviceID(second));
    }
    // Published after failures too, so the state objects are refreshed before the status that ends
    // the request.
    publishAssignments();
    setAssignStatus(reportSuite, done ? 2 : 3);
    return done;
}

// Same acquire for a caller that has a selector instead of a panel event. The status goes to the
// suite of the designator; an unknown selector, or a designator of no suite, reports to suite
// index 0.
bool CSysResourceMgr::acquireResource(uint32_t selector, const CDeviceID& device, const CDeviceID& second) {
    const int designator = designatorOfSelector(selector);
    const int reportSuite = designator > 0 ? int(CSysDirectory::getSuiteOfDesignator(uint32_t(designator))) - 1 : 0;
    const bool done = designator > 0 && acquireFor(device, int16_t(designator), second);
    publishAssignments();
    setAssignStatus(reportSuite < 0 ? 0 : reportSuite, done ? 2 : 3);
    return done;
}

// ---- releasing ----

bool CSysResourceMgr::eventSuiteReleaseResource(CpiEventData& event) {
    const int16_t sender = int16_t(event.mControlPoint);
    const int reportSuite = suiteIndexOf(sender);
    uint32_t did = 0;
    bool done = false;
    // The release event carries no second device, so the code of event 1209 sits in bytes 4 and 5,
    // not 8 and 9 as in the acquire event.
    if (eventU32(event, 0, did)) {
        int16_t holder = sender;
        int16_t code = 0;
        if (event.mEventID == 1209 && event.getDataSize() > 5 && eventI16(event, 4, code))
            holder = int16_t(designatorOfCode(code));
        done = holder >= 0 && releaseCore(CDeviceID(did), holder, "eventSuiteReleaseResource") == 1;
    }
    publishAssignments();
    setAssignStatus(reportSuite, done ? 5 : 6);
    return done;
}

// Only answer 1 from releaseCore counts as released; an unresolved device (4) and the directory's
// other answers all end in status 6.
bool CSysResourceMgr::releaseResource(uint32_t selector, uint32_t did) {
    const int designator = designatorOfSelector(selector);
    const int reportSuite = designator > 0 ? int(CSysDirectory::getSuiteOfDesignator(uint32_t(designator))) - 1 : 0;
    const bool done = designator > 0 && releaseCore(CDeviceID(did), int16_t(designator), "releaseResource") == 1;
    publishAssignments();
    setAssignStatus(reportSuite < 0 ? 0 : reportSuite, done ? 5 : 6);
    return done;
}

bool CSysResourceMgr::releaseAllGpiOutputs() {
    if (!mSysDirectory) return true;
    for (uint32_t output = 0; output < uint32_t(kNumGpiOutputs); ++output) {
        const CDeviceID gpi(kDIDGPIOut, output, 0);
        // Resolving first skips outputs that this designator does not hold, which releaseCore
        // would otherwise report as errors. The values 2 and 4 can serve as selectors as well,
        // since designatorOfSelector returns both unchanged.
        for (int16_t map : {int16_t(2), int16_t(4)})
            if (mSysDirectory->resolveLogicalDID(map, gpi).isValid()) releaseResource(uint32_t(map), gpi.getIDValue());
    }
    return true;
}

// Takes what is free for the sender's suite: an M/E if the directory offers one, then a device for
// each unheld unit, then the DPM channels. Single failures are skipped, so status 8 means the pass
// was completed, not that every unit was obtained.
bool CSysResourceMgr::eventSuiteAcquireDesired(CpiEventData& event) {
    const int16_t sender = int16_t(event.mControlPoint);
    const int suite = suiteIndexOf(sender);
    if (suite >= 2 || !mSysDirectory) {
        std::cout << "ERROR INValid suitenum in eventSuiteAcquireDesired data" << std::endl;
        publishAssignments();
        setAssignStatus(suite, 9);
        return false;
    }
    uint32_t logical = 0, physical = 0;
    // acquireME makes the assignment itself, so only the three follow-up steps of acquireFor are
    // repeated here.
    if (mSysDirectory->acquireME(sender, logical, physical)) {
        assignNotify(CDeviceID(logical), sender, suite);
        refreshAfterAssignment();
        assignmentChangeNotify(CDeviceID(logical), sender, true);
    }
    uint32_t key = 0, holder = 0;
    for (bool more = mSysDirectory->getFirstSuiteCU(key, holder); more;
         more = mSysDirectory->getNextSuiteCU(key, holder)) {
        // Holder 0 means no suite has the unit; units already held by either suite are left alone.
        if (holder != 0) continue;
        uint32_t device = 0;
        if (!mSysDirectory->findFreeDevice(key, sender, device)) continue;
        // The free device found is assigned with the unit's key as the second device. If the
        // directory refuses, the walk goes on without notifying anyone.
        if (!mSysDirectory->assignWorkBufferDevice(CDeviceID(device), sender, CDeviceID(key))) continue;
        assignNotify(CDeviceID(device), sender, suite);
        refreshAfterAssignment();
        assignmentChangeNotify(CDeviceID(device), sender, true);
    }
    // The suite takes every free internal DPM channel.
    mIDPMPool.allot(suite, uint16_t(mIDPMPool.getSuiteLimit(suite) + mIDPMPool.getFree()));
    // Must follow allot, because the figures are read back from the pool. With a limit of 3 and 5
    // channels free, the suite asks for 8.
    publishIDPMFigures(suite);
    publishAssignments();
    setAssignStatus(suite, 8);
    return true;
}

// Releases each resource that the suite's profile lists as not desired. The return value is true
// once the walk was possible; a failed release shows only as status 12. A suite without a profile
// has nothing to release and reports 11.
bool CSysResourceMgr::eventSuiteReleaseUndesired(CpiEventData& event) {
    const int16_t sender = int16_t(event.mControlPoint);
    const int suite = suiteIndexOf(sender);
    if (suite >= 2 || !mSysDirectory) {
        std::cout << "ERROR INValid suitenum in eventSuiteAcquireDesired data" << std::endl;
        publishAssignments();
        setAssignStatus(suite, 12);
        return false;
    }
    bool allReleased = true;
    if (CSuiteProfile* profile = getSuiteProfile(suite)) {
        uint32_t key = 0, resource = 0, desired = 0;
        for (bool more = profile->getFirstDesiredResourceItem(key, resource, desired); more;
             more = profile->getNextDesiredResourceItem(key, resource, desired)) {
            if (desired) continue;
            const uint32_t answer = releaseCore(CDeviceID(resource), sender, "eventSuiteReleaseUndesired");
            if (answer == 1) continue;
            allReleased = false;
            // Answer 4 lies beyond the table and was already printed by releaseCore, so the range
            // test both protects the index and avoids a second message.
            if (answer < kReleaseNotResolved && kReleaseFailures[answer])
                std::cout << "RELEASE FAILED deviceID = " << std::hex << resource << std::dec
                          << kReleaseFailures[answer] << std::endl;
        }
    }
    publishAssignments();
    setAssignStatus(suite, allReleased ? 11 : 12);
    return true;
}

// Releases every unit held by the suite of the control point, not only those this control point
// acquired, and then gives back the suite's DPM channels.
bool CSysResourceMgr::releaseAll(uint16_t cpidValue) {
    const int16_t cpid = int16_t(cpidValue);
    const int reportSuite = suiteIndexOf(cpid);
    // A control point that is not connected belongs to no suite.
    const uint32_t suite = mSysDirectory && mSysDirectory->isConnectionInUse(cpid)
                               ? CSysDirectory::getSuiteOfDesignator(mSysDirectory->getConnectionDesignator(cpid))
                               : 0;
    // Suites are counted from 1 here, as the directory's holder values are; the pool and status
    // calls below subtract 1 to get the index.
    if (suite != 1 && suite != 2) {
        std::cout << "ERROR: SURFACE REQUESTING TO RELEASE ALL IS NOT A MEMBER OF EITHER SUITE. NO ACTION TAKEN"
                  << std::endl;
        publishAssignments();
        setAssignStatus(reportSuite, 15);
        return false;
    }
    uint32_t key = 0, holder = 0;
    for (bool more = mSysDirectory->getFirstSuiteCU(key, holder); more;
         more = mSysDirectory->getNextSuiteCU(key, holder)) {
        // The walk yields physical keys, while releaseCore expects the logical device, hence the
        // lookup that follows for each unit of this suite.
        if (holder != suite) continue;
        uint32_t logical = kDIDNoneValue;
        mSysDirectory->findCUItem(key, logical);
        releaseCore(CDeviceID(logical), cpid, "releaseAll");
    }
    publishAssignments();
    // A limit of 0 returns all of the suite's channels to the pool, and the figures are published
    // only afterwards.
    mIDPMPool.allot(int(suite) - 1, 0);
    publishIDPMFigures(int(suite) - 1);
    setAssignStatus(int(suite) - 1, 14);
    return true;
}

// ---- notifications ----

void CSysResourceMgr::assignNotify(const CDeviceID& device, int16_t holder, int suiteIndex) {
    // Tells the device itself which suite it now belongs to, through normal delivery. The
    // assignment stands even if this fails, and a device that does not support the operation is
    // not treated as an error.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSuiteAssignment;
    msg.mTargetDID = device;
    msg.mCPID = holder;
    msg.mArgType = 0;
    msg.mArg[0] = uint32_t(suiteIndex);
    const uint32_t result = deliver(msg);
    if (result != kIOCSuccess && result != kIOCOpTypeNotSupported)
        std::cout << "ERROR: assigned logDID failed to deliver in CSysResourceMgr::assignNotify()" << std::endl;
}

// Expects a message already resolved by checkAccess: the child is picked directly from tier 1 of
// its frame ID instead of going through deliver.
void CSysResourceMgr::notifySuiteRelease(const CFrameMsg& resolved) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeLogicalDIDAssigned;
    msg.mTargetFID = resolved.mTargetFID;
    msg.mTargetDID = resolved.mTargetDID;
    msg.mCPID = resolved.mCPID;
    const uint16_t tier = msg.mTargetFID.mTier[1];
    CFrFeatureBase* child = getChild(tier);
    if (!child) {
        std::cout << "ERROR: Uninitialized pointer in CSysResourceMgr::mIOCList[" << tier << "]" << std::endl;
        return;
    }
    const uint32_t result = child->deliver(msg);
    if (result != kIOCSuccess && result != kIOCOpTypeNotSupported)
        std::cout << "ERROR: assigned logDID failed to deliver in CSysResourceMgr::notifySuiteRelease()" << std::endl;
}

// An M/E's new owner (1 or 2; 0 when released) goes to the tally manager,
// and the assignment or release to the transform-engine allocator (a
// released M/E gives its engines up); a machine's to the source machine
// pool, which tells machine control; the suite profiles take no ownership
// notices yet. A DVE marks the routing changed.
void CSysResourceMgr::assignmentChangeNotify(const CDeviceID& device, int16_t holder, bool assigned) {
    switch (device.getKind()) {
        case kDIDME: {
            CFrameMsg msg;
            msg.mTargetDID = device;
            msg.mCPID = holder;
            // The M/E must resolve through the holder at this moment, so callers notify after
            // assigning but before releasing. If it does not resolve, none of the three receivers
            // below is told.
            if (!mSysDirectory || mSysDirectory->checkAccess(msg) != CSysDirectory::kAccessLocal) {
                std::cout << "ERROR:CSysResourceMgr::assignmentChangeNotify() case kDIDME failed" << std::endl;
                break;
            }
            // Owner is 1 or 2 for the tally manager, while the allocator and the profile array
            // take owner - 1. Owner 2 thus means index 1, and its profile is passed designator 4.
            const int owner = suiteIndexOf(holder) == 0 ? 1 : 2;
            // A released M/E leaves the suite's slot empty.
            if (mTallyMgr)
                mTallyMgr->setSuiteMEMapping(assigned ? msg.mTargetDID : CDeviceID(0xFFFFFFFFu), device, uint32_t(owner));
            if (mTEAllocator)
                mTEAllocator->meAssignmentChanged(msg.mTargetDID.getIDValue(), uint32_t(owner - 1), assigned);
            // The suite's allocator lends partitions of its attached M/Es only.
            if (CSuiteProfile* profile = mSuiteProfile[owner - 1])
                profile->updateResourceAllocation(int16_t(device.getIDValue() & 0xFu), int16_t(owner == 1 ? 2 : 4),
                                                  assigned ? 1 : 0);
            break;
        }
        case kDIDDve:
            if (assigned) markRoutingChanged();
            break;
        case kDIDMachine:
            if (mSrcMachinePool) {
                // The machine number is in bits 4 to 11 of the identifier; the low four bits are
                // dropped. An identifier ending in 0x125 gives machine 0x12, or 18.
                const uint16_t machine = uint16_t((device.getIDValue() >> 4) & 0xFFu);
                if (assigned)
                    mSrcMachinePool->assign(machine, uint16_t(holder));
                else
                    mSrcMachinePool->release(machine, uint16_t(holder));
            }
            break;
        default:
            break;
    }
}

// The master E-MEMs keep no level assignments yet; the feed counts follow
// the sources the assignment moved.
void CSysResourceMgr::refreshAfterAssignment() { verifyFeedCounts(); }

// Does nothing while no resource manager instance exists.
void CSysResourceMgr::verifyFeedCounts() {
    if (ResourceMgr* router = ResourceMgr::instance()) mFeedCounts.verify(*router, true, false);
}

// Sends the changed units to the system state, or all of them with updateAll, and signals once at
// the end so that readers see one update per pass. The signal is sent even if no unit had changed.
void CSysResourceMgr::publishAssignments(bool updateAll) {
    if (!mSysDirectory || !mSysState) return;
    uint32_t key = 0, logical = 0, assignability = 0;
    uint8_t access = 0;
    bool changed = false;
    for (bool more = mSysDirectory->getFirstChangedCU(key, logical, access, assignability, changed); more;
         more = mSysDirectory->getNextChangedCU(key, logical, access, assignability, changed)) {
        if (updateAll || changed) mSysState->updateAcquisitionInfoItem(key, key, access, logical, assignability);
    }
    mSysState->acquisitionInfoChanged();
}

// Creates the items that publishAssignments later updates under the same keys. The changed flag is
// ignored here, as every unit needs an item, and no change signal is sent.
void CSysResourceMgr::addAllAcquisitionItems() {
    if (!mSysDirectory || !mSysState) return;
    uint32_t key = 0, logical = 0, assignability = 0;
    uint8_t access = 0;
    bool changed = false;
    for (bool more = mSysDirectory->getFirstChangedCU(key, logical, access, assignability, changed); more;
         more = mSysDirectory->getNextChangedCU(key, logical, access, assignability, changed))
        mSysState->addAcquisitionInfoItem(key, key, access, logical, assignability);
}

// Both figures are read from the pool at the time of the call, so an allotment has to be made
// before publishing.
void CSysResourceMgr::publishChromaFigures(int suite) {
    if (!mSysState) return;
    mSysState->setAcquiredCK(suite, mChromaKeyPool.getSuiteLimit(suite));
    mSysState->setAvailCK(mChromaKeyPool.getFree());
}

void CSysResourceMgr::publishIDPMFigures(int suite) {
    if (!mSysState) return;
    mSysState->setAcquiredTE(suite, mIDPMPool.getSuiteLimit(suite));
    mSysState->setAvailTE(mIDPMPool.getFree());
}

void CSysResourceMgr::bumpSuiteDefinitionCount() {
    if (mSystemConfig) mSystemConfig->raiseSuiteDefinitionChangeCount();
}

// Repeats the notifications from the directory's present holders without changing any assignment,
// then publishes the result.
void CSysResourceMgr::resendSuiteAssignments() {
    if (!mSysDirectory) return;
    uint32_t key = 0, suite = 0;
    for (bool more = mSysDirectory->getFirstSuiteCU(key, suite); more;
         more = mSysDirectory->getNextSuiteCU(key, suite)) {
        const CDeviceID unit(key);
        if (unit.getKind() == kDIDCue) continue;
        CFrameMsg msg;
        msg.mTargetDID = unit;
        msg.mResolveTarget = 1;
        msg.mArgType = 0;
        int16_t holder = -1;
        // Suite 1 is sent as index 0 with holder 2, and suite 2 as index 1 with holder 4. A unit
        // held by neither gets the other operation type and keeps holder -1.
        if (suite == 1 || suite == 2) {
            msg.mOpType = kIOCOpTypeSuiteAssignment;
            msg.mArg[0] = suite - 1;
            holder = suite == 1 ? 2 : 4;
        } else {
            msg.mOpType = kIOCOpTypeLogicalDIDAssigned;
        }
        // A unit that does not accept the message is passed over, and the tally, allocator and
        // machine pool notices are not sent for it.
        if (deliver(msg) != kIOCSuccess) continue;
        refreshAfterAssignment();
        assignmentChangeNotify(unit, holder, true);
    }
    publishAssignments();
}
