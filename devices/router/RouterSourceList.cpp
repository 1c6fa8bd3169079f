/*
 * Carries router takes and protection outward, and the router's reports inward, for the numbered
 * sources. A set of the name parameter goes through setAbs to takeSource and the interpreter; the
 * stored name stays as it is until updateDestination brings the router's answer back through
 * setSourceName. Suite notices reach processMsg, which fetches a protection level by message, and
 * that level decides in sendProtection and sourceOnAirChanged whether a destination is protected.
 * Owners are shared under mOwnerMutex, which is released before calls that go on to other objects.
 */
#include "devices/router/RouterSourceList.h"

#include <iostream>

#include "api/cpi/PIDs.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "nv/PISetData.h"
#include "suite/SourceAliases.h"

namespace {

constexpr int16_t kActionProtectLevel = 1;

// The suite's router preference of a source: router 0, suite, source.
CDeviceID preferenceID(uint32_t suite, uint32_t source) {
    // The suite goes in bits 20 to 23 and the source in bits 4 to 11: suite 1 and source 10 give
    // 0x1000A0 below the type byte. The masks cut wider values, so suite 16 would read as suite 0.
    return CDeviceID((uint32_t(kDIDRouterSuitePreference) << 24) | ((suite & 0xFu) << 20) | ((source & 0xFFu) << 4));
}

}  // namespace

// ---- CRouterSource ----

CRouterSource::CRouterSource(CFrFeatureLogicalRouter& router, const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid),
      mRouter(router),
      mSourceName(kPIDName, false, "*"),
      mNumber(uint16_t((did.getIDValue() >> 4) & 0xFFu)),
      mRMemEnable(kPIDRMemEnable, false, true) {
    CAppObj::mName = "CRouterSource";
    // The source number was decoded from this same identifier, bits 4 to 11, where makeID puts it:
    // 0xA0 gives 10.
    mObjMap.registerFeatureObj(did, &mSourceName, this);
    mObjMap.registerObj(did, &mRMemEnable, this);
}

CRouterSource::~CRouterSource() {
    // A destructor's body runs before the members are destroyed, so both parameters leave the map
    // while they still exist.
    mObjMap.unregisterObj(kPIDName, getDID());
    mObjMap.unregisterObj(kPIDRMemEnable, getDID());
}

uint32_t CRouterSource::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint16_t CRouterSource::setAbs(CPISetData* set) {
    // A null set or another PID is passed over. The answer of takeSource is not handed on: 0 comes
    // back for a refused take as well.
    if (set && set->getPID() == kPIDName) mRouter.takeSource(mNumber, set->getStringCopy());
    return 0;
}

void CRouterSource::setName(const std::string& name) {
    // A repeated name stops here, so an unchanged report sends no further notice to the links or
    // the aliases. updateDestination has to work round this test when it reports an error.
    if (name == mSourceName.get()) return;
    mSourceName.setValueLocked(name);
    mRouter.reportRouterSourceName(mNumber, name);
    CSourceAliases::flagSourceChanged(mNumber);
}

bool CRouterSource::fetchProtectionLevel() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    msg.mPID = kPIDRouterTypeRouterLevel;
    msg.mTargetDID = preferenceID(uint32_t(mSuite.load()), mNumber);
    msg.mSenderDID = getDID();
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    // Starts as failed: a handler has to write 0 here, so a message that was delivered but left
    // unanswered still counts as a failure below.
    msg.mHandlerStatus = 1;
    CRouterConfigLinks* links = mRouter.getLinks();
    // On failure the level stored before stays in place.
    if (!links || links->deliver(msg) != kIOCSuccess || msg.mHandlerStatus != 0) return false;
    // The low 16 bits are read as signed: 2 stays 2, while 0xFFFF becomes -1, the value takeSource
    // and applyProtection treat as no level.
    mLevel.store(int32_t(int16_t(msg.mArg[0] & 0xFFFFu)));
    return true;
}

