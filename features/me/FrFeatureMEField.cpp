// The M/E's per-field hooks, the work at the end of a transition, the
// background-pair questions of the program-output modes, key preview and
// the source-memory switch.
#include <iostream>
#include <memory>

#include "api/cpi/PIDs.h"
#include "features/me/AutoTransSourceHold.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/FrFeaturePreviewBus.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

// The preview source of the panel's M/E index (0-4) for the primary (row
// 0) and secondary (row 1) partition.
constexpr uint16_t kPreviewSources[2][5] = {{205, 211, 217, 229, 223}, {206, 212, 218, 230, 224}};
constexpr int kNumPanelMEs = 5;
constexpr uint32_t kOpTypePreviewSource = 28;
constexpr uint32_t kMsgDataRecord = 11;
// Field steps: ten parts, then a field without a refresh.
constexpr int32_t kNumRefreshedParts = 10;
// Bus-link numbers of the M/E position's backgrounds A and B are 52 + 10i
// and 53 + 10i; the ones the swap suppresses are U1's and U2's.
constexpr uint16_t kLinkSlaveX = 54, kLinkSlaveY = 55;
constexpr uint32_t kLinkedPositions = 4;

int pairFirst(int pair) { return pair == 0 ? 0 : pair == 2 ? 2 : -1; }

// Whether a swap set on the bus of background `bkgd` is kept off its link:
// its link's slave is base + 10i (i 0-3) and its mapped slave bus is the
// one of this M/E position.
bool suppressesLink(CFrFeatureBkgd& bkgd, uint16_t base)
{
    const uint32_t me = bkgd.getBus().getMEIndex();
    if (me >= kLinkedPositions) return false;
    const uint16_t slave = bkgd.getBusLink().getLinkInterface().getSlaveBus();
    bool listed = false;
    for (uint32_t i = 0; i < kLinkedPositions; ++i) listed = listed || slave == base + 10 * i;
    return listed && bkgd.getBusNumber() == base + 10 * me;
}

// The logical source the background shows: its memories are indexed by it.
uint16_t shownSource(CFrFeatureBkgd& bkgd)
{
    CFrFeatureBkgdBus& bus = bkgd.getBus();
    return bus.isBackSourceSelected() ? bus.getBackSource() : bus.getFrontSource();
}

bool isMemorySource(uint16_t source) { return source >= 1 && source < CFrFeatureBkgd::kNumSourceMemories; }

}  // namespace

// ---- per field ----

void CFrFeatureME::stepPartRefresh()
{
    const int32_t n = mFieldStepIndex;
    mFieldStepIndex = n + 1;
    if (n >= 0 && n < kNumBkgds) {
        mBkgds[n].changed();
    } else if (n >= kNumBkgds && n < kNumRefreshedParts) {
        mKeyers[n - kNumBkgds].changed();
    } else {
        mFieldStepIndex = 0;
    }
}

bool CFrFeatureME::takeRegisterCalcTurn()
{
    int32_t hold = mRecallHold.load(std::memory_order_relaxed);
    while (hold > 0) {
        if (mRecallHold.compare_exchange_weak(hold, hold - 1, std::memory_order_relaxed)) {
            ++mHeldRegisterCalcs;
            return false;
        }
    }
    ++mRegisterCalcs;
    return true;
}

// ---- the end of a transition ----

void CFrFeatureME::flipWipeDirections(uint32_t partition)
{
    CFrFeatureTransition* transition = getTransition(partition);
    if (!transition) return;
    // The type of this partition's own transition: its main ramp is the
    // delegate of the panels' transition type (its effective type, a user
    // map's own).
    const CMainRamp* ramp = getMainRamp(partition);
    const int type = ramp ? ramp->getRampInfo() : 0;
    if (type != 1 && type != 2) return;
    for (int w = 0; w < CFrFeatureTransition::kNumWipes; ++w) {
        CFrFeatureTransWipe* wipe = transition->getTransWipe(w);
        if (wipe && wipe->getFlipFlop().get()) wipe->getDirection().set(!wipe->getDirection().get());
    }
}

