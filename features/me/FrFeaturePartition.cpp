/*
 * Runs one partition of an M/E: it routes frame messages to its children, keys the internal
 * program source for layered mode, feeds the transform step and copies wipe settings from another
 * partition. Panel sets and recalls of the layered flag end in layeredModeChanged, which takes its
 * answer from the M/E's current mode and writes it to the source configuration. Register
 * operations go to the layered flag first and then to the transform. The copy functions carry
 * state as text through gRegStreamContext and a scratch register, so copyFrom holds the suite's
 * command mutex and restores that record around them.
 */
#include "features/me/FrFeaturePartition.h"

#include "suite/SuiteResourceAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "emem/AdtParam.h"
#include "emem/RegParamXml.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/transform/ConnectCode.h"
#include "suite/SuiteResourceAllocator.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PIEventData.h"

namespace {

// The one clear mode for which enjoyEvent also resets the layered flag; the other modes up to 9
// reach the transform alone.
constexpr int kClearWBME = 5;
// processMsg hands 10 and the closed range 12 to 15 to the main ramp; 11 is not in the forwarded
// set.
constexpr uint32_t kOpSaveChanged = 10, kOpSaveFirst = 12, kOpSaveLast = 15;
// The complex wipe's whole state, written and read.
constexpr uint32_t kWipeStateWrite = 22, kWipeStateRead = 23;

// Layered source and key source of the primary, then of the secondary,
// by M/E identifier 0-4 and the external DPM (10).
struct CInternalSources {
    uint32_t me;
    uint16_t source[2];
    uint16_t key[2];
};
constexpr CInternalSources kInternalSources[] = {
    {0, {97, 99}, {110, 112}},   {1, {103, 105}, {116, 118}}, {2, {109, 111}, {122, 124}},
    {3, {115, 117}, {128, 130}}, {4, {121, 123}, {134, 136}}, {10, {127, 131}, {142, 146}},
};

const CInternalSources* internalSources(uint32_t me)
{
    // Rows are matched by identifier because the numbers jump from 4 to 10 and cannot serve as an
    // array index.
    for (const CInternalSources& row : kInternalSources)
        if (row.me == me) return &row;
    return nullptr;
}


}  // namespace

// ---- kPIDMEIsLayered ----

CLayeredParam::CLayeredParam(CFrFeaturePartition& owner)
    : CRegParamLinkedTemplate<bool>(kPIDMEIsLayered, false, false), mOwner(owner)
{
    mValueType = kParamTypeBool;
}

// The base class call is the argument, so the new value is stored before this body runs. The
// result is passed through untested, so a refused set also refreshes the source keying.
uint16_t CLayeredParam::changed(uint16_t result)
{
    mOwner.layeredModeChanged();
    return result;
}

uint16_t CLayeredParam::setAbs(CPISetData* setData) { return changed(CRegParamLinkedTemplate::setAbs(setData)); }
uint16_t CLayeredParam::setRel(CPISetData* setData) { return changed(CRegParamLinkedTemplate::setRel(setData)); }
uint16_t CLayeredParam::setDetent(CPISetData* setData)
{
    return changed(CRegParamLinkedTemplate::setDetent(setData));
}
uint16_t CLayeredParam::setToFactoryDefault(CPISetData* setData)
{
    return changed(CRegParamLinkedTemplate::setToFactoryDefault(setData));
}
uint16_t CLayeredParam::setToggle(CPISetData* setData)
{
    return changed(CRegParamLinkedTemplate::setToggle(setData));
}

void CLayeredParam::recallFromRequest(const CEMemRecallRequest& request)
{
    // The base recall comes first, so the flag already holds the recalled value when the partition
    // asks the M/E's mode.
    CRegParamLinkedTemplate::recallFromRequest(request);
    mOwner.layeredModeChanged();
}

void CLayeredParam::recallRegister(const CEMemReg& reg)
{
    CRegParamLinkedTemplate::recallRegister(reg);
    mOwner.layeredModeChanged();
}

// ---- the E-MEM part ----

CFrFeaturePartition::CEMemPart::CEMemPart(CFrFeaturePartition& partition, const CDeviceID& did)
    : CSublevelFeatureIface(did, "Partition"), mP(partition)
{
    // The identifier in hex tells the partitions' text sections apart: M/E 2 in bits 0-3 and index
    // 1 in bits 4-7 give 0x12, hence "12".
    char text[16];
    std::snprintf(text, sizeof text, "%x", did.getIDValue());
    mSecondText = text;
}