uint32_t CRouterSource::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeOpActionCustom:
        if (msg.mCustomAction == kActionProtectLevel) {
            // The number comes from eight bits and could be as high as 255, while the router's
            // per-source tables are walked up to kNumSources.
            if (mNumber <= CRouterSourceList::kNumSources) {
                // Stored first, because applyProtection reads the level back through
                // getSourceProtectionLevel.
                mLevel.store(int32_t(msg.mArg[0]));
                mRouter.applyProtection(mNumber);
            }
            return kIOCSuccess;
        }
        std::cout << "ERROR: " << getName() << "::processMsg() custom action called with un-supported optype '"
                  << msg.mCustomAction << "'." << std::endl;
        return kIOCFail;
    case kIOCOpTypeSuiteAssignment: {
        const int32_t suite = int32_t(msg.mArg[0]);
        // A repeated assignment to the same suite fetches nothing. After an unassignment the flag
        // is false, so even the same suite number fetches again.
        if (suite != mSuite.load() || !mAssigned.load()) {
            // fetchProtectionLevel builds its target from mSuite, so the suite must be in place
            // before the call.
            mSuite.store(suite);
            mAssigned.store(true);
            if (!fetchProtectionLevel()) {
                std::cout << "ERROR: CRouterSource::processMsg suiteAssign notify attempted to fetch a new value "
                             "from suiteProfile and failed"
                          << std::endl;
                // The failed fetch is told through mHandlerStatus; the return value still says
                // that the message was handled.
                msg.mHandlerStatus = 1;
            }
        }
        return kIOCSuccess;
    }
    case kIOCOpTypeLogicalDIDAssigned:
        // The level itself is kept. With several suites on, getSourceProtectionLevel answers -1
        // while this flag is false, which refuses takes and leaves protection as it stands.
        mAssigned.store(false);
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        // The start-up's notice: mArg[1] the assigned flag, mArg[2] the suite.
        mSuite.store(int32_t(msg.mArg[2]));
        if (msg.mArg[1]) {
            mAssigned.store(true);
            if (!fetchProtectionLevel()) {
                std::cout << "ERROR: CRouterSource::processMsg IOC Ready Set attempted to fetch a new value from "
                             "suiteProfile and failed"
                          << std::endl;
                msg.mHandlerStatus = 1;
            }
        } else {
            mAssigned.store(false);
        }
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- CRouterSourceList ----

CRouterSourceList::CRouterSourceList(CFrFeatureLogicalRouter& router, const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid) {
    CAppObj::mName = "CRouterSourceList";
    for (uint16_t n = 1; n <= kNumSources; ++n) {
        // The index is the source number, so slot 0 stays null in both arrays and they are one
        // longer than the count of sources. mSources owns the object; mChildren holds a plain
        // pointer to it for routing.
        mSources[n].reset(new CRouterSource(router, CRouterSource::makeID(n), CFrameID(fid, n)));
        mChildren[n] = mSources[n].get();
    }
}

CRouterSourceList::~CRouterSourceList() = default;

uint32_t CRouterSourceList::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumSources + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRouterSourceList::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeIOCReadySet:
    case kIOCOpTypeSuiteAssignment:
    case kIOCOpTypeLogicalDIDAssigned:
        // Each source is a control unit of its own and takes its notice and
        // its assignment; the list's identifier passes as a unit too, and a
        // multi-suite frame's reload tells it its assignment again.
        return framemsg::kIOCReadyIgnored;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

void CRouterSourceList::setSourceName(const std::string& name, uint32_t number) {
    if (CRouterSource* source = getSource(number)) source->setName(name);
}

std::string CRouterSourceList::getSourceName(uint32_t number) const {
    const CRouterSource* source = getSource(number);
    return source ? source->getRouterName() : std::string();
}

void CRouterSourceList::setRMemEnable(uint32_t number, bool value) {
    if (CRouterSource* source = getSource(number)) {
        source->getRMemEnableParam().set(value);
        source->getRMemEnableParam().countChange();
    }
}

bool CRouterSourceList::getRMemEnable(uint32_t number) const {
    const CRouterSource* source = getSource(number);
    return source && source->getRMemEnable();
}

bool CRouterSourceList::isSuiteAssigned(uint32_t number) const {
    const CRouterSource* source = getSource(number);
    return source && source->isAssigned();
}

int32_t CRouterSourceList::getProtectionLevel(uint32_t number) const {
    const CRouterSource* source = getSource(number);
    // An unknown number gives the same -1 as a source without a level, so takeSource and
    // applyProtection need a single test.
    return source ? source->getProtectionLevel() : -1;
}

// ---- the router's per-source operations ----

void CFrFeatureLogicalRouter::resetSources() {
    clearSourceNames();
    clearDestinationNames();
    for (uint32_t s = 1; s <= CRouterSourceList::kNumSources; ++s) {
        {
            std::lock_guard<std::mutex> lock(mOwnerMutex);
            // With the owner cleared, the next report that names one counts as a change in
            // updateDestination, and protection is applied anew.
            mOwner[s].clear();
        }
        mProtected[s].store(false);
        if (mLinks && mLinks->getInputType(s) == 0) {
            mSourceList->setSourceName("*", s);
            mLinks->setDestinationError(s, true);
        }
    }
}

int32_t CFrFeatureLogicalRouter::getSourceProtectionLevel(uint32_t source) {
    // With a single suite the assigned flag has no say. With several, an unassigned source answers
    // -1 whatever level it still stores.
    const bool multi = mLinks && mLinks->isMultiSuitesOn();
    if (!multi || mSourceList->isSuiteAssigned(source)) return mSourceList->getProtectionLevel(source);
    return -1;
}

