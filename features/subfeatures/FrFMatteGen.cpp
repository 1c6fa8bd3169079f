/*
 * Generates no signal itself: it keeps a wash switch and two colours and carries them, with the
 * state of partner features, through copy/swap, recalls and source memories. Messages are routed
 * to a colour or handled here, where custom actions are looked up in a table. A load works in two
 * steps: reading from the stream only marks values and partners as pending, and a later recall
 * from the scratch register takes them. Each pending mark is cleared before its recall runs, so
 * nested notifications from the colours cannot take it twice.
 */
#include "features/subfeatures/FrFMatteGen.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemReg.h"
#include "emem/EMemXml.h"
#include "features/me/KeyerState.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"

namespace {

// These tiers match the positions of the colours in mChildren, whose slot 0 is null.
constexpr uint16_t kColourTier0 = 1, kColourTier1 = 2;
// The masks overlap: 0xD is bits 0, 2 and 3, so mode 0x1 selects the colours as well as the wash
// switch, while 0x4 selects the colours alone and 0x2 only the wipe partners.
constexpr uint16_t kModeWashOn = 0x1, kModeWipes = 0x2, kModeColours = 0xD;
constexpr int16_t kActionSave = 1, kActionLoad = 2;

// Extracts one four-bit field of an identifier; with low bits 0x321, shift 4 gives 2.
uint32_t field(const CDeviceID& did, unsigned shift) { return (did.getIDValue() >> shift) & 0xFu; }

CDeviceID makeID(uint32_t kind, uint32_t fields) { return CDeviceID(kind << 24 | fields); }

using framemsg::hasStream;
using framemsg::streamOf;

const CEMemReg kScratch{kRegScratch, 0};

}  // namespace

// The positions of these rows are the numbers that textOrder puts into its order: 0 is the wash
// switch, 1 and 2 are the colours. Moving a row means changing textOrder and the orders below with
// it.
const CSubFeatureTable<CFrFMatteGen, CFrFMatteGen::kNumRegMembers> CFrFMatteGen::kMembers = {
    {{
        subfeature::value<CRegParamTag, &CFrFMatteGen::mWashOn>(),
        subfeature::object<&CFrFMatteGen::mColour0>(),
        subfeature::object<&CFrFMatteGen::mColour1>(),
    }},
    {3, {0, 1, 2}},
    {3, {0, 1, 2}},
    {0, {}},
};

// Searched from the top by processMsg; a code without an entry, such as 12, ends in kIOCFail.
// Codes 6 to 11 need a stream in the message, 13 to 15 do not.
const CFrFMatteGen::CAction CFrFMatteGen::kActions[] = {
    {kActionSave, &CFrFMatteGen::ownState},
    {kActionLoad, &CFrFMatteGen::ownState},
    {6, &CFrFMatteGen::washOnLine},
    {7, &CFrFMatteGen::washOnRead},
    {8, &CFrFMatteGen::washSave},
    {9, &CFrFMatteGen::washLoad},
    {10, &CFrFMatteGen::wipesSave},
    {11, &CFrFMatteGen::wipesLoad},
    {13, &CFrFMatteGen::recallWashOn},
    {14, &CFrFMatteGen::recallWash},
    {15, &CFrFMatteGen::recallPartners},
};

CFrFMatteGen::CFrFMatteGen(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CMsgDeliveryIface* router)
    : CFrSubFeature("CFrFMatteGen", "MatteGen", did, fid),
      mRegistry(registry),
      mSender(router),
      mColour1(CDeviceID::makeColorID(did, 1), CFrameID(fid, kColourTier1), registry, router),
      mColour0(CDeviceID::makeColorID(did, 0), CFrameID(fid, kColourTier0), registry, router),
      mWashOn(kPIDMatteGenWashOn, false),
      mChildren{nullptr, &mColour0, &mColour1}
{
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    mRegistry.registerObj(did, &mWashOn, this);
}

CFrFMatteGen::~CFrFMatteGen() { mRegistry.unregisterObj(kPIDMatteGenWashOn, getDID()); }

CDeviceID CFrFMatteGen::washPartnerOf(const CDeviceID& did)
{
    // Folds any non-zero third field to 1: low bits 0x321 become 0x121, and 0x021 stays 0x021.
    const uint32_t index = field(did, 8) == 0 ? 0 : 1;
    return makeID(kDIDMEKeyerWashGen, field(did, 0) | field(did, 4) << 4 | index << 8);
}

CDeviceID CFrFMatteGen::wipeGenOf(const CDeviceID& did, uint32_t index)
{
    // Keeps only the lowest field of the generator and puts the wipe index above it: 0x321 with
    // index 1 gives 0x11.
    return makeID(kDIDMEWipeGen, field(did, 0) | (index & 0xFu) << 4);
}

