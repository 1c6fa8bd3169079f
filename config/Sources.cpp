/*
 * Keeps the settings of a source: its names, video and key inputs, key type and clips, input type
 * and the router, DVE and machine-control settings under it. CSources owns these parts and saves
 * and loads them as nested XML objects. Each part registers its parameters with the object map and
 * handles sets for the ones that have consequences, such as renaming inputs, updating the
 * engineering-source list or assigning a machine by message. Those consequences go out through a
 * shared CSourceLinks pointer, which may be null. SourceConfigAccess lets other code reach a
 * source through the system configuration or a routed message.
 */
#include "config/Sources.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/RouterDestinationQuery.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItemsSources.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/SourceAliases.h"

namespace {

// Internal sources 97 to 148 in ranges: {first, last, input of first, step}.
struct InputRange {
    // Both ends are inclusive.
    uint16_t first;
    uint16_t last;
    uint16_t input;
    // With step 0 all sources of the range share one input; with step 1 the input rises along with
    // the source.
    uint16_t step;
};

// The first row maps sources 1 to 96 onto themselves. The rows don't overlap, so their order has
// no effect on the result.
const InputRange kInputRanges[] = {
    {1, 96, 1, 1},       {97, 125, 109, 1}, {126, 134, 139, 1}, {135, 135, 102, 0},
    {136, 136, 99, 0},   {137, 137, 100, 0}, {138, 138, 97, 0},  {139, 139, 98, 0},
    {140, 140, 99, 0},   {141, 146, 103, 1}, {147, 148, 99, 0},
};

// Answer for a source outside the table, such as 0 or 149. Sources 136, 140, 147 and 148 get the
// same number from their rows.
constexpr uint16_t kNoInput = 99;
// Machines count from 1; 0 stands for no machine, which is why isMachine refuses it.
constexpr uint16_t kNumMachines = 38;

void line(const char* text) { std::cout << text << std::endl; }

bool isExternalID(uint16_t sourceID) { return sourceID >= 1 && sourceID <= 96; }
// Upper limit of the input parameters: external sources choose among 1 to 96, internal ones may go
// up to 147.
uint16_t inputMax(uint16_t sourceID) { return isExternalID(sourceID) ? 96 : 147; }
uint16_t sourceOf(const CDeviceID& did) { return uint16_t(did.getIDValue() & 0xFFFFu); }
bool isMachine(uint16_t m) { return m >= 1 && m <= kNumMachines; }

// The item of source n in the engineering-source list, changed under the
// list's mutex and counted.
template <class Change>
void changeItem(CSourceLinks* links, uint16_t source, Change&& change) {
    // No links, no list or source 0 means nothing to do. Items are stored from index 0, so source
    // 12 is item 11, and source 0 would wrap to 65535 without the test.
    CKeyedListObj* list = links ? links->getEngSourceList() : nullptr;
    if (!list || source < 1) return;
    CListGuard guard(*list);
    // An item of another type, or none at all, fails the cast and the list stays uncounted. The
    // callback runs with the guard held, so it should stay short.
    if (auto* item = dynamic_cast<CListItemEngSource*>(list->itemAt(uint16_t(source - 1)))) {
        change(*item);
        list->touch();
    }
}

// Delegates are the parameters for which the owner's setAbs has a case, as their sets have side
// effects or extra checks; direct ones need no handling by the owner. A parameter moved to the
// delegates needs a case there too.
void registerAll(ObjMap& registry, const CDeviceID& did, CAppObj* owner, std::initializer_list<CParam*> delegates,
                 std::initializer_list<CParam*> direct) {
    for (CParam* param : delegates) registry.registerFeatureObj(did, param, owner);
    for (CParam* param : direct) registry.registerObj(did, param, owner);
}

// Works from PIDs, so each destructor's list has to name what its constructor registered. A
// forgotten PID would leave an entry for a parameter that no longer exists.
void unregisterAll(ObjMap& registry, const CDeviceID& did, std::initializer_list<uint16_t> pids) {
    for (uint16_t pid : pids) registry.unregisterObj(pid, did);
}

}  // namespace

