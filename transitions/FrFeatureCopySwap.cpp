/*
 * Runs a panel's copy, swap and undo commands in two stages. enjoyEvent decodes and stores the
 * command, and doCopySwap calls the feature's runOperation, which has the targets write their
 * states into two text buffers and read them back. What was loaded then waits behind
 * mCompletionPending until CCopySwapMgr::service calls serviceCopySwap, which finishes the command
 * in a later field. Both stages work on the same stored command and loaded pointers, so both hold
 * the command mutex. The buffers are kept after the command, because an undo may reload from them.
 */
#include "transitions/FrFeatureCopySwap.h"

#include <iostream>

#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/RegParamTemplates.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/BufferReaders.h"
#include "nv/NVFile.h"
#include "nv/NVTextFile.h"
#include "nv/PIEventData.h"

namespace {

// Features 1 to 4 send codes 1 and 2, feature 5 sends 16 and 17. The status text's code below is 1
// as well, but it goes to the suite state and not to a copied feature, so the two do not meet.
constexpr int16_t kActionSave = 1;
constexpr int16_t kActionLoad = 2;
constexpr int16_t kActionSaveParts = 16;
constexpr int16_t kActionLoadParts = 17;
// The suite state's custom action that shows a status text.
constexpr int16_t kActionStatusText = 1;
// The kind of the 64-bit display time in value slot 2.
constexpr uint32_t kArgTypeInt64 = 4;
constexpr uint16_t kCopySwapFileKind = 2;
// Display times in seconds. The completion texts use the failure time too.
constexpr int16_t kFailedSeconds = 10;
constexpr int16_t kProgressSeconds = 4;

// getSuite and getFeatureNumber read suite and n back out of this identifier, from bits 8 to 11
// and bits 12 to 15.
CDeviceID copySwapDID(uint32_t suite, uint32_t n) { return CDeviceID(kDIDSystem, 3, suite, n); }

// The M/E that owns a feature of this identifier: bits 0 to 3 for the
// kinds that live inside an M/E bank; -1 for any other.
int16_t owningME(const CDeviceID& did)
{
    // An identifier value ending in hex 2 gives M/E 2 for the kinds listed. The result picks the
    // mutex for the completion hook, so a kind that is not listed has its hook run without an M/E
    // mutex.
    switch (did.getKind()) {
    case kDIDME: case kDIDMEPartition: case kDIDMEBkgd: case kDIDMEBkgdMask: case kDIDMEBkgdMatte:
    case kDIDMEBkgdMatteColor: case kDIDMEKeyer: case kDIDMEKeyerBus: case kDIDMEKeyerMask: case kDIDMEKeyerMatte:
    case kDIDMEKeyerMatteColor: case kDIDMEKeyerColor: case kDIDMEKeyerPriSec: case kDIDMEWipeGen: case kDIDMEMatte:
    case kDIDMEMatteColor: case kDIDMEAutoTrans: case kDIDMEBkgdEfxSend: case kDIDMEKeyerEfxSend:
    case kDIDMEKeyerWashGen: case kDIDMEPartitionTransWipe: case kDIDMEPartitionTransWipeColor:
    case kDIDMEPartitionTransWipeGen: case kDIDMEPartitionTransWipeGenColor: case kDIDMEPGMOutput:
    case kDIDMEComplexWipeGen: case kDIDMEPartitionPGMOutput: case kDIDMETransition: case kDIDKeyerWipes:
        return int16_t(did.getIDValue() & 0xFu);
    default:
        return -1;
    }
}

// The M/E index that the re-entry question takes; -1 for other kinds.
int reentryIndex(const CDeviceID& did)
{
    // Narrower than owningME: a keyer belongs to an M/E but gives -1 here, which checkReentry
    // turns into a conflict.
    const uint32_t kind = did.getKind();
    return kind == kDIDME || kind == kDIDMEPartition ? int(did.getIDValue() & 0xFu) : -1;
}

}  // namespace