CDeviceID CFrFMatteGen::keyerOf(const CDeviceID& did)
{
    return makeID(kDIDMEKeyer, field(did, 0) | field(did, 4) << 4);
}

uint32_t CFrFMatteGen::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFMatteGen::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeOpActionCustom:
        for (const CAction& action : kActions) {
            if (action.mCode == msg.mCustomAction) return (this->*action.mRun)(msg);
        }
        return kIOCFail;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- custom actions ----

CopySwapItem CFrFMatteGen::copySwapItem(const CFrameMsg& msg)
{
    return CopySwapItem{this, uint16_t(msg.mArg[3]), uint32_t(uint16_t(msg.mCustomAction)), 0, 0};
}

uint32_t CFrFMatteGen::ownState(CFrameMsg& msg) { return copySwapAction(msg); }

void CFrFMatteGen::afterCopySwap(const CFrameMsg& msg, bool load)
{
    // The two tests are independent: mode 0x3 reaches the wash partner and then the wipes, mode
    // 0xC reaches neither. The order matters because all partners share the message's stream.
    if (msg.mArg[3] & kModeWashOn) sendWash(msg, load);
    if (msg.mArg[3] & kModeWipes) sendWipes(msg, load);
}

uint32_t CFrFMatteGen::washOnLine(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    std::ostream& out = streamOf(msg);
    out << std::boolalpha;
    writeParamValue(out, mWashOn) << '\n';
    return kIOCSuccess;
}

uint32_t CFrFMatteGen::washOnRead(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    readStateValue(streamOf(msg), mWashOn);
    // Lets the next recallPendingWashOn take the value; without the flag that recall returns at
    // once.
    mWashOnPending = true;
    return kIOCSuccess;
}

uint32_t CFrFMatteGen::washSave(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    // The stream is not used here but by the partner, which gets it through sendCopySwap.
    sendWash(msg, false);
    return kIOCSuccess;
}

uint32_t CFrFMatteGen::washLoad(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    sendWash(msg, true);
    return kIOCSuccess;
}

uint32_t CFrFMatteGen::wipesSave(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    sendWipes(msg, false);
    return kIOCSuccess;
}

uint32_t CFrFMatteGen::wipesLoad(CFrameMsg& msg)
{
    if (!hasStream(msg)) return kIOCFail;
    sendWipes(msg, true);
    return kIOCSuccess;
}

uint32_t CFrFMatteGen::recallWashOn(CFrameMsg&)
{
    recallPendingWashOn(kScratch);
    return kIOCFail;
}

uint32_t CFrFMatteGen::recallWash(CFrameMsg&)
{
    recallWashPartner(kScratch);
    return kIOCFail;
}

uint32_t CFrFMatteGen::recallPartners(CFrameMsg&)
{
    recallOtherPartners(kScratch);
    return kIOCFail;
}

CFrFeatureBase* CFrFMatteGen::sendCopySwap(const CFrameMsg& msg, const CDeviceID& target, uint32_t mode,
                                           bool load) const
{
    // Hands on the message's own custom data, so a partner continues in the same stream where the
    // last one stopped. Save and load must therefore visit the partners in the same order.
    const CopySwapContext context{msg.mCustomData, msg.mCustomDataType};
    return mSender.deliverCustomActionMsg(target, context, msg.mCPID, 0, mode, 0, load ? kActionLoad : kActionSave);
}

// A partner is kept only when it is of the class whose recall the
// generator calls: another feature answering in its place is ignored.
void CFrFMatteGen::sendWash(const CFrameMsg& msg, bool load)
{
    CFrFeatureBase* answer = sendCopySwap(msg, washPartnerOf(getDID()), 0, load);
    // Only a load replaces the noted partner; a save leaves one that still waits for its recall.
    // No answer gives null, which the recall skips.
    if (load) mWashPartner = dynamic_cast<CFrFWashGen*>(answer);
}

void CFrFMatteGen::sendWipes(const CFrameMsg& msg, bool load)
{
    // Stream order is wipe 0, wipe 1, then the keyer, for save and load alike. The keyer alone
    // gets a mode other than 0.
    for (uint32_t w = 0; w < 2; ++w) {
        CFrFeatureBase* answer = sendCopySwap(msg, wipeGenOf(getDID(), w), 0, load);
        if (load) mWipePartner[w] = dynamic_cast<CFrFeatureComplexWipe*>(answer);
    }
    CFrFeatureBase* answer = sendCopySwap(msg, keyerOf(getDID()), kKeyerMode, load);
    if (load) mKeyerPartner = dynamic_cast<CFrFeatureSimpleWipe*>(answer);
}