// Returns string literals, so the result needs no freeing and is valid for the whole run; unknown
// types give a text rather than null.
const char* getSourceKeyTypeName(int16_t keyType) {
    switch (keyType) {
        case kSourceNone: return "kSourceNone";
        case kSourceChroma: return "kSourceChroma";
        case kSourceLum: return "kSourceLum";
        default: return "Unknown";
    }
}

// ---- video ----

CSourceVideo::CSourceVideo(const CDeviceID& did, ObjMap& registry, uint16_t sourceID, CSourceLinks* links)
    : CFrFeatureXmlBase(did, "SourceVideo", "1"),
      mRegistry(registry),
      mLinks(links),
      mVideoInput(kPIDSourceVideoInput, !isExternalID(sourceID), sourceID, 1, inputMax(sourceID)),
      mSource(sourceOf(did)) {
    mName = "CSourceVideo";
    registerAll(mRegistry, mDID, this, {&mVideoInput}, {});
}

CSourceVideo::~CSourceVideo() { unregisterAll(mRegistry, mDID, {kPIDSourceVideoInput}); }

// The name is made from the value the parameter holds after the set, not from the requested one,
// so limits applied by the parameter are respected. Other PIDs are ignored, and the result is 0 in
// either case.
uint16_t CSourceVideo::apply(CPISetData* setData, bool absolute) {
    if (!setData || setData->mPID != kPIDSourceVideoInput) return 0;
    absolute ? mVideoInput.setAbs(setData) : mVideoInput.setRel(setData);
    if (mLinks) mLinks->makeInputName(mVideoInput.get(), mSource);
    return 0;
}

uint16_t CSourceVideo::setAbs(CPISetData* setData) { return apply(setData, true); }
uint16_t CSourceVideo::setRel(CPISetData* setData) { return apply(setData, false); }
void CSourceVideo::writeXml(CNVXmlNodeRef element) { writeUInt16ParamXML(element, mVideoInput); }
void CSourceVideo::readXml(CNVXmlNodeRef element) { readUInt16ParamXML(element, mVideoInput); }

// ---- key ----

CSourceKey::CSourceKey(const CDeviceID& did, ObjMap& registry, uint16_t sourceID, CSourceLinks* links)
    : CFrFeatureXmlBase(did, "SourceKey", "1"),
      mRegistry(registry),
      mLinks(links),
      mKeyInput(kPIDSourceKeyInput, !isExternalID(sourceID), sourceID, 1, inputMax(sourceID)),
      mKeyType(kPIDSourceKeyType, false, kSourceNone, 0, 2),
      mKeyTiming(kPIDSourceKeyTiming, false, 0, 0, 10),
      mClipHi(kPIDSourceKeyFixedLinearClipHi, false, 1.0f, 0.8f, 1.08f),
      mClipLo(kPIDSourceKeyFixedLinearClipLo, false, 0.0f, -0.08f, 0.2f),
      mSource(sourceOf(did)) {
    mName = "CSourceKey";
    registerAll(mRegistry, mDID, this, {&mKeyInput}, {&mKeyType, &mKeyTiming, &mClipHi, &mClipLo});
}

CSourceKey::~CSourceKey() {
    unregisterAll(mRegistry, mDID,
                  {kPIDSourceKeyInput, kPIDSourceKeyType, kPIDSourceKeyTiming, kPIDSourceKeyFixedLinearClipHi,
                   kPIDSourceKeyFixedLinearClipLo});
}

// Only the key input has a side effect, the new input name. Key type, timing and clips are
// registered directly and don't pass through here.
uint16_t CSourceKey::apply(CPISetData* setData, bool absolute) {
    if (!setData || setData->mPID != kPIDSourceKeyInput) return 0;
    absolute ? mKeyInput.setAbs(setData) : mKeyInput.setRel(setData);
    if (mLinks) mLinks->makeInputName(mKeyInput.get(), mSource);
    return 0;
}

