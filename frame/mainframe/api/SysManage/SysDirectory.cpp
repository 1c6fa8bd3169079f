#include "frame/mainframe/api/SysManage/SysDirectory.h"

#include <atomic>
#include <iostream>
#include <iterator>

#include "emem/MemoryCheck.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PISetData.h"

namespace {

std::atomic<CSysDirectory::AvailableFraction> sAvailableFraction{nullptr};

// The connection an internal sender's designator works through; 1B uses
// 1A's connection.
constexpr int16_t kSenderCPID[kNumSurfaceDesignations] = {-1, 1, 2, 2, 4, 5, 6, 7, 8, 9};

bool validCPID(int16_t cpid) { return cpid >= 0 && cpid < CSysDirectory::kNumCPIDs; }

bool isSetOperation(uint32_t opType) {
    return opType == kIOCOpTypeSetParam || opType == kIOCOpTypeSetList || opType == kIOCOpTypeNVLoad;
}

constexpr uint32_t meDID(uint32_t field) { return (uint32_t(kDIDME) << 24) | field; }

}  // namespace

void CSysDirectory::setAvailableFractionSource(AvailableFraction source) { sAvailableFraction = source; }

CSysDirectory::CSysDirectory() : mMutex(false, "SysDirectoryMutex") {
    for (uint32_t d = 0; d < kNumSurfaceDesignations; ++d) mAccessMap[d].setDesignation(d);
    for (int16_t cpid = 1; cpid < kFirstRemoteCPID; ++cpid) mAccessConnections[cpid] = {true, uint32_t(cpid)};
    CSyncGuard lock(mMutex, INFINITE);
    for (uint32_t d = 1; d < kNumSurfaceDesignations; ++d) rebuild(d);
}

CSysDirectory::~CSysDirectory() = default;

// ---- the access check ----

uint32_t CSysDirectory::checkAccess(CFrameMsg& msg) {
    if (msg.mRouteLocal && !msg.mResolveTarget) return kAccessLocal;
    const bool isSet = isSetOperation(msg.mOpType);
    const uint32_t target = msg.mTargetDID.getIDValue();
    CFrameID fid;
    uint32_t physical = 0;
    CSyncGuard lock(mMutex, INFINITE);
    if (msg.mRouteLocal) {
        // The frame's own message to an object it knows by device
        // identifier only: placed by the base map, never checked.
        if (mAccessMap[kSurfaceWorkBufBase].getCUFrameID(target, isSet, fid, physical) == kAccessForward)
            return kAccessForward;
        msg.mTargetFID = fid;
        return kAccessLocal;
    }
    if (msg.mResolveTarget) {
        const uint32_t answer = mAccessMap[kSurfaceWorkBufBase].getCUFrameID(target, isSet, fid, physical);
        if (answer == kAccessLocal) {
            msg.mTargetFID = fid;
            msg.mLogicalSenderDID = msg.mSenderDID;
        }
        return answer;
    }
    int16_t cpid = msg.mCPID;
    if (cpid == -1) {
        if (!msg.mSenderDID.isValid()) return kAccessForward;
        uint32_t logical = kDIDNoneValue;
        const uint32_t designator = mDIDtoCUItemMap.lookupControlUnit(msg.mSenderDID.getIDValue(), logical);
        if (designator == 0 || designator >= kNumSurfaceDesignations) return kAccessForward;
        cpid = kSenderCPID[designator];
        msg.mLogicalSenderDID.setIDValue(logical);
    }
    if (!validCPID(cpid)) return kAccessForward;
    const uint32_t designator = mAccessConnections[cpid].designator;
    const CLogicalDIDList* map = accessMap(designator);
    if (!map) return kAccessForward;
    uint32_t answer = map->getCUFrameID(target, isSet, fid, physical);
    if (answer == kAccessDenied) {
        const bool analyzerSource = msg.mDataType == kMsgDataSetData && msg.mSetData &&
                                    msg.mSetData->mPID == kPIDAnalyzerSourceInputNumber;
        if (!analyzerSource) return kAccessDenied;
        answer = kAccessLocal;
    }
    if (answer != kAccessLocal) return kAccessForward;
    msg.mTargetFID = fid;
    msg.mTargetDID.setIDValue(physical);
    if (msg.mDataType == kMsgDataSetData && msg.mSetData) {
        msg.mSetData->mViewCPID = cpid;
        msg.mSetData->mViewDesignator = uint8_t(designator);
    }
    return kAccessLocal;
}

