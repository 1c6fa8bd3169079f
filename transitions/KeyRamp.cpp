/*
 * Steps one key's ramp field by field and keeps its on state, its rate and the parameters that
 * report them. Button handlers feed the activity and mix machines; doTrans turns their states into
 * a position, flips the on state when a mix or cut reaches its end, and then answers true. The mix
 * machine stays in its end state after that, so it needs its done event before the next doTrans,
 * or the flip is made again. Register, XML and text operations handle mKeyOn, mAltKeyOn and mRate
 * in that order.
 */
#include "transitions/KeyRamp.h"

#include <iostream>
#include <sstream>

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/services/FieldCount.h"
#include "transitions/PromptSelectFeature.h"

namespace {

constexpr int kExitChoice = 120;
constexpr uint16_t kStreamFeatureKeepsKeyOn = 2;
// The constructor registers these five and the destructor removes them by this list, so a
// parameter added there belongs here too.
const uint16_t kRegisteredPIDs[] = {kPIDMainRamp, kPIDEffectiveAutoTransRate, kPIDKeyAirState, kPIDKeyCutState,
                                    kPIDAutoTransitionRate};

uint32_t fieldCount() { return gFieldCount.load(std::memory_order_relaxed); }

}  // namespace

CKeyRamp::CKeyRamp(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, uint32_t meIndex,
                   uint32_t keyIndex, bool ownRegisters)
    : CFrFeatureBase(did),
      CRegFeatureIface(did, "KeyRamp"),
      mMEIndex(meIndex),
      mKeyIndex(keyIndex),
      mRegistry(registry),
      mValue(kPIDMainRamp, false, 0.0f, 0.0f, 1.0f),
      mKeyOn("Key_On"),
      mAltKeyOn("Alt_Key_On"),
      mEffectiveRate(kPIDEffectiveAutoTransRate, kDefaultRate, 0.0f, 999.0f),
      mAirState(kPIDKeyAirState, false, 0, 0, 65535),
      mKeyCutState(kPIDKeyCutState, false, false),
      mRate(kPIDAutoTransitionRate, kDefaultRate, 0.0f, 999.0f),
      mKeyMix(did, resourceMgr, registry, int32_t(meIndex), int32_t(keyIndex)),
      mActivity(did, resourceMgr, registry)
{
    mName = "CKeyRamp";
    if (ownRegisters) attachRegisters(mPages);
    if (mMEIndex >= kAlwaysOnIndex) mKeyOn.set(true);
    mRegistry.registerObj(did, &mValue, this);
    mRegistry.registerObj(did, &mEffectiveRate, this);
    mRegistry.registerObj(did, &mAirState, this);
    mRegistry.registerObj(did, &mKeyCutState, this);
    mRegistry.registerObj(did, &mRate, this);
    mTracedPosition = getValue();
    mTracedKeyOn = isKeyOn();
    mTracedActive = getKeyActivity() == CKeyActivityShared::kActive;
}

CKeyRamp::~CKeyRamp()
{
    for (uint16_t pid : kRegisteredPIDs) mRegistry.unregisterObj(pid, CFrFeatureBase::mDID);
}

// ---- traces ----

void CKeyRamp::tracePosition(const char* label)
{
    const float position = getValue();
    // The last change is stored even with the monitor off, so printLastTrace has it to show later.
    if (position == mTracedPosition) return;
    mTracedPosition = position;
    mPositionLabel = label;
    mPositionField = fieldCount();
    if (!isMonitor()) return;
    std::cout << "   Field Cnt:" << mPositionField << " phyME" << mMEIndex + 1 << " KeyRamp" << mKeyIndex + 1
              << " to " << position << ", " << label << '\n';
}

void CKeyRamp::traceKeyOn(const char* label)
{
    const bool on = isKeyOn();
    if (on == mTracedKeyOn) return;
    mTracedKeyOn = on;
    mKeyOnLabel = label;
    mKeyOnField = fieldCount();
    mTracedActive = getKeyActivity() == CKeyActivityShared::kActive;
    if (!isMonitor()) return;
    std::cout << "   Field Cnt:" << mKeyOnField << " phyME" << mMEIndex + 1 << " KeyIsOn" << mKeyIndex + 1
              << " to " << (on ? "on, " : "off, ") << label << (mTracedActive ? ", Active" : ", Not Active") << '\n';
}

void CKeyRamp::printLastTrace() const { printLastTrace(std::cout); }

