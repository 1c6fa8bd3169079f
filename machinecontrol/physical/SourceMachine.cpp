/*
 * Drives one external source machine through a protocol client chosen by protocol type. Transport
 * operations go straight to the client on the caller's thread, while name, folder and mode
 * requests become codes on a queue that the send task takes from once per pass, polling for
 * timecode or status when no request is waiting. Client callbacks store the replies and report
 * them through the base class; some queue the next request, which is how clip and folder lists are
 * walked entry by entry. mClientLock guards the client pointers and mMachineLock the lists and
 * current timecode, and both are released before calls into the client or reports. start() must
 * open the client before the task gets it, and stop() must end the task before closing the client.
 */
#include "machinecontrol/physical/SourceMachine.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SrcMachineConfig.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/amp/AMPProtocol.h"
#include "machinecontrol/amp/AMPEthernetClient.h"
#include "machinecontrol/physical/BVWProtocol.h"
#include "machinecontrol/physical/OdeticsProtocol.h"

namespace {

constexpr uint32_t kProtocolBvw = 2;
constexpr uint32_t kProtocolOdetics = 4;
constexpr uint32_t kProtocolSerialAmp = 5;
constexpr uint32_t kProtocolEthernet = 6;

// The lock is created on first use, so a maker installed during another source file's static
// initialisation still finds it constructed.
std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}

// Fits any client whose constructor takes owner, trace flags and machine number. The port and its
// settings are not part of construction; start() passes them later through open().
template <class Client>
CMachineProtocolFactory::Maker serialMaker() {
    return [](CSourceMachine& owner, const std::atomic<uint32_t>& traceFlags, const ProtocolClientArgs& args) {
        return std::unique_ptr<CMachineProtocol>(new Client(&owner, traceFlags, args.machineNumber));
    };
}

CMachineProtocolFactory::Maker ethernetMaker() {
    return [](CSourceMachine& owner, const std::atomic<uint32_t>& traceFlags, const ProtocolClientArgs& args) {
        // The client only reads the word.
        auto* word = const_cast<std::atomic<uint32_t>*>(&traceFlags);
        // The name pointers point into args and are valid only while args lives, which in start()
        // is until the statement calling make() ends.
        return std::unique_ptr<CMachineProtocol>(new CAMPEthernetClient(
            &owner, args.machineNumber, args.serverName.c_str(), args.channelName.c_str(),
            args.secondChannelName.c_str(), args.firstSetting, args.secondSetting, word));
    };
}

// The serial clients are built in; the others install their makers.
std::map<uint32_t, CMachineProtocolFactory::Maker>& makers() {
    // The table is filled on the first call. install() and make() both call this with
    // factoryLock() held, and the returned reference must not be used outside that lock.
    static std::map<uint32_t, CMachineProtocolFactory::Maker> table = {
        {kProtocolBvw, serialMaker<CBVWProtocol>()},
        {kProtocolOdetics, serialMaker<COdeticsProtocol>()},
        {kProtocolSerialAmp, [](CSourceMachine& owner, const std::atomic<uint32_t>& traceFlags,
                                const ProtocolClientArgs& args) {
             return std::unique_ptr<CMachineProtocol>(
                 new CAMPProtocol(&owner, traceFlags, args.machineNumber, args.channelName.c_str()));
         }},
        {kProtocolEthernet, ethernetMaker()},
    };
    return table;
}

// Taking the array by reference keeps its size known to sizeof. A name that is too long is cut to
// kChannelNameSize - 1 characters and still ends in a zero.
void copyName(char (&field)[CSourceMachine::kChannelNameSize], const std::string& name) {
    std::snprintf(field, sizeof field, "%s", name.c_str());
}

}  // namespace

// ---- factory ----

CMachineProtocolFactory::Maker CMachineProtocolFactory::install(uint32_t protocolType, Maker maker) {
    // Returns the maker that was replaced, so a caller can put it back later by installing it
    // again. An empty maker removes the entry, after which make() returns null for that type.
    std::lock_guard<std::mutex> lock(factoryLock());
    Maker previous;
    auto it = makers().find(protocolType);
    if (it != makers().end()) previous = std::move(it->second);
    if (maker)
        makers()[protocolType] = std::move(maker);
    else if (it != makers().end())
        makers().erase(it);
    return previous;
}