int32_t CSysDirectory::getViewSuiteIndex(int16_t cpid) {
    if (!validCPID(cpid)) return -1;
    CSyncGuard lock(mMutex, INFINITE);
    const Connection& entry = mAccessConnections[cpid];
    if (!entry.inUse || !accessMap(entry.designator)) return -1;
    // The frame's own base view counts as the first suite's. An undefined
    // control point (0) is given a few of the first suite's system units to
    // log in with, but is no position of any suite.
    const uint32_t suite =
        entry.designator == kSurfaceWorkBufBase ? 1 : getSuiteOfDesignator(entry.designator);
    if (suite == 0) return -1;
    return isMultiSuites() ? int32_t(suite) - 1 : 0;
}

bool CSysDirectory::isViewCurrent(int16_t cpid, uint32_t designator) {
    if (!validCPID(cpid)) return false;
    CSyncGuard lock(mMutex, INFINITE);
    const Connection& entry = mAccessConnections[cpid];
    return entry.inUse && entry.designator == designator;
}

// ---- items and maps ----

bool CSysDirectory::insertIntoMap(uint32_t did, const CFrameID& fid) {
    CSyncGuard lock(mMutex, INFINITE);
    return mDIDtoCUItemMap.addCUElement(did, fid) == 1;
}

void CSysDirectory::initialize() {
    CSyncGuard lock(mMutex, INFINITE);
    mDIDtoCUItemMap.initialize();
    for (uint32_t d = 1; d < kNumSurfaceDesignations; ++d) rebuild(d);
}

void CSysDirectory::rebuild(uint32_t designator) {
    if (CLogicalDIDList* map = accessMap(designator)) mDIDtoCUItemMap.buildLogicalDIDList(designator, *map);
}

void CSysDirectory::refreshAccessMap(uint32_t designator) {
    CSyncGuard lock(mMutex, INFINITE);
    rebuild(designator);
}

void CSysDirectory::refreshAllAccessMaps() {
    CSyncGuard lock(mMutex, INFINITE);
    for (uint32_t d = 0; d < kNumSurfaceDesignations; ++d) rebuild(d);
}

const CLogicalDIDList& CSysDirectory::getAccessMap(uint32_t designator) const {
    // A designator out of range sees no unit.
    static const CLogicalDIDList kNone;
    return designator < kNumSurfaceDesignations ? mAccessMap[designator] : kNone;
}

// ---- connections ----

int16_t CSysDirectory::addAccessConnection(uint32_t designator) {
    CSyncGuard lock(mMutex, INFINITE);
    const AvailableFraction source = sAvailableFraction.load();
    const double available = source ? source() : CMemoryCheck::availableFraction();
    if (available > 0.05) {
        mMaxAccessConnections = kMaxAccessConnections;
    } else if (mMaxAccessConnections == kMaxAccessConnections) {
        // The first request under pressure is still served.
        mMaxAccessConnections = mNumAccessConnections;
    } else if (mNumAccessConnections >= mMaxAccessConnections) {
        static const char* const kText = "Out of memory, connection rejected";
        if (ResourceMgr* router = ResourceMgr::instance()) router->setStatusMessage(2, kText, 60, 0);
        if (gVGAReportFacility) gVGAReportFacility->report(4, "%s", kText);
        return -1;
    }
    for (int16_t cpid = kFirstRemoteCPID; cpid < kNumCPIDs; ++cpid) {
        Connection& entry = mAccessConnections[cpid];
        if (entry.inUse) continue;
        entry = {true, designator};
        rebuild(designator);
        ++mNumAccessConnections;
        return cpid;
    }
    std::cout << "RESOURCE MANAGER ERROR: EXCEEDED MAXIMUM ACCESS CONNECTIONS" << std::endl;
    return -1;
}

