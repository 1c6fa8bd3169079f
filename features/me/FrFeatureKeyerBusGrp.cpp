/*
 * Controls the front and back fill and cut sources of a keyer's bus pair, and turns the selected
 * side into the video and key inputs the crosspoint needs. Panel sets and linked sets both enter
 * through setAbs, which checks the re-entry rule, takes a matching cut from the pair tables,
 * passes the set to a linked bus and stores the result. Register recalls store first and are
 * checked afterwards, with refused values put back. The suite profile decides whether the rule
 * applies and supplies aspect converters, so it must outlast the release of a held converter.
 */
#include "features/me/FrFeatureKeyerBusGrp.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureKeyer.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteResourceAllocator.h"

namespace {

// The key mode whose key type is 1 (the others take type 2).
constexpr int16_t kChromaKeyMode = 3;
// The physical source a released bus goes to as far as re-entry goes.
constexpr uint32_t kReleasedSource = 136;
// Machine-control sources 245 to 250 are sent as they are.
constexpr uint16_t kFirstUnmappedMachineSource = 245;

// Zero is outside the range. The wide signed argument lets callers test a step below 1 or a parse
// failure given as -1 without the value wrapping into the range.
bool inSourceRange(long long source) { return source >= 1 && source <= xptbus::kMaxLogicalSource; }

std::string hexText(uint32_t value) {
    // Eight hex digits and the terminator need nine characters, so no 32-bit value is cut short.
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

CFrFeatureKeyerBusGrp::CFrFeatureKeyerBusGrp(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrFeatureBase(did, fid),
      CXptBus(ResourceMgr::instance() ? 0 : kNoSuite),
      CRegFeatureIface(did, "KeyerBusGrp"),
      mRegistry(registry),
      mBusOnAir(kPIDBusOnAir, true, false),
      mIsBusHeld(kPIDIsBusHeld, false, false),
      mIsXptOverride(kPIDIsXptOverride, false, false),
      mFillFront(kPIDBusSourceFillFront, kBlack),
      mFillBack(kPIDBusSourceFillBack, kBlack),
      mCutFront(kPIDBusSourceCutFront, kBlack),
      mCutBack(kPIDBusSourceCutBack, kBlack),
      mBackSourceSelected(kPIDBackSourceSelected, false),
      mLinkPolicy(did)
{
    mName = "CFrFeatureKeyerBusGrp";
    mLastRecalledRegister = CEMemReg(kRegNone, 0);
    // Both tables start as the identity: until a pair is learned, fill 12 brings cut 12.
    for (int i = 0; i < kNumPairEntries; ++i) {
        mFrontCutPairs[i] = uint16_t(i);
        mBackCutPairs[i] = uint16_t(i);
    }
    // This parameter is registered to the bus group itself and needs no keyer. The ones in
    // keyerParams() wait for setKeyerPtr(), because they are registered to the keyer.
    registry.registerObj(did, &mBusOnAir, this);
}

CFrFeatureKeyerBusGrp::~CFrFeatureKeyerBusGrp()
{
    const CDeviceID did = getDID();
    mRegistry.unregisterObj(kPIDBusOnAir, did);
    // Without a keyer the remaining parameters were never registered, so there is nothing more to
    // take out.
    if (!mKeyer) return;
    for (CParam* p : keyerParams()) {
        mRegistry.unregisterObj(p->getPID(), did);
    }
}

// Registration and the destructor both walk this one list, so a parameter added here is registered
// and unregistered alike.
std::array<CParam*, CFrFeatureKeyerBusGrp::kNumKeyerParams> CFrFeatureKeyerBusGrp::keyerParams()
{
    return {&mCutBack, &mCutFront, &mFillBack, &mFillFront, &mBackSourceSelected, &mIsXptOverride, &mIsBusHeld};
}

void CFrFeatureKeyerBusGrp::setKeyerPtr(CFrFeatureKeyer* keyer)
{
    if (!keyer) {
        std::cout << "ERROR: null keyer ptr in CFrFeatureKeyerBusGrp::setKeyerPtr() " << std::endl;
        return;
    }
    // The first keyer stays for the life of the object. A later call changes nothing, which also
    // keeps the parameters from being registered twice.
    if (mKeyer) return;
    mKeyer = keyer;
    const CDeviceID did = getDID();
    for (CParam* p : keyerParams()) {
        mRegistry.registerFeatureObj(did, p, keyer);
    }
}

void CFrFeatureKeyerBusGrp::attachRegisterParams(CEMemPageStore& pages)
{
    for (CBusSourceParam* p : sourceParams()) p->attach(pages);
}

uint32_t CFrFeatureKeyerBusGrp::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureKeyerBusGrp::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

// ---- selection ----

uint16_t CFrFeatureKeyerBusGrp::getSelectedCutSource() const
{
    return mBackSourceSelected.get() ? mCutBack.get() : mCutFront.get();
}

uint16_t CFrFeatureKeyerBusGrp::getSelectedFillSource() const
{
    return mBackSourceSelected.get() ? mFillBack.get() : mFillFront.get();
}

// Bundles the fill, cut, pair table and saved slots of one side, so that setFill() and setCut()
// hold the logic once for front and back.
CFrFeatureKeyerBusGrp::Side CFrFeatureKeyerBusGrp::side(bool front)
{
    if (front) return {mFillFront, mCutFront, mFrontCutPairs, kSavedFillFront, kSavedCutFront};
    return {mFillBack, mCutBack, mBackCutPairs, kSavedFillBack, kSavedCutBack};
}

// With no keyer attached, source memory counts as off and the cut follows the fill number.
bool CFrFeatureKeyerBusGrp::srcMemOn() const { return mKeyer && mKeyer->isSrcMemOn(); }

// ---- panel sets ----

uint16_t CFrFeatureKeyerBusGrp::setAbs(CPISetData* setData)
{
    if (!setData) return 0;
    switch (setData->getPID()) {
        case kPIDIsXptOverride:
            mIsXptOverride.setAbs(setData);
            if (mIsXptOverride.get()) {
                // The panel's last selections come back.
                const auto params = sourceParams();
                // The saved slots are read here by position in sourceParams(), while setFill() and
                // setCut() write them by the kSaved indices, so the two orders must agree. A slot
                // holding 0 has no saved selection and leaves its parameter alone.
                for (size_t i = 0; i < params.size(); ++i) {
                    if (const uint16_t saved = mSavedSources[i].load(std::memory_order_relaxed)) params[i]->set(saved);
                }
            } else {
                // Leaving override empties the slots, so the next override brings back only
                // selections made after this point.
                for (std::atomic<uint16_t>& saved : mSavedSources) saved.store(0, std::memory_order_relaxed);
            }
            return 0;
        case kPIDIsBusHeld:
            mIsBusHeld.setAbs(setData);
            return 0;
        default:
            break;
    }
    if (setData->getUInt16() == 0) return 1;
    switch (setData->getPID()) {
        case kPIDBusSourceFillFront:
            return setFill(*setData, true);
        case kPIDBusSourceFillBack:
            return setFill(*setData, false);
        case kPIDBusSourceCutFront:
            return setCut(*setData, true);
        case kPIDBusSourceCutBack:
            return setCut(*setData, false);
        default:
            return 0;
    }
}

// Sets a fill together with its cut. With source memory on, the cut comes from the side's table:
// if entry 12 holds 40, fill 12 brings cut 40; with it off, fill 12 brings cut 12. Both changes
// must pass the re-entry rule before either is stored, and a number above the logical maximum is
// refused.
uint16_t CFrFeatureKeyerBusGrp::setFill(CPISetData& setData, bool front)
{
    Side s = side(front);
    const uint16_t n = setData.getUInt16();
    const uint16_t oldFill = s.fill.get();
    const uint16_t oldCut = s.cut.get();
    uint16_t result = kRefused;
    if (n <= xptbus::kMaxLogicalSource && reentryAllowed(oldFill, n)) {
        const uint16_t cut = srcMemOn() ? s.pairs[n] : n;
        if (reentryAllowed(oldCut, cut)) {
            uint16_t shown = n;
            {
                // The link and the local store as one step under the
                // linking mutex (released only when the wait took it).
                std::optional<CBusLinkingScope> linking;
                CPISetData linked;
                if (CXptBus* slave = linkedSetFor(setData, linked)) {
                    linking.emplace();
                    // A deferred set leaves before the hand-over and the local store, so neither
                    // bus has been given the new source yet.
                    if (CBusLinkingScope::deferIfFieldPassed(setData)) return 0;
                    handToSlave(slave, linked, 0);
                }
                result = applySourceWithConverter(setData, s.fill, shown);
            }
            s.cut.set(cut);
            // Reads both parameters back, since a store may not have taken the value. If either
            // differs, both return to their old sources, so a new fill is not left with an old cut
            // or the reverse. The fill is compared with shown and not with n, because a
            // converter's output may stand in for the requested source.
            if (s.fill.get() != shown || s.cut.get() != cut) {
                s.fill.set(oldFill);
                s.cut.set(oldCut);
                result = kRefused;
            }
        }
    }
    // Saved after a refusal as well. The slots then hold the sources that were kept, not the ones
    // asked for.
    mSavedSources[s.savedFill].store(s.fill.get(), std::memory_order_relaxed);
    mSavedSources[s.savedCut].store(s.cut.get(), std::memory_order_relaxed);
    // Only the front fill drives machine control; a back fill change leaves it alone.
    if (front) followMachineControl(oldFill, s.fill.get());
    return result;
}

// Sets a cut alone and, with source memory on, learns it for the current fill. With front fill 12,
// setting cut 40 stores 40 in front entry 12, and the next front fill of 12 brings cut 40 again.
// The table takes the value read back from the parameter, so a refused set stores the cut that
// stayed.
uint16_t CFrFeatureKeyerBusGrp::setCut(CPISetData& setData, bool front)
{
    Side s = side(front);
    // The parameter clamps to 250: that is the source the rule must see.
    const uint16_t n = std::min<uint16_t>(setData.getUInt16(), xptbus::kMaxLogicalSource);
    const uint16_t result = reentryAllowed(s.cut.get(), n) ? s.cut.setAbs(&setData) : kRefused;
    if (srcMemOn()) s.pairs[s.fill.get()] = s.cut.get();
    mSavedSources[s.savedCut].store(s.cut.get(), std::memory_order_relaxed);
    return result;
}

// Stores the fill either directly or through an aspect converter channel. On return, shown holds
// the number the caller should find in the fill: n itself, or the channel's output when one was
// acquired.
uint16_t CFrFeatureKeyerBusGrp::applySourceWithConverter(CPISetData& setData, CBusSourceParam& fill, uint16_t& shown)
{
    const uint16_t n = setData.getUInt16();
    shown = n;
    if (n > xptbus::kMaxLogicalSource) return 0;
    CSuiteProfile* profile = mSuiteProfile.load();
    // Without a profile there is no allocator to ask: the source is stored
    // as it is.
    if (!profile) return fill.setAbs(&setData);
    if (!needsAspectConversion(n)) {
        // A source that needs no conversion gives back the channel an earlier source had taken.
        releaseConverter();
        return fill.setAbs(&setData);
    }
    // The channel already held goes in with the request, and the result replaces it even when
    // null. With no channel to be had, the source is stored unconverted below.
    CArcChannel* channel = profile->getResourceAllocator().acquireArcChannel(n, mConverterChannel.load(), fill, this);
    mConverterChannel.store(channel);
    if (channel) {
        // The fill shows the channel's output.
        shown = fill.get();
        return 0;
    }
    return fill.setAbs(&setData);
}

// The exchange empties the member in one step, so a second call finds null and does not release
// the same channel twice. The profile must still be set here, as it leads to the allocator.
void CFrFeatureKeyerBusGrp::releaseConverter()
{
    CSuiteProfile* profile = mSuiteProfile.load();
    CArcChannel* held = mConverterChannel.exchange(nullptr);
    if (profile && held) profile->getResourceAllocator().releaseArcChannel(held, this);
}

// Turns a relative step into an absolute set, passing over sources the re-entry rule refuses. From
// 10 with a delta of +1 it tries 11, then 12, 13 and so on up to the maximum. It returns 0
// whatever the absolute set answers.
uint16_t CFrFeatureKeyerBusGrp::setRel(CPISetData* setData)
{
    if (!setData) return 0;
    CBusSourceParam* param = nullptr;
    for (CBusSourceParam* p : sourceParams()) {
        if (p->getPID() == setData->getPID()) param = p;
    }
    if (!param) return 0;
    // The unsigned value carries a signed step: 65535 is read as -1.
    const int16_t delta = int16_t(setData->getUInt16());
    const uint16_t current = param->get();
    uint16_t candidate = uint16_t(current + delta);
    // Probes only: the set below counts the change it makes.
    if (reentryRuleOn() && !reentryAllowed(current, candidate, true)) {
        // After a refusal the search goes on one source at a time in the direction of the delta,
        // whatever its size: from 10 with +5, a refused 15 is followed by 16.
        const int step = delta > 0 ? 1 : -1;
        for (;;) {
            const int next = candidate + step;
            if (!inSourceRange(next)) {
                // The search ran off the end of the range without finding an allowed source, so
                // the bus stays on its current one.
                candidate = current;
                break;
            }
            candidate = uint16_t(next);
            if (reentryAllowed(current, candidate, true)) break;
        }
    }
    // The copy keeps the PID and changes only the command and value. Going through setAbs() gives
    // a step the same pairing, linking and saving as a direct selection.
    CPISetData absolute(*setData);
    absolute.mSetCommand = kSetCmdAbs;
    absolute.setUInt16(candidate);
    setAbs(&absolute);
    return 0;
}

// ---- the re-entry rule ----

bool CFrFeatureKeyerBusGrp::reentryRuleOn() const
{
    CSuiteProfile* profile = mSuiteProfile.load();
    return !profile || profile->getEnforceReentryRules().get();
}

// Asks the router whether this bus may change source. With the rule off the answer is yes without
// a router; with the rule on and no router it is no. The bus is known by the low four bits of its
// device ID, so 0x23 asks as 3. Both sources are remapped first, because the router works on those
// numbers and not on the logical ones.
bool CFrFeatureKeyerBusGrp::reentryAllowed(uint16_t oldSource, uint16_t newSource, bool probe) const
{
    if (!reentryRuleOn()) return true;
    ResourceMgr* router = ResourceMgr::instance();
    if (!router) return false;
    const uint32_t me = getDID().getIDValue() & 0xFu;
    return probe ? router->isReentrySourceAllowed(me, remapSource(oldSource), remapSource(newSource))
                 : router->checkReentrySource(me, remapSource(oldSource), remapSource(newSource));
}

// For values already stored: the parameter holds the new source and goes back to old if the rule
// refuses it.
void CFrFeatureKeyerBusGrp::enforceReentry(CBusSourceParam& param, uint16_t old)
{
    if (!reentryAllowed(old, param.get())) param.set(old);
}

// ---- linking and machine control ----

CXptBus* CFrFeatureKeyerBusGrp::linkedSetFor(const CPISetData& setData, CPISetData& linked) const
{
    if (!mLinkPolicy.shouldFollow(setData)) return nullptr;
    linked = CBusLinking::evaluateBusLink(mLinkPolicy, setData, 0);
    return linked.getPID() != 0 ? mLinkPolicy.getSlave() : nullptr;
}

// The scope enters this bus in the link chain while the slave runs. A slave linked back here then
// finds the bus in the chain in applyLinkedSourceSet() and stops, so a ring of links ends instead
// of recursing.
void CFrFeatureKeyerBusGrp::handToSlave(CXptBus* slave, const CPISetData& linked, int mode)
{
    CLinkChainScope chain(this);
    if (chain.entered()) slave->applyLinkedSourceSet(linked, mode);
}

void CFrFeatureKeyerBusGrp::handLinkedSet(const CPISetData& setData, int mode)
{
    CPISetData linked;
    if (CXptBus* slave = linkedSetFor(setData, linked)) handToSlave(slave, linked, mode);
}

// Rebuilds an absolute set from the value now in the fill, so that a recall reaches linked buses
// although no panel set exists to pass on.
void CFrFeatureKeyerBusGrp::linkFill(CBusSourceParam& fill)
{
    CPISetData set(fill.getPID(), getDID().getIDValue(), kSetCmdAbs, true);
    set.setUInt16(fill.get());
    handLinkedSet(set, 1);
}

// Takes a set from a master bus. It is turned away while this bus is already in the chain, while
// override is on, or while the bus is held and the router lets a hold inhibit linking. True means
// the set was passed to setAbs(), not that the source was accepted. Since setAbs() links in turn,
// a slave can pass the set on to its own slave.
bool CFrFeatureKeyerBusGrp::applyLinkedSourceSet(CPISetData setData, int)
{
    if (CLinkChainScope::contains(this)) return false;
    if (mIsXptOverride.get()) return false;
    ResourceMgr* router = ResourceMgr::instance();
    if (router && router->doesBusHoldInhibitLinking(getXptSuite()) && isBusHeld()) return false;
    setAbs(&setData);
    return true;
}

void CFrFeatureKeyerBusGrp::followMachineControl(uint16_t oldSource, uint16_t newSource)
{
    auto machineSource = [this](uint16_t s) {
        return s >= kFirstUnmappedMachineSource ? uint32_t(s) : remapSource(s);
    };
    const uint32_t before = machineSource(oldSource);
    const uint32_t now = machineSource(newSource);
    // The comparison is made after mapping, so two logical sources that lead to the same machine
    // source cause no new selection.
    if (before == now) return;
    ResourceMgr* router = ResourceMgr::instance();
    if (!router) return;
    const CDeviceID did = getDID();
    const uint32_t value = did.getIDValue();
    // The query comes first so that a bus it makes active is also seen by the test below and
    // selects its machine in the same call.
    if (router->queryMachineControlForBus(value)) router->setActiveMachineControlBus(value, did);
    if (router->isActiveMachineControlBus(&value, did)) {
        gMachineControlSource = uint16_t(now);
        router->selectMachineForSource(uint16_t(now), did);
    }
}

// ---- other operations ----

void CFrFeatureKeyerBusGrp::latchCutPairs()
{
    mFrontCutPairs[mFillFront.get()] = mCutFront.get();
    mBackCutPairs[mFillBack.get()] = mCutBack.get();
}

void CFrFeatureKeyerBusGrp::copyBackToFront()
{
    mFillFront.set(mFillBack.get());
    mCutFront.set(mCutBack.get());
}

void CFrFeatureKeyerBusGrp::assignSuite(int suite)
{
    setSourceAliasSuite(suite);
    ResourceMgr* router = ResourceMgr::instance();
    // Without a router the profile is null, which leaves the re-entry rule on and converters
    // unused.
    mSuiteProfile = router ? router->getSuiteProfile(suite) : nullptr;
}

// Sends to black each source whose release the router accepts; with the rule off the router is not
// asked. A refused release leaves that parameter on its source.
void CFrFeatureKeyerBusGrp::releaseSuite()
{
    ResourceMgr* router = ResourceMgr::instance();
    const uint32_t me = getDID().getIDValue() & 0xFu;
    for (CBusSourceParam* p : {&mCutFront, &mCutBack, &mFillFront, &mFillBack}) {
        if (!reentryRuleOn() || (router && router->checkReentrySource(me, remapSource(p->get()), kReleasedSource)))
            p->set(kBlack);
    }
    // A converter kept would stay taken, and a later release would reach
    // another suite's allocator.
    releaseConverter();
    // Cleared last, because both the rule test in the loop and releaseConverter() read the
    // profile.
    mSuiteProfile = nullptr;
}

// A hold on the whole suite counts as much as one on this bus.
bool CFrFeatureKeyerBusGrp::isBusHeld() const
{
    if (mIsBusHeld.get()) return true;
    ResourceMgr* router = ResourceMgr::instance();
    return router && router->isSuiteHoldingInputs(getXptSuite());
}

// ---- the crosspoint ----

uint16_t CFrFeatureKeyerBusGrp::physical(uint16_t logical) const
{
    const uint32_t source = remapSource(logical);
    return source >= 1 && source <= CSources::kNumSources ? uint16_t(source) : xptbus::kNoSource;
}

// Tells whether the video output should show the cut during chroma key auto setup. This needs the
// cursor on, the chroma key mode, video key off and a cut source with a key type other than 0.
// When fill and cut lead to the same physical source there is nothing to switch, and the answer is
// no.
bool CFrFeatureKeyerBusGrp::cursorShowsCut(const CSources* cut) const
{
    if (!mKeyer || !cut || !mKeyer->getChromaKeyer().isAutoSetupCursorOn()) return false;
    if (physical(getSelectedFillSource()) == physical(getSelectedCutSource())) return false;
    return mKeyer->getKeyMode() == kChromaKeyMode && !mKeyer->isVideoKeyOn() && cut->getKeyType() != 0;
}

uint16_t CFrFeatureKeyerBusGrp::getVideoSource()
{
    const uint16_t cut = getKeySource();
    ResourceMgr* router = ResourceMgr::instance();
    if (cursorShowsCut(router ? router->getSource(cut) : nullptr)) return cut;
    return physical(getSelectedFillSource());
}

// Makes the same choice as getVideoSource() but resolves it to an input through the given
// configuration. When the cursor shows the cut, its key input is used and not its video input.
uint16_t CFrFeatureKeyerBusGrp::getVideoInput(CSystemConfig* config)
{
    if (!config) return 0;
    CSources* cut = config->getSource(getKeySource());
    if (cursorShowsCut(cut)) return cut->getKeyInput(config);
    return config->getSource(physical(getSelectedFillSource()))->getVideoInput(config);
}

// Uses the cut source's own key input only when its key type suits the key mode. In mode 3 a
// source of type 1 gives its key input and one of type 2 its video input; in other modes it is the
// reverse. With no keyer, or with video key on, the video input is used.
uint16_t CFrFeatureKeyerBusGrp::getKeyInput(CSystemConfig* config)
{
    if (!config) return 0;
    CSources* cut = config->getSource(getKeySource());
    if (!mKeyer || mKeyer->isVideoKeyOn()) return cut->getVideoInput(config);
    const int16_t keyType = mKeyer->getKeyMode() == kChromaKeyMode ? 1 : 2;
    return cut->getKeyType() == keyType ? cut->getKeyInput(config) : cut->getVideoInput(config);
}

// ---- E-MEM ----

void CFrFeatureKeyerBusGrp::recallFromRequest(const CEMemRecallRequest& request)
{
    if (isBusHeld() || mIsXptOverride.get()) return;
    // Linked buses are told only when the register or the page differs from the last one noted.
    // Page 2 of register 5 after page 1 is new; a repeat of page 1 is not. Requests with mLeave
    // set are neither linked nor noted.
    const bool newRegister = !request.mLeave && (request.mSource.mRegister != mLastRecalledRegister.mRegister ||
                                                 request.mSource.mPage != mLastRecalledRegister.mPage);
    for (CBusSourceParam* fill : {&mFillFront, &mFillBack}) {
        fill->recallFromRequest(request);
        if (newRegister) linkFill(*fill);
    }
    if (!request.mLeave) mLastRecalledRegister = request.mSource;
    mCutFront.recallFromRequest(request);
    mCutBack.recallFromRequest(request);
}

void CFrFeatureKeyerBusGrp::learnRegister(const CEMemLearnRequest& request)
{
    for (CBusSourceParam* p : sourceParams()) p->learnRegister(request);
}

void CFrFeatureKeyerBusGrp::recallRegister(const CEMemReg& reg)
{
    // The scratch register is recalled even while the bus is held or overridden.
    if ((isBusHeld() || mIsXptOverride.get()) && reg.mRegister != kRegScratch) return;
    recallChecked(reg, false);
}

void CFrFeatureKeyerBusGrp::recallFront(const CEMemReg& reg)
{
    if (isBusHeld() || mIsXptOverride.get()) return;
    recallChecked(reg, true);
}

// Recalls first and checks afterwards, because the new sources are known only once the parameters
// hold them. The old values must therefore be read before any recall.
void CFrFeatureKeyerBusGrp::recallChecked(const CEMemReg& reg, bool frontOnly)
{
    const uint16_t old[4] = {mFillFront.get(), mFillBack.get(), mCutFront.get(), mCutBack.get()};
    if (frontOnly) {
        mFillFront.recallRegister(reg);
        mCutFront.recallRegister(reg);
    } else {
        for (CBusSourceParam* p : sourceParams()) p->recallRegister(reg);
    }
    for (int i = 0; i < 4; ++i) {
        // The index ties old to sourceParams(), so both must run front fill, back fill, front cut,
        // back cut. The i < 2 test below relies on this order to link fills and not cuts.
        CBusSourceParam& p = *sourceParams()[size_t(i)];
        if (!reentryAllowed(old[i], p.get())) {
            p.set(old[i]);
        } else if (i < 2) {
            linkFill(p);
        }
    }
    // Done after the loop, when a refused front fill has already gone back to its old source.
    followMachineControl(old[0], mFillFront.get());
}

void CFrFeatureKeyerBusGrp::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    for (CBusSourceParam* p : sourceParams()) p->copyRegister(from, to);
}

void CFrFeatureKeyerBusGrp::swapWithUserDefault(const CEMemReg& reg)
{
    for (CBusSourceParam* p : sourceParams()) p->swapWithUserDefault(reg);
}

void CFrFeatureKeyerBusGrp::swapCurrentWithUserDefault()
{
    if (isBusHeld() || mIsXptOverride.get()) return;
    const uint16_t old[4] = {mFillFront.get(), mFillBack.get(), mCutFront.get(), mCutBack.get()};
    for (CBusSourceParam* p : sourceParams()) p->swapCurrentWithUserDefault();
    // All four swaps are finished before the checks start, and each refused parameter returns to
    // its own old value.
    for (int i = 0; i < 4; ++i) enforceReentry(*sourceParams()[size_t(i)], old[i]);
}

// Modes 0, 1, 2 and 7 make each cut equal to its fill where the re-entry rule allows it; modes 3
// and 4 do so only under override. Mode 5 leaves the sources alone and resets the pairs of the
// current fills, so with front fill 12 front entry 12 becomes 12 again. Other modes do nothing.
void CFrFeatureKeyerBusGrp::workingBuffer(int mode)
{
    const bool override = mIsXptOverride.get();
    if (mode == 0 || mode == 1 || mode == 2 || mode == 7 || (override && (mode == 3 || mode == 4))) {
        if (reentryAllowed(mCutFront.get(), mFillFront.get())) mCutFront.set(mFillFront.get());
        if (reentryAllowed(mCutBack.get(), mFillBack.get())) mCutBack.set(mFillBack.get());
    } else if (mode == 5) {
        mFrontCutPairs[mFillFront.get()] = mFillFront.get();
        mBackCutPairs[mFillBack.get()] = mFillBack.get();
    }
}

void CFrFeatureKeyerBusGrp::writeRegisterXml(CNVXmlNodeRef element)
{
    for (CBusSourceParam* p : sourceParams()) saveRegParam<CRegParamTag>(element, *p);
}

void CFrFeatureKeyerBusGrp::readRegisterXml(CNVXmlNodeRef element)
{
    for (CBusSourceParam* p : sourceParams()) loadRegParam<CRegParamTag>(element, *p);
}

// ---- the pair list and the text fields ----

namespace {

// Points at the member arrays themselves, so a write through entries changes the live pair table.
struct PairTable {
    const char* tag;
    uint16_t* entries;
};

// A stored pair outside 1 to 250 would make its fill source unselectable
// (the cut clamps and the set is refused): it is not taken.
bool takePair(uint16_t* entries, int index, long long value, const char* tag)
{
    if (inSourceRange(value)) {
        entries[index] = uint16_t(value);
        return true;
    }
    std::cout << "CFrFeatureKeyerBusGrp: cut pair ignored - " << tag << ": Index: " << index << " Value: " << value
              << std::endl;
    return false;
}

}  // namespace

// Writes only pairs that differ from the identity, since loadPairList() restores the rest by
// itself. Front entry 12 holding 40 becomes a Front item with id 12 and text 40. The list is keyed
// by the device ID in hex, and loading must build the same key.
void CFrFeatureKeyerBusGrp::savePairList(CNVXmlNodeRef node)
{
    ListXML list{kPairListName, hexText(getDID().getIDValue()), 0, "0", {}};
    xmlWriteList(node, list);
    if (list.node.isNull()) return;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    const PairTable tables[] = {{"Front", mFrontCutPairs}, {"Back", mBackCutPairs}};
    for (int i = 1; i <= xptbus::kMaxLogicalSource; ++i) {
        for (const PairTable& table : tables) {
            if (table.entries[i] == i) continue;
            IdTextXML item{table.tag, std::to_string(table.entries[i]), std::to_string(i), false, {}};
            if (!doc.writeIdText(list.node, item))
                std::cout << "error writing SimpleListItemXML - " << table.tag << ": Index: " << i << std::endl;
        }
    }
}

void CFrFeatureKeyerBusGrp::loadPairList(CNVXmlNodeRef node)
{
    // The reset comes before the null checks, so a missing node or list leaves identity pairs and
    // not those of an earlier load.
    for (int i = 1; i < kNumPairEntries; ++i) {
        mFrontCutPairs[i] = uint16_t(i);
        mBackCutPairs[i] = uint16_t(i);
    }
    if (node.isNull()) return;
    ListXML list{kPairListName, hexText(getDID().getIDValue()), 0, "0", {}};
    xmlReadList(node, list);
    if (list.node.isNull()) return;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    const PairTable tables[] = {{"Front", mFrontCutPairs}, {"Back", mBackCutPairs}};
    for (int i = 1; i <= xptbus::kMaxLogicalSource; ++i) {
        for (const PairTable& table : tables) {
            IdTextXML item{table.tag, "", std::to_string(i), false, {}};
            if (!doc.readIdText(list.node, item)) continue;
            uint16_t value = 0;
            // Text that does not parse is passed as -1, which takePair() reports and refuses, so
            // the entry keeps its identity value.
            takePair(table.entries, i, nvxml::parseUInt16(item.text, value) ? value : -1, table.tag);
        }
    }
}

// mValueB picks the layout and, for pairs, mValueC picks the source. The field order is a contract
// with readText().
void CFrFeatureKeyerBusGrp::writeText(std::ostream& out)
{
    switch (mValueB) {
        case kTextWriteCore:
            writeParamValue(out, mFillFront) << '\t';
            writeParamValue(out, mCutFront) << '\n';
            return;
        case kTextWritePairs: {
            // A source outside the tables writes the identity of entry 0.
            const int k = mValueC < kNumPairEntries ? mValueC : 0;
            // The leading flag tells whether the pair differs from the identity: entry 12 holding
            // 40 writes 1 and 40, an untouched one writes 0 and 12.
            out << (mFrontCutPairs[k] != k) << '\t' << mFrontCutPairs[k] << '\n';
            out << (mBackCutPairs[k] != k) << '\t' << mBackCutPairs[k] << '\n';
            return;
        }
        default:
            writeParamValue(out, mFillFront) << '\t';
            writeParamValue(out, mFillBack) << '\t';
            writeParamValue(out, mCutFront) << '\t';
            writeParamValue(out, mCutBack) << '\n';
            return;
    }
}

bool CFrFeatureKeyerBusGrp::readText(std::istream& in)
{
    switch (mValueB) {
        case kTextReadCore:
            return readStateValue(in, mFillFront) && readStateValue(in, mCutFront);
        case kTextReadPairs: {
            const int k = mValueC;
            const PairTable tables[] = {{"Front", mFrontCutPairs}, {"Back", mBackCutPairs}};
            for (const PairTable& table : tables) {
                bool differs = false;
                long long value = 0;
                // The flag must read as 0 or 1; any other number fails the extraction and ends the
                // read.
                if (!(in >> differs >> std::ws >> value)) return false;
                in >> std::ws;
                // The index test keeps a source outside the tables from writing past the arrays,
                // while its text is still consumed.
                if (differs && k < kNumPairEntries) takePair(table.entries, k, value, table.tag);
            }
            // The end of the text after the last value is no error.
            in.clear(in.rdstate() & ~std::ios::failbit);
            return !in.bad();
        }
        default:
            // Reading stops at the first value that fails, and parameters read before it keep what
            // they were given.
            return readStateValue(in, mFillFront) && readStateValue(in, mFillBack) && readStateValue(in, mCutFront) &&
                   readStateValue(in, mCutBack);
    }
}