std::unique_ptr<CMachineProtocol> CMachineProtocolFactory::make(CSourceMachine& owner,
                                                                const std::atomic<uint32_t>& traceFlags,
                                                                const ProtocolClientArgs& args) {
    Maker maker;
    {
        std::lock_guard<std::mutex> lock(factoryLock());
        auto it = makers().find(args.protocolType);
        if (it == makers().end()) return nullptr;
        // The maker is copied so that it runs after the lock is released. A client constructor can
        // then take its time, or use the factory itself, without blocking on this lock.
        maker = it->second;
    }
    return maker(owner, traceFlags, args);
}

// ---- construction ----

CSourceMachine::CSendTask::CSendTask(CSourceMachine& machine)
    : CTask("SrcMachineSend", 2, 0, 100000, 1000, 5000, 5000), mMachine(machine) {}

// Without channel details the names are empty and the two settings default to 0 and 4.
CSourceMachine::CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& serverName,
                               uint32_t protocolType)
    : CSourceMachine(owner, machineNumber, serverName, "", "", 0, 4, protocolType) {}

// The folder list starts with one empty name, which stays until a folder refresh or stop() clears
// the list.
CSourceMachine::CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& serverName,
                               const std::string& channelName, const std::string& secondChannelName,
                               uint32_t firstSetting, uint32_t secondSetting, uint32_t protocolType)
    : CSourceMachineBase(owner, protocolType),
      mMachineNumber(machineNumber),
      mClientMachineNumber(machineNumber),
      mServerName(serverName),
      mFirstSetting(firstSetting),
      mSecondSetting(secondSetting),
      mFolderList(1),
      mSignal("ExternalMachineSignalEvent"),
      mTask(*this) {
    copyName(mChannelName, channelName);
    copyName(mSecondChannelName, secondChannelName);
    mSignal.create(true, false);
    mQueue.open(kQueueBytes);
    // With a zero time-out, receive() returns at once on an empty queue. The send loop takes its
    // pace from its own waits, not from the queue.
    mQueue.setReceiveTimeout(0);
}

CSourceMachine::~CSourceMachine() {
    // The task goes first because its loop uses the queue, the signal and the client, all of which
    // must outlive it.
    if (mTask.isRunning()) {
        mTask.stopAndWait();
        mTask.joinOrReport(mTask.getStopTimeout());
    }
    // A client still held would go on calling this machine from its own
    // task while the members go: it is closed first.
    std::shared_ptr<CMachineProtocol> held;
    {
        std::lock_guard<std::mutex> lock(mClientLock);
        held = std::move(mClient);
        mTaskClient.reset();
    }
    if (held) held->close();
}

// ---- start and stop ----

ProtocolClientArgs CSourceMachine::clientArgs() const {
    ProtocolClientArgs args;
    args.protocolType = getProtocolType();
    args.machineNumber = mClientMachineNumber;
    args.serverName = mServerName;
    args.channelName = mChannelName;
    args.secondChannelName = mSecondChannelName;
    args.firstSetting = mFirstSetting;
    args.secondSetting = mSecondSetting;
    return args;
}

// False means no owner, no configuration or port -1. settings points into the configuration object
// and is not a copy, so the configuration must outlive its use. The cast relies on the owner's
// configuration being a CSrcMachineConfig.
bool CSourceMachine::serialConfiguration(int16_t& port, int32_t& timecodeMode, CSerialPortSettings*& settings) const {
    // The configuration hands itself to its logical machine (data type 11).
    auto* config = mOwner ? static_cast<CSrcMachineConfig*>(mOwner->getConfiguration()) : nullptr;
    if (!config) return false;
    port = config->getSerialPortNum();
    timecodeMode = config->getTimecodeMode();
    settings = &config->getSerialPortParams();
    return port != -1;
}

// Fails without an owner, for a protocol type without a maker, and for a non-Ethernet type whose
// configuration gives no port. In that last case the client stays held but unopened, and the send
// task is not given it.
bool CSourceMachine::start() {
    if (!mOwner) return false;
    std::shared_ptr<CMachineProtocol> made(CMachineProtocolFactory::make(*this, mTraceFlags, clientArgs()));
    {
        std::lock_guard<std::mutex> lock(mClientLock);
        mClient = made;
    }
    if (!made) return false;
    int16_t port = -1;
    int32_t timecodeMode = 0;
    CSerialPortSettings* settings = nullptr;
    const bool ethernet = getProtocolType() == kProtocolEthernet;
    if (!ethernet && !(serialConfiguration(port, timecodeMode, settings) && settings)) return false;
    // The results of connect() and open() do not decide the outcome here. A client that did not
    // come up is noticed by the send loop, which reports it as off line.
    if (ethernet)
        made->connect();
    else
        made->open(port, timecodeMode, settings);
    // The machine reads as closed until a status word arrives through updateStatus().
    setConnectionState(kMachineClosed);
    {
        // The send task's pointer is set only after the client has been opened and before the task
        // is started, so the first pass already finds a client it can use.
        std::lock_guard<std::mutex> lock(mClientLock);
        mTaskClient = made;
    }
    if (!mTask.startAndWait()) std::printf("SourceMachine Timecode Sense could not be started.\n");
    refreshMachineInfo(nullptr);
    // Zero lets the very next timecode through updateTimecode() instead of leaving it to be
    // skipped.
    mPublishCountdown.store(0);
    return true;
}