// ---- the feature base ----

CFrFeatureCopySwap::CFrFeatureCopySwap(const CDeviceID& did, const CFrameID& fid, CFrFeatureMasterEMem* masterEMem,
                                       ResourceMgr* router)
    : CFrFeatureXmlContainer(did, fid, "COPY_SWAP", ""),
      mMasterEMem(masterEMem),
      mRouter(router),
      mBusy(kPIDCopySwapBusy, false, kCopySwapIdle, kCopySwapIdle, kCopySwapComplete),
      mClipboardNotEmpty(kPIDClipboardNotEmpty, false, false),
      mOwnCommandMutex(false, perInstanceName("CopySwapCmdMutex").c_str())
{
    mName = "CFrFeatureCopySwap";
    // What is registered here is what the object lookups in processMsg search for under this
    // feature's identifier.
    mObjMap.registerEvent(did.getIDValue(), this);
    mObjMap.registerObj(did, &mBusy, this);
    mObjMap.registerObj(did, &mClipboardNotEmpty, this);
}

CFrFeatureCopySwap::~CFrFeatureCopySwap()
{
    mObjMap.unregisterEvent(mDID.getIDValue());
}

uint32_t CFrFeatureCopySwap::deliver(CFrameMsg& msg)
{
    // A feature has no tiers below it, hence the null table with 0 entries; messages for the
    // feature itself end in processMsg.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureCopySwap::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList:
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        // The first argument is narrowed to 16 bits and then sign-extended, so 0xFFFF looks for
        // list -1 and not for 65535.
        msg.mResultList = mObjMap.findList(int32_t(int16_t(msg.mArg[0])), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeIOCReadySet:
        return framemsg::kIOCReadyIgnored;
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported optype." << std::endl;
        return kIOCFail;
    }
}

bool CFrFeatureCopySwap::decodeCommand(const uint8_t* data, size_t size, Command& command)
{
    // The exact size is tested before the first read, because the reads below do no bounds checks
    // of their own: 1+1+2 bytes, five words of 4 and a last byte make 25.
    if (data == nullptr || size != kCopySwapCommandSize) return false;
    const uint8_t* cursor = data;
    // Each read moves the cursor on, so the order of these lines is the layout of the block: the
    // source starts at byte 8, the destination at byte 12, the completion byte is byte 24. The
    // word at byte 4 is read only to step over it.
    command.option = getU8(cursor);
    command.operation = getU8(cursor);
    command.selector = getU16(cursor);
    (void)getU32(cursor);
    command.source = getU32(cursor);
    command.destination = getU32(cursor);
    // The qualifiers take 4 bytes each in the block but only their low 16 bits are kept:
    // 0x00010002 becomes 2.
    command.sourceQualifier = uint16_t(getU32(cursor));
    command.destinationQualifier = uint16_t(getU32(cursor));
    command.completion = getU8(cursor);
    return true;
}

void CFrFeatureCopySwap::enjoyEvent(CpiEventData* eventData)
{
    if (eventData == nullptr || eventData->mEventID != kEIDCopySwapCommand) return;
    const uint16_t surface = eventData->mControlPoint;
    Command command;
    // An event without data counts as size 0, so it takes the same error path as a block of the
    // wrong length.
    const size_t size = eventData->getData() != nullptr ? eventData->getDataSize() : 0;
    if (!decodeCommand(eventData->getData(), size, command)) {
        std::cout << "CopySwap: bad command format: data byte count is incorrect (" << size << ")!" << std::endl;
        setStatusMessage("Command format error, CopySwap failed", kFailedSeconds, surface);
        return;
    }
    // The stored command, the pending flag and the loaded features are the
    // field service's too: all change under the command mutex (recursive,
    // so doCopySwap takes it again).
    CSyncGuard hold(commandMutex(), INFINITE);
    mOption = command.option;
    mOperation = command.operation;
    mSelector = command.selector;
    mSourceValue = command.source;
    mDestinationValue = command.destination;
    mSourceQualifier = command.sourceQualifier;
    mDestinationQualifier = command.destinationQualifier;
    mCompletion = command.completion;
    // An undo leaves the record of the earlier copy or swap alone, since that record tells it what
    // to reverse.
    if (mOperation == kCSACopy || mOperation == kCSASwap) mLastOperation = mOperation;
    doCopySwap(surface);
    // A failed operation has set busy to failed by now, and it must get neither hooks nor a
    // completion text. Busy still at running means that no failure was reported, so the field
    // service may complete the command.
    if (mBusy.get() == kCopySwapRunning) mCompletionPending = true;
}

