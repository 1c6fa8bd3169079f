/*
 * Ties two backgrounds to one shared keyframe sublevel. The constructor hands both of them the
 * sublevel's pages, and from then on what the sublevel asks of its owner comes back through the
 * nested E-MEM part, which passes it to each background. Frame messages enter at deliver and end
 * either in a child or in processMsg. Either background pointer may be null, so the code tests
 * each before use. The backgrounds and the M/E are borrowed: nothing here deletes them.
 */
#include "features/me/FrFeatureBkgdBusPair.h"

#include <cstdio>
#include <iostream>

#include "emem/EMemXml.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/runtime/MenuTree.h"

namespace {

// Doubles as the exclusive upper bound for suite indexes: processMsg accepts 0 and 1 and refuses 2
// and above.
constexpr uint32_t kNoSuiteAssigned = 2;

// The OR yields exactly 1 in bits 8-11 only while the pair's own identifier has them clear; low
// bits 0x12 then become 0x112.
CDeviceID sublevelID(const CDeviceID& pair) { return CDeviceID(pair.getIDValue() | (1u << 8)); }

}  // namespace

// ---- the E-MEM part ----

CFrFeatureBkgdBusPair::CEMemPart::CEMemPart(CFrFeatureBkgdBusPair& pair, const CDeviceID& did)
    : CSublevelFeatureIface(did, "BkgdBusPair"), mPair(pair)
{
    // A 32-bit value takes at most eight hex digits plus the terminator, and snprintf would cut a
    // longer text instead of overrunning the array.
    char text[16];
    std::snprintf(text, sizeof text, "%x", did.getIDValue());
    mSecondText = text;
}

// Carries the order and the null test for the whole part, so a pair with one background still
// serves that one.
template <class Op>
void CFrFeatureBkgdBusPair::CEMemPart::both(Op op)
{
    if (mPair.mBackground1) op(*mPair.mBackground1);
    if (mPair.mBackground2) op(*mPair.mBackground2);
}

void CFrFeatureBkgdBusPair::CEMemPart::recallFromRequest(const CEMemRecallRequest& request)
{
    both([&](CFrFeatureBkgd& b) { b.recallFromRequest(request); });
}

void CFrFeatureBkgdBusPair::CEMemPart::learnRegister(const CEMemLearnRequest& request)
{
    both([&](CFrFeatureBkgd& b) { b.learnRegister(request); });
}

void CFrFeatureBkgdBusPair::CEMemPart::recallRegister(const CEMemReg& reg)
{
    both([&](CFrFeatureBkgd& b) { b.recallRegister(reg); });
}

void CFrFeatureBkgdBusPair::CEMemPart::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    both([&](CFrFeatureBkgd& b) { b.copyRegister(from, to); });
}

void CFrFeatureBkgdBusPair::CEMemPart::swapWithUserDefault(const CEMemReg& reg)
{
    both([&](CFrFeatureBkgd& b) { b.swapWithUserDefault(reg); });
}

void CFrFeatureBkgdBusPair::CEMemPart::swapCurrentWithUserDefault()
{
    both([](CFrFeatureBkgd& b) { b.swapCurrentWithUserDefault(); });
}

void CFrFeatureBkgdBusPair::CEMemPart::workingBuffer(int mode)
{
    both([&](CFrFeatureBkgd& b) { b.workingBuffer(mode); });
}

void CFrFeatureBkgdBusPair::CEMemPart::writeRegisterXml(CNVXmlNodeRef element)
{
    both([&](CFrFeatureBkgd& b) { saveObjNode(element, b); });
}

void CFrFeatureBkgdBusPair::CEMemPart::readRegisterXml(CNVXmlNodeRef element)
{
    both([&](CFrFeatureBkgd& b) { loadObjNode(element, b); });
}

// Each background keeps its own copy of the flag, so a change has to be written to both or they
// would disagree with the sublevel.
void CFrFeatureBkgdBusPair::CEMemPart::enableChanged(bool enabled)
{
    both([&](CFrFeatureBkgd& b) { b.mSublevelEnabled = enabled; });
}

void CFrFeatureBkgdBusPair::CEMemPart::refresh()
{
    // Without an enable entry on a level the bit stays as it is.
    const CEMemLevel* level = mPair.mSublevel.getLevel();
    // Looks in the level the sublevel is linked to now, not the one getLevel() would find; the two
    // can differ until relinkSublevel runs.
    const bool hasEnable =
        level != nullptr && level->findEnableEntry(mPair.getSublevelId(), uint16_t(mPair.getPairIndex())) != nullptr;
    CFrFeatureME* me = hasEnable ? mPair.getME() : nullptr;
    // The pair index is a four-bit field, so any non-zero value is folded to partition 1.
    CFrFeaturePartition* partition = me ? me->getPartition(mPair.getPairIndex() != 0 ? 1 : 0) : nullptr;
    if (partition)
        partition->getTransition().setTransitionElement(mPair.mSublevel.isEnabled(), mPair.getSublevelId(),
                                                        mPair.getPairIndex());
}

// ---- the pair ----