int32_t CSourceMachine::stop() {
    {
        std::lock_guard<std::mutex> lock(mMachineLock);
        mFolderList.clear();
    }
    setConnectionState(kMachineClosed);
    std::shared_ptr<CMachineProtocol> held;
    {
        // Both pointers are cleared before the task is stopped. A pass in progress keeps its own
        // reference and finishes with a live client; later passes and new operations find none.
        std::lock_guard<std::mutex> lock(mClientLock);
        held = std::move(mClient);
        mClient.reset();
        mTaskClient.reset();
    }
    if (!held) return 0;
    if (mTask.isRunning()) {
        if (!mTask.stopAndWait()) std::printf("*** CSourceMachine Timecode Sense could not be stopped.\n");
        // The confirmation comes from inside the loop: the thread ends a
        // moment later, and the client is closed only once it has.
        mTask.joinOrReport(mTask.getStopTimeout());
    }
    // Closing happens outside mClientLock, so other threads calling client() meanwhile get null at
    // once instead of waiting for the close.
    held->close();
    // The last reference frees the client: here, or when a call in
    // progress on another thread returns.
    return 0;
}

// Returns a counted reference, not a bare pointer, so a client in use on one thread is not freed
// when stop() lets go of it on another.
std::shared_ptr<CMachineProtocol> CSourceMachine::client() {
    std::lock_guard<std::mutex> lock(mClientLock);
    return mClient;
}

std::shared_ptr<CMachineProtocol> CSourceMachine::taskClient() {
    std::lock_guard<std::mutex> lock(mClientLock);
    return mTaskClient;
}

bool CSourceMachine::isClientStarted() {
    std::shared_ptr<CMachineProtocol> c = client();
    return c && c->isStarted();
}

// ---- the send task ----

CSourceMachine::ePoll CSourceMachine::pollStep(int32_t& countdown) {
    // Takes one step down the polling cycle. For example, 13 asks for timecode, 12 for status, 11
    // for timecode and 10 for nothing. The two status steps are even, so they take no timecode
    // step away. After step 1 the count returns to kPollSteps.
    ePoll poll = kPollNothing;
    if (countdown == 12 || countdown == 24)
        poll = kPollStatus;
    else if (countdown & 1)
        poll = kPollTimecode;
    if (--countdown < 1) countdown = kPollSteps;
    return poll;
}

void CSourceMachine::sendLoop() {
    mOffLineCount = 0;
    int32_t countdown = kPollSteps;
    mTask.confirmStartNow();
    // The run-loop time-out is 0 from here: the wake event is only polled.
    // A stop during the first second is seen at once.
    CEvent& wake = mTask.getWakeEvent();
    // This wait also holds back the requests queued by start(): they stay in the queue until the
    // first second has passed.
    if (!wake.wait(1000)) {
        for (;;) {
            // Each pass takes at least 16 ms, and about 56 ms when mSignal is not set, plus the
            // client call. This spaces out the commands sent to the device.
            Sleep(16);
            mSignal.wait(40);
            if (wake.wait(0)) break;
            uint32_t code = 0;
            // Anything but a full four-byte code counts as no request, and the pass is then used
            // for a poll.
            if (mQueue.receive(&code, sizeof code) != int32_t(sizeof code)) code = 0;
            // The code has already been taken from the queue here, so requests made while the
            // machine is off line are dropped and do not pile up to be sent when it returns.
            std::shared_ptr<CMachineProtocol> c = taskClient();
            if (!c || !c->isStarted()) {
                if (mOffLineCount == 0) std::cout << "Source Machine " << mClientMachineNumber << ": Is off line." << std::endl;
                // The count wraps to 1 and not to 0, because 0 is what prints the message. It
                // therefore appears once per off-line period, until a started client resets the
                // count.
                if (++mOffLineCount > 3600) mOffLineCount = 1;
                continue;
            }
            mOffLineCount = 0;
            carryOut(*c, code, countdown);
        }
    }
    mTask.confirmStopNow();
}