uint16_t CSourceKey::setAbs(CPISetData* setData) { return apply(setData, true); }
uint16_t CSourceKey::setRel(CPISetData* setData) { return apply(setData, false); }

void CSourceKey::printKeySettings() {
    // The longest possible text has 58 characters, and snprintf would cut a longer one and still
    // terminate it.
    char text[96];
    const int16_t type = mKeyType.get();
    std::snprintf(text, sizeof text, "mKeyInput = 0x%08x, mKeyType = %s(%d).\n", unsigned(mKeyInput.get()),
                  getSourceKeyTypeName(type), int(type));
    std::cout << text << std::flush;
}

void CSourceKey::writeXml(CNVXmlNodeRef element) {
    writeUInt16ParamXML(element, mKeyInput);
    writeInt16ParamXML(element, mKeyType);
    writeFloatParamXML(element, mClipHi);
    writeFloatParamXML(element, mClipLo);
}

void CSourceKey::readXml(CNVXmlNodeRef element) {
    readUInt16ParamXML(element, mKeyInput);
    readInt16ParamXML(element, mKeyType);
    readFloatParamXML(element, mClipHi);
    readFloatParamXML(element, mClipLo);
}

// ---- router settings ----

std::atomic<CRouterDestinationQuery*> CRouterType::sLogicalRouter{nullptr};

CRouterType::CRouterType(const CDeviceID& did, ObjMap& registry)
    : CFrFeatureXmlBase(did, "RouterCtrl", "1"),
      mRegistry(registry),
      mDestinationName(kPIDRouterTypeRouterDestinationName, false, ""),
      mRMemSourcePreview(kPIDRMemSourcePreview, false, ""),
      mDestinationError(kPIDRouterDestinationError, false, true) {
    mName = "CRouterType";
    registerAll(mRegistry, mDID, this, {&mDestinationName}, {&mRMemSourcePreview, &mDestinationError});
}

CRouterType::~CRouterType() {
    unregisterAll(mRegistry, mDID,
                  {kPIDRouterTypeRouterDestinationName, kPIDRMemSourcePreview, kPIDRouterDestinationError});
}

// One router is shared by all objects of this class. The pointer isn't owned, so the router has to
// outlive its use here or be replaced by null first.
void CRouterType::setLogicalRouter(CRouterDestinationQuery* router) { sLogicalRouter.store(router); }

// Looking at the bytes as unsigned matters: as signed values those from 0x80 up would be negative,
// fall below 0x20 and make every non-ASCII name fail. An empty name passes.
bool CRouterType::isPrintableName(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

uint16_t CRouterType::setAbs(CPISetData* setData) {
    if (!setData || setData->mPID != kPIDRouterTypeRouterDestinationName) return 0;
    const std::string name = setData->getString();
    // The name travels inside a tab-separated router command: a control
    // byte would end it or start another.
    if (!isPrintableName(name)) {
        line("Error: CRouterType::setAbs destination name with a control character refused");
        return 0;
    }
    // The store comes before the query, because queryDestination reads the name from the
    // parameter. A refused name returns earlier, leaving the old one in place and the router
    // unasked.
    mDestinationName.setValueLocked(name);
    queryDestination();
    return 0;
}

void CRouterType::queryDestination() {
    // The pointer is loaded once into a local, so the null test and the call see the same router
    // even if another thread replaces it in between.
    if (CRouterDestinationQuery* router = sLogicalRouter.load()) router->queryDestination(mDestinationName.get());
}

void CRouterType::writeXml(CNVXmlNodeRef element) { saveParamNode(element, mDestinationName); }
void CRouterType::readXml(CNVXmlNodeRef element) { loadParamNode(element, mDestinationName); }

// ---- DVE settings ----

CDveType::CDveType(const CDeviceID& did, ObjMap& registry)
    : CFrFeatureXmlBase(did, "DveCtrl", "1"),
      mRegistry(registry),
      mDeviceNumber(kPIDSourceDeviceNumber, false, 0, 0, 1),
      mChannel(kPIDSourceChannel, false, 18, 0, 21) {
    mName = "CDveType";
    registerAll(mRegistry, mDID, this, {}, {&mDeviceNumber, &mChannel});
}

CDveType::~CDveType() { unregisterAll(mRegistry, mDID, {kPIDSourceDeviceNumber, kPIDSourceChannel}); }

void CDveType::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mDeviceNumber);
    writeInt16ParamXML(element, mChannel);
}

