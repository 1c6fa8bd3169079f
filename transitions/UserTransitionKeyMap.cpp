/*
 * Stores one user transition and keeps its point pairs ordered while panels change it. A set
 * arrives with a PID, paramOf finds the parameter, the parameter takes the value, keepPairInOrder
 * moves the partner point if needed, and only then is the ramp told to load the points. Sets also
 * raise a changed flag, which the dirty query reads and clears. XML and text go directly to the
 * parameters, past the ordering, the flag and the ramp call.
 */
#include "transitions/UserTransitionKeyMap.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/NumberText.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "transitions/MainRamp.h"

namespace {

// The pairs (first point, second point).
struct PointPair {
    uint16_t first;
    uint16_t second;
};
// Each PID listed here must have a CParamFloat behind it in paramOf, since keepPairInOrder casts
// and dereferences the result without a check.
const PointPair kPairs[] = {{kPIDTransitionPoint1, kPIDTransitionPoint2},
                            {kPIDFAMTransitionPoint1, kPIDFAMTransitionPoint2},
                            {kPIDNAMTransitionPoint1, kPIDNAMTransitionPoint2}};

// True for unknown PIDs as well; setRel still rejects those because paramOf answers null for them.
bool hasRelativeForm(uint16_t pid) { return pid != kPIDUserTransitionType && pid != kPIDFadeThruMatteFullBkgd; }

}  // namespace

CUserTransitionKeyMap::CUserTransitionKeyMap(CMainRamp* ramp, uint32_t index, const CDeviceID& did, ObjMap& registry)
    : CFrFeatureXmlBase(did, "UserTrans", ""),
      mType(kPIDUserTransitionType, false, kFirstUserType, kFirstUserType, kLastUserType, "UserTransitionType"),
      mPoint1(kPIDTransitionPoint1, false, 0.33f, 0.0f, 1.0f, "TransitionPoint1"),
      mPoint2(kPIDTransitionPoint2, false, 0.66f, 0.0f, 1.0f, "TransitionPoint2"),
      mFullBkgd(kPIDFadeThruMatteFullBkgd, false, false, "FadeThruMatteFullBkgd"),
      mFamPoint1(kPIDFAMTransitionPoint1, false, 0.4f, 0.0f, 1.0f, "FAMTransitionPoint1"),
      mFamPoint2(kPIDFAMTransitionPoint2, false, 0.6f, 0.0f, 1.0f, "FAMTransitionPoint2"),
      mNamPoint1(kPIDNAMTransitionPoint1, false, 0.5f, 0.0f, 1.0f, "NAMTransitionPoint1"),
      mNamPoint2(kPIDNAMTransitionPoint2, false, 0.5f, 0.0f, 1.0f, "NAMTransitionPoint2"),
      mNamSoftness(kPIDNAMTransitionSoftness, false, 0.0f, 0.0f, 1.0f, "NAMTransitionSoftness"),
      mRamp(ramp),
      mIndex(index),
      mRegistry(registry)
{
    mName = "CUserTransitionKeyMap";
    // The casts give the list one element type, which the range-for needs to deduce it.
    for (CParam* param : {static_cast<CParam*>(&mType), static_cast<CParam*>(&mPoint1),
                          static_cast<CParam*>(&mPoint2), static_cast<CParam*>(&mFullBkgd),
                          static_cast<CParam*>(&mFamPoint1), static_cast<CParam*>(&mFamPoint2),
                          static_cast<CParam*>(&mNamPoint1), static_cast<CParam*>(&mNamPoint2),
                          static_cast<CParam*>(&mNamSoftness)})
        mRegistry.registerFeatureObj(did, param, this);
}

CUserTransitionKeyMap::~CUserTransitionKeyMap()
{
    // Has to name the same PIDs as the constructor's list, so a parameter added there needs its
    // PID here too.
    for (uint16_t pid : {kPIDUserTransitionType, kPIDTransitionPoint1, kPIDTransitionPoint2, kPIDFadeThruMatteFullBkgd,
                         kPIDFAMTransitionPoint1, kPIDFAMTransitionPoint2, kPIDNAMTransitionPoint1,
                         kPIDNAMTransitionPoint2, kPIDNAMTransitionSoftness})
        mRegistry.unregisterObj(uint16_t(pid), mDID);
}

CParam* CUserTransitionKeyMap::paramOf(uint16_t pid)
{
    switch (pid) {
        case kPIDUserTransitionType: return &mType;
        case kPIDTransitionPoint1: return &mPoint1;
        case kPIDTransitionPoint2: return &mPoint2;
        case kPIDFadeThruMatteFullBkgd: return &mFullBkgd;
        case kPIDFAMTransitionPoint1: return &mFamPoint1;
        case kPIDFAMTransitionPoint2: return &mFamPoint2;
        case kPIDNAMTransitionPoint1: return &mNamPoint1;
        case kPIDNAMTransitionPoint2: return &mNamPoint2;
        case kPIDNAMTransitionSoftness: return &mNamSoftness;
        default: return nullptr;
    }
}

// With points 0.33 and 0.66, setting the first to 0.8 moves the second to 0.8, while setting the
// second to 0.2 moves the first to 0.2. Equal points count as ordered. A PID outside the pairs,
// such as the softness, changes nothing.
void CUserTransitionKeyMap::keepPairInOrder(uint16_t pid)
{
    for (const PointPair& pair : kPairs) {
        if (pid != pair.first && pid != pair.second) continue;
        CParamFloat& first = *static_cast<CParamFloat*>(paramOf(pair.first));
        CParamFloat& second = *static_cast<CParamFloat*>(paramOf(pair.second));
        if (first.get() <= second.get()) return;
        // The point just set wins; its partner follows.
        if (pid == pair.first) {
            // Sets the partner directly and not through the map's setAbs, so one panel set
            // notifies the ramp once.
            second.set(first.get());
        } else {
            first.set(second.get());
        }
        return;
    }
}

