/*
 * Runs one background generator: it takes frame messages, saves and loads its settings as text,
 * and passes E-MEM operations to its wash, matte, wipe and path parts. deliver routes a message to
 * a child tier or to processMsg, which picks the handler by operation type. Text loads and recalls
 * are two steps: a load sets a pending flag for its part, and a later recall takes that part from
 * the scratch register and clears the flag. The sublevel owns the register pages that the parts
 * attach to. Suite messages keep the sublevel and the resource manager's source table in step with
 * mAssignedSuite and mReleased.
 */
#include "features/subfeatures/BackgroundGen.h"

#include <cstdio>
#include <iostream>

#include "emem/AdtParam.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemReg.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/FrFeatureTextureMem.h"
#include "features/subfeatures/SubFeature.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PISetData.h"

namespace {

// Tier 3 is the sublevel.
constexpr uint16_t kWashTier = 1, kMatteTier = 2;
// Bits of the copy/swap mode that writeText and readText test. Either bit of kModeColours selects
// both colours: mode 0x5 covers the wash-on state, both colours and the wash, but not the wipe.
constexpr uint16_t kModeWashOn = 0x1, kModeWipe = 0x2, kModeColours = 0xC;
constexpr uint16_t kActionSave = 1, kActionLoad = 2;
constexpr int16_t kPathTypeMixed = 4;
constexpr float kWashClip = 0.5f;

// The register that the pending recalls read from.
const CEMemReg kScratch{kRegScratch, 0};

using framemsg::hasStream;
using framemsg::streamOf;

// The loads read through a second stream on the message stream's buffer
// and format, so the message stream's own state is left as it was.
template <class Read>
uint32_t readShared(const CFrameMsg& msg, Read&& read)
{
    if (!hasStream(msg)) return kIOCFail;
    std::iostream& stream = streamOf(msg);
    // Both streams share one buffer, so characters read here are also consumed for the message's
    // stream; only the error state stays separate. copyfmt brings over the format flags, such as
    // boolalpha, that the reads may depend on.
    std::iostream shared(stream.rdbuf());
    shared.copyfmt(stream);
    read(shared);
    return kIOCSuccess;
}

std::string lowerHex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", unsigned(value));
    return text;
}

}  // namespace

// Save and load share one handler for codes 1 and 2, which looks at the code again to tell them
// apart. The line and read actions (6 to 11) work on the message's stream; 13 to 15 recall what a
// load left pending. A code that is not in the table, such as 12, is answered with kIOCFail.
const BackgroundGen::CAction BackgroundGen::kActions[] = {
    {kActionSave, &BackgroundGen::copySwapOrColour},
    {kActionLoad, &BackgroundGen::copySwapOrColour},
    {6, &BackgroundGen::washOnLine},
    {7, &BackgroundGen::washOnRead},
    {8, &BackgroundGen::washSave},
    {9, &BackgroundGen::washLoad},
    {10, &BackgroundGen::wipeSave},
    {11, &BackgroundGen::wipeLoad},
    {13, &BackgroundGen::recallWashOn},
    {14, &BackgroundGen::recallWash},
    {15, &BackgroundGen::recallWipe},
};

BackgroundGen::BackgroundGen(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid),
      CSublevelFeatureIface(did, "BackgroundGen"),
      mTextSection{"BackgroundGen", lowerHex(did.getIDValue()), 0},
      mPathGroup(did, ResourceMgr::instance(), mObjMap, 0, -32768, 32767),
      mWashGen(CDeviceID::makeBkgdGenMatteID(did, 1), CFrameID(fid, kWashTier), mObjMap, 3, 8),
      mMatteGen(CDeviceID::makeBkgdGenMatteID(did, 0), CFrameID(fid, kMatteTier), mObjMap),
      mWipeGen(did, ResourceMgr::instance(), mObjMap),
      mSublevel(CDeviceID(kDIDBkgdGen, did.getIDValue() & 0xFu, 1), fid, mObjMap, this),
      mTextureMem(std::make_unique<CFrFeatureTextureMem>(did, ResourceMgr::instance(), mObjMap, *this)),
      mChildren{nullptr, &mWashGen, &mMatteGen, &mSublevel},
      mPathGroups{&mMatteGen.getColour(0).getPathGroup(), &mWashGen.getPathGroup(), &mWipeGen.getPathGroup()}
{
    mSection = &mTextSection;
    mSecondText = mTextSection.description;
    // The parts have no page store of their own here: all four attach to the sublevel's, so their
    // registers live in the same pages.
    CEMemPageStore& pages = mSublevel.getPages();
    mPathGroup.attach(pages);
    mWipeGen.attachRegisters(pages);
    mWashGen.attachRegisters(pages);
    mMatteGen.attachRegisters(pages);
    mWashGen.getClipSize().set(kWashClip);
    // The device identifier makes the name differ between generators: identifier 0x12 gives
    // "BkgdMutex12".
    const std::string name = "BkgdMutex" + lowerHex(did.getIDValue());
    mMutex = std::make_unique<CMutex>(false, name.c_str());
}