void CDveType::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mDeviceNumber);
    readInt16ParamXML(element, mChannel);
}

// ---- machine-control settings ----

CMachineControlType::CMachineControlType(const CDeviceID& did, ObjMap& registry, uint16_t source,
                                         CSourceLinks* links)
    : CFrFeatureXmlBase(did, "SrcMachineCtrl", "1"),
      mRegistry(registry),
      mLinks(links),
      mSource(source),
      mMachineControl(kPIDMachineControl, false, 2, 0, 6),
      mMachineID(kPIDOstrelaID, false, 0, 0, kNumMachines),
      mDeviceStatus(kPIDDeviceStatus, false, "?") {
    mName = "CMachineControlType";
    registerAll(mRegistry, mDID, this, {&mMachineControl, &mMachineID}, {&mDeviceStatus});
}

CMachineControlType::~CMachineControlType() {
    unregisterAll(mRegistry, mDID, {kPIDMachineControl, kPIDOstrelaID, kPIDDeviceStatus});
}

// The machine ID counts only under control 1 to 3. With control 5 and ID 33, as source 141 starts
// out, the answer is 0 and callers treat it as no machine.
uint16_t CMachineControlType::getMachineNumber() const {
    const int16_t control = mMachineControl.get();
    return control >= 1 && control <= 3 ? mMachineID.get() : 0;
}

// Control 0 releases the current machine by assigning it to source 0, while the stored ID stays. A
// new ID assigns that machine to this source; ID 0 sends nothing. Both tests look at the stored
// values after the set.
uint16_t CMachineControlType::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    if (setData->mPID == kPIDMachineControl) {
        mMachineControl.setAbs(setData);
        if (mMachineControl.get() == 0 && isMachine(mMachineID.get())) assignMachineToSource(mMachineID.get(), 0);
    } else if (setData->mPID == kPIDOstrelaID) {
        mMachineID.setAbs(setData);
        if (isMachine(mMachineID.get())) assignMachineToSource(mMachineID.get(), mSource);
    }
    return 0;
}

// The text is kept twice, in the parameter and in the source's list item, and both are updated
// here.
void CMachineControlType::setDeviceStatus(const std::string& text) {
    mDeviceStatus.setValueLocked(text);
    changeItem(mLinks, mSource, [&](CListItemEngSource& item) { item.setText1(text.c_str()); });
}

// Resets the local values only and sends no assignment message, unlike a set through setAbs. The
// change is counted by hand after each plain set, as in CSourceInputType::assignMachine.
void CMachineControlType::clearAssignment() {
    mMachineID.set(0);
    mMachineID.countChange();
    mMachineControl.set(0);
    mMachineControl.countChange();
}

// Asks the system object to give the machine to a source; source 0 frees it. The fields have to be
// filled before deliverToTree, and without links the request is silently dropped.
void CMachineControlType::assignMachineToSource(uint16_t machine, uint16_t source) {
    if (!mLinks) return;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 0;
    msg.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    msg.mArg[0] = machine;
    msg.mArg[1] = source;
    // Names the kind of the arguments for the receiver, in the way CSources::processMsg checks a
    // tag before it reads them.
    msg.mArgType = kMsgArgTypeRequest;
    mLinks->deliverToTree(msg);
}

void CMachineControlType::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mMachineControl);
    writeUInt16ParamXML(element, mMachineID);
}