bool CSysDirectory::removeAccessConnection(int16_t cpid) {
    if (cpid < kFirstRemoteCPID) {
        std::cout << "ERROR:CSysDirectory::removeAccessConnection() cannot remove local connections!" << std::endl;
        return false;
    }
    if (cpid >= kNumCPIDs) {
        std::cout << "ERROR:CSysDirectory::removeAccessConnection() called with out of range CPID=" << cpid
                  << std::endl;
        return false;
    }
    CSyncGuard lock(mMutex, INFINITE);
    Connection& entry = mAccessConnections[cpid];
    if (!entry.inUse) return false;
    entry = {false, 0};
    --mNumAccessConnections;
    return true;
}

namespace {

struct EicLoginRow {
    uint32_t designator;
    const char* text;
    uint32_t eicDesignator;
};

const EicLoginRow kMultiSuiteLogins[] = {
    {0, "SUITE 1, SURFACE A BY DEFAULT, NOT A DEFINED CONTROL POINT", 6},
    {2, "SUITE 1, SURFACE A", 6},
    {6, "SUITE 1, SURFACE A", 6},
    {3, "SUITE 1, SURFACE B", 7},
    {7, "SUITE 1, SURFACE B", 7},
    {4, "SUITE 2, SURFACE A", 8},
    {8, "SUITE 2, SURFACE A", 8},
    {5, "SUITE 2, SURFACE B", 9},
    {9, "SUITE 2, SURFACE B", 9},
};

const EicLoginRow kSingleSuiteLogins[] = {
    {2, " SURFACE A", 6},
    {6, " SURFACE A", 6},
    {3, " SURFACE B", 7},
    {7, " SURFACE B", 7},
};

template <size_t N>
const EicLoginRow* findLogin(const EicLoginRow (&rows)[N], uint32_t designator) {
    for (const EicLoginRow& row : rows)
        if (row.designator == designator) return &row;
    return nullptr;
}

const char* logoutText(uint32_t designator) {
    static const char* const kTexts[] = {"UNDEFINED", nullptr, "DEFAULT", "SUITE 1, SURFACE B", "SUITE 2, SURFACE A",
                                         "SUITE 2, SURFACE B"};
    const char* text = designator < sizeof kTexts / sizeof kTexts[0] ? kTexts[designator] : nullptr;
    return text ? text : "INVALID SUITE, SURFACE DESIGNATOR";
}

}  // namespace

void CSysDirectory::eicLogin(int16_t cpid, uint32_t designator) {
    if (!validCPID(cpid)) return;
    CSyncGuard lock(mMutex, INFINITE);
    const bool multi = isMultiSuites();
    const EicLoginRow* row =
        multi ? findLogin(kMultiSuiteLogins, designator) : findLogin(kSingleSuiteLogins, designator);
    std::cout << (multi ? "EIC LOGGED IN AS " : "EIC LOGGED IN USING ");
    if (!row) {
        std::cout << designator << " = INVALID SUITE, SURFACE DESIGNATOR" << std::endl;
        return;
    }
    std::cout << row->text << std::endl;
    mAccessConnections[cpid] = {true, row->eicDesignator};
    rebuild(row->eicDesignator);
}

void CSysDirectory::eicLogout(int16_t cpid, uint32_t designator) {
    if (!validCPID(cpid)) return;
    CSyncGuard lock(mMutex, INFINITE);
    mAccessConnections[cpid] = {true, designator};
    rebuild(designator);
    std::cout << "EIC LOGGED OUT, SURFACE IS " << logoutText(designator) << std::endl;
}