// ---- construction ----

CFrFeaturePartition::CFrFeaturePartition(CFrFeatureME* me, const CDeviceID& did, const CFrameID& fid,
                                         ResourceMgr* resourceMgr, ObjMap& registry, uint32_t index)
    : CMEPartShell("CFrFeaturePartition", did, fid),
      mRegistry(registry),
      mEMemPart(*this, did),
      mME(me),
      mIndex(index),
      mAppAllocation(kPIDAppAllocation, true, 0, 0, 7),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kTierSublevel), registry, &mEMemPart),
      mTransition(CDeviceID(kDIDMETransition, did.getIDValue() & 0xFu, (did.getIDValue() >> 4) & 0xFu, 0, 0), did, fid,
                  resourceMgr, registry, me, &mMainRamp, &mSublevel.getLookup()),
      mMainRamp(did, index, &registry, resourceMgr, CFrameID(fid, kTierMainRamp)),
      mTETransform(CDeviceID(), did, fid, resourceMgr, registry, me, &mSublevel.getLookup()),
      mIsLayered(*this),
      mLayeredSource(layeredSourceOf(did.getIDValue() & 0xFu, index)),
      mLayeredKeySource(layeredKeySourceOf(did.getIDValue() & 0xFu, index))
{
    mAppAllocation.setWrap(true);
    // Members are built in declaration order: the sublevel first, since the transition and the
    // transform take its lookup, then the transition, which has seen the ramp only as an address.
    // The ramp's contents may be handed over only from here on. Reordering the members in the
    // class would break this.
    mTransition.setMainRampRegs(&mMainRamp);
    // Built before the ramp, the wipes' combined paths take its group now.
    mTransition.setMainRampPath(&mMainRamp.getAutoSM().getShared().getPathGroup());
    mIsLayered.attach(mSublevel.getPages());
    // The copy/swap sections, named as the register nodes.
    mTextSection = TextSection{"Partition", mEMemPart.getSecondText(), 0};
    mSection = &mTextSection;
    const CSublevelFeatureIface& te = mTETransform.getEMemPart();
    mTETextSection = TextSection{te.getRegName(), te.getSecondText(), 0};
    // A section the transform has set up for itself is kept; this one only fills the gap.
    if (mTETransform.mSection == nullptr) mTETransform.mSection = &mTETextSection;

    // All three are entered under the partition's own identifier, even the hold parameter that
    // lives in the main ramp. The destructor must remove the same three.
    mRegistry.registerObj(did, &mIsLayered, this);
    mRegistry.registerObj(did, &mMainRamp.getRulesHoldParam(), this);
    mRegistry.registerObj(did, &mAppAllocation, this);

    // Slot 0 stays null, since tiers count from 1 and the array starts out empty. The positions
    // must match the tier enum, because deliver passes the router only this array and its length.
    mChildren[kTierWipe1] = mTransition.getTransWipe(0);
    mChildren[kTierWipe2] = mTransition.getTransWipe(1);
    mChildren[kTierMainRamp] = &mMainRamp;
    mChildren[kTierSublevel] = &mSublevel;
    mChildren[kTierTransition] = &mTransition;
}

CFrFeaturePartition::~CFrFeaturePartition()
{
    const CDeviceID did = getDID();
    // The destructor body runs before the members are destroyed, so the registry lets go of the
    // parameters while they still exist.
    mRegistry.unregisterObj(kPIDMEIsLayered, did);
    mRegistry.unregisterObj(kPIDSourceRulesHold, did);
    mRegistry.unregisterObj(kPIDAppAllocation, did);
}

uint16_t CFrFeaturePartition::layeredSourceOf(uint32_t me, uint32_t index)
{
    const CInternalSources* row = internalSources(me);
    // An M/E without a row, such as 7, or an index above 1 gives 0; the index test also keeps the
    // read inside the two-element array. M/E 1 with index 1 gives 105.
    return row != nullptr && index < 2 ? row->source[index] : 0;
}

uint16_t CFrFeaturePartition::layeredKeySourceOf(uint32_t me, uint32_t index)
{
    const CInternalSources* row = internalSources(me);
    return row != nullptr && index < 2 ? row->key[index] : 0;
}

// ---- layered mode ----

void CFrFeaturePartition::setLayered(bool on)
{
    // set() is not one of the calls CLayeredParam overrides, so the source keying has to be
    // refreshed explicitly afterwards.
    mIsLayered.set(on);
    layeredModeChanged();
}