void CMachineControlType::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mMachineControl);
    readUInt16ParamXML(element, mMachineID);
}

// ---- input type ----

CSourceInputType::CSourceInputType(const CDeviceID& did, ObjMap& registry, CSourceLinks* links)
    : CFrFeatureXmlBase(did, "SrcInputType", "1"),
      mRegistry(registry),
      mLinks(links),
      mInputType(kPIDSourceInputType, false, 3, 0, 8),
      mRouterType(did, registry),
      mDveType(did, registry),
      mMachineControlType(did, registry, sourceOf(did), links),
      mSource(sourceOf(did)) {
    mName = "CSourceInputType";
    registerAll(mRegistry, mDID, this, {&mInputType}, {});
    // The sources with a fixed role: the M/E re-entries, the external DPM
    // outputs and the image-store inputs with their machines 33 to 38.
    if (mSource >= 97 && mSource <= 126) {
        mInputType.set(2);
    } else if (mSource >= 127 && mSource <= 134) {
        mInputType.set(6);
    } else if (mSource >= 141 && mSource <= 146) {
        mInputType.set(1);
        mMachineControlType.getMachineControlParam().set(5);
        // Source 141 gets machine 33 and source 146 machine 38, the highest one. Sources outside
        // these three groups keep the default type 3. The values are set directly, so construction
        // sends no messages.
        mMachineControlType.getMachineIDParam().set(uint16_t(mSource - 108));
    }
}

CSourceInputType::~CSourceInputType() { unregisterAll(mRegistry, mDID, {kPIDSourceInputType}); }

// Mirrors the input type into the engineering-source list, so whoever changes the type through
// setAbs or readXml calls this afterwards.
void CSourceInputType::writeItemKind(int16_t kind) {
    changeItem(mLinks, mSource, [&](CListItemEngSource& item) { item.mValueA = uint16_t(kind); });
}

// Leaving the old type comes first (release the machine, change assignability), then the new type
// is stored and mirrored. The early steps need the old value, so the set can't move up.
uint16_t CSourceInputType::setAbs(CPISetData* setData) {
    if (!setData || setData->mPID != kPIDSourceInputType) return 0;
    const int16_t old = mInputType.get();
    // Input types wrap into 0 to 8 also on an absolute set (the parameter's
    // own absolute set would clamp).
    int16_t next = paramrules::readSetValue<int16_t>(*setData);
    if (next < 0 || next > 8) next = paramrules::wrapInteger<int16_t>(next, 0, 8, old);
    // Wrapping is done on a copy, which leaves the caller's set data as it was.
    CPISetData wrapped(*setData);
    wrapped.setInt16(next);
    // Type 1, and type 0 with an external device, are the ones that can hold a machine. It is
    // released only if getMachineNumber reports one, so source 141 with control 5 sends nothing
    // here.
    if (old == 1 || (old == 0 && mRouterType.isExternalDevice())) {
        const uint16_t machine = mMachineControlType.getMachineNumber();
        if (isMachine(machine)) mMachineControlType.assignMachineToSource(machine, 0);
    }
    // Assignability changes only when the type enters or leaves 0: from 0 to 4 withdraws it, from
    // 4 to 0 grants it and asks the router for the destination again, from 4 to 5 does neither.
    if (old == 0 && next != 0) {
        setTDAssignable(false);
    } else if (old != 0 && next == 0) {
        setTDAssignable(true);
        mRouterType.queryDestination();
    }
    const uint16_t result = mInputType.setAbs(&wrapped);
    writeItemKind(mInputType.get());
    CSourceAliases::flagSourceChanged(mSource);
    return result;
}

