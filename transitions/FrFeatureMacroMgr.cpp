#include "transitions/FrFeatureMacroMgr.h"

#include <chrono>
#include <iostream>
#include <limits>
#include <istream>
#include <ostream>

#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "api/cpi/ListChange.h"
#include "emem/RegParamXml.h"
#include "nv/NVFile.h"
#include "nv/NVTextFile.h"
#include "nv/PIEventData.h"
#include "platform/crt.h"

namespace {

constexpr int32_t kRequestFifoSize = 160;
constexpr uint16_t kFileOpsInvalidSectionTag = 1003;
constexpr uint16_t kFileOpsMissingSection = 1005;
constexpr uint16_t kFileOpsMissingSectionEnd = 1009;
constexpr uint16_t kFileOpsLoadFailed = 1014;
constexpr uint16_t kFileOpsAbruptEnd = 1017;

bool isFolder(const std::string& path) {
    crt::FileStat st{};
    return crt::stat(path.c_str(), &st) == 0 && st.isDirectory;
}

uint32_t suiteOfManager(const CDeviceID& did) {
    uint32_t suite = 0;
    uint16_t reg = 0;
    did.decodeMacroMgr(suite, reg);
    return suite;
}

bool pathExists(const std::string& path) {
    crt::FileStat st{};
    return crt::stat(path.c_str(), &st) == 0;
}

// Big-endian fields of an event's data; false when the data ends first.
class EventReader {
public:
    EventReader(const uint8_t* data, size_t size) : mData(data), mSize(data != nullptr ? size : 0) {}
    bool u8(uint32_t& v) {
        if (mPos + 1 > mSize) return false;
        v = mData[mPos++];
        return true;
    }
    bool u16(uint32_t& v) {
        if (mPos + 2 > mSize) return false;
        v = uint32_t(mData[mPos]) << 8 | mData[mPos + 1];
        mPos += 2;
        return true;
    }
    // The short form reads a byte, the long form a word.
    bool number(bool wide, uint32_t& v) { return wide ? u16(v) : u8(v); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

}  // namespace

bool makeDirectoryPath(const std::string& path) {
    size_t start = 0;
    const size_t colon = path.find(':');
    if (colon != std::string::npos) {
        if (colon != 1) return false;
        if (!isFolder(path.substr(0, 2) + "\\.")) return false;
        start = 2;
    }
    if (start >= path.size() || path[start] != '\\') return false;
    for (size_t pos = path.find('\\', start + 1);; pos = path.find('\\', pos + 1)) {
        const std::string prefix = pos == std::string::npos ? path : path.substr(0, pos);
        // A component that exists as a plain file cannot become a folder.
        if (!isFolder(prefix) && (pathExists(prefix) || crt::mkdir(prefix.c_str()) != 0)) return false;
        if (pos == std::string::npos) return true;
    }
}

CFrFeatureMacroMgr::CFrFeatureMacroMgr(const CDeviceID& did, const CFrameID& fid, CMacroStepSink* hub,
                                       ResourceMgr* router, bool startPlayTask)
    : CFrFeatureContainer(did, fid),
      CSublevelFeatureIface(did, "MacroMgr"),
      mRouter(router),
      mSuite(0),
      mInternalSender(2),
      mStatus(kPIDMacroStatus, true, kMacroStatusIdle, -32768, 32767),
      mCurrent(kPIDMacroCurrent, true, kNoMacro, 0, 65535),
      mMacros(new CMacro[kMacroCount]),
      // One event per manager: a second manager of a suite (tests) must not
      // take this one's signals.
      mDelayEvent(perInstanceName(("syncMacroPlayDelay" + std::to_string(suiteOfManager(did))).c_str()).c_str()),
      mRequests(nullptr),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), mObjMap, this),
      mHubSink(hub != nullptr ? hub : &noMacroStepSink()),
      mSink(mHubSink) {
    mName = "CFrFeatureMacroMgr";
    mSuite = suiteOfManager(did);
    mInternalSender = mSuite == 0 ? 2 : 4;
    mAbort.store(true, std::memory_order_relaxed);
    mDelayCount.store(0, std::memory_order_relaxed);
    if (mSuite < 2 && !createMacroDirectory(mSuite)) std::cout << "Cannot create NV macro directory!\n";
    mDelayEvent.create(false, false);
    mRequests.open(kRequestFifoSize);
    mRequests.setReceiveTimeout(INFINITE);
    for (int32_t n = 0; n < kMacroCount; ++n) {
        CMacro& macro = mMacros[size_t(n)];
        macro.bindMacro(this, &mObjMap, CDeviceID(kDIDMacroMgr, 0, mSuite, uint32_t(n), 0));
        if (macro.openForReading()) macro.closeMacro();
    }
    mObjMap.registerObj(did, &mStatus, this);
    mObjMap.registerObj(did, &mCurrent, this);
    mObjMap.registerObj(did, &mEMemNumber, this);
    mObjMap.registerObj(did, &mEMemEnable, this);
    mObjMap.registerEvent(did.getIDValue(), this);
    // Messages for the sublevel (its registration, its level's requests)
    // come through the manager's tier.
    mChildren[kSublevelTier] = &mSublevel;
    if (startPlayTask) {
        mPlayTask.reset(new CMacroPlayTask(this, mSuite));
        if (!mPlayTask->startAndWait())
            std::cout << "ERROR: " << mPlayTask->getName() << " did not start; macros will not play.\n";
    }
}