CSyncObject& CFrFeatureCopySwap::commandMutex()
{
    // The choice has to come out the same for the command and for the field service, or the two
    // would lock different objects and no longer exclude each other.
    if (mMasterEMem != nullptr && mMasterEMem->hasCmdMutex()) return mMasterEMem->getCmdMutex();
    return mOwnCommandMutex;
}

void CFrFeatureCopySwap::doCopySwap(uint16_t surface)
{
    setBusy(kCopySwapRunning);
    // Already held when enjoyEvent calls or when an undo swaps back; taken here as well for a
    // caller that comes straight to this public method.
    CSyncGuard hold(commandMutex(), INFINITE);
    // The requests fill this thread's stream context; the thread's own use
    // of it comes back afterwards.
    const CRegisterTarget saved = gRegStreamContext;
    setStatusMessage(" ", 0, surface);
    runOperation(surface);
    // An undo that swaps back runs this method inside itself: the inner call puts back the outer
    // one's context, and the outer call the thread's own.
    gRegStreamContext = saved;
}

const CCustomActionSender& CFrFeatureCopySwap::sender(CCustomActionSender& local) const
{
    // The reference may be to the caller's stack object, so it must not be kept beyond the
    // request.
    return mSender != nullptr ? *mSender : local;
}

CFrFeatureBase* CFrFeatureCopySwap::saveToBuffer(const CDeviceID& target, std::stringstream& buffer,
                                                 uint16_t surface, uint32_t value1, uint32_t value3, uint32_t value2,
                                                 int16_t action)
{
    gRegStreamContext.mLive = 1;
    gRegStreamContext.mThird = getFeatureNumber();
    // Two separate steps: clear resets the error and end-of-file bits an earlier load may have
    // left, which would make the writes fail, and str drops the old text.
    buffer.clear();
    buffer.str(std::string());
    const char* name = nvFileKindDefaultName(kCopySwapFileKind);
    // The kind has no file name; an empty name word would let the header
    // reader take the version for the name and fail every load.
    writeTextHeader(buffer, TextHeader{"", *name != '\0' ? name : nvFileKindName(kCopySwapFileKind), 0});
    CCustomActionSender local(mRouter);
    // The stream travels as a void pointer, so it is first converted to std::iostream*, the type
    // the receiver has to cast it back to. Both requests must use the same type.
    return sender(local).sendSaveRequest(target, CopySwapContext{static_cast<std::iostream*>(&buffer),
                                                                 kMsgCustomTextStream},
                                         int16_t(surface), value1, value3, value2, action);
}