// Does nothing until the links exist and report ready, so calls made before that aren't queued or
// repeated from here.
void CSourceInputType::setTDAssignable(bool assignable) {
    if (!mLinks || !mLinks->isIOCReady()) return;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetTDAssignability;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mRouteLocal = 1;
    // Packs the target into one word: the type in the top byte and the low 8 bits of the source
    // from bit 4 up. Source 18 (0x12) adds 0x120.
    msg.mArg[0] = (uint32_t(kDIDRouterSource) << 24) | (uint32_t(mSource & 0xFFu) << 4);
    // The flag isn't sent as 0 and 1: 1 means assignable, 2 not assignable.
    msg.mArg[1] = assignable ? 1 : 2;
    msg.mArgType = 3;
    if (mLinks->deliverToTree(msg) != kIOCSuccess)
        line("ERROR CLogicalSrcMachine::setTDAssignable() deliver unsuccessfull");
}

// The old machine is released before its ID is overwritten, whatever its control value is. On
// source 12 a change from machine 4 to 7 sends (4, 0) and then (7, 12). Setting the parameters
// directly keeps setAbs from sending further messages. The first argument isn't used.
void CSourceInputType::assignMachine(const std::string&, uint16_t machine, int16_t machineControl, bool external) {
    CParamUInt16& id = mMachineControlType.getMachineIDParam();
    if (id.get() != 0) mMachineControlType.assignMachineToSource(id.get(), 0);
    mRouterType.setExternalDevice(external);
    id.set(machine);
    id.countChange();
    if (isMachine(machine)) mMachineControlType.assignMachineToSource(machine, mSource);
    CParamState& control = mMachineControlType.getMachineControlParam();
    control.set(machineControl);
    control.countChange();
}

void CSourceInputType::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mInputType);
    xmlBeginObject(element, mMachineControlType);
    xmlBeginObject(element, mRouterType);
    xmlBeginObject(element, mDveType);
}

void CSourceInputType::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mInputType);
    // A load doesn't pass through setAbs, so the list item has to be brought up to date here.
    writeItemKind(mInputType.get());
    xmlFindObject(element, mMachineControlType);
    xmlFindObject(element, mRouterType);
    xmlFindObject(element, mDveType);
    updateTDAssignable();
}

// ---- source ----

uint16_t CSources::getDefaultInputNumber(uint16_t source) {
    // Source 130 falls in the row from 126 to 134 and gets 139 + 1 * (130 - 126) = 143; source 148
    // gets 99, because the step of its row is 0.
    for (const InputRange& r : kInputRanges)
        if (source >= r.first && source <= r.last) return uint16_t(r.input + r.step * (source - r.first));
    return kNoInput;
}

// Three numbers are in play: the device ID gives mSource, the source's own number; sourceID
// decides external or internal and is the default video input; keySourceID does the same for the
// key alone. Names of internal sources are created read-only.
CSources::CSources(const CDeviceID& did, const CFrameID& fid, const std::string& defaultName,
                   const std::string& defaultEbsName, uint16_t sourceID, uint16_t keySourceID, ObjMap& registry,
                   CSourceLinks* links)
    : CFrFeatureXmlBase(did, fid, "Source", ""),
      CXptBus(kNoSuite),
      mRegistry(registry),
      mLinks(links),
      mSource(sourceOf(did)),
      mExternal(isExternalID(sourceID)),
      mSourceName(kPIDSourcesSourceName, !mExternal, defaultName),
      mShaped(kPIDSourcesShaped, false, false),
      mOnAir(kPIDSourceOnAir, true, false),
      mGangSelect(kPIDGangSelectStatus, false, 1, 0, 0xFFFF),
      mSourceVideo(did, registry, sourceID, links),
      mSourceKey(did, registry, keySourceID, links),
      mSourceInputType(did, registry, links),
      mEbsRouterName(kPIDEbsRouterSrcName, !mExternal, defaultEbsName),
      mVideoAspect(kPIDVideoAspect, false, 0, 0, 2) {
    mName = "CSources";
    registerAll(mRegistry, mDID, this, {&mSourceName, &mShaped, &mGangSelect, &mEbsRouterName},
                {&mOnAir, &mVideoAspect});
}