CFrFeatureMacroMgr::~CFrFeatureMacroMgr() {
    stopPlayTask();
    mPlayTask.reset();
    mObjMap.unregisterEvent(CFrFeatureContainer::mDID.getIDValue());
}

bool CFrFeatureMacroMgr::createMacroDirectory(uint32_t suite) {
    return makeDirectoryPath("C:\\nv\\suite" + std::to_string(suite + 1) + "\\macros");
}

// ---- messages ----

uint32_t CFrFeatureMacroMgr::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kSublevelTier + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureMacroMgr::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList:
        if (msg.mListData != nullptr) msg.mListData->mDeviceID = msg.mTargetDID;
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
    case kIOCOpTypeEvent:
        if (msg.mDataType != kMsgDataEventData || msg.mEventData == nullptr) return kIOCFail;
        enjoyEvent(msg.mEventData);
        return kIOCEventSuccess;
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        return saveMessage(msg);
    case kIOCOpTypeNVLoad:
    case kIOCOpTypeUserFileLoad:
        return loadMessage(msg);
    case kIOCOpTypeIOCReadySet:
        return mSublevel.processMsg(msg);
    case kIOCOpTypeClearMacro: {
        const int32_t n = int32_t(msg.mArg[0]);
        std::lock_guard<CLightMutex> lock(mLock);
        // The macro that plays or records stays: result word 1.
        if (busyWith(n)) msg.mHandlerStatus = 1;
        if (inRange(n) && mMacros[size_t(n)].getSize() > 0) deleteLocked(n);
        return kIOCSuccess;
    }
    case kIOCOpTypeIsMacroEmpty: {
        const int32_t n = int32_t(msg.mArg[0]);
        std::lock_guard<CLightMutex> lock(mLock);
        msg.mArgType = kMsgDataByte;
        msg.mArg[0] = !inRange(n) || int32_t(mMacros[size_t(n)].getSize()) <= 0 ? 1 : 0;
        return kIOCSuccess;
    }
    default:
        std::cout << "ERROR: CMacroMgr::processMsg() called with un-supported optype.\n";
        return kIOCOpTypeNotSupported;
    }
}