uint32_t CSysDirectory::getSurfaceMapID(int16_t cpid) {
    if (!validCPID(cpid)) {
        std::cout << "ERROR: CSysDirectory::getSurfaceMapID() called with invalid CPID = '" << cpid << "'."
                  << std::endl;
        return kSurface1A;
    }
    CSyncGuard lock(mMutex, INFINITE);
    const Connection& entry = mAccessConnections[cpid];
    if (entry.inUse) return entry.designator;
    std::cout << "ERROR: CSysDirectory::getSurfaceMapID() called with CPID = '" << cpid << "' that is not is use."
              << std::endl;
    return kSurface1A;
}

uint32_t CSysDirectory::getSuiteIndex(int16_t cpid) {
    if (!validCPID(cpid)) return 0;
    CSyncGuard lock(mMutex, INFINITE);
    if (!isMultiSuites()) return 0;
    const Connection& entry = mAccessConnections[cpid];
    const uint32_t suite = getSuiteOfDesignator(entry.inUse ? entry.designator : uint32_t(cpid));
    return suite == 0 ? 0 : suite - 1;
}

uint32_t CSysDirectory::getSuiteOfDesignator(uint32_t designator) {
    const uint32_t group = CUAccessState::groupState(designator);
    return group == CUAccessState::kSuite1 ? 1 : group == CUAccessState::kSuite2 ? 2 : 0;
}

bool CSysDirectory::isConnectionInUse(int16_t cpid) {
    if (!validCPID(cpid)) return false;
    CSyncGuard lock(mMutex, INFINITE);
    return mAccessConnections[cpid].inUse;
}

uint32_t CSysDirectory::getConnectionDesignator(int16_t cpid) {
    if (!validCPID(cpid)) return 0;
    CSyncGuard lock(mMutex, INFINITE);
    return mAccessConnections[cpid].designator;
}

uint32_t CSysDirectory::getNumAccessConnections() {
    CSyncGuard lock(mMutex, INFINITE);
    return mNumAccessConnections;
}

uint32_t CSysDirectory::getMaxAccessConnections() {
    CSyncGuard lock(mMutex, INFINITE);
    return mMaxAccessConnections;
}

// ---- lookups ----

uint32_t CSysDirectory::findCUItem(uint32_t did, uint32_t& logicalOut) {
    CSyncGuard lock(mMutex, INFINITE);
    return mDIDtoCUItemMap.lookupControlUnit(did, logicalOut);
}

CDeviceID CSysDirectory::mapToLogicalDID(const CDeviceID& did) {
    CSyncGuard lock(mMutex, INFINITE);
    return CDeviceID(mDIDtoCUItemMap.mapToLogicalDID(did.getIDValue()));
}

CDeviceID CSysDirectory::resolveLocked(int16_t cpid, uint32_t did) {
    if (!validCPID(cpid)) return CDeviceID();
    const CLogicalDIDList* map = accessMap(mAccessConnections[cpid].designator);
    CFrameID fid;
    uint32_t physical = 0;
    if (!map || map->getCUFrameID(did, false, fid, physical) != 1) return CDeviceID();
    return CDeviceID(physical);
}

CDeviceID CSysDirectory::resolveLogicalDID(int16_t cpid, const CDeviceID& did) {
    if (!validCPID(cpid)) return CDeviceID();
    CSyncGuard lock(mMutex, INFINITE);
    return resolveLocked(cpid, did.getIDValue());
}

CDeviceID CSysDirectory::resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target) {
    if (!sender.isValid()) return CDeviceID();
    CSyncGuard lock(mMutex, INFINITE);
    uint32_t logical = kDIDNoneValue;
    const uint32_t designator = mDIDtoCUItemMap.lookupControlUnit(sender.getIDValue(), logical);
    if (designator == 0 || designator >= kNumSurfaceDesignations) return CDeviceID();
    return resolveLocked(kSenderCPID[designator], target.getIDValue());
}