void CKeyRamp::printLastTrace(std::ostream& out) const
{
    out << "   Field Cnt:" << mPositionField << " KeyRamp  to " << mTracedPosition << " (" << getValue() << ") "
        << mPositionLabel << '\n';
    // An entry is stored only when the state flips, so the old state is the inverse of the new
    // one. The live state in brackets can differ, since cancelKey and setKeyOn change it without a
    // trace.
    out << "   Field Cnt:" << mKeyOnField << " KeyIsOn from " << int(!mTracedKeyOn) << " to " << int(mTracedKeyOn)
        << " (" << (isKeyOn() ? "On, " : "Off, ") << ") " << mKeyOnLabel
        << (mTracedActive ? ", Active" : ", Not Active") << '\n';
}

// ---- the per-field step ----

void CKeyRamp::attachRegisters(CEMemPageStore& pages)
{
    mKeyOn.attach(pages);
    mAltKeyOn.attach(pages);
    mRate.attach(pages);
}

bool CKeyRamp::doTrans()
{
    // The rate is latched at each step, and keyMixPressed starts from the latched value: a new
    // rate counts for a mix once doTrans has run after it was set.
    mEffectiveRate.set(mRate.get());
    mEffectiveRate.latchRate();
    bool ended = false;
    // An active key is held at full and its mix machine is not stepped; the background transition
    // carries it.
    if (getKeyActivity() == CKeyActivityShared::kActive || isChromaCursor()) {
        mValue.set(1.0f);
        tracePosition("doTrans-KeyActive");
    } else if (!mKeyMix.isInProcess()) {
        mValue.set(isKeyOn() ? 1.0f : 0.0f);
        tracePosition("doTrans-NoMix");
    } else {
        // The on state keeps its old value for the whole run, so it gives the direction: a key
        // still on is ramping down to 0, a key still off is ramping up to 1.
        if (isKeyOn()) {
            mKeyMix.doDecrement(mValue);
        } else {
            mKeyMix.doIncrement(mValue);
        }
        tracePosition("doTrans-Mix");
        if (mKeyMix.isEOT()) {
            // The flip waits for the end state. A cut from idle gets here after one counted field;
            // a cut during a mix gets here in the next step, without moving the position in that
            // step.
            mKeyOn.set(onRule(!mKeyOn.get()));
            traceKeyOn("doTrans-EOTMix");
            ended = true;
        }
    }
    // Set after the flip, so the parameter shows the new state in the same field.
    mKeyCutState.set(isKeyOn());
    return ended;
}

// ---- buttons ----

void CKeyRamp::keyMixPressed()
{
    mMixPresses.fetch_add(1, std::memory_order_relaxed);
    // The event turns an active key busy before the test below, so a selected key can start its
    // own mix.
    mActivity.keyMixPressed();
    if (getKeyActivity() == CKeyActivityShared::kActive) return;
    mKeyMix.keyMix(mEffectiveRate, !mKeyOn.get());
}

void CKeyRamp::keyCutPressed(int mode)
{
    mLastCutMode.store(int8_t(mode), std::memory_order_relaxed);
    mCutPresses.fetch_add(1, std::memory_order_relaxed);
    if (mMEIndex >= kAlwaysOnIndex) return;
    // Mode 0 cuts off and mode 1 cuts on, each ignored when the key is already there; other modes
    // toggle. Mode 0 on a key that is on reaches keyCut(false).
    if ((mode == 0 && !mKeyOn.get()) || (mode == 1 && mKeyOn.get())) return;
    mActivity.keyCutPressed();
    mKeyMix.keyCut(!mKeyOn.get());
}

void CKeyRamp::cancelKey()
{
    // done abandons a running mix without the flip that doTrans would make at its end; the
    // position follows at the next doTrans.
    mKeyMix.done();
    mActivity.keyNotSelected();
    mKeyOn.set(onRule(false));
    mAltKeyOn.set(false);
}

void CKeyRamp::updateKeyAirState(int mode)
{
    if (mode == 0) {
        mAirState.set(0);
    } else if (mode == 1 || mode == 2) {
        // Mode 2 at position 0.25 gives 2, at position 0 it gives 0; modes other than 0, 1 and 2
        // leave the value alone.
        mAirState.set(getValue() > 0.0f ? uint16_t(mode) : uint16_t(0));
    }
}

void CKeyRamp::setKeyOn(bool on) { mKeyOn.set(onRule(on)); }

// ---- register operations ----

void CKeyRamp::recallFromRequest(const CEMemRecallRequest& request)
{
    // During a dissolve the on state changes only at the segment end.
    const bool interpolating = (request.mTransition || request.mValid) && !request.mCut1 && !request.mCut2;
    if (!interpolating) {
        mKeyOn.recallFromRequest(request);
        traceKeyOn("interpolate");
        mAltKeyOn.recallFromRequest(request);
    }
    mRate.recallFromRequest(request);
    // Compared after any recall above: a key that is on while the target register holds off leaves
    // this true during a dissolve.
    mKeyChangePending.store(mKeyOn.get() != mKeyOn.registerValue(request.mTarget), std::memory_order_relaxed);
}