void CFrFeatureMacroMgr::enjoyEvent(CpiEventData* eventData) {
    if (eventData == nullptr) return;
    EventReader in(eventData->getData(), eventData->getDataSize());
    const size_t length = eventData->getData() != nullptr ? eventData->getDataSize() : 0;
    uint32_t a = 0;
    uint32_t b = 0;
    switch (eventData->mEventID) {
    case kEIDRun: {
        if (!in.number(length > 2, a) || !in.u8(b)) return;
        int32_t number = a < uint32_t(kMacroCount) ? int32_t(a) : -1;
        int32_t command = -1;
        bool start = false;
        int32_t slot = -1;
        const bool extended = int8_t(b) > 0;
        if (extended) {
            uint32_t c = 0;
            uint32_t s = 0;
            uint32_t k = 0;
            if (!in.u8(c) || !in.u8(s) || !in.u16(k)) return;
            command = int8_t(c);
            start = int8_t(s) > 0;
            slot = int16_t(k);
        }
        // A panel's 999 acts as -1; only the extended form with 999
        // released captured messages, and the panel form never sends it.
        runMacro(number, extended, command, start, slot, eventData->mControlPoint);
        return;
    }
    case kEIDLearn: {
        if (!in.number(length > 2, a) || !in.u8(b)) return;
        learnMacro(a <= uint32_t(kMacroCount) ? int32_t(a) : -1, int8_t(b) > 0);
        return;
    }
    case kEIDDelete:
        if (in.number(length > 1, a)) deleteMacro(int32_t(a));
        return;
    case kEIDCopySwap: {
        uint32_t op = 0;
        if (!in.u8(op) || !in.number(length > 3, a) || !in.number(length > 3, b)) return;
        if (int8_t(op) == 1) copyMacro(int32_t(a), int32_t(b));
        if (int8_t(op) == 2) swapMacros(int32_t(a), int32_t(b));
        return;
    }
    default:
        // The delay only matters as a recorded step.
        return;
    }
}

// ---- run, learn, delete, copy, swap ----

void CFrFeatureMacroMgr::queueLocked(int32_t number, uint16_t sender, int32_t command, int32_t slot) {
    const MacroPlayRequest request{number, sender, 0, command, slot};
    // A request that does not fit is dropped.
    mRequests.send(&request, sizeof request);
}

bool CFrFeatureMacroMgr::busyWith(int32_t number) const {
    return mStatus.get() != kMacroStatusIdle && number == int32_t(mCurrent.get());
}

void CFrFeatureMacroMgr::stopRecordingLocked() {
    const uint16_t current = mCurrent.get();
    if (inRange(current)) mMacros[current].closeMacro();
    setStatus(kMacroStatusIdle);
}

// Another macro in range is appended; the recording one or -1 stops.
void CFrFeatureMacroMgr::recordingRequestLocked(int32_t number, bool& full) {
    if (number == int32_t(mCurrent.get()) || number == -1) {
        stopRecordingLocked();
    } else if (inRange(number)) {
        insertLocked(number);
        checkLimitLocked(full);
    }
}

void CFrFeatureMacroMgr::runMacro(int32_t number, bool extended, int32_t captureCommand, bool captureStart,
                                  int32_t captureSlot, uint16_t sender) {
    bool full = false;
    // The surface lookup takes the directory's lock: before the manager's.
    const int set = extended ? selectCaptureSet(sender) : 0;
    {
        std::lock_guard<CLightMutex> lock(mLock);
        if (extended) {
            if (captureStart)
                mCaptureSets[set].beginCapture(captureSlot);
            else if (captureCommand != -1)
                mCaptureSets[set].endCapture(captureSlot);
            if (number == kMacroReleaseCaptured) {
                queueLocked(number, sender, captureCommand, captureSlot);
                return;
            }
        }
        const int32_t current = mCurrent.get();
        switch (mStatus.get()) {
        case kMacroStatusRecording:
            recordingRequestLocked(number, full);
            break;
        case kMacroStatusPlaying:
            if (extended && inRange(number)) {
                queueLocked(number, sender, captureCommand, captureSlot);
            } else if (number == current || number == -1) {
                abortLocked();
            }
            break;
        default:
            if (inRange(number) && (extended || mRequests.waiting() == 0))
                queueLocked(number, sender, captureCommand, captureSlot);
            break;
        }
    }
    if (full) postStatusMessage("Max. macro size reached. Recording stopped", 10);
}