void CFrFeatureME::swapBackgroundPair(uint32_t partition)
{
    const uint32_t p = partition & 0xFFFFu;
    if (p >= uint32_t(kNumPartitions)) {
        getPartition(partition);  // reports the partition
        return;
    }
    // A bus on a temporary source goes back first, so that the exchange
    // takes the source it is to keep.
    if (CFrFeaturePartition* part = mPartition[p])
        if (std::shared_ptr<CAutoTransSourceHold> hold = part->getPendingSourceHold()) hold->finish();
    CFrFeatureBkgd& x = mBkgds[2 * p];
    CFrFeatureBkgd& y = mBkgds[2 * p + 1];
    bool fX = false, fY = false;
    if (mModeParam.get() == CMEModeParam::kSplit) {
        fX = suppressesLink(mBkgds[0], kLinkSlaveX);
        fY = suppressesLink(mBkgds[1], kLinkSlaveY);
    }
    CFrFeatureBkgdBus& busX = x.getBus();
    CFrFeatureBkgdBus& busY = y.getBus();
    const uint16_t frontX = busX.getFrontSource(), backX = busX.getBackSource();
    const uint16_t frontY = busY.getFrontSource(), backY = busY.getBackSource();
    busX.selectFrontSource(frontY, true, fX, true);
    busX.selectBackSource(backY, true, fX, true);
    busY.selectFrontSource(frontX, true, fY, true);
    busY.selectBackSource(backX, true, fY, true);
    const uint16_t sX = shownSource(x);
    const uint16_t sY = shownSource(y);

    if (!x.isSrcMemOn() && !y.isSrcMemOn()) {
        VidProcState videoX, videoY;
        x.getVideoProc().captureState(videoX);
        y.getVideoProc().captureState(videoY);
        x.getVideoProc().applyState(videoY);
        y.getVideoProc().applyState(videoX);
        x.getColorCorrector().swapValues(y.getColorCorrector());
    } else if (sX != sY) {
        // Each keeps its live settings in its memory of the source it no
        // longer shows, then takes the other's memory of its new source.
        x.captureIntoMemories(sY);
        y.captureIntoMemories(sX);
        if (isMemorySource(sX)) {
            const VidProcState video = y.getVideoState(sX);
            const RgbColorCorrectState color = y.getColorState(sX);
            x.loadVideoSourceMemory(sX, video);
            x.loadColorSourceMemory(sX, color);
        }
        if (isMemorySource(sY)) {
            const VidProcState video = x.getVideoState(sY);
            const RgbColorCorrectState color = x.getColorState(sY);
            y.loadVideoSourceMemory(sY, video);
            y.loadColorSourceMemory(sY, color);
        }
    } else if (isMemorySource(sX)) {
        const VidProcState videoX = x.getVideoState(sX), videoY = y.getVideoState(sX);
        const RgbColorCorrectState colorX = x.getColorState(sX), colorY = y.getColorState(sX);
        x.loadVideoSourceMemory(sX, videoY);
        x.loadColorSourceMemory(sX, colorY);
        y.loadVideoSourceMemory(sX, videoX);
        y.loadColorSourceMemory(sX, colorX);
    }
    if (CFrFeatureTransition* transition = getTransition(p)) transition->toggleComplete();
}

// ---- background-pair questions ----

bool CFrFeatureME::pairFlag0(int pair)
{
    const int b = pairFirst(pair);
    return b >= 0 && mBkgds[b].mFrontChangesAtEnd && mBkgds[b + 1].mFrontChangesAtEnd;
}

bool CFrFeatureME::pairFlag1(int pair)
{
    const int b = pairFirst(pair);
    return b >= 0 && mBkgds[b].mFrontDiffers && mBkgds[b + 1].mFrontDiffers;
}

bool CFrFeatureME::bkgdFlag2(int bkgd)
{
    return bkgd >= 0 && bkgd < kNumBkgds && mBkgds[bkgd].mFrontDiffersFromLast;
}

bool CFrFeatureME::pairSameSourceReady(int pair)
{
    const int b = pairFirst(pair);
    if (b < 0) return false;
    CFrFeatureBkgd& x = mBkgds[b];
    CFrFeatureBkgd& y = mBkgds[b + 1];
    return x.mSublevelEnabled && !x.isCurrentRegisterEmpty() &&
           y.getBus().getFrontSource() == x.getBus().getFrontSource() && x.mFrontSameAtEnd && y.mFrontSameAtEnd;
}