bool CFrFeatureLogicalRouter::takeSource(uint32_t source, const std::string& routerSourceName) {
    if (!isConnected() || !mLinks || !mSourceList->getSource(source)) return false;
    const int32_t level = getSourceProtectionLevel(source);
    if (level == -1) return false;
    // Level 1 refuses a take just while the source is on air; level 2 does not stop one here.
    if (level == 1 && mLinks->isOnAir(source)) return false;
    return mInterpreter.take(mLinks->getDestinationName(source), routerSourceName);
}

bool CFrFeatureLogicalRouter::sendProtection(uint32_t source, const std::string& destination, int32_t level) {
    if (source < 1 || source > CRouterSourceList::kNumSources) return false;
    {
        std::lock_guard<std::mutex> lock(mOwnerMutex);
        // Without a known owner no command is sent. The lock ends with this block, so it is not
        // held while the interpreter is called.
        if (mOwner[source].empty()) return false;
    }
    // Level 1 follows the on-air state, level 2 protects regardless of it, and another level, such
    // as 0, unprotects. A level 1 source that is off air therefore sends unprotect.
    const bool protect = level == 1 ? (mLinks && mLinks->isOnAir(source)) : level == 2;
    if (protect) {
        mInterpreter.protect(destination);
        mProtected[source].store(true);
    } else {
        mInterpreter.unprotect(destination);
        mProtected[source].store(false);
    }
    return true;
}

void CFrFeatureLogicalRouter::applyProtection(uint32_t source) {
    if (!mLinks) return;
    const std::string destination = mLinks->getDestinationName(source);
    const int32_t level = getSourceProtectionLevel(source);
    if (level != -1) sendProtection(source, destination, level);
}

void CFrFeatureLogicalRouter::sourceOnAirChanged(uint32_t source, bool onAir) {
    if (!isConnected() || !mLinks || source < 1 || source > CRouterSourceList::kNumSources) return;
    // Levels 0 and 2 do not depend on the on-air state, so a change matters to level 1 alone.
    if (mLinks->getInputType(source) != 0 || getSourceProtectionLevel(source) != 1) return;
    // mProtected remembers the last command, so a repeated notice of the same state sends nothing.
    if (onAir && !mProtected[source].load()) {
        mInterpreter.protect(mLinks->getDestinationName(source));
        mProtected[source].store(true);
    } else if (!onAir && mProtected[source].load()) {
        mInterpreter.unprotect(mLinks->getDestinationName(source));
        mProtected[source].store(false);
    }
}

void CFrFeatureLogicalRouter::updateDestination(const std::string& destination, const std::string& routerSource,
                                                bool error, const std::string& owner) {
    if (!mLinks) return;
    const uint16_t source = mLinks->findSourceByDestination(destination);
    if (source < 1 || source > CRouterSourceList::kNumSources) return;
    // setName ignores an equal name. If the source already shows "*", going through the empty name
    // makes the "*" that follows a change, so it is reported again.
    if (error) mSourceList->setSourceName("", source);
    mSourceList->setSourceName(routerSource, source);
    mLinks->setDestinationError(source, error);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mOwnerMutex);
        if (mOwner[source] != owner) {
            mOwner[source] = owner;
            changed = true;
        }
    }
    // sendProtection takes mOwnerMutex itself and std::mutex is not recursive, so this call must
    // stay outside the locked block above; inside it the thread would wait on its own lock.
    if (changed) applyProtection(source);
}

void CFrFeatureLogicalRouter::applyDestinationStatus(const RouterDestinationStatus& status) {
    if (status.count < 1) return;
    updateDestination(status.destination, status.entries[0].source, false, status.entries[0].owner);
}

void CFrFeatureLogicalRouter::destinationError(const std::string& destination) {
    if (!mLinks) return;
    // Marked by name first, since updateDestination returns early for a destination that feeds
    // none of the sources 1 to 96.
    mLinks->setDestinationErrorByName(destination, true);
    // The empty owner replaces a known one and counts as a change, but sendProtection then stops
    // at it, so an error sends neither protect nor unprotect.
    updateDestination(destination, "*", true, "");
}

std::string CFrFeatureLogicalRouter::getSourceRouterName(uint32_t source) {
    if (!mLinks || mLinks->getInputType(source) != 0 || !mSourceList->getSource(source)) return "*";
    return mSourceList->getSourceName(source);
}

void CFrFeatureLogicalRouter::reportRouterSourceName(uint32_t source, const std::string& name) {
    // Reached from setName after the new value is stored.
    if (mLinks) mLinks->setRouterSourceName(uint16_t(source), name);
}