void CFrFeatureMacroMgr::learnMacro(int32_t number, bool append) {
    bool full = false;
    {
        std::lock_guard<CLightMutex> lock(mLock);
        switch (mStatus.get()) {
        case kMacroStatusIdle:
            if (!inRange(number)) return;
            setStatus(kMacroStatusRecording);
            setCurrent(uint16_t(number));
            if (append)
                mMacros[size_t(number)].openForAppend();
            else
                mMacros[size_t(number)].startNewRecording();
            break;
        case kMacroStatusRecording:
            recordingRequestLocked(number, full);
            break;
        default:
            break;
        }
    }
    if (full) postStatusMessage("Max. macro size reached. Recording stopped", 10);
}

namespace {
// How long a delete waits for the play task to close an aborted macro: one
// step's delivery.
constexpr int kCloseWaitMs = 2000;
}  // namespace

void CFrFeatureMacroMgr::deleteMacro(int32_t number) {
    std::unique_lock<CLightMutex> lock(mLock);
    // After an abort the status is idle while the play task still closes the
    // macro, and an open file cannot be removed: wait for the close, bounded,
    // else refuse and keep the macro current.
    if (inRange(number) && !busyWith(number)) {
        const CMacro& macro = mMacros[size_t(number)];
        const auto closed = [&macro] { return !macro.isOpen(); };
        if (!mClosed.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), closed)) {
            lock.unlock();
            postStatusMessage("Macro still closing. Not deleted", 10);
            return;
        }
    }
    deleteLocked(number);
}

void CFrFeatureMacroMgr::deleteLocked(int32_t number) {
    if (!inRange(number) || busyWith(number)) return;
    mMacros[size_t(number)].clearMacro();
    if (int32_t(mCurrent.get()) == number) setCurrent(kNoMacro);
}

void CFrFeatureMacroMgr::copyMacro(int32_t from, int32_t to) {
    std::lock_guard<CLightMutex> lock(mLock);
    if (!inRange(from) || !inRange(to) || busyWith(from) || busyWith(to)) return;
    mMacros[size_t(to)].copyMacroFrom(mMacros[size_t(from)]);
}

void CFrFeatureMacroMgr::swapMacros(int32_t a, int32_t b) {
    std::lock_guard<CLightMutex> lock(mLock);
    if (!inRange(a) || !inRange(b) || busyWith(a) || busyWith(b)) return;
    const bool aEmpty = int32_t(mMacros[size_t(a)].getSize()) <= 0;
    const bool bEmpty = int32_t(mMacros[size_t(b)].getSize()) <= 0;
    mMacros[size_t(b)].swapMacroFiles(mMacros[size_t(a)]);
    if (!bEmpty && aEmpty) deleteLocked(b);
    if (bEmpty && !aEmpty) deleteLocked(a);
}

// Abort: the wait ends at once, and the countdown goes with it, so that no
// stale count signals into a later delay.
void CFrFeatureMacroMgr::abortLocked() {
    setStatus(kMacroStatusIdle);
    mAbort.store(true, std::memory_order_relaxed);
    mDelayCount.store(0, std::memory_order_relaxed);
    mDelayEvent.set();
}

bool CFrFeatureMacroMgr::startPlaying(int32_t number) {
    std::lock_guard<CLightMutex> lock(mLock);
    // From idle only: a recording that began after the request was queued
    // keeps its status and its file.
    if (!inRange(number) || mStatus.get() != kMacroStatusIdle || mMacros[size_t(number)].getSize() == 0)
        return false;
    // A signal left over from an earlier abort.
    mDelayEvent.wait(0);
    mAbort.store(false, std::memory_order_relaxed);
    setCurrent(uint16_t(number));
    setStatus(kMacroStatusPlaying);
    return true;
}

void CFrFeatureMacroMgr::endPlaying() {
    std::lock_guard<CLightMutex> lock(mLock);
    if (mStatus.get() == kMacroStatusPlaying) setStatus(kMacroStatusIdle);
}