// ---- assignments ----

void CSysDirectory::addToAccessMaps(const CWorkBufCU& unit, uint32_t physical, bool readOnlyToo) {
    for (uint32_t d = kSurface1A; d <= kSurfaceEIC2B; ++d) {
        const uint32_t permission = unit.mAccess.permission(d);
        if (permission != 3 && !(readOnlyToo && permission == 1)) continue;
        CFrameID fid = unit.mFrameID;
        fid.mFlag = permission == 1 ? 1 : 0;
        mAccessMap[d].add(unit.mLogicalDID, fid, physical);
    }
}

bool CSysDirectory::assignLocked(uint32_t device, int16_t cpid, uint32_t second) {
    const Connection& entry = mAccessConnections[cpid];
    if (!isMultiSuites() || !entry.inUse) return false;
    CWorkBufCU* unit = mDIDtoCUItemMap.assign(device, entry.designator, second);
    if (!unit) return false;
    addToAccessMaps(*unit, second, true);
    return true;
}

bool CSysDirectory::assignWorkBufferDevice(const CDeviceID& device, int16_t cpid, const CDeviceID& secondDevice) {
    if (!validCPID(cpid)) return false;
    CSyncGuard lock(mMutex, INFINITE);
    return assignLocked(device.getIDValue(), cpid, secondDevice.getIDValue());
}

uint32_t CSysDirectory::releaseWorkBufferDevice(const CDeviceID& device, int16_t cpid) {
    if (!validCPID(cpid)) return 0;
    CSyncGuard lock(mMutex, INFINITE);
    if (!isMultiSuites()) return 0;
    const Connection& entry = mAccessConnections[cpid];
    if (!entry.inUse) return 2;
    const uint32_t logical = device.getIDValue();
    uint32_t unit = kDIDNoneValue;
    int result = 0;
    if (!mDIDtoCUItemMap.release(logical, entry.designator, unit, result)) return result == 3 ? 3 : 0;
    // Only the released unit's entries: another position may hold its own
    // unit under the same logical identifier.
    for (uint32_t d = kSurface1A; d <= kSurfaceEIC2B; ++d) mAccessMap[d].remove(logical, unit);
    return 1;
}

bool CSysDirectory::assignRemAux(uint32_t did, uint32_t designator) {
    CSyncGuard lock(mMutex, INFINITE);
    CWorkBufCU* unit = mDIDtoCUItemMap.assignRemAux(did, designator);
    if (!unit) return false;
    addToAccessMaps(*unit, did, false);
    return true;
}

bool CSysDirectory::acquireME(int16_t cpid, uint32_t& logicalOut, uint32_t& physicalOut) {
    if (!validCPID(cpid)) return false;
    CSyncGuard lock(mMutex, INFINITE);
    const uint32_t logical = meDID(3);
    if (resolveLocked(cpid, logical).isValid()) return false;
    static const uint32_t kOrder[] = {3, 0, 1, 2, 4};
    for (uint32_t field : kOrder) {
        const uint32_t candidate = meDID(field);
        if (mDIDtoCUItemMap.mapToLogicalDID(candidate) != 0) continue;
        logicalOut = logical;
        physicalOut = candidate;
        return assignLocked(logical, cpid, candidate);
    }
    return false;
}

namespace {

// Candidates of a kind: `count` instances from `first`, each shifted into
// the kind's instance field.
struct FreeDeviceRow {
    uint32_t kind;
    uint32_t first;
    uint32_t count;
    uint32_t shift;
};

const FreeDeviceRow kFreeDevices[] = {
    {kDIDBkgdGen, 0, 2, 0},     {kDIDGPIOut, 0, 32, 0},      {kDIDMachine, 1, 38, 0},
    {kDIDPBus2Device, 0, 8, 0}, {kDIDRouterSource, 1, 146, 0}, {kDIDRemAuxPnl, 0, 40, 4},
    {kDIDStillStore, 1, 2, 0},
};

}  // namespace