BackgroundGen::~BackgroundGen() { mMutex.reset(); }

// ---- messages ----

uint32_t BackgroundGen::deliver(CFrameMsg& msg)
{
    // The child table is indexed by tier: slot 0 is null, then come wash, matte and sublevel.
    // Messages for the generator itself come back through the lambda to processMsg.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t BackgroundGen::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setUnderMutex(msg);
    case kIOCOpTypeSetList:
    case kIOCOpTypeGetParamObject:
    case kIOCOpTypeGetListObject:
        return processSubFeatureMsg(*this, msg, CSubFeatureMsgForm{nullptr, nullptr, this});
    case kIOCOpTypeEvent:
        // The texture memory is the identifier's event object.
        return CFrFeatureContainer::enjoyEvent(msg);
    case kIOCOpTypeOpActionCustom:
        for (const CAction& action : kActions) {
            if (action.mCode == msg.mCustomAction) return (this->*action.mRun)(msg);
        }
        return kIOCFail;
    case kIOCOpTypeSuiteAssignment:
        return suiteAssign(msg);
    case kIOCOpTypeLogicalDIDAssigned:
        return suiteRelease(msg);
    case kIOCOpTypeIOCReadySet:
        return iocReady(msg);
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

uint32_t BackgroundGen::setUnderMutex(CFrameMsg& msg)
{
    CSyncGuard lock(*mMutex, INFINITE);
    const uint32_t result = setParamValue(msg);
    // The set has already run at this point, so its result is returned even when the message is
    // reported. The test protects the reads of the parameter identifier below.
    if (msg.mDataType != kMsgDataSetData || msg.mSetData == nullptr) {
        std::cout << "ERROR: Unexpected null data ptr in " << getName() << "::updatePathType" << std::endl;
        return result;
    }
    // A set of the generator's own path settings is replaced at once by
    // the summary of its three groups.
    if (msg.mSetData->getPID() == kPIDPathType) updatePathType();
    if (msg.mSetData->getPID() == kPIDPathHoldOn) updatePathHold();
    return result;
}

// Compares the path types of matte colour 0, the wash and the wipe; matte colour 1 takes no part.
// Types 2, 2, 2 give 2, while 1, 1, 2 give the mixed type 4. The caller holds the mutex, so the
// value just set and its replacement fall under one lock.
void BackgroundGen::updatePathType()
{
    const int16_t first = mPathGroups[0]->getPathType()->get();
    int16_t v = first;
    for (CKfPathGroup* group : mPathGroups) {
        if (group->getPathType()->get() != first) v = kPathTypeMixed;
    }
    mPathGroup.getPathType()->set(v);
}

// The result is true only when all three groups hold. If they disagree it is false, whichever
// group comes first: true, true, false and false, true, true both give false.
void BackgroundGen::updatePathHold()
{
    const bool first = mPathGroups[0]->getPathHold()->get();
    bool v = first;
    for (CKfPathGroup* group : mPathGroups) {
        if (group->getPathHold()->get() != first) v = false;
    }
    mPathGroup.getPathHold()->set(v);
}

// ---- custom actions ----

uint32_t BackgroundGen::copySwapOrColour(CFrameMsg& msg)
{
    // The top byte of the target identifier chooses the scope. A matte target means the whole
    // generator, saved or loaded here; a matte colour target is handed to that colour, whose
    // number is in bits 8 to 11.
    const uint32_t target = msg.mTargetDID.getIDValue();
    if (target >> 24 == kDIDBkgdGenMatte) {
        if (!hasStream(msg)) return kIOCFail;
        const CopySwapItem item{this, uint16_t(msg.mArg[3]), uint32_t(uint16_t(msg.mCustomAction)), 0, 0};
        if (msg.mCustomAction == kActionLoad) {
            copySwapLoad(streamOf(msg), item);
        } else {
            copySwapSave(streamOf(msg), item);
        }
        // With several base classes, the address of the CFrFeatureBase part can differ from this,
        // so the cast fixes which one the receiver gets.
        msg.mReturnData = static_cast<CFrFeatureBase*>(this);
        msg.mReturnType = kMsgReturnFeature;
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    }
    if (target >> 24 == kDIDBkgdGenMatteColor) {
        const uint32_t colour = (target >> 8) & 0xFu;
        // Only colours 0 and 1 exist; another number falls through to kIOCFail.
        if (colour <= 1) return mMatteGen.getColour(int(colour)).deliver(msg);
    }
    return kIOCFail;
}

uint32_t BackgroundGen::washOnLine(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    std::ostream& out = streamOf(msg);
    out << std::boolalpha;
    writeParamValue(out, mMatteGen.getWashOn()) << '\n';
    return kIOCSuccess;
}

uint32_t BackgroundGen::washOnRead(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    readStateValue(streamOf(msg), mMatteGen.getWashOn());
    // The value read takes effect only with action 13 or recallFromScratch.
    mWashOnPending = true;
    return kIOCSuccess;
}

void BackgroundGen::saveWash(std::ostream& out)
{
    // The wash is written as two items, the full one and the clip-only one. loadWash reads them in
    // the same order, so a change to one needs the same change in the other.
    copySwapSave(out, CopySwapItem{&mWashGen, 0, 0, 0, 0});
    copySwapSave(out, CopySwapItem{&mWashGen, CFrFWashGen::kModeClipOnly, 0, 0, 0});
}

void BackgroundGen::loadWash(std::istream& in)
{
    copySwapLoad(in, CopySwapItem{&mWashGen, 0, 0, 0, 0});
    copySwapLoad(in, CopySwapItem{&mWashGen, CFrFWashGen::kModeClipOnly, 0, 0, 0});
    mWashPending = true;
}

uint32_t BackgroundGen::washSave(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    saveWash(streamOf(msg));
    return kIOCSuccess;
}

uint32_t BackgroundGen::washLoad(CFrameMsg& msg)
{
    return readShared(msg, [this](std::istream& in) { loadWash(in); });
}

uint32_t BackgroundGen::wipeSave(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    copySwapSave(streamOf(msg), CopySwapItem{&mWipeGen, 0, 0, 0, 0});
    return kIOCSuccess;
}

uint32_t BackgroundGen::wipeLoad(CFrameMsg& msg)
{
    return readShared(msg, [this](std::istream& in) {
        copySwapLoad(in, CopySwapItem{&mWipeGen, 0, 0, 0, 0});
        mWipePending = true;
    });
}

uint32_t BackgroundGen::recallWashOn(CFrameMsg&)
{
    recallPendingWashOn();
    return kIOCSuccess;
}

uint32_t BackgroundGen::recallWash(CFrameMsg&)
{
    recallPendingWash();
    return kIOCSuccess;
}

uint32_t BackgroundGen::recallWipe(CFrameMsg&)
{
    recallPendingWipe();
    return kIOCSuccess;
}

// This and the next two recalls clear their flag before recalling, so a second recall without a
// new load in between does nothing and cannot overwrite later changes with old scratch values.
void BackgroundGen::recallPendingWashOn()
{
    if (!mWashOnPending) return;
    mWashOnPending = false;
    mMatteGen.getWashOn().recallRegister(kScratch);
}

void BackgroundGen::recallPendingWash()
{
    if (!mWashPending) return;
    mWashPending = false;
    mWashGen.recallWash(kScratch);
}

void BackgroundGen::recallPendingWipe()
{
    if (!mWipePending) return;
    mWipePending = false;
    mWipeGen.recallRegister(kScratch);
}

// Each part has its own flag, so after a load of the wipe alone the wash, the colours and the
// wash-on state keep their current values.
void BackgroundGen::recallFromScratch()
{
    recallPendingWashOn();
    // The colours have no recall action in kActions; readText sets their flag and it is consumed
    // here.
    if (mColoursPending) {
        mColoursPending = false;
        mMatteGen.getColour(0).recallFromScratch();
        mMatteGen.getColour(1).recallFromScratch();
    }
    recallPendingWash();
    recallPendingWipe();
}

// ---- copy/swap text ----

void BackgroundGen::writeText(std::ostream& out)
{
    // The parts go out in a fixed order: wash-on state, colours, wash, wipe. One mode bit thus
    // writes two separate pieces, since kModeWashOn covers both the state at the start and the
    // wash after the colours.
    const uint16_t mode = mValueA;
    out << std::boolalpha;
    if (mode & kModeWashOn) writeParamValue(out, mMatteGen.getWashOn()) << '\n';
    if (mode & kModeColours) {
        copySwapSave(out, CopySwapItem{&mMatteGen.getColour(0)});
        copySwapSave(out, CopySwapItem{&mMatteGen.getColour(1)});
    }
    if (mode & kModeWashOn) saveWash(out);
    if (mode & kModeWipe) copySwapSave(out, CopySwapItem{&mWipeGen});
}

bool BackgroundGen::readText(std::istream& in)
{
    // The tests and their order mirror writeText; a part added or moved there must be added or
    // moved here too. Each part read is only marked pending, and the current values follow with
    // recallFromScratch or the single recall actions.
    const uint16_t mode = mValueA;
    if (mode & kModeWashOn) {
        readStateValue(in, mMatteGen.getWashOn());
        mWashOnPending = true;
    }
    if (mode & kModeColours) {
        copySwapLoad(in, CopySwapItem{&mMatteGen.getColour(0)});
        copySwapLoad(in, CopySwapItem{&mMatteGen.getColour(1)});
        mColoursPending = true;
    }
    if (mode & kModeWashOn) loadWash(in);
    if (mode & kModeWipe) {
        copySwapLoad(in, CopySwapItem{&mWipeGen});
        mWipePending = true;
    }
    return in.good();
}

// ---- E-MEM ----

template <class Op>
void BackgroundGen::forEachRegMember(Op&& op)
{
    // The one list behind the register operations below. A new part with registers must be added
    // here, and also to writeRegisterXml and readRegisterXml, which name the parts themselves.
    CRegOpsIface* const members[] = {&mPathGroup, &mWipeGen, &mWashGen, &mMatteGen};
    for (CRegOpsIface* member : members) op(*member);
}

void BackgroundGen::recallFromRequest(const CEMemRecallRequest& request)
{
    forEachRegMember([&](CRegOpsIface& m) { m.recallFromRequest(request); });
}

void BackgroundGen::learnRegister(const CEMemLearnRequest& request)
{
    forEachRegMember([&](CRegOpsIface& m) { m.learnRegister(request); });
}

void BackgroundGen::recallRegister(const CEMemReg& reg)
{
    forEachRegMember([&](CRegOpsIface& m) { m.recallRegister(reg); });
}

void BackgroundGen::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachRegMember([&](CRegOpsIface& m) { m.copyRegister(from, to); });
}