void CSourceMachine::carryOut(CMachineProtocol& c, uint32_t code, int32_t& countdown) {
    // A request uses up the whole pass and leaves the countdown alone, so polling resumes at the
    // same step. Three waiting requests, for instance, delay the next poll by three passes.
    switch (code) {
        case kRequestProtocolDisable: c.close(); return;
        case kRequestFirstClip: c.requestFirstClip(); return;
        case kRequestNextClip: c.requestNextClip(); return;
        case kRequestCurrentClip: c.requestCurrentClip(); return;
        case kRequestCurrentFolder: c.requestCurrentFolder(); return;
        case kRequestFirstFolder: {
            // The list is emptied just before the walk begins, since addToFolderList() only
            // appends. The lock ends with this block because that callback takes it too, and would
            // deadlock if the client answered on this thread.
            std::lock_guard<std::mutex> lock(mMachineLock);
            mFolderList.clear();
        }
            c.requestFirstFolder();
            return;
        case kRequestNextFolder: c.requestNextFolder(); return;
        case kRequestLocalDisable: c.localDisable(); return;
        case kRequestTimecodeMode: c.setTimecodeMode(); return;
        default: break;
    }
    switch (pollStep(countdown)) {
        case kPollTimecode: c.requestTimecode(); break;
        case kPollStatus: c.requestStatus(); break;
        case kPollNothing: break;
    }
}

// ---- the request queue ----

void CSourceMachine::queueRequest(uint32_t code, const char* operation) {
    // May be called from any thread, including from client callbacks. The code is handed over by
    // value, and only a send of all four bytes counts as queued.
    if (mQueue.send(&code, sizeof code) == int32_t(sizeof code)) return;
    std::cout << "Source Machine:: " << operation << " - Data not ready and cannot be pushed to Q" << std::endl;
    // Every request waiting is lost, as a reopened queue would lose them, but
    // the ring stays while the send task may be receiving from it.
    mQueue.drain();
}

void CSourceMachine::ProtocolDisable() { queueRequest(kRequestProtocolDisable, "ProtocolDisable"); }
void CSourceMachine::RequestCurrentClipName() { queueRequest(kRequestCurrentClip, "RequestCurrentClipName"); }
void CSourceMachine::RequestCurrentFolderName() { queueRequest(kRequestCurrentFolder, "RequestCurrentFolderName"); }
void CSourceMachine::refreshFolderList() { queueRequest(kRequestFirstFolder, "refreshFolderList"); }
void CSourceMachine::LocalDisable() { queueRequest(kRequestLocalDisable, "LocalDisable"); }
void CSourceMachine::TimeCodeModePresetRequest() { queueRequest(kRequestTimecodeMode, "TimeCodeModePresetRequest"); }

// The list is emptied here on the caller's thread, before the request is queued, because notify()
// appends each name to what is already there.
int32_t CSourceMachine::refreshClipList() {
    {
        std::lock_guard<std::mutex> lock(mMachineLock);
        mClipList.clear();
    }
    queueRequest(kRequestFirstClip, "refreshClipList");
    return 0;
}

// Queues six requests, which the send task carries out one per pass: first the local and timecode
// modes, then the current names, then the two list walks. The argument is not used.
int32_t CSourceMachine::refreshMachineInfo(const char*) {
    LocalDisable();
    TimeCodeModePresetRequest();
    RequestCurrentFolderName();
    RequestCurrentClipName();
    refreshFolderList();
    refreshClipList();
    return 0;
}

// ---- operations handed to the client ----

// The client's answer, or 0 without a client.
template <class R, class... Params, class... Args>
R CSourceMachine::callClient(R (CMachineProtocol::*operation)(Params...), Args... args) {
    // One local reference serves both the null test and the call, so the client cannot vanish
    // between them. Parameter and argument types are deduced separately, which lets an argument
    // convert to what the operation expects.
    std::shared_ptr<CMachineProtocol> c = client();
    return c ? ((*c).*operation)(args...) : R(0);
}

// The sign selects the direction and the client gets the magnitude: -2.0 becomes
// variablePlayReverse with 2.0. Zero counts as forward.
int32_t CSourceMachine::varPlay(float speed) {
    callClient(speed < 0.0f ? &CMachineProtocol::variablePlayReverse : &CMachineProtocol::variablePlayForward,
               speed < 0.0f ? -speed : speed);
    return 0;
}