bool CSysDirectory::findFreeDevice(uint32_t kindDID, int16_t cpid, uint32_t& deviceOut) {
    if (!validCPID(cpid)) return false;
    const uint32_t kind = kindDID >> 24;
    CSyncGuard lock(mMutex, INFINITE);
    const auto tryCandidate = [&](uint32_t candidate) {
        if (resolveLocked(cpid, candidate).isValid()) return false;
        deviceOut = candidate;
        return true;
    };
    if (kind == kDIDME) {
        static const uint32_t kFields[] = {3, 0, 1, 2, 4, 10};
        for (uint32_t field : kFields)
            if (tryCandidate(meDID(field))) return true;
        return false;
    }
    for (const FreeDeviceRow& row : kFreeDevices) {
        if (row.kind != kind) continue;
        for (uint32_t i = 0; i < row.count; ++i)
            if (tryCandidate((kind << 24) | ((row.first + i) << row.shift))) return true;
        return false;
    }
    deviceOut = 0;
    return false;
}

uint32_t CSysDirectory::getDveSuite(uint32_t channel) {
    if (channel > 1) return 2;
    const uint32_t dve = (uint32_t(kDIDDve) << 24) | channel;
    CSyncGuard lock(mMutex, INFINITE);
    for (uint32_t d = kSurface1A; d <= kSurfaceEIC2B; ++d)
        if (mAccessMap[d].contains(dve)) return getSuiteOfDesignator(d) - 1;
    return 2;
}

void CSysDirectory::setMultiSuites(bool on) {
    CSyncGuard lock(mMutex, INFINITE);
    mDIDtoCUItemMap.setMultiSuites(on);
    refreshAllAccessMaps();
}

void CSysDirectory::setMultiSuitesFlag(bool on) {
    CSyncGuard lock(mMutex, INFINITE);
    mDIDtoCUItemMap.setMultiSuitesFlag(on);
}

bool CSysDirectory::setTDAssignability(const CDeviceID& did, int16_t value) {
    CSyncGuard lock(mMutex, INFINITE);
    CWorkBufCU* unit = mDIDtoCUItemMap.findUnit(did.getIDValue());
    if (!unit) return false;
    unit->mUnitClass = uint32_t(value);
    unit->mChanged = true;
    return true;
}

// ---- walks ----

bool CSysDirectory::getFirstChangedCU(uint32_t& key, uint32_t& logical, uint8_t& access, uint32_t& assignability,
                                      bool& changed) {
    CSyncGuard lock(mMutex, INFINITE);
    return mDIDtoCUItemMap.firstUnit(key, access, logical, assignability, changed);
}

bool CSysDirectory::getNextChangedCU(uint32_t& key, uint32_t& logical, uint8_t& access, uint32_t& assignability,
                                     bool& changed) {
    CSyncGuard lock(mMutex, INFINITE);
    return mDIDtoCUItemMap.nextUnit(key, access, logical, assignability, changed);
}

bool CSysDirectory::getFirstChangedCU(CDeviceID& unit) {
    uint32_t key = 0, logical = 0, assignability = 0;
    uint8_t access = 0;
    bool changed = false;
    if (!getFirstChangedCU(key, logical, access, assignability, changed)) return false;
    unit.setIDValue(key);
    return true;
}

bool CSysDirectory::getNextChangedCU(CDeviceID& unit) {
    uint32_t key = unit.getIDValue(), logical = 0, assignability = 0;
    uint8_t access = 0;
    bool changed = false;
    if (!getNextChangedCU(key, logical, access, assignability, changed)) return false;
    unit.setIDValue(key);
    return true;
}

bool CSysDirectory::getFirstSuiteCU(uint32_t& key, uint32_t& suite) {
    CSyncGuard lock(mMutex, INFINITE);
    return mDIDtoCUItemMap.firstAssignedUnit(key, suite);
}