void CKeyRamp::learnRegister(const CEMemLearnRequest& request)
{
    mKeyOn.learnRegister(request);
    mAltKeyOn.learnRegister(request);
    mRate.learnRegister(request);
}

void CKeyRamp::recallRegister(const CEMemReg& reg)
{
    mKeyOn.recallRegister(reg);
    // The register may hold a state that the rule changes, so the rule is applied again to the
    // recalled value.
    mKeyOn.set(onRule(mKeyOn.get()));
    mKeyOn.clearSetState();
    traceKeyOn("recall");
    mAltKeyOn.recallRegister(reg);
    mRate.recallRegister(reg);
}

void CKeyRamp::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    mKeyOn.copyRegister(from, to);
    mAltKeyOn.copyRegister(from, to);
    mRate.copyRegister(from, to);
}

void CKeyRamp::swapWithUserDefault(const CEMemReg& reg)
{
    mKeyOn.swapWithUserDefault(reg);
    mAltKeyOn.swapWithUserDefault(reg);
    mRate.swapWithUserDefault(reg);
}

void CKeyRamp::swapCurrentWithUserDefault()
{
    mKeyOn.swapCurrentWithUserDefault();
    mAltKeyOn.swapCurrentWithUserDefault();
    mRate.swapCurrentWithUserDefault();
}

void CKeyRamp::workingBuffer(int mode)
{
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    mKeyOn.workingBuffer(mode);
    mAltKeyOn.workingBuffer(mode);
    mRate.workingBuffer(mode);
}

void CKeyRamp::writeRegisterXml(CNVXmlNodeRef element)
{
    // The innermost call runs first, so the order is mKeyOn, mAltKeyOn, mRate; readRegisterXml
    // nests the same way.
    saveRegParam<CRegParamTag>(saveRegParam<CRegParamTag>(saveRegParam<CRegParamTag>(element, mKeyOn), mAltKeyOn),
                               mRate);
}

void CKeyRamp::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegParamTag>(loadRegParam<CRegParamTag>(loadRegParam<CRegParamTag>(element, mKeyOn), mAltKeyOn),
                               mRate);
}

// ---- text state ----

void CKeyRamp::writeText(std::ostream& out)
{
    writeParamValue(out, mKeyOn) << '\t';
    writeParamValue(out, mAltKeyOn) << '\t';
    writeParamValue(out, mRate) << '\n';
}

// Stores nothing after the first value that does not read, and answers false.
bool CKeyRamp::readText(std::istream& in)
{
    if (gRegStreamContext.mThird != kStreamFeatureKeepsKeyOn) {
        return readStateValue(in, mKeyOn) && readStateValue(in, mAltKeyOn) && readStateValue(in, mRate);
    }
    // This copy/swap feature does not carry the key's on state: the
    // context's register keeps the current one.
    CKeyOnRegParam scratch("Key_On");
    // Both on values must still be read to reach the rate behind them. The swap makes the context
    // live for those reads, so they land in scratch and not in a register.
    CRegisterTarget live = gRegStreamContext;
    live.mLive = 1;
    std::swap(live, gRegStreamContext);
    const bool read = readStateValue(in, scratch) && readStateValue(in, scratch);
    // Restored before the failure return, so a value that does not read cannot leave the global
    // context changed.
    std::swap(live, gRegStreamContext);
    if (!read) return false;
    if (!gRegStreamContext.isLive()) {
        mKeyOn.setRegisterValue(gRegStreamContext.getRegRef(), isKeyOn());
        mAltKeyOn.setRegisterValue(gRegStreamContext.getRegRef(), mAltKeyOn.get());
    }
    return readStateValue(in, mRate);
}

// ---- console ----

bool CKeyRamp::runFeatureTests(CConsoleIO& console)
{
    for (;;) {
        std::ostringstream page;
        page << "KeyRamp phyME" << mMEIndex + 1 << " Key" << mKeyIndex + 1 << " Feature Tests Monitoring is \n"
             << (isMonitor() ? "On\n" : "Off\n") << " [ 1] Set Debug Monitor " << (isMonitor() ? "Off\n" : "On\n")
             << " [ x] Exit\n";
        // A console that has gone ends the page.
        if (!console.print(page.str().c_str())) return true;
        bool ok = false;
        const int choice = promptSelectFeature(console, &ok);
        // A failed prompt ends the page like Exit; a choice other than 1 or Exit only shows the
        // page again.
        if (!ok || choice == kExitChoice) return true;
        if (choice == 1) setMonitor(!isMonitor());
    }
}