// Splits sign and magnitude as varPlay() does, so the client is not passed a negative speed.
int32_t CSourceMachine::shuttle(float speed) {
    callClient(speed < 0.0f ? &CMachineProtocol::shuttleReverse : &CMachineProtocol::shuttleForward,
               speed < 0.0f ? -speed : speed);
    return 0;
}

int32_t CSourceMachine::play() { return callClient(&CMachineProtocol::play); }
// The comma discards the client's answer, so the caller gets the same fixed result with or without
// a client. play() and record() instead pass the answer through.
int32_t CSourceMachine::rewind() { return callClient(&CMachineProtocol::rewind), 0; }
int32_t CSourceMachine::fastForward() { return callClient(&CMachineProtocol::fastForward), 0; }
int32_t CSourceMachine::jogReverse() { return callClient(&CMachineProtocol::stepReverse), 0; }
int32_t CSourceMachine::jogForward() { return callClient(&CMachineProtocol::stepForward), 0; }
int32_t CSourceMachine::eject() { return callClient(&CMachineProtocol::eject), 0; }
int32_t CSourceMachine::setRecordDuration(uint32_t frames) {
    return callClient(&CMachineProtocol::setRecordDuration, frames);
}
int32_t CSourceMachine::record() { return callClient(&CMachineProtocol::record); }

int32_t CSourceMachine::loadClip(const char* name) {
    callClient(&CMachineProtocol::loadClipToBeginning, name);
    // The name is reported as soon as the command has been handed over, without waiting for the
    // device to confirm the load.
    setLoadedClipName(name);
    return 1;
}

int32_t CSourceMachine::loadClipToTime(const char* name, uint32_t frames) {
    callClient(&CMachineProtocol::loadClipToTime, name, frames);
    setLoadedClipName(name);
    return 1;
}

int32_t CSourceMachine::setRecordData(const char* name, uint32_t frames) {
    callClient(&CMachineProtocol::setRecordData, name, frames);
    setLoadedClipName(name);
    return 1;
}

int32_t CSourceMachine::setFolder(const char* name) { return callClient(&CMachineProtocol::setFolder, name), 1; }
int32_t CSourceMachine::cue(uint32_t frames) { return callClient(&CMachineProtocol::cueToTimecode, frames), 1; }
int32_t CSourceMachine::cueToMarkIn(uint32_t frames) { return callClient(&CMachineProtocol::cueToMarkIn, frames), 1; }
int32_t CSourceMachine::setOutPoint(uint32_t frames) { return callClient(&CMachineProtocol::setOutPreset, frames), 1; }
int32_t CSourceMachine::setLoopMode(bool on) { return callClient(&CMachineProtocol::setLoopMode, on), 0; }
void CSourceMachine::setGangId(uint16_t gangId) { callClient(&CMachineProtocol::setGangId, gangId); }
int32_t CSourceMachine::queryServerGanging() { return callClient(&CMachineProtocol::getGangInfo); }
// The value comes from the client's getMachineNumber(), and is 0 without a client.
uint16_t CSourceMachine::getGangId() { return callClient(&CMachineProtocol::getMachineNumber); }
uint16_t CSourceMachine::acquireGangSlot() { return callClient(&CMachineProtocol::allocateGangId); }
void CSourceMachine::releaseGangSlot(uint16_t slot) { callClient(&CMachineProtocol::releaseGangId, slot); }

uint32_t CSourceMachine::getCurrentTimecode() {
    std::lock_guard<std::mutex> lock(mMachineLock);
    // The timecode counts fields, two to a frame, and an odd field rounds down: 101 fields give
    // frame 50.
    return uint32_t(mCurrentTimecode.mFieldCount / 2);
}

int32_t CSourceMachine::refreshMachineState() {
    // Sends the stored state through the normal path again so that it is reported anew. Since the
    // state does not change, this cannot count as the end of a recording.
    setTransportState(mTransportState.load());
    return 1;
}

void CSourceMachine::setDebugFlags(const uint32_t* flags) {
    CSourceMachineBase::setDebugFlags(flags);
    // The client was made with a reference to this word, so new flags need no call to it. A null
    // pointer leaves the word as it was.
    if (flags) mTraceFlags.store(*flags, std::memory_order_relaxed);
}

// ---- callbacks ----

void CSourceMachine::setConnectionState(uint32_t state) { reportConnectionState(state); }