void CFrFeaturePartition::layeredModeChanged()
{
    if (mME == nullptr || mME->getMENumber() > 5) return;
    // The mode decides here, not the flag directly. With no current mode, or one that does not
    // suppress the background swap for this index, key type 0 is written and an earlier key is
    // taken away.
    const CMEMode* mode = mME->getCurrentMode();
    const bool layered = mode != nullptr && mode->isBkgdSwapSuppressed(mIndex);
    // A direct write: every recall of an effect comes here, and nothing is
    // marked changed. Numbers outside the sources are ignored there.
    if (!SourceConfigAccess(ResourceMgr::instance())
             .setKeyInputAndType(mLayeredSource, mLayeredKeySource, layered ? 1 : 0))
        std::cout << "Error:CFrFeaturePartition::layeredModeChanged() failed to deliver msg, eIOCReturnType = 0"
                  << std::endl;
}

void CFrFeaturePartition::setAvatar(uint32_t avatar)
{
    mAvatar = avatar;
    // Other values only change mAvatar, which also selects the "EDPM" label. Once made read-only,
    // the flag is not opened again by a later call.
    if (avatar != 1) return;
    mIsLayered.setReadOnly();
    mIsLayered.setDefault(false);
}

// ---- messages and events ----

uint32_t CFrFeaturePartition::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeaturePartition::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeIOCReadySet: {
        // The transition gets the message before the sublevel. Its failure is only logged; the
        // caller sees the sublevel's result alone.
        if (mTransition.deliver(msg) != kIOCSuccess)
            std::cout << "Send of msg from FrFeaturePartition:: to Transition Sublevel-EMemLevel failed" << std::endl;
        return mSublevel.deliver(msg);
    }
    // The flag is turned round on the way: nonzero (4:3) becomes 0 and zero becomes 1.
    case kIOCOpTypeAspectRatioChange:
        // mArg[0]: 4:3; mArg[1]: the change type.
        mTETransform.changeAspectRatio(msg.mArg[0] != 0 ? 0 : 1, int16_t(msg.mArg[1]));
        return kIOCSuccess;
    default:
        break;
    }
    // The changed query and the user transitions' save and load are the
    // main ramp's.
    if (msg.mOpType == kOpSaveChanged || (msg.mOpType >= kOpSaveFirst && msg.mOpType <= kOpSaveLast))
        return mMainRamp.processMsg(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

// The clear mode is the first data byte. Events for other identifiers or of another type are
// dropped silently, while missing data or a mode above 9 is logged and dropped.
void CFrFeaturePartition::enjoyEvent(CpiEventData* eventData)
{
    if (eventData == nullptr || eventData->mDeviceID.getIDValue() != getDID().getIDValue() ||
        eventData->mEventID != kEIDClearWorkingBuffer)
        return;
    const uint8_t* data = eventData->getData();
    if (data == nullptr || eventData->getDataSize() < 1) {
        std::cout << "Partition: Invalid data pointer from CpiEventData!" << std::endl;
        return;
    }
    const int mode = data[0];
    // Above 9 the transform would take the mode as "make the working
    // buffer current".
    if (mode > 9) {
        std::cout << "Partition: Invalid Clear Work Buffer mode!" << std::endl;
        return;
    }
    if (mode == kClearWBME) {
        mIsLayered.workingBuffer(mode);
        workingBuffer(mode);
    }
    // Reached for modes 0 to 9, whereas the partition's own workingBuffer admits only four of
    // them. An event with mode 7 therefore still reaches the transform.
    mTETransform.workingBuffer(mode);
}

void CFrFeaturePartition::assignSuite(uint32_t suite)
{
    CMEPartShell::assignSuite(suite);
    mSublevel.suiteAssign(suite);
}

void CFrFeaturePartition::releaseSuite(uint32_t suite)
{
    CMEPartShell::releaseSuite(suite);
    mSublevel.suiteRelease(suite);
}

bool CFrFeaturePartition::runFeatureTests(CConsoleIO& console)
{
    return runSmoothingPage(console, " Partition Tests\n");
}

// ---- the transform step ----

void CFrFeaturePartition::TEFeatureFieldCalc(int action)
{
    switch (action) {
    case 0:
        // The connect request belongs to the first action 0; nothing in the class sets the flag
        // again after that.
        if (mConnectPending) {
            // The engine that later serves the partition reads its values
            // and state through these slots.
            CTEConnectCode code;
            code.mController = getDID();
            code.mSlot1 = mTETransform.getTransformValues();
            code.mSlot2 = mTETransform.getTransformState();
            CConnectCodeRecord record;
            record.setConnectCode(code);
            if (ResourceMgr* rm = ResourceMgr::instance()) rm->requestTE(record);
            mConnectPending = false;
        }
        // Runs on the connecting call too, so the values behind the slots are filled before the
        // engines compute.
        mTETransform.fillTransformValues();
        break;
    case 1:
        mTETransform.updateSourceTargetParams();
        break;
    default:
        std::cout << "Unsupported actions sent to the CFrFeaturePartition::TEFeatureFieldCalc" << std::endl;
        break;
    }
}

// ---- E-MEM ----

void CFrFeaturePartition::recallFromRequest(const CEMemRecallRequest& request)
{
    // The flag's recall ends in layeredModeChanged by itself, so the source is keyed before the
    // transform is recalled and no further call is needed here.
    mIsLayered.recallFromRequest(request);
    mTETransform.recallFromRequest(request);
}

void CFrFeaturePartition::learnRegister(const CEMemLearnRequest& request)
{
    mIsLayered.learnRegister(request);
    mTETransform.learnRegister(request);
}

void CFrFeaturePartition::recallRegister(const CEMemReg& reg)
{
    mIsLayered.recallRegister(reg);
    mTETransform.recallRegister(reg);
}

void CFrFeaturePartition::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    mIsLayered.copyRegister(from, to);
    mTETransform.copyRegister(from, to);
}