CFrFeatureBase* CFrFeatureCopySwap::loadFromBuffer(const CDeviceID& target, std::stringstream& buffer,
                                                   uint16_t surface, uint32_t value1, uint32_t value3,
                                                   uint32_t value2, int16_t action)
{
    gRegStreamContext.mLive = 0;
    gRegStreamContext.set(kRegScratch, 0, getFeatureNumber());
    // The state bits go first, because seekg does nothing on a failed stream. Going back to the
    // start lets the same buffer be loaded again, as an undo does after the operation.
    buffer.clear();
    buffer.seekg(0);
    TextHeader header;
    // Takes the header that saveToBuffer wrote off the stream, so that the target starts reading
    // at its own state.
    readTextHeader(buffer, header);
    // Without a readable header no request is sent. The caller stores the null, and
    // completeWithHooks skips it.
    if (buffer.fail() || buffer.bad()) return nullptr;
    CCustomActionSender local(mRouter);
    return sender(local).sendLoadRequest(target, CopySwapContext{static_cast<std::iostream*>(&buffer),
                                                                 kMsgCustomTextStream},
                                         int16_t(surface), value1, value3, value2, action);
}

bool CFrFeatureCopySwap::checkReentry(const CDeviceID& first, const CDeviceID& second, uint16_t surface)
{
    const int a = reentryIndex(first);
    const int b = reentryIndex(second);
    if (a < 0 || b < 0) return false;
    CCustomActionSender local(mRouter);
    // Only the first M/E is asked about the second. A caller that needs both directions calls
    // twice with the sides exchanged.
    return sender(local).queryReentry(uint32_t(a), uint16_t(b), int16_t(surface));
}

void CFrFeatureCopySwap::setStatusMessage(const std::string& text, int16_t seconds, uint16_t surface)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionStatusText;
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, getSuite(), 0);
    msg.mLogicalSenderDID = CDeviceID(0xFFFFFFFFu);
    msg.mResolveTarget = 1;
    msg.mCPID = int16_t(surface);
    msg.mText = text;
    msg.mTextType = kMsgTextPayload;
    // Sign-extended to 64 bits and split into two words: 10 seconds give 10 and 0, while -1 would
    // give 0xFFFFFFFF in both.
    const uint64_t time = uint64_t(int64_t(seconds));
    msg.mArg[1] = uint32_t(time);
    msg.mArg[2] = uint32_t(time >> 32);
    msg.mArgType = kArgTypeInt64;
    CMsgDeliveryIface* to = mRouter != nullptr ? static_cast<CMsgDeliveryIface*>(mRouter) : ResourceMgr::instance();
    if (to == nullptr || to->deliver(msg) != kIOCSuccess)
        std::cout << "CFrFeatureCopySwap::setStatusMessage() failed to deliver msg to Suite state." << std::endl;
}

void CFrFeatureCopySwap::sendCompletionStatus()
{
    // undoCopyOrSwap rewrites mOperation when it swaps back, so an undone swap of feature 1 or 2
    // reports "Swap Complete"; an undone copy reports "Undo Complete".
    const char* text = mOperation == kCSAUndo   ? "Undo Complete"
                       : mOperation == kCSACopy ? "Copy Complete"
                       : mOperation == kCSASwap ? "Swap Complete"
                                                : nullptr;
    if (text == nullptr) return;
    ResourceMgr* router = mRouter != nullptr ? mRouter : ResourceMgr::instance();
    if (router != nullptr) router->setStatusMessage(int(getSuite()), text, kFailedSeconds, 0);
}

template <class Complete>
void CFrFeatureCopySwap::serviceWhenFree(Complete&& complete)
{
    // The flag and the loaded features belong to the command that may be
    // running: a held mutex defers the completion to a later field. A flag
    // not set yet is as a command that had not ended: the next field serves
    // it.
    if (!mCompletionPending.load()) return;
    // A timeout of 0 tries once and does not wait. The flag is tested again under the mutex,
    // because the first test was made without it.
    CSyncGuard hold(commandMutex(), 0);
    if (!hold.locked() || !mCompletionPending) return;
    complete();
}