void BackgroundGen::swapWithUserDefault(const CEMemReg& reg)
{
    forEachRegMember([&](CRegOpsIface& m) { m.swapWithUserDefault(reg); });
}

void BackgroundGen::swapCurrentWithUserDefault()
{
    forEachRegMember([&](CRegOpsIface& m) { m.swapCurrentWithUserDefault(); });
}

void BackgroundGen::workingBuffer(int mode)
{
    // Other modes stop here, before any part sees them.
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    forEachRegMember([&](CRegOpsIface& m) { m.workingBuffer(mode); });
}

void BackgroundGen::writeRegisterXml(CNVXmlNodeRef element)
{
    saveObjNode(element, mWipeGen);
    saveObjNode(element, mWashGen);
    saveObjNode(element, mMatteGen);
    saveObjNode(element, mPathGroup);
}

void BackgroundGen::readRegisterXml(CNVXmlNodeRef element)
{
    // Loads in the order that writeRegisterXml saves; keep the two lists alike.
    loadObjNode(element, mWipeGen);
    loadObjNode(element, mWashGen);
    loadObjNode(element, mMatteGen);
    loadObjNode(element, mPathGroup);
}

uint32_t BackgroundGen::getLogicalNumber() const
{
    uint32_t logical = 0;
    ResourceMgr* resources = ResourceMgr::instance();
    // 0 stands both for logical generator 0 and for a generator that has no mapping or no resource
    // manager, so callers cannot tell these apart.
    if (resources == nullptr || !resources->mapToLogicalDID(CFrFeatureBase::getDID().getIDValue(), logical)) return 0;
    return logical & 0xFu;
}