CSources::~CSources() {
    unregisterAll(mRegistry, mDID,
                  {kPIDSourcesSourceName, kPIDSourcesShaped, kPIDGangSelectStatus, kPIDEbsRouterSrcName,
                   kPIDSourceOnAir, kPIDVideoAspect});
}

// Any flag other than 0 gives a luminance key and 0 gives none; a chroma key can't be chosen this
// way.
void CSources::setKeyInputAndType(uint16_t keyInput, uint8_t flag) {
    mSourceKey.setKeyInput(keyInput);
    mSourceKey.setKeyType(flag ? kSourceLum : kSourceNone);
}

// Either pointer may be null if the caller wants just one clip. The result is true in every case
// and says nothing about the key type.
bool CSources::getFixedLinearClip(float* hi, float* lo) {
    if (hi) *hi = mSourceKey.getClipHiParam().get();
    if (lo) *lo = mSourceKey.getClipLoParam().get();
    return true;
}

// Swaps 1 and 2 and leaves other values, such as 0, alone. Returns the status that holds
// afterwards.
uint16_t CSources::toggleGangSelect() {
    const uint16_t status = mGangSelect.get();
    if (status == 1 || status == 2) mGangSelect.set(status == 1 ? 2 : 1);
    return mGangSelect.get();
}

void CSources::setMachineDeviceStatus(const std::string& text) {
    mSourceInputType.getMachineControlType().setDeviceStatus(text);
}

void CSources::releaseMachineControl() {
    mSourceInputType.getMachineControlType().clearAssignment();
    // Type 0 is kept and every other type becomes 3. The plain set goes past setAbs, so releasing
    // here doesn't send a machine message back.
    if (mSourceInputType.getInputType() != 0) mSourceInputType.getInputTypeParam().set(3);
}

// Renames for both inputs, even if video and key use the same one.
void CSources::renameInputs() {
    if (!mLinks) return;
    mLinks->makeInputName(mSourceVideo.getInputParam().get(), mSource);
    mLinks->makeInputName(mSourceKey.getKeyInputParam().get(), mSource);
}

uint16_t CSources::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    switch (setData->mPID) {
        case kPIDSourcesSourceName: {
            std::string name = setData->getString();
            // The name is cut before it is stored, so the parameter, the aliases and the input
            // names all work from the shortened text.
            if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
            mSourceName.setValueLocked(name);
            CSourceAliases::flagSourceChanged(mSource);
            // Comes after the store, so that input names are made once the new source name is in
            // place.
            renameInputs();
            return 0;
        }
        case kPIDEbsRouterSrcName: {
            const uint16_t result = mEbsRouterName.setAbs(setData);
            CSourceAliases::flagSourceChanged(mSource);
            return result;
        }
        case kPIDGangSelectStatus: return mGangSelect.setAbs(setData);
        case kPIDSourcesShaped: return mShaped.setAbs(setData);
        default:
            // An unknown PID is reported and answered with 3, whereas the part classes ignore PIDs
            // they don't handle and return 0.
            std::cout << "Programming Error: CSources::setAbs" << std::endl;
            return 3;
    }
}