CFrFeatureBkgdBusPair::CFrFeatureBkgdBusPair(const CDeviceID& did, const CFrameID& fid, CFrFeatureBkgd* first,
                                             CFrFeatureBkgd* second, CFrFeatureME* me, ObjMap& registry)
    : CMEPartShell("CFrFeatureBkgdBusPair", did, fid),
      mBackground1(first),
      mBackground2(second),
      mOwnerME(me),
      mOwnerObjMap(&registry),
      mEMemPart(*this, did),
      mSublevel(sublevelID(did), fid, registry, &mEMemPart)
{
    // The backgrounds keep their register values in the pair's pages.
    CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
    // The attach request names no register; it only carries the page store and the sublevel the
    // backgrounds are to use.
    attach.mStoreArg.mStore = &mSublevel.getPages();
    attach.mSublevel = &mSublevel;
    for (CFrFeatureBkgd* b : {mBackground1, mBackground2}) {
        if (b == nullptr) continue;
        // Set before the attach request goes out, so a background handling that request already
        // finds its sublevel.
        b->mSublevel = &mSublevel;
        b->learnRegister(attach);
    }
    // Slot 0 stays null, although deliver passes both slots to the routing.
    mChildren[1] = &mSublevel;
}

CFrFeatureBkgdBusPair::~CFrFeatureBkgdBusPair()
{
    // Another pair may have attached a background since, so only a pointer that still names this
    // sublevel is cleared. The backgrounds are dereferenced here and must still be alive.
    for (CFrFeatureBkgd* b : {mBackground1, mBackground2})
        if (b != nullptr && b->mSublevel == &mSublevel) b->mSublevel = nullptr;
}

uint32_t CFrFeatureBkgdBusPair::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 2,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureBkgdBusPair::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType != kIOCOpTypeIOCReadySet) return framemsg::reportUnsupportedOpType(getName());
    trace(kTraceReady);
    // The sublevel sees the message first, and its answer is returned whatever the suite handling
    // below does.
    const uint32_t result = mSublevel.deliver(msg);
    // As the resource manager sends it: mArg[1] the assigned flag, mArg[2]
    // the suite index.
    if (msg.mArg[1] != 0) {
        // The cast keeps 16 bits and a sign: 0xFFFF turns into -1 and is refused by the range
        // test.
        const int16_t suite = int16_t(msg.mArg[2]);
        if (suite < 0 || suite >= int16_t(kNoSuiteAssigned)) {
            std::cout << "ERROR: " << getName() << "::processMsg() IOC ready with illegal suite " << suite
                      << std::endl;
            // After an illegal index both backgrounds keep the suite they had.
            return result;
        }
        for (CFrFeatureBkgd* b : {mBackground1, mBackground2})
            if (b != nullptr) b->assignBusSuite(uint32_t(suite));
    }
    return result;
}

void CFrFeatureBkgdBusPair::enjoyEvent(CpiEventData* eventData)
{
    for (CFrFeatureBkgd* b : {mBackground1, mBackground2})
        if (b != nullptr) b->enjoyEvent(eventData);
}

void CFrFeatureBkgdBusPair::assignSuite(uint32_t suite)
{
    CMEPartShell::assignSuite(suite);
    for (CFrFeatureBkgd* b : {mBackground1, mBackground2})
        if (b != nullptr) b->assignBusSuite(suite);
    mSublevel.suiteAssign(suite);
}

void CFrFeatureBkgdBusPair::releaseSuite(uint32_t suite)
{
    CMEPartShell::releaseSuite(suite);
    // Only the shell and the sublevel are released; this call sends the backgrounds nothing.
    mSublevel.suiteRelease(suite);
}

bool CFrFeatureBkgdBusPair::runFeatureTests(CConsoleIO& console)
{
    // When the identity is not printed the addresses are left out too, and the answer is still
    // true.
    if (!printIdentity(console)) return true;
    console.printFormat("\n    Bus1 address:0x%lx\n    Bus2 address:0x%lx", static_cast<unsigned long>(
                                                                                   reinterpret_cast<uintptr_t>(mBackground1)),
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mBackground2)));
    return true;
}

uint16_t CFrFeatureBkgdBusPair::getSublevelId() const
{
    // The M/E's sublevel numbers: 128 + 16 w, 208 on the external DPM.
    return mOwnerME != nullptr ? uint16_t(mOwnerME->getSublevelBase() + 1) : CSublevelFeatureIface::kNoSublevelType;
}

void CFrFeatureBkgdBusPair::getLevelLabel(std::string& label) const
{
    const uint32_t wb = mOwnerME != nullptr ? mOwnerME->getMEWorkBuffer() : 0;
    if (wb == CFrFeatureME::kEDPMIndex) {
        label = "EDPM1";
    } else {
        const uint32_t me = mOwnerME != nullptr ? mOwnerME->getMENumber() : 0;
        // M/E 0 on work buffer 2 with pair index 1 reads "MEwb:1 log:3 Bkgd U1/U2".
        label = "MEwb:" + std::to_string(me + 1) + " log:" + std::to_string(wb + 1);
    }
    label += " Bkgd";
    label += getPairIndex() == 0 ? " A/B" : " U1/U2";
}

CEMemLevel* CFrFeatureBkgdBusPair::getLevel() const
{
    // Background 1 alone decides the level; without it there is none, even if background 2 exists.
    if (mOwnerME == nullptr || mBackground1 == nullptr) return nullptr;
    CFrFeaturePartition* partition = mOwnerME->bkgdPartition(int(mBackground1->getBkgdIndex()));
    return partition != nullptr ? partition->getLevel() : nullptr;
}