void BackgroundGen::getLabel(std::string& label)
{
    // Both numbers are shown counting from 1: generator index 0 with logical number 2 reads
    // "BkgdGen wb:1 log:3".
    label = "BkgdGen wb:" + std::to_string(getGeneratorIndex() + 1) + " log:" + std::to_string(getLogicalNumber() + 1);
}

// ---- suites ----

// Mended: a suite other than 0 or 1 would reach the sublevel and the
// source remapping unchecked (which reports it and uses another table).
bool BackgroundGen::checkSuite(uint32_t suite, const char* what) const
{
    if (suite <= 1) return true;
    std::cout << "BackgroundGen " << getGeneratorIndex() + 1 << ": " << what << " for bad suite " << suite
              << " ignored" << std::endl;
    return false;
}

uint32_t BackgroundGen::suiteAssign(CFrameMsg& msg)
{
    const uint32_t suite = uint16_t(msg.mArg[0]);
    if (!checkSuite(suite, "suite assignment")) return kIOCFail;
    // The sublevel is touched only when the suite changes or the generator was released. Moving
    // from suite 0 to 1 calls suiteRelease(0) and then suiteAssign(1); after a release there is
    // nothing left to release, so only the assignment runs.
    if (suite != mAssignedSuite || mReleased) {
        if (!mReleased) mSublevel.suiteRelease(mAssignedSuite);
        mSublevel.suiteAssign(suite);
        mAssignedSuite = suite;
        mReleased = false;
    }
    // Written even when the suite stays the same, because the logical number may have changed
    // since the last assignment.
    if (ResourceMgr* resources = ResourceMgr::instance()) {
        resources->setBkgdGenSource(suite, int(getLogicalNumber()), int(getGeneratorIndex()));
    }
    return kIOCSuccess;
}