void CFrFeatureMacroMgr::insertIntoRecording(int32_t number) {
    bool full = false;
    {
        std::lock_guard<CLightMutex> lock(mLock);
        insertLocked(number);
        checkLimitLocked(full);
    }
    if (full) postStatusMessage("Max. macro size reached. Recording stopped", 10);
}

void CFrFeatureMacroMgr::insertLocked(int32_t number) {
    const int32_t current = mCurrent.get();
    if (!inRange(number) || mStatus.get() != kMacroStatusRecording || number == current || !inRange(current))
        return;
    mMacros[size_t(current)].appendMacroSteps(mMacros[size_t(number)]);
}

void CFrFeatureMacroMgr::checkRecordingLimit() {
    bool full = false;
    {
        std::lock_guard<CLightMutex> lock(mLock);
        checkLimitLocked(full);
    }
    if (full) postStatusMessage("Max. macro size reached. Recording stopped", 10);
}

void CFrFeatureMacroMgr::checkLimitLocked(bool& full) {
    const uint16_t current = mCurrent.get();
    if (mStatus.get() != kMacroStatusRecording || !inRange(current) || !mMacros[current].isFull()) return;
    stopRecordingLocked();
    full = true;
}

void CFrFeatureMacroMgr::postStatusMessage(const std::string& text, int16_t id) {
    ResourceMgr* router = mRouter != nullptr ? mRouter : ResourceMgr::instance();
    if (router != nullptr) router->setStatusMessage(int(mSuite), text, id, 0);
}

void CFrFeatureMacroMgr::rewriteName(CMacro& macro) {
    std::lock_guard<CLightMutex> lock(mLock);
    if (!macro.isOpen() && macro.getSize() > 0) macro.rewriteNameLine();
}

// ---- E-MEM runs ----

void CFrFeatureMacroMgr::recallFromRequest(const CEMemRecallRequest& request) {
    // No keyframes on the level: nothing, not even the parameters.
    if (request.mLeave) return;
    if (request.mTransition) {
        if (request.mCut1) recallRegister(request.mTarget);
        return;
    }
    mEMemNumber.recallFromRequest(request);
    mEMemEnable.recallFromRequest(request);
    bool run = false;
    {
        std::lock_guard<CLightMutex> lock(mLock);
        if (request.mSource.mRegister == mLastEMemReg.mRegister && request.mSource.mPage == mLastEMemReg.mPage)
            return;
        run = mEMemEnable.get();
        mLastEMemReg = request.mSource;
    }
    if (run) runMacro(int32_t(mEMemNumber.get()), false, -1, false, -1, mInternalSender);
}

void CFrFeatureMacroMgr::learnRegister(const CEMemLearnRequest& request) {
    mEMemNumber.learnRegister(request);
    mEMemEnable.learnRegister(request);
    if (request.mCode == CEMemLearnRequest::kStore) {
        std::lock_guard<CLightMutex> lock(mLock);
        mLastEMemReg = request.mRegister;
    }
}

void CFrFeatureMacroMgr::recallRegister(const CEMemReg& reg) {
    mEMemNumber.recallRegister(reg);
    mEMemEnable.recallRegister(reg);
    if (mEMemEnable.get()) runMacro(int32_t(mEMemNumber.get()), false, -1, false, -1, mInternalSender);
}

void CFrFeatureMacroMgr::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    mEMemNumber.copyRegister(from, to);
    mEMemEnable.copyRegister(from, to);
}

void CFrFeatureMacroMgr::swapWithUserDefault(const CEMemReg& reg) {
    mEMemNumber.swapWithUserDefault(reg);
    mEMemEnable.swapWithUserDefault(reg);
}

void CFrFeatureMacroMgr::swapCurrentWithUserDefault() {
    mEMemNumber.swapCurrentWithUserDefault();
    mEMemEnable.swapCurrentWithUserDefault();
}

void CFrFeatureMacroMgr::workingBuffer(int mode) {
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    mEMemNumber.workingBuffer(mode);
    mEMemEnable.workingBuffer(mode);
}