bool CFrFeatureME::pairSameRegisterReady(int pair)
{
    const int b = pairFirst(pair);
    if (b < 0) return false;
    CFrFeatureBkgd& x = mBkgds[b];
    CFrFeatureBkgd& y = mBkgds[b + 1];
    return x.mSublevelEnabled && !x.isCurrentRegisterEmpty() &&
           x.storedFrontOfCurrentRegister() == y.storedFrontOfCurrentRegister() && x.mFrontSame && y.mFrontSame;
}

// ---- key preview ----

int CFrFeatureME::panelMEIndex(int16_t surface) const
{
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm) return kNumPanelMEs;
    for (int n = 0; n < kNumPanelMEs; ++n) {
        CDeviceID resolved;
        if (rm->resolveLogicalDID(CDeviceID(kDIDME, uint32_t(n), 0, 0, 0), surface, resolved) &&
            (resolved.getIDValue() & 0xFu) == getMENumber())
            return n;
    }
    return kNumPanelMEs;
}

uint16_t CFrFeatureME::findPreviewSource(uint32_t keyer, int16_t surface)
{
    int i = panelMEIndex(surface);
    if (i < 0 || i >= kNumPanelMEs) {
        std::cout << "CFrFeatureME::findPreviewSource(): unidentified M/E " << getDID() << std::endl;
        i = 0;
    }
    if (keyer >= uint32_t(kNumKeyers)) {
        std::cout << "CFrFeatureME::findPreviewSource called with bad keyerID: " << keyer << std::endl;
        return kPreviewSources[0][i];
    }
    const int16_t mode = mModeParam.get();
    int row = 0;
    // Assignment 2 (an external DPM channel's) names no row: the primary's.
    if (mode == 3) row = mKeyers[keyer].getSplitAssign() == 1 ? 1 : 0;
    if (mode == 4) row = mKeyers[keyer].getLayeredSplitAssign() == 1 ? 1 : 0;
    return kPreviewSources[row][i];
}

uint32_t CFrFeatureME::sendPreviewSource(uint16_t source, uint8_t flag, int16_t surface, CMESourceId& previous)
{
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm) return kIOCFail;
    CPreviewStateRecord record;
    CFrameMsg msg;
    msg.mOpType = kOpTypePreviewSource;
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mResolveTarget = 1;
    // A panel's request carries its surface; the M/E's own its identifier.
    msg.mCPID = surface;
    if (surface < 0) msg.mSenderDID = getDID();
    msg.mArg[0] = source;
    msg.mArg[1] = flag;
    msg.mDataType = kMsgDataRecord;
    msg.mReturnData = &record;
    const uint32_t answer = rm->deliver(msg);
    if (record.mValid) {
        previous.mSource = record.mPreview;
        previous.mFlag = record.mPriorityActive;
    }
    return answer;
}

uint32_t CFrFeatureME::restorePreview(int16_t surface)
{
    uint32_t answer = 0;
    if (mPreviewSource.mPreviewActive) {
        CMESourceId scratch;
        answer = sendPreviewSource(mPreviewSource.mSource, mPreviewSource.mFlag, surface, scratch);
    }
    mPreviewSource.mPreviewActive = 0;
    mKeyPreviewActive = false;
    return answer;
}

// ---- source memories ----

void CFrFeatureME::setSourceMemories(bool on)
{
    for (CFrFeatureKeyer& keyer : mKeyers) {
        CSyncGuard guard(keyer.getKeyerMutex(), INFINITE);
        if (keyer.isSrcMemOn() && !on) {
            keyer.storeKeyMemory();
            keyer.storeFillMemory();
            keyer.storeColorMemory();
        }
        keyer.setSrcMemOn(on);
        if (on) keyer.getBusGrp().latchCutPairs();
        keyer.getColorCorrector().mStateTransferEnabled = on;
    }
    for (CFrFeatureBkgd& bkgd : mBkgds) {
        if (bkgd.isSrcMemOn() && !on) bkgd.captureIntoMemories(shownSource(bkgd));
        bkgd.setSrcMemOn(on);
        bkgd.getColorCorrector().mStateTransferEnabled = on;
    }
}