// ---- recalls ----

void CFrFMatteGen::recallPendingWashOn(const CEMemReg& reg)
{
    if (!mWashOnPending) return;
    // Cleared first, so a second call before the next load does nothing.
    mWashOnPending = false;
    mWashOn.recallRegister(reg);
}

void CFrFMatteGen::recallWashPartner(const CEMemReg& reg)
{
    CFrFWashGen* wash = mWashPartner;
    // The pointer serves for one recall only and is forgotten before the call; the partner is not
    // owned here.
    mWashPartner = nullptr;
    if (wash != nullptr) wash->recallWash(reg);
}

void CFrFMatteGen::recallOtherPartners(const CEMemReg& reg)
{
    for (CFrFeatureComplexWipe*& partner : mWipePartner) {
        CFrFeatureComplexWipe* wipe = partner;
        partner = nullptr;
        if (wipe != nullptr) wipe->recallTextureGroup(reg);
    }
    CFrFeatureSimpleWipe* simpleWipe = mKeyerPartner;
    mKeyerPartner = nullptr;
    if (simpleWipe != nullptr) simpleWipe->recallRotation(reg);
}

void CFrFMatteGen::recallFromScratch()
{
    // Runs before the colours, so the wash switch is already recalled when their notifications
    // arrive.
    recallPendingWashOn(kScratch);
    if (mColoursPending) {
        // Each colour's recall notifies this generator (13, 14, 15), which
        // takes whatever is pending at that moment.
        mColoursPending = false;
        mColour0.recallFromScratch();
        mColour1.recallFromScratch();
    }
    // Takes what the colours' notifications left over. When no colours were pending, as after mode
    // 0x2, this is where the partners get their recall.
    recallOtherPartners(kScratch);
    recallWashPartner(kScratch);
}

void CFrFMatteGen::recallFromRequest(const CEMemRecallRequest& request)
{
    // Must come first: the value it leaves decides below whether the second colour is recalled at
    // all. With the wash off, that colour keeps its present state.
    mWashOn.recallFromRequest(request);
    mColour0.recallFromRequest(request);
    if (mWashOn.get()) mColour1.recallFromRequest(request);
}

// ---- register XML and text ----

void CFrFMatteGen::writeRegisterXml(CNVXmlNodeRef element) { kMembers.saveXml(*this, element); }

void CFrFMatteGen::readRegisterXml(CNVXmlNodeRef element) { kMembers.loadXml(*this, element); }

namespace {

// Turns a mode into the rows to write or read: 0x1 gives 0, 1, 2; 0x4 gives 1, 2; 0x2 gives an
// empty order.
CSubFeatureOrder<CFrFMatteGen::kNumRegMembers> textOrder(uint16_t mode)
{
    CSubFeatureOrder<CFrFMatteGen::kNumRegMembers> order{0, {}};
    if (mode & kModeWashOn) order.mRow[order.mCount++] = 0;
    if (mode & kModeColours) {
        order.mRow[order.mCount++] = 1;
        order.mRow[order.mCount++] = 2;
    }
    return order;
}

}  // namespace

void CFrFMatteGen::writeText(std::ostream& out)
{
    out << std::boolalpha;
    kMembers.writeText(*this, out, textOrder(mValueA));
}

bool CFrFMatteGen::readText(std::istream& in)
{
    // Uses the same mode-to-rows rule as writeText; a text saved under another selection of rows
    // would not line up.
    const bool good = kMembers.readText(*this, in, textOrder(mValueA));
    // Marks the rows just read for recallFromScratch, by the same masks that chose them.
    if (mValueA & kModeWashOn) mWashOnPending = true;
    if (mValueA & kModeColours) mColoursPending = true;
    return good && !in.fail();
}

// ---- source memories ----

void CFrFMatteGen::captureState(MatteState& state) const
{
    state.mGenWashOn = mWashOn.get();
    mColour0.captureState(state.mBase);
    mColour1.captureState(state.mWash);
}

void CFrFMatteGen::applyState(const MatteState& state)
{
    // Sets the live values directly; neither the pending marks nor the partners are involved.
    mWashOn.set(state.mGenWashOn);
    mColour0.applyState(state.mBase);
    mColour1.applyState(state.mWash);
}

void CFrFMatteGen::storeDefaults(MatteState& state) const
{
    // Fills only the two colour parts; mGenWashOn in the state stays as the caller had it.
    mColour0.storeDefaults(state.mBase);
    mColour1.storeDefaults(state.mWash);
}

void CFrFMatteGen::attachRegisters(CEMemPageStore& pages) { kMembers.attach(*this, pages); }