// Bits 20, 19 and 0 match kStatusLocal, kStatusLoop and kStatusCueComplete of the serial clients.
// A status of 0x80001, for example, reports the machine ready, loop mode on and a flag of 1.
void CSourceMachine::updateStatus(uint32_t status) {
    reportConnectionState((status & (1u << 20)) ? kMachineNotAvailable : kMachineReady);
    reportLoopMode((status & (1u << 19)) != 0);
    reportLocalFlag(uint8_t(status & 1u));
}

void CSourceMachine::setTransportState(uint32_t code) {
    // The old state must be read before the store below overwrites it. Only a change from
    // recording to another state triggers refresh(), and it runs after the new state has been
    // reported.
    const bool recordingEnded = mTransportState.load() == kMachineStateRecording && code != kMachineStateRecording;
    mTransportState.store(code);
    setMachineState(code);
    if (recordingEnded) refresh();
}

void CSourceMachine::updateTimecode(CTimecode timecode) {
    // Lets one update in five through. After a store of 5, four calls bring the count to 4, 3, 2
    // and 1 and return; the fifth reaches 0 and is published. Skipped updates are not stored
    // either.
    if (mPublishCountdown.fetch_sub(1) - 1 > 0) return;
    {
        std::lock_guard<std::mutex> lock(mMachineLock);
        mCurrentTimecode = timecode;
    }
    reportTimecode(timecode);
    mPublishCountdown.store(5);
}

void CSourceMachine::updateTimecodeFields(CTimecode timecode, int32_t fields) {
    // The timecode is a copy, so setting the field count does not touch the caller's. The result
    // is thinned out like any other update.
    timecode.mFieldCount = fields;
    updateTimecode(timecode);
}

void CSourceMachine::notify(const char* name) {
    // Each name is stored and answered with a request for the next one, and a null or empty name
    // ends the walk. The replies A, B and an empty name thus give two further requests and a
    // single report with both names.
    if (name && *name) {
        {
            std::lock_guard<std::mutex> lock(mMachineLock);
            mClipList.emplace_back(name);
        }
        queueRequest(kRequestNextClip, "notify");
        return;
    }
    reportClipList(getClipList());
}

void CSourceMachine::setClipList(const std::vector<std::string>& clips) {
    {
        std::lock_guard<std::mutex> lock(mMachineLock);
        mClipList = clips;
    }
    // The report gets a fresh copy taken after the lock is released. Calling getClipList() inside
    // the block above would lock the same mutex twice.
    reportClipList(getClipList());
}

void CSourceMachine::addToFolderList(const std::vector<std::string>& names, bool complete) {
    // The completing call only reports the list and ignores names, so the last folders must have
    // arrived in an earlier call. Other calls append their batch and ask for the next one.
    if (complete) {
        reportFolderList(getFolderList());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMachineLock);
        mFolderList.insert(mFolderList.end(), names.begin(), names.end());
    }
    queueRequest(kRequestNextFolder, "addToFolderList");
}

void CSourceMachine::setClipLimits(uint32_t start, uint32_t end) {
    CLogicalChannelControl* channel = ownerChannel();
    if (!channel) return;
    const uint16_t pids[2] = {kPIDInPoint, kPIDOutPoint};
    const uint32_t values[2] = {start, end};
    for (int i = 0; i < 2; ++i) {
        // The cast gives null both for a missing parameter and for one of another type. Such a
        // parameter is skipped, and the other point is still set.
        auto* param = dynamic_cast<CParamUInt32*>(channel->findParam(pids[i]));
        if (!param) continue;
        param->set(values[i]);
        param->countChange();
    }
}

void CSourceMachine::setLoadedClipName(const char* name) { reportCurrentClipName(name); }
void CSourceMachine::setCurrentFolderName(const char* name) { reportCurrentFolderName(name); }

// Returns a copy made under the lock, so a caller can go through it while callbacks keep changing
// the list.
std::vector<std::string> CSourceMachine::getClipList() {
    std::lock_guard<std::mutex> lock(mMachineLock);
    return mClipList;
}

std::vector<std::string> CSourceMachine::getFolderList() {
    std::lock_guard<std::mutex> lock(mMachineLock);
    return mFolderList;
}

// This is the last timecode that updateTimecode() let through, so up to four newer updates may
// have been skipped since.
CTimecode CSourceMachine::getTimecode() {
    std::lock_guard<std::mutex> lock(mMachineLock);
    return mCurrentTimecode;
}