void CFrFeaturePartition::swapWithUserDefault(const CEMemReg& reg)
{
    mIsLayered.swapWithUserDefault(reg);
    mTETransform.swapWithUserDefault(reg);
}

void CFrFeaturePartition::swapCurrentWithUserDefault()
{
    mIsLayered.swapCurrentWithUserDefault();
    mTETransform.swapCurrentWithUserDefault();
}

void CFrFeaturePartition::workingBuffer(int mode)
{
    // Modes 3, 4 and those above 5 leave both the flag and the transform alone. Calls through the
    // E-MEM part pass this test as well, since it forwards here.
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    mIsLayered.workingBuffer(mode);
    mTETransform.workingBuffer(mode);
}

void CFrFeaturePartition::writeRegisterXml(CNVXmlNodeRef element)
{
    // The flag and the transform's object sit under the same element. readRegisterXml loads the
    // same pair, so a change to one function needs its match in the other.
    saveRegParam<CRegHdrTag>(element, mIsLayered);
    saveObjNode(element, mTETransform.getEMemPart());
}

void CFrFeaturePartition::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegHdrTag>(element, mIsLayered);
    loadObjNode(element, mTETransform.getEMemPart());
}

// Work buffer 1 gives 128 + 16 + 2 = 146, and the external DPM gives 208 + 2 = 210, the number
// getExternalDpmCode compares with. A partition without an M/E has no sublevel type.
uint16_t CFrFeaturePartition::getSublevelId() const
{
    // The M/E's sublevel numbers: 128 + 16 w, 208 on the external DPM.
    return mME != nullptr ? uint16_t(mME->getSublevelBase() + 2) : CSublevelFeatureIface::kNoSublevelType;
}

void CFrFeaturePartition::getLevelLabel(std::string& label) const
{
    // The null test also protects the M/E calls in the other branch. M/E number 0 with work buffer
    // 2 reads "MEwb:1 log:3", as both are shown counting from 1.
    if (mAvatar == 1 || mME == nullptr) {
        label = "EDPM";
    } else {
        label = "MEwb:" + std::to_string(mME->getMENumber() + 1) + " log:" + std::to_string(mME->getMEWorkBuffer() + 1);
    }
    // This trailing space and the leading one of the next piece give the two spaces in the
    // finished label.
    label += " Part ";
    label += mIndex == 0 ? " Pri" : " Sec";
}

void CFrFeaturePartition::writeText(std::ostream& out)
{
    // The setting stays on the stream, so the bool is written as a word. readText sets the same
    // before reading and must take the parts in the same order: flag, transform, transition.
    out << std::boolalpha;
    writeParamValue(out, mIsLayered);
    out << '\n';
    copySwapSave(out, CopySwapItem{&mTETransform});
    copySwapSave(out, CopySwapItem{&mTransition, mValueA, mValueB, 0, 0});
}