void CFrFeatureCopySwap::completeWithHooks()
{
    ResourceMgr* router = mRouter != nullptr ? mRouter : ResourceMgr::instance();
    // Loops over the addresses of the members, so that each pointer can be cleared after its hook
    // and no later field runs the hook a second time.
    for (CFrFeatureBase** loaded : {&mFirstLoaded, &mSecondLoaded}) {
        CFrFeatureBase* feature = *loaded;
        if (feature == nullptr) continue;
        // The hook changes M/E state: it runs as the M/E's other field work
        // does, under the M/E's mutex.
        const int16_t me = owningME(feature->getDID());
        // The command mutex is already held here, so the lock order is command mutex first, then
        // M/E mutex. Code that takes both in the opposite order could deadlock with the field
        // service.
        CMutex* mutex = me >= 0 && router != nullptr ? router->getMEMutex(me) : nullptr;
        if (mutex != nullptr) {
            CSyncGuard guard(*mutex, INFINITE);
            feature->recallFromScratch();
        } else {
            feature->recallFromScratch();
        }
        *loaded = nullptr;
    }
    // Busy changes only after the hooks, so whoever sees complete finds the loaded states already
    // applied.
    setBusy(kCopySwapComplete);
    mCompletionPending = false;
    sendCompletionStatus();
}

void CFrFeatureCopySwap::serviceCopySwap()
{
    serviceWhenFree([this] { completeWithHooks(); });
}

void CFrFeatureCopySwap::undoCopyOrSwap(uint16_t surface, uint16_t value3)
{
    // The destination buffer still holds the state the destination had before the copy, so loading
    // it back is the whole undo.
    if (mLastOperation == kCSACopy) {
        mSecondLoaded = loadFromBuffer(mDestinationID, mDestinationBuffer, surface, 0, value3, 0, kActionLoad);
    } else if (mLastOperation == kCSASwap) {
        // A whole swap back, with its own texts, inside the held mutex.
        swapCommandIdentifiers();
        // Must be set before the nested call: with undo still in place runOperation would come
        // back here and never end. After a swap of A and B the nested run has B as source and A as
        // destination, and it saves both afresh.
        mOperation = kCSASwap;
        doCopySwap(surface);
    }
    // A second undo in a row then matches neither branch and loads nothing.
    mLastOperation = kCSANothing;
}

// ---- feature 1 ----