bool CSysDirectory::getNextSuiteCU(uint32_t& key, uint32_t& suite) {
    CSyncGuard lock(mMutex, INFINITE);
    return mDIDtoCUItemMap.nextAssignedUnit(key, suite);
}

// ---- NV state ----

void CSysDirectory::save(CNVXmlNodeRef parent) {
    CSyncGuard lock(mMutex, INFINITE);
    mDIDtoCUItemMap.save(parent);
    mDIDtoCUItemMap.setChanged(false);
}

void CSysDirectory::load(CNVXmlNodeRef parent) {
    CSyncGuard lock(mMutex, INFINITE);
    mDIDtoCUItemMap.load(parent);
    refreshAllAccessMaps();
}

// ---- items by position ----

// Null for an index beyond the last item.
const CWorkbufferCUBase::ItemMap::value_type* CSysDirectory::itemAt(size_t index) {
    const CWorkbufferCUBase::ItemMap& items = mDIDtoCUItemMap.items();
    if (index >= items.size()) return nullptr;
    auto it = items.begin();
    std::advance(it, long(index));
    return &*it;
}

size_t CSysDirectory::controlUnitCount() {
    CSyncGuard lock(mMutex, INFINITE);
    return mDIDtoCUItemMap.items().size();
}

CDeviceID CSysDirectory::controlUnitDID(size_t index) {
    CSyncGuard lock(mMutex, INFINITE);
    const auto* entry = itemAt(index);
    return entry ? CDeviceID(entry->first) : CDeviceID(kDIDNoneValue);
}

int CSysDirectory::controlUnitSuite(size_t index) {
    CSyncGuard lock(mMutex, INFINITE);
    const auto* entry = itemAt(index);
    return entry ? int(entry->second.mAccess.suite()) : 0;
}

std::vector<CSysDirectory::ControlUnit> CSysDirectory::controlUnits() {
    CSyncGuard lock(mMutex, INFINITE);
    std::vector<ControlUnit> units;
    units.reserve(mDIDtoCUItemMap.items().size());
    for (const auto& item : mDIDtoCUItemMap.items())
        units.push_back({CDeviceID(item.first), int(item.second.mAccess.suite())});
    return units;
}

void CSysDirectory::setControlUnitSuite(size_t index, int suite) {
    CSyncGuard lock(mMutex, INFINITE);
    if (const auto* entry = itemAt(index)) setUnitSuiteLocked(entry->first, suite);
}

void CSysDirectory::setControlUnitSuiteOf(const CDeviceID& did, int suite) {
    CSyncGuard lock(mMutex, INFINITE);
    setUnitSuiteLocked(did.getIDValue(), suite);
}

void CSysDirectory::setUnitSuiteLocked(uint32_t did, int suite) {
    CWorkBufCU* unit = mDIDtoCUItemMap.findUnit(did);
    if (!unit || unit->mLocked || (suite != 1 && suite != 2)) return;
    unit->mAccess.set(suite == 1 ? CUAccessState::kSuite1 : CUAccessState::kSuite2);
}

void CSysDirectory::addControlUnit(const CDeviceID& did, int suite) {
    CSyncGuard lock(mMutex, INFINITE);
    CWorkbufferCUBase& items = mDIDtoCUItemMap;
    if (items.addCUElement(did.getIDValue(), CFrameID()) == 3) items.addUnchecked(did.getIDValue(), CFrameID());
    CWorkBufCU* unit = items.findUnit(did.getIDValue());
    if (unit)
        unit->mAccess.set(suite == 1 ? CUAccessState::kSuite1 : suite == 2 ? CUAccessState::kSuite2 : 0);
}

std::pair<CDeviceID, CFrameID> CSysDirectory::mapEntry(size_t index) {
    CSyncGuard lock(mMutex, INFINITE);
    const auto* entry = itemAt(index);
    if (!entry) return {CDeviceID(kDIDNoneValue), CFrameID()};
    return {CDeviceID(entry->first), entry->second.mFrameID};
}