uint32_t BackgroundGen::suiteRelease(CFrameMsg&)
{
    // A repeated release does not reach the sublevel again. mAssignedSuite keeps its old value,
    // and mReleased is what makes a later assignment to that same suite count as new.
    if (!mReleased) mSublevel.suiteRelease(mAssignedSuite);
    mReleased = true;
    if (ResourceMgr* resources = ResourceMgr::instance()) resources->clearBkgdGenSource(int(getGeneratorIndex()));
    return kIOCSuccess;
}

uint32_t BackgroundGen::iocReady(CFrameMsg& msg)
{
    const bool ready = (msg.mArg[1] & 0xFFu) != 0;
    const uint32_t suite = uint16_t(msg.mArg[2]);
    // The suite matters only for a ready message; a not-ready one is accepted whatever suite it
    // carries.
    if (ready && !checkSuite(suite, "IOC ready")) return kIOCFail;
    ResourceMgr* resources = ResourceMgr::instance();
    // The generator's old source entry is cleared first in both cases, so a ready message for
    // another suite does not leave the earlier one behind.
    if (resources != nullptr) resources->clearBkgdGenSource(int(getGeneratorIndex()));
    if (ready) {
        mReleased = false;
        if (resources != nullptr) {
            resources->setBkgdGenSource(suite, int(getLogicalNumber()), int(getGeneratorIndex()));
        }
        // Only the record is updated here, since the sublevel gets the message itself below. A
        // later suiteAssign for this same suite therefore makes no sublevel call.
        mAssignedSuite = suite;
    } else {
        mReleased = true;
    }
    return mSublevel.deliver(msg);
}