void CFrFeatureCopySwap1::runOperation(uint16_t surface)
{
    // Busy at failed is what keeps enjoyEvent from marking the command for completion.
    auto fail = [&](const char* text) {
        setStatusMessage(text, kFailedSeconds, surface);
        setBusy(kCopySwapFailed);
    };
    switch (mOperation) {
    case kCSASwap: {
        setStatusMessage("Swapping...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        CFrFeatureBase* source = saveToBuffer(mSourceID, mSourceBuffer, surface, 0, 0, 0, kActionSave);
        if (source == nullptr) return fail("Swap failed: cannot get source data!");
        CFrFeatureBase* destination = saveToBuffer(mDestinationID, mDestinationBuffer, surface, 0, 0, 0, kActionSave);
        if (destination == nullptr) return fail("Swap failed: cannot get destination data!");
        // Both states are about to move, so both directions are asked; the second question is sent
        // only when the first found no conflict. The identifiers asked about are those of the
        // features that answered the saves.
        if (!checkReentry(mSourceID, destination->getDID(), surface) ||
            !checkReentry(mDestinationID, source->getDID(), surface))
            return fail("Reentry Conflict, Swap failed");
        // The buffers are loaded crosswise, and only after both saves and the checks, so a swap
        // refused above has loaded nothing.
        mFirstLoaded = loadFromBuffer(mDestinationID, mSourceBuffer, surface, 0, 0, 0, kActionLoad);
        mSecondLoaded = loadFromBuffer(mSourceID, mDestinationBuffer, surface, 0, 0, 0, kActionLoad);
        setClipboard();
        return;
    }
    case kCSACopy: {
        setStatusMessage("Copying...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        CFrFeatureBase* source = saveToBuffer(mSourceID, mSourceBuffer, surface, 0, 0, 0, kActionSave);
        if (source == nullptr) return fail("Copy failed: cannot get source data!");
        // The copy itself does not need the destination's state; it is saved for a later undo.
        CFrFeatureBase* destination = saveToBuffer(mDestinationID, mDestinationBuffer, surface, 0, 0, 0, kActionSave);
        if (destination == nullptr) return fail("Copy failed: cannot get destination data!");
        // One direction is enough, because only the source's state moves. If M/E 1 uses the output
        // of M/E 2 and is copied to it, M/E 2 would end up using its own output.
        if (!checkReentry(mSourceID, destination->getDID(), surface)) return fail("Reentry Conflict, Copy failed");
        mSecondLoaded = loadFromBuffer(mDestinationID, mSourceBuffer, surface, 0, 0, 0, kActionLoad);
        setClipboard();
        return;
    }
    case kCSAUndo:
        // The clipboard mark is set at the end of a copy or swap and not taken back here, so it
        // tells only that one has got that far. Whether something is left to reverse is for
        // mLastOperation to say.
        if (!isClipboardNotEmpty()) return;
        setStatusMessage("Undoing...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        // Asked in both directions even for the undo of a copy, since the last operation is looked
        // at only in undoCopyOrSwap.
        if (!checkReentry(mSourceID, mDestinationID, surface) || !checkReentry(mDestinationID, mSourceID, surface))
            return fail("Reentry Conflict, Undo failed");
        undoCopyOrSwap(surface, 0);
        return;
    default:
        // With both pointers null the completion has no hook to run.
        mFirstLoaded = nullptr;
        mSecondLoaded = nullptr;
        return;
    }
}

// ---- feature 2 ----

void CFrFeatureCopySwap2::runOperation(uint16_t surface)
{
    const uint16_t s = mSelector;
    switch (mOperation) {
    case kCSASwap:
        setStatusMessage("Swapping...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        // The answers of the saves are not looked at: this feature goes on to the loads whatever
        // the targets reply.
        saveToBuffer(mSourceID, mSourceBuffer, surface, 0, s, 0, kActionSave);
        saveToBuffer(mDestinationID, mDestinationBuffer, surface, 0, s, 0, kActionSave);
        mFirstLoaded = loadFromBuffer(mDestinationID, mSourceBuffer, surface, 0, s, 0, kActionLoad);
        mSecondLoaded = loadFromBuffer(mSourceID, mDestinationBuffer, surface, 0, s, 0, kActionLoad);
        setClipboard();
        return;
    case kCSACopy:
        setStatusMessage("Copying...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        saveToBuffer(mSourceID, mSourceBuffer, surface, 0, s, 0, kActionSave);
        saveToBuffer(mDestinationID, mDestinationBuffer, surface, 0, s, 0, kActionSave);
        mSecondLoaded = loadFromBuffer(mDestinationID, mSourceBuffer, surface, 0, s, 0, kActionLoad);
        setClipboard();
        return;
    case kCSAUndo:
        if (!isClipboardNotEmpty()) return;
        setStatusMessage("Undoing...", kProgressSeconds, surface);
        // The identifiers of the undo command are not taken over before this call, so an undone
        // copy reloads the destination that the copy itself used.
        undoCopyOrSwap(surface, s);
        return;
    default:
        mFirstLoaded = nullptr;
        mSecondLoaded = nullptr;
        return;
    }
}

// ---- features 3 and 4 ----

void CFrFeatureCopySwap3::copy(uint16_t surface)
{
    const uint16_t s = mSelector;
    saveToBuffer(mSourceID, mSourceBuffer, surface, mSourceQualifier, s, 0, kActionSave);
    saveToBuffer(mDestinationID, mDestinationBuffer, surface, mDestinationQualifier, s, 0, kActionSave);
    // A load takes the qualifier of the side it writes to, not of the side the data came from:
    // with qualifiers 2 and 5 the source is saved with 2 and loaded into the destination with 5.
    mSecondLoaded = loadFromBuffer(mDestinationID, mSourceBuffer, surface, mDestinationQualifier, s, 0, kActionLoad);
}

void CFrFeatureCopySwap3::runOperation(uint16_t surface)
{
    const uint16_t s = mSelector;
    switch (mOperation) {
    case kCSASwap:
        setStatusMessage("Swapping...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        saveToBuffer(mSourceID, mSourceBuffer, surface, mSourceQualifier, s, 0, kActionSave);
        saveToBuffer(mDestinationID, mDestinationBuffer, surface, mDestinationQualifier, s, 0, kActionSave);
        // The pointers stand for the opposite sides from feature 1's swap: here the second is the
        // destination and the first the source. completeWithHooks runs the first one before the
        // second, so the source's hook comes first.
        mSecondLoaded =
            loadFromBuffer(mDestinationID, mSourceBuffer, surface, mDestinationQualifier, s, 0, kActionLoad);
        mFirstLoaded = loadFromBuffer(mSourceID, mDestinationBuffer, surface, mSourceQualifier, s, 0, kActionLoad);
        setClipboard();
        return;
    case kCSACopy:
        setStatusMessage("Copying...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        copy(surface);
        setClipboard();
        return;
    case kCSAUndo:
        if (!isClipboardNotEmpty()) return;
        setStatusMessage("Undoing...", kProgressSeconds, surface);
        // Each side gets its own saved state back, without new saves. The identifiers are still
        // those of the operation being undone, while selector and qualifiers come from the undo
        // command.
        if (mLastOperation == kCSACopy || mLastOperation == kCSASwap)
            mSecondLoaded = loadFromBuffer(mDestinationID, mDestinationBuffer, surface, mDestinationQualifier, s, 0,
                                           kActionLoad);
        if (mLastOperation == kCSASwap)
            mFirstLoaded = loadFromBuffer(mSourceID, mSourceBuffer, surface, mSourceQualifier, s, 0, kActionLoad);
        mLastOperation = kCSANothing;
        return;
    default:
        mFirstLoaded = nullptr;
        mSecondLoaded = nullptr;
        return;
    }
}

uint16_t CFrFeatureCopySwap4::translateSelector(uint16_t selector)
{
    switch (selector) {
    case 5:
        return 7;
    case 6:
        return 8;
    case 10:
        return 11;
    default:
        return selector;
    }
}

void CFrFeatureCopySwap4::copy(uint16_t surface)
{
    const uint16_t s = mSelector;
    // The option goes out as value 2 with the source's save and with the load, but the
    // destination's save sends 0. Being a single byte, it fits into the low half of the split
    // value.
    saveToBuffer(mSourceID, mSourceBuffer, surface, mSourceQualifier, s, mOption, kActionSave);
    // Option 3 copies without the destination's own state.
    if (mOption != 3)
        saveToBuffer(mDestinationID, mDestinationBuffer, surface, mDestinationQualifier, translateSelector(s), 0,
                     kActionSave);
    mSecondLoaded =
        loadFromBuffer(mDestinationID, mSourceBuffer, surface, mDestinationQualifier, s, mOption, kActionLoad);
}

void CFrFeatureCopySwap4::serviceCopySwap()
{
    serviceWhenFree([this] {
        // Cleared before the completion byte is tested; otherwise a command that wants no report
        // would be served again in every field.
        mCompletionPending = false;
        if (mCompletion == 0) return;
        setBusy(kCopySwapComplete);
        sendCompletionStatus();
        // The request is used up with its report; the next command stores its own completion byte.
        mCompletion = 0;
    });
}

// ---- feature 5 ----

void CFrFeatureCopySwap5::runOperation(uint16_t surface)
{
    switch (mOperation) {
    case kCSACopy: {
        const uint16_t s = mSelector;
        setStatusMessage("Copying...", kProgressSeconds, surface);
        takeCommandIdentifiers();
        // Same pattern as feature 3's copy, but with the action codes for parts; saves and loads
        // have to use the matching pair.
        saveToBuffer(mSourceID, mSourceBuffer, surface, mSourceQualifier, s, 0, kActionSaveParts);
        saveToBuffer(mDestinationID, mDestinationBuffer, surface, mDestinationQualifier, s, 0, kActionSaveParts);
        mSecondLoaded =
            loadFromBuffer(mDestinationID, mSourceBuffer, surface, mDestinationQualifier, s, 0, kActionLoadParts);
        setClipboard();
        return;
    }
    case kCSAUndo:
        if (!isClipboardNotEmpty()) return;
        setStatusMessage("Undoing...", kProgressSeconds, surface);
        // Tells the target that this load is an undo's: selector 3 goes out as 0x8003. The sum is
        // stored in mSelector, and the next command overwrites it, so the offset does not build up
        // from one command to the next.
        mSelector = uint16_t(mSelector + 0x8000u);
        mSecondLoaded = loadFromBuffer(mDestinationID, mDestinationBuffer, surface, mDestinationQualifier, mSelector,
                                       0, kActionLoadParts);
        return;
    default:
        // A swap has no case in this feature and lands here too, loading nothing.
        mFirstLoaded = nullptr;
        mSecondLoaded = nullptr;
        return;
    }
}

// ---- the container ----

CCopySwapMgr::CCopySwapMgr(const CDeviceID& did, const CFrameID& fid, CFrFeatureMasterEMem* masterEMem,
                           ResourceMgr* router, int suite)
    : CFrFeatureContainer(did, fid), mSuite(suite)
{
    mName = "CCopySwapMgr";
    const uint32_t s = uint32_t(suite);
    // The index in the table, the last part of the frame identifier and the feature number are the
    // same n, which is what lets a message be routed by tier. Entry 0 stays null, as it stands for
    // the container. The container owns the features; the E-MEM master and the router are only
    // passed on to them.
    mTiers[1] = new CFrFeatureCopySwap1(copySwapDID(s, 1), CFrameID(fid, 1), masterEMem, router);
    mTiers[2] = new CFrFeatureCopySwap2(copySwapDID(s, 2), CFrameID(fid, 2), masterEMem, router);
    mTiers[3] = new CFrFeatureCopySwap3(copySwapDID(s, 3), CFrameID(fid, 3), masterEMem, router);
    mTiers[4] = new CFrFeatureCopySwap4(copySwapDID(s, 4), CFrameID(fid, 4), masterEMem, router);
    mTiers[5] = new CFrFeatureCopySwap5(copySwapDID(s, 5), CFrameID(fid, 5), masterEMem, router);
}

CCopySwapMgr::~CCopySwapMgr()
{
    // Starts at the null entry 0, which delete accepts.
    for (CFrFeatureCopySwap*& feature : mTiers) {
        delete feature;
        feature = nullptr;
    }
}

uint32_t CCopySwapMgr::deliver(CFrameMsg& msg)
{
    // The count includes the unused entry 0, so the tiers run from 1 to 5.
    return routeFrameMsg<CFrFeatureCopySwap>(msg, getTierDepth(), getName(), mTiers, kNumFeatures + 1,
                                             [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CCopySwapMgr::processMsg(CFrameMsg& msg)
{
    // Only messages for the container itself get here. It holds no lists or events and sets no
    // parameters, so those requests fail, unlike in a feature.
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeIOCReadySet:
        return framemsg::kIOCReadyIgnored;
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported optype." << std::endl;
        return kIOCFail;
    }
}

void CCopySwapMgr::service()
{
    // One feature with a held mutex does not stop the round: its serviceCopySwap returns at once
    // and the next feature gets its turn in the same field.
    for (int n = 1; n <= kNumFeatures; ++n)
        if (mTiers[n] != nullptr) mTiers[n]->serviceCopySwap();
}