// Routing is left to the shared template; processMsg is handed in as the handler for this object.
uint32_t CSources::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSources::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType != kIOCOpTypeOpActionCustom) {
        std::cout << "ERROR: CSources::processMsg() called with un-supported optype." << std::endl;
        return kIOCOpTypeNotSupported;
    }
    // A wrong tag is only logged, and the action still runs with the arguments as they are.
    const auto expectTag = [&](uint32_t tag) {
        if (msg.mArgType != tag)
            std::cout << "ERROR: CSources::processMsg custom action " << msg.mCustomAction << " value tag "
                      << msg.mArgType << ", expected " << tag << std::endl;
    };
    switch (msg.mCustomAction) {
        case 0:
            expectTag(kMsgArgTypeRequest);
            // Only the low 16 bits of the first argument and the low 8 bits of the second are
            // used, so a flag of 0x100 counts as 0.
            setKeyInputAndType(uint16_t(msg.mArg[0] & 0xFFFFu), uint8_t(msg.mArg[1] & 0xFFu));
            return kIOCSuccess;
        case 1:
            expectTag(kMsgArgTypeBool);
            setShaped((msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 2:
            msg.mArgType = kMsgArgTypeBool;
            // The answer travels back in the same message. Only the low byte is replaced: 0x1200
            // becomes 0x1201 when a key type is set and stays 0x1200 when not.
            msg.mArg[0] = (msg.mArg[0] & ~0xFFu) | (hasKeyType() ? 1u : 0u);
            return kIOCSuccess;
        case 3: releaseMachineControl(); return kIOCSuccess;
        case 4: clearGangSelect(); return kIOCSuccess;
        case 5: mSourceKey.printKeySettings(); return kIOCSuccess;
        default: return kIOCOpTypeNotSupported;
    }
}

void CSources::writeXml(CNVXmlNodeRef element) {
    saveParamNode(element, mSourceName);
    writeBoolParamXML(element, mShaped);
    saveParamNode(element, mEbsRouterName);
    xmlBeginObject(element, mSourceVideo);
    xmlBeginObject(element, mSourceKey);
    // Sources 97 to 146 get their input type from the constructor, so it isn't written. The test
    // in readXml has to stay the same as this one.
    if (mSource < 97 || mSource > 146) xmlBeginObject(element, mSourceInputType);
    writeInt16ParamXML(element, mVideoAspect);
}

void CSources::readXml(CNVXmlNodeRef element) {
    loadParamNode(element, mSourceName);
    readBoolParamXML(element, mShaped);
    loadParamNode(element, mEbsRouterName);
    // Stored texts never change the built-in names of the internal sources.
    if (mSourceName.isReadOnly()) mSourceName.setValueLocked(mSourceName.getFactoryDefault());
    if (mEbsRouterName.isReadOnly()) mEbsRouterName.setValueLocked(mEbsRouterName.getFactoryDefault());
    xmlFindObject(element, mSourceVideo);
    xmlFindObject(element, mSourceKey);
    if (mSource < 97 || mSource > 146) xmlFindObject(element, mSourceInputType);
    readInt16ParamXML(element, mVideoAspect);
    // Flagged last, when both names have their final values, including those put back to the
    // built-in text.
    CSourceAliases::flagSourceChanged(mSource);
}

// ---- access for the M/Es, machine control and the reports ----

namespace {

// Turns a missing router into a null configuration, so the callers below need a single test for
// both.
CSystemConfig* configOf(ResourceMgr* router) { return router ? router->getSystemConfig() : nullptr; }

}  // namespace

// True says only that a configuration was found and the call passed on, not that the source
// exists. The next two methods answer in the same way.
bool SourceConfigAccess::setKeyInputAndType(uint16_t source, uint16_t keyInput, uint8_t flag) {
    CSystemConfig* config = configOf(mRouter);
    if (!config) return false;
    config->setSourceKeyInputAndType(source, keyInput, flag);
    return true;
}

bool SourceConfigAccess::releaseMachineControl(uint16_t source) {
    CSystemConfig* config = configOf(mRouter);
    if (!config) return false;
    config->releaseSourceMachineControl(source);
    return true;
}

bool SourceConfigAccess::clearGangSelect(uint16_t source) {
    CSystemConfig* config = configOf(mRouter);
    if (!config) return false;
    config->clearSourceGangSelect(source);
    return true;
}

// Unlike the calls above, this goes out as a message: custom action 5 ends in
// CSources::processMsg, which prints the key settings to standard output. Without a router the
// result is the same code as for an unresolved target.
uint32_t SourceConfigAccess::requestKeyReport(uint16_t source) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 5;
    msg.mTargetDID = CDeviceID(kDIDSource, source);
    msg.mResolveTarget = 1;
    return mRouter ? mRouter->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}