void CFrFeatureMacroMgr::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegParamTag>(element, mEMemNumber);
    saveRegParam<CRegParamTag>(element, mEMemEnable);
}

void CFrFeatureMacroMgr::readRegisterXml(CNVXmlNodeRef element) {
    loadRegParam<CRegParamTag>(element, mEMemNumber);
    loadRegParam<CRegParamTag>(element, mEMemEnable);
}

// ---- user-file sections ----

uint32_t CFrFeatureMacroMgr::saveMessage(CFrameMsg& msg) {
    if (msg.mDataType != kMsgDataTextStream || msg.mCustomData == nullptr) return kIOCSuccess;
    std::ostream& out = *static_cast<std::ostream*>(msg.mCustomData);
    const int32_t n = int32_t(msg.mArg[0]);
    msg.mHandlerStatus = 1;
    if (!inRange(n)) return kIOCSuccess;
    std::lock_guard<CLightMutex> lock(mLock);
    mFileOpNumber = n;
    if (mMacros[size_t(n)].getSize() > 0) {
        saveMacroSection(out);
        msg.mHandlerStatus = out.good() ? 0 : 1;
    } else {
        msg.mArgType = kMsgDataByte;
        msg.mArg[0] = 1;
    }
    return kIOCSuccess;
}

uint32_t CFrFeatureMacroMgr::loadMessage(CFrameMsg& msg) {
    if (msg.mDataType != kMsgDataTextStream || msg.mCustomData == nullptr) return kIOCSuccess;
    std::istream& in = *static_cast<std::istream*>(msg.mCustomData);
    const int32_t n = int32_t(msg.mArg[0]);
    msg.mHandlerStatus = 1;
    if (!inRange(n)) return kIOCSuccess;
    std::lock_guard<CLightMutex> lock(mLock);
    // A macro that plays or records is not rewritten under its reader or
    // writer.
    if (busyWith(n)) return kIOCSuccess;
    mFileOpNumber = n;
    loadMacroSection(in);
    msg.mHandlerStatus = in.fail() || in.bad() ? 1 : 0;
    return kIOCSuccess;
}

void CFrFeatureMacroMgr::saveMacroSection(std::ostream& out) {
    if (!inRange(mFileOpNumber)) return;
    TextSection section{"MACRO", "1"};
    writeTextSectionBegin(out, section);
    mMacros[size_t(mFileOpNumber)].doSave(out);
    writeTextSectionEnd(out);
}

void CFrFeatureMacroMgr::loadMacroSection(std::istream& in) {
    if (!inRange(mFileOpNumber)) return;
    TextSection section;
    readTextSectionBegin(in, section);
    if (section.tag != "MACRO") return reportLoad(in, kFileOpsMissingSection);
    if (section.description != "1") return reportLoad(in, kFileOpsInvalidSectionTag);
    // The macro's text starts on the line after "<BEGIN>".
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    // The whole section is read before the macro is replaced: a cut one
    // changes nothing.
    std::string text;
    if (!CMacro::readStreamForm(in, text)) {
        in.setstate(std::ios::failbit);
        return reportLoad(in, kFileOpsAbruptEnd);
    }
    if (!readTextSectionEnd(in)) return reportLoad(in, kFileOpsMissingSectionEnd);
    if (!mMacros[size_t(mFileOpNumber)].storeMacroText(text)) {
        in.setstate(std::ios::failbit);
        reportLoad(in, kFileOpsLoadFailed);
    }
}

void CFrFeatureMacroMgr::reportLoad(std::istream& in, uint16_t code) {
    std::cout << "FileOps Error: " << getFileOpsResultText(code) << "\n" << std::flush;
    // tellg answers -1 on a failed stream; the state goes back afterwards.
    const std::ios::iostate state = in.rdstate();
    in.clear();
    const std::streamoff position = in.tellg();
    in.clear(state);
    std::cout << ", Bytes read " << position << ", error Message: " << "Error in CFrFeatureMacroMgr." << "\n"
              << std::flush;
}