bool CFrFeaturePartition::readText(std::istream& in)
{
    in >> std::boolalpha;
    // A bad flag value stops the load before the transform or the transition is touched.
    if (!readStateValue(in, mIsLayered)) return false;
    in >> std::ws;
    copySwapLoad(in, CopySwapItem{&mTETransform});
    copySwapLoad(in, CopySwapItem{&mTransition, mValueA, mValueB, 0, 0});
    // Trouble in either section shows only in the stream's state, when the flag is already loaded.
    // Merely reaching the end of the text does not count as failure.
    return !in.fail();
}

// ---- copying ----

CFrFeatureComplexWipe* CFrFeaturePartition::getComplexWipe(int index) const
{
    return mME != nullptr ? mME->getComplexWipe(index) : nullptr;
}

void CFrFeaturePartition::copyFrom(CFrFeaturePartition& source)
{
    // The copy uses this thread's streaming record and the destinations'
    // register 1003, which the suite's copy/swap also works on: it holds the
    // suite's command mutex and gives the record back as it found it.
    CFrFeatureMasterEMem* master = mME != nullptr ? CFrFeatureMasterEMem::forSuite(mME->getSuite()) : nullptr;
    CMutex* mutex = master != nullptr ? &master->getCmdMutex() : nullptr;
    if (mutex != nullptr) mutex->wait(INFINITE);
    // Both copy functions rewrite this record, so it is saved under the lock and put back before
    // the unlock. An early return added in between would have to do both.
    const CRegisterTarget saved = gRegStreamContext;

    // Each partition uses two of the M/E's four complex wipes. From primary to secondary, wipe 0
    // goes to 2 and wipe 1 to 3; the a != b test skips a wipe that would be copied onto itself.
    const int from = source.mIndex == 0 ? 0 : 2;
    const int to = mIndex == 0 ? 0 : 2;
    for (int w = 0; w < 2; ++w) {
        CFrFeatureComplexWipe* a = source.getComplexWipe(from + w);
        CFrFeatureComplexWipe* b = getComplexWipe(to + w);
        if (a != nullptr && b != nullptr && a != b) copyComplexWipe(*a, *b);
    }
    CFrFeatureTransWipe* sourceWipe = source.mTransition.getTransWipe(0);
    CFrFeatureTransWipe* ownWipe = mTransition.getTransWipe(0);
    if (sourceWipe != nullptr && ownWipe != nullptr) {
        copyTransWipe(*sourceWipe, *ownWipe);
        // Values 1 and 2 on the primary correspond to 5 and 6 on the secondary: a primary's 2
        // becomes 6, a secondary's 5 becomes 1. Other values leave translated at 0 and are not
        // rewritten. This follows copyTransWipe so that its recall cannot overwrite the translated
        // value.
        if (source.mIndex != mIndex) {
            const int16_t v = sourceWipe->getTransitionSource().get();
            int16_t translated = 0;
            if (source.mIndex == 0 && (v == 1 || v == 2)) translated = int16_t(v + 4);
            if (source.mIndex == 1 && (v == 5 || v == 6)) translated = int16_t(v - 4);
            if (translated != 0) ownWipe->getTransitionSource().set(translated);
        }
    }

    gRegStreamContext = saved;
    if (mutex != nullptr) mutex->unlock();
}

// Writes the source's live state as text, reads it back towards the destination's scratch register
// and recalls the wipe from there. It leaves gRegStreamContext aimed at that register, so the
// caller must hold the lock and restore the record, as copyFrom does.
void CFrFeaturePartition::copyComplexWipe(CFrFeatureComplexWipe& from, CFrFeatureComplexWipe& to)
{
    using W = CFrFeatureComplexWipe;
    std::stringstream text;
    gRegStreamContext.mLive = 1;
    copySwapSave(text, CopySwapItem{&from, 0, kWipeStateWrite});
    // Live mode must end before the load, which is meant for the scratch register. The record's
    // third value is handed back to set() and so stays as it was.
    gRegStreamContext.mLive = 0;
    gRegStreamContext.set(kRegScratch, 0, gRegStreamContext.mThird);

    // The text carries these values as current values; the texture group
    // stays as it is, its mix ratio too.
    const float keptTextureMix = to.floatParam(W::kTextureMixRatio)->get();
    copySwapLoad(text, CopySwapItem{&to, 0, kWipeStateRead});
    static constexpr W::eParam kCurrentInText[] = {W::kAspectRatio,     W::kRotationAngle,  W::kRotationMagnitude,
                                                   W::kRotationSpeed,   W::kPositionerHoriz, W::kPositionerVert,
                                                   W::kPatternMixRatio, W::kTextureMixRatio};
    const CEMemReg scratch{kRegScratch, 0};
    // The load put these eight into the current values, not into the register. Without storing
    // them there, the recall below would bring back whatever the scratch register held before.
    for (W::eParam p : kCurrentInText) {
        CRegParamBaseTemplate<float>* param = to.floatParam(p);
        if (param != nullptr) param->setRegisterValue(scratch, param->get());
    }
    // The load replaced the destination's own texture mix with the source's, so the kept one
    // returns before the wipe group is recalled.
    to.floatParam(W::kTextureMixRatio)->set(keptTextureMix);
    to.recallWipeGroup(scratch, nullptr);
}