void CUserTransitionKeyMap::notifyRamp()
{
    // A map without a ramp just stores its values. The index tells the ramp which map changed.
    if (mRamp != nullptr) mRamp->loadUserTransitionPoints(mIndex);
}

// The pair is ordered before the ramp is notified, so the ramp does not load crossed points from a
// panel set. The parameter's own result is dropped, and the changed flag goes up whatever it was.
// A null setData or an unknown PID stores nothing but still notifies.
uint16_t CUserTransitionKeyMap::setAbs(CPISetData* setData)
{
    CParam* param = setData != nullptr ? paramOf(setData->getPID()) : nullptr;
    if (param != nullptr) {
        param->setAbs(setData);
        keepPairInOrder(setData->getPID());
        mChanged = 1;
    }
    notifyRamp();
    return 0;
}

uint16_t CUserTransitionKeyMap::setRel(CPISetData* setData)
{
    // Leaves early because both the lookup and the message below read setData.
    if (setData == nullptr) {
        notifyRamp();
        return 0;
    }
    const uint16_t pid = setData->getPID();
    CParam* param = hasRelativeForm(pid) ? paramOf(pid) : nullptr;
    if (param != nullptr) {
        param->setRel(setData);
        keepPairInOrder(pid);
        mChanged = 1;
    } else {
        std::cout << "CUserTransitionKeyMap::setRel: Unimplemeted for this PID (" << pid << ") Val ("
                  << int(setData->getBool()) << ")\n";
    }
    notifyRamp();
    return 0;
}

uint32_t CUserTransitionKeyMap::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
        case kIOCOpTypeRegister: return processRegister(msg);
        case kIOCOpTypeNVDirtyQuery:
            // The flag is copied out before it is cleared, so a second query without a set in
            // between answers 0.
            msg.mArg[0] = mChanged;
            msg.mArgType = kMsgArgTypeBool;
            mChanged = 0;
            return kIOCSuccess;
        default: return kIOCFail;
    }
}

uint32_t CUserTransitionKeyMap::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), "CUserTransitionKeyMap", nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// ---- XML and text ----

void CUserTransitionKeyMap::writeXml(CNVXmlNodeRef element)
{
    writeUInt16ParamXML(element, mType);
    writeFloatParamXML(element, mPoint1);
    writeFloatParamXML(element, mPoint2);
    writeBoolParamXML(element, mFullBkgd);
    writeFloatParamXML(element, mFamPoint1);
    writeFloatParamXML(element, mFamPoint2);
    writeFloatParamXML(element, mNamPoint1);
    writeFloatParamXML(element, mNamPoint2);
    writeFloatParamXML(element, mNamSoftness);
}

void CUserTransitionKeyMap::readXml(CNVXmlNodeRef element)
{
    readUInt16ParamXML(element, mType);
    readFloatParamXML(element, mPoint1);
    readFloatParamXML(element, mPoint2);
    readBoolParamXML(element, mFullBkgd);
    readFloatParamXML(element, mFamPoint1);
    readFloatParamXML(element, mFamPoint2);
    readFloatParamXML(element, mNamPoint1);
    readFloatParamXML(element, mNamPoint2);
    readFloatParamXML(element, mNamSoftness);
}

// The order of the values is the format: readText takes them by position, so the two methods must
// change together.
void CUserTransitionKeyMap::writeText(std::ostream& out)
{
    const auto tabbed = [&out](float value) {
        out << '\t';
        numbertext::putFloat(out, value);
    };
    out << mType.get();
    tabbed(mPoint1.get());
    tabbed(mPoint2.get());
    out << '\t' << mFullBkgd.get();
    tabbed(mFamPoint1.get());
    tabbed(mFamPoint2.get());
    tabbed(mNamPoint1.get());
    tabbed(mNamPoint2.get());
    tabbed(mNamSoftness.get());
    out << '\n';
}

// Reads into locals first, so a bad line leaves all nine parameters as they were. Extraction fails
// on text that is no number, on a type too large for 16 bits such as 70000, and on a background
// flag other than 0 or 1.
bool CUserTransitionKeyMap::readText(std::istream& in)
{
    uint16_t type = 0;
    bool fullBkgd = false;
    // Indexes 0-1 are the plain points, 2-3 the FAM pair, 4-5 the NAM pair and 6 the softness; the
    // background flag sits between 1 and 2 in the line.
    float points[7] = {};
    in >> type >> std::ws >> points[0] >> std::ws >> points[1] >> std::ws >> fullBkgd >> std::ws >> points[2] >>
        std::ws >> points[3] >> std::ws >> points[4] >> std::ws >> points[5] >> std::ws >> points[6] >> std::ws;
    // Nothing is stored from a line that does not read whole.
    if (in.fail()) return false;
    mType.set(type);
    mPoint1.set(points[0]);
    mPoint2.set(points[1]);
    mFullBkgd.set(fullBkgd);
    mFamPoint1.set(points[2]);
    mFamPoint2.set(points[3]);
    mNamPoint1.set(points[4]);
    mNamPoint2.set(points[5]);
    mNamSoftness.set(points[6]);
    return true;
}