void CFrFeaturePartition::copyTransWipe(CFrFeatureTransWipe& from, CFrFeatureTransWipe& to)
{
    // The current values as text, read into register 1003 and recalled from
    // there: the nine values and both path groups.
    std::stringstream text;
    gRegStreamContext.mLive = 1;
    // Operation 1 writes and operation 2 below reads the same text, a pair like 22 and 23 for the
    // complex wipe.
    copySwapSave(text, CopySwapItem{&from, 0, 1});
    gRegStreamContext.mLive = 0;
    gRegStreamContext.set(kRegScratch, 0, gRegStreamContext.mThird);
    copySwapLoad(text, CopySwapItem{&to, 0, 2});
    to.recallWithMask(CEMemReg{kRegScratch, 0}, 0);
}

// ---- the aux transition slot ----

void CFrFeaturePartition::setRunningAuxTransition(CAuxTransition* transition)
{
    std::lock_guard<std::recursive_mutex> slot(mAuxSlotMutex);
    mRunningAuxTransition = transition;
}

CAuxTransition* CFrFeaturePartition::getRunningAuxTransition()
{
    // The lock covers reading the slot, not later use of the pointer. Work that must not race with
    // the slot being emptied is done under the lock, as in auxTransitionEnded.
    std::lock_guard<std::recursive_mutex> slot(mAuxSlotMutex);
    return mRunningAuxTransition;
}

void CFrFeaturePartition::auxTransitionEnded()
{
    // transitionDone is called with the lock held, and a transition clears its own slot through
    // setRunningAuxTransition. The mutex is recursive so that the same thread can enter again.
    std::lock_guard<std::recursive_mutex> slot(mAuxSlotMutex);
    if (mRunningAuxTransition) mRunningAuxTransition->transitionDone();
}

void CFrFeaturePartition::finishAuxTransition(CAuxTransition& transition)
{
    std::lock_guard<std::recursive_mutex> slot(mAuxSlotMutex);
    // A transition that still runs is ended even when the slot holds another one or none. The slot
    // is then compared afresh, because transitionDone may have changed it, and another
    // transition's entry must stay.
    if (mRunningAuxTransition == &transition || transition.isRunning()) transition.transitionDone();
    if (mRunningAuxTransition == &transition) mRunningAuxTransition = nullptr;
}

// ---- the pending source hold ----

void CFrFeaturePartition::setPendingSourceHold(std::shared_ptr<CAutoTransSourceHold> hold)
{
    std::lock_guard<std::mutex> slot(mSourceHoldMutex);
    mPendingSourceHold = std::move(hold);
}

std::shared_ptr<CAutoTransSourceHold> CFrFeaturePartition::getPendingSourceHold() const
{
    // The caller gets a shared reference of its own, so the hold stays alive even if the slot is
    // emptied right afterwards.
    std::lock_guard<std::mutex> slot(mSourceHoldMutex);
    return mPendingSourceHold;
}

void CFrFeaturePartition::releasePendingSourceHold(const CAutoTransSourceHold* hold)
{
    // Declared before the lock so that it is destroyed after it: if this was the last reference,
    // the hold goes away with the mutex already free. Swapping the two lines would run its
    // destructor under a mutex that cannot be entered twice.
    std::shared_ptr<CAutoTransSourceHold> released;
    std::lock_guard<std::mutex> slot(mSourceHoldMutex);
    // The comparison is by address, so a newer hold that has taken the slot since is left in
    // place.
    if (mPendingSourceHold.get() == hold) released.swap(mPendingSourceHold);
}
