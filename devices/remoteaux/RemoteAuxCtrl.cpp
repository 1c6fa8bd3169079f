/*
 * Runs a polled line of button panels from two sides: a task that does the port I/O, and a caller
 * that parses replies and decides. A cycle writes mStatusOut, reads the replies that came and
 * writes the poll byte; handOver queues the bytes read in mReadOut. processResponses empties that
 * queue, turns complete replies into source requests through handleReply, ages the panels'
 * countdowns and has buildStatus make the message for a later cycle. A wake leads to a cycle only
 * once open has attached a port and set mRunning; close and the two parameter-update callbacks
 * stop and resume the same task.
 */
#include "devices/remoteaux/RemoteAuxCtrl.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "devices/serial/SerialChannels.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

const char* const kStartFailure = "CRemoteAuxCtrl::open:  Remote Aux Controller task could not be started\n";
const char* const kStopFailure = "CRemoteAuxCtrl::close: Remote Aux control task could not be stopped\n";

std::string lockName(const CDeviceID& did) {
    char text[32];
    std::snprintf(text, sizeof text, "REmoteAuxCtrl%x", did.getIDValue());
    return text;
}

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

// Source button codes: a range of codes and where its sources come from.
enum CodeKind { kMapEntry, kFirstBank, kSecondBank, kJsoEntry };
struct CodeRange {
    uint8_t first;
    uint8_t last;
    CodeKind kind;
    uint8_t firstIndex;  // map entry or special button of the first code
};
// Both ends of a range are inclusive. Codes 0x41 to 0x58 carry on where 0x01 to 0x18 stop, so 0x43
// is offset 2 from 0x41 and means map entry 27. buildStatus holds the inverse of the first four
// rows in its own arithmetic, so a change here has to be made there too.
constexpr CodeRange kCodes[] = {
    {0x01, 0x18, kMapEntry, 1},  {0x41, 0x58, kMapEntry, 25}, {0x2C, 0x2F, kFirstBank, 0},
    {0x6C, 0x6F, kSecondBank, 0}, {0x30, 0x3C, kJsoEntry, 0},
};

// Null for code 0 and for codes in the gaps, such as 0x19; decodeSourceCode turns that into source
// 0.
const CodeRange* rangeOf(uint8_t code) {
    for (const CodeRange& r : kCodes)
        if (code >= r.first && code <= r.last) return &r;
    return nullptr;
}

}  // namespace

CRemoteAuxCtrl::CRemoteAuxCtrl(const CDeviceID& did, const CFrameID& fid, CSystemConfig* config)
    : CFrFeatureBase(did, fid),
      mConfig(config),
      mLock(false, lockName(did).c_str()),
      mCVEvent("RemAuxCVEvent"),
      mStatus(new uint8_t[kStatusBytes]()),
      mTask(*this) {
    mName = "CRemoteAuxCtrl";
    mCVEvent.create(false, false);
    // Both status buffers get the lead byte here because the task may send mStatusOut before
    // processResponses has filled it for the first time.
    mStatus[0] = kStatusLead;
    mStatusOut[0] = kStatusLead;
}

CRemoteAuxCtrl::~CRemoteAuxCtrl() {
    if (mTask.isRunning()) {
        // The task has to end before the port is detached below, since its cycle uses that port.
        if (!mTask.stopAndWait())
            say("CRemoteAuxCtrl::~CRemoteAuxCtrl: Remote Aux control task could not be stopped\n");
        mTask.joinOrReport(mTask.getStopTimeout());
    }
    if (CSerialPort* port = mPort.exchange(nullptr)) port->detach();
}

// ---- the task ----

CRemoteAuxCtrl::CRemoteAuxIOTask::CRemoteAuxIOTask(CRemoteAuxCtrl& owner)
    : CTask(kTaskNames[kTaskRemoteAuxIO], kTaskPriorities[4], 0, kThreadStackSize, 1000, 5000, 5000),
      mOwner(owner) {}

CRemoteAuxCtrl::CRemoteAuxIOTask::~CRemoteAuxIOTask() { killAndWait(); }

// run blocks on mCVEvent without a timeout, so a stop has to set that event as well for the loop
// to come round and see the handshake.
void CRemoteAuxCtrl::CRemoteAuxIOTask::wake() {
    CTask::wake();
    mOwner.mCVEvent.set();
}

void CRemoteAuxCtrl::CRemoteAuxIOTask::run() {
    // A stop's wake may still be set from the last run.
    mOwner.mCVEvent.reset();
    mOwner.mStarts.fetch_add(1);
    confirmStart();
    while (!mStopHandshake.load()) {
        mOwner.mWaiting = true;
        mOwner.mCVEvent.wait(INFINITE);
        mOwner.mWaiting = false;
        // The same event carries cycle pulses and stops, so the handshake is tested again after
        // the wait; otherwise a stop would run one more cycle first.
        if (mStopHandshake.load()) break;
        // open starts the task before it sets mRunning, so a wake in between does no port work.
        if (mOwner.mRunning.load()) mOwner.runCycle();
    }
    confirmStop();
}

// The read comes before the new poll, so a cycle collects the answers to the poll of an earlier
// cycle.
void CRemoteAuxCtrl::runCycle() {
    notifyPanelStatus();
    collectPanelResponses();
    sendPollRequest();
    mCycles.fetch_add(1);
}

void CRemoteAuxCtrl::notifyPanelStatus() {
    CSerialPort* port = mPort.load();
    if (!port) return;
    {
        // The message is copied out under the lock and written after it is released, so a slow
        // serial write does not hold up processResponses.
        std::lock_guard<std::mutex> g(mHandOverLock);
        std::memcpy(mSend, mStatusOut, sizeof mSend);
    }
    const int32_t sent = port->write(mSend, kStatusBytes);
    if (sent < kStatusBytes)
        std::printf("\nCRemoteAuxCtrl::NotifyPanelStatus : Serial Write Err: Sent %d expected %d\n", int(sent),
                    kStatusBytes);
}

void CRemoteAuxCtrl::collectPanelResponses() {
    CSerialPort* port = mPort.load();
    if (!port) return;
    port->setRecvTimeout(0);
    int32_t n = port->read(mRead, kReceiveBytes);
    // Read errors count as an empty cycle.
    if (n < 0) n = 0;
    handOver(mRead, n);
}

void CRemoteAuxCtrl::sendPollRequest() {
    CSerialPort* port = mPort.load();
    if (!port) return;
    const int32_t sent = port->write(&kPoll, 1);
    if (sent != 1)
        std::printf("\nCRemoteAuxCtrl::sendPollRequest : Serial Write Err: Sent %d expected %d\n", int(sent), 1);
}

// Appends behind the bytes still waiting and drops what does not fit. With 150 of the 192 bytes in
// use, a read of 96 adds 42; with the buffer full, count becomes 0 and nothing changes.
void CRemoteAuxCtrl::handOver(const uint8_t* bytes, int32_t count) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> g(mHandOverLock);
    if (count > kHandOverBytes - mReadOutCount) count = kHandOverBytes - mReadOutCount;
    if (count > 0) std::memcpy(mReadOut + mReadOutCount, bytes, size_t(count));
    mReadOutCount += count;
}

// ---- open and close ----

void CRemoteAuxCtrl::setRunning(bool running) {
    CSyncGuard g(mLock, INFINITE);
    mRunning = running;
}

bool CRemoteAuxCtrl::startTask(const char* failure) {
    if (mTask.startAndWait()) return true;
    say(failure);
    return false;
}

int32_t CRemoteAuxCtrl::open(CSerialPortSettings* settings, int32_t channel) {
    if (channel == -1) return -1;
    CSerialPort* port = getSerialPort(channel);
    if (!port) return -1;
    const int32_t result = port->attach(this, settings);
    if (result != 0) {
        // Let go of a port that did not open: a later settings change must
        // not start the cycle on it.
        port->detach();
        return result;
    }
    // The port is published only after attach succeeded, and mRunning is set last, so a cycle
    // finds the port in place.
    mPort = port;
    if (!mTask.isRunning()) startTask(kStartFailure);
    setRunning(true);
    return 0;
}

int32_t CRemoteAuxCtrl::close() {
    if (!mRunning.load()) return -1;
    if (mTask.isRunning() && !mTask.stopAndWait())
        say(kStopFailure);
    else
        setRunning(false);
    // The exchange takes the pointer out in one step, so one caller alone detaches it, and cycle
    // steps that load mPort later find null and return.
    if (CSerialPort* port = mPort.exchange(nullptr)) port->detach();
    return 0;
}

// mPort is kept here, unlike in close: portRestartedAfterParamUpdate takes a non-null port as the
// sign that there is something to resume.
void CRemoteAuxCtrl::portIsShuttingDownForParamUpdate(bool*) {
    if (mTask.isRunning() && !mTask.stopAndWait()) say(kStopFailure);
    setRunning(false);
}

void CRemoteAuxCtrl::portRestartedAfterParamUpdate() {
    if (mRunning.load() || !mPort.load()) return;
    setRunning(true);
    startTask(kStartFailure);
}

// ---- messages ----

uint32_t CRemoteAuxCtrl::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRemoteAuxCtrl::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeOpActionCustom:
            if (msg.mCustomAction == kActionOpen) {
                if (!msg.mCustomData || msg.mCustomDataType != kSettingsData) return kIOCOpTypeNotSupported;
                // The argument is narrowed to 16 signed bits, so 0xFFFF arrives as channel -1,
                // which open refuses.
                return open(static_cast<CSerialPortSettings*>(msg.mCustomData), int16_t(uint16_t(msg.mArg[1]))) == 0
                           ? kIOCSuccess
                           : kIOCFail;
            }
            if (msg.mCustomAction == kActionClose) return close() == 0 ? kIOCSuccess : kIOCFail;
            return kIOCOpTypeNotSupported;
        case kIOCOpTypeIOCReadySet:
            return framemsg::kIOCReadyIgnored;
        default:
            std::cout << getName() << "::processMsg() called with un-supported optype." << std::endl;
            return kIOCOpTypeNotSupported;
    }
}

// ---- the field task's side ----

CRemAuxDevice* CRemoteAuxCtrl::deviceAt(uint16_t address) const {
    if (!mConfig) return nullptr;
    return dynamic_cast<CRemAuxDevice*>(mConfig->getPeripheralSetup().getRemAuxDevice(address));
}

// The low five bits pick the entry; buttons 0 and 1 both give entry 0, and 33 gives the same entry
// as 1. In the entry, the low seven bits are the bus and a clear top bit means selector 1: 0x05 is
// bus 5 with selector 1, 0x85 is bus 5 with selector 0.
CRemoteAuxCtrl::BusOfButton CRemoteAuxCtrl::busForButton(const CRemAuxDevice& device, uint8_t busButton) {
    uint16_t n = busButton & 0x1F;
    if (n != 0) --n;
    const uint16_t d = device.getButtonBus(n);
    return {uint16_t(d & 0x7F), uint8_t((d & 0x80) == 0 ? 1 : 0)};
}

// Returns 0 when the code is in no range or the device lacks the mapping, and handleReply then
// makes no request.
uint16_t CRemoteAuxCtrl::decodeSourceCode(const CRemAuxDevice& device, uint8_t code) {
    const CodeRange* r = rangeOf(code);
    if (!r) return 0;
    const int offset = code - r->first;
    switch (r->kind) {
        case kMapEntry: {
            const CRemAuxButtonToSourceMappingPrefs* map = device.getButtonToSourceMapping();
            return map ? map->getSource(uint16_t(r->firstIndex + offset)) : 0;
        }
        case kFirstBank: return remaux::kSpecialFirst[offset];
        case kSecondBank: return remaux::kSpecialSecond[offset];
        case kJsoEntry: {
            const CRemAuxJsoToSourceMappingPrefs* map = device.getJsoToSourceMapping();
            // Codes 0x30 to 0x3C become entries 1 to 13: 0x30 is 48, and 49 % 16 is 1.
            return map ? map->getSource(uint16_t((code + 1) % 16)) : 0;
        }
    }
    return 0;
}

// The caller must have checked the address against kPanels, as it indexes mPanel directly. The bus
// button and code are compared with those of the previous reply, so they are stored only at the
// end. A non-zero code that decodes to no source leaves the request alone, apart from the
// bus-change check, but is still remembered.
void CRemoteAuxCtrl::handleReply(uint8_t address, uint8_t busButton, uint8_t code) {
    CRemAuxDevice* device = deviceAt(address);
    if (!device) return;
    Panel& p = mPanel[address];
    ResourceMgr* manager = ResourceMgr::instance();
    const uint16_t requester = device->getSlot();
    if (busButton != p.lastBus && p.request.state == 1) remaux::endRequest(p.request, manager, *device, requester);
    if (code == 0) {
        remaux::endRequest(p.request, manager, *device, requester);
    } else if (const uint16_t source = decodeSourceCode(*device, code)) {
        const BusOfButton b = busForButton(*device, busButton);
        // rangeOf cannot be null here, because a non-zero source comes only from a code that lies
        // in a range.
        if (rangeOf(code)->kind == kJsoEntry) {
            remaux::pendSource(p.request, manager, *device, requester, b.bus, b.selector, source);
        } else {
            // In state 1 a reply repeating the same code goes straight to holdSource; a different
            // code, or state 2, ends the old request first.
            if (p.request.state == 2 || (p.request.state == 1 && code != p.lastCode))
                remaux::endRequest(p.request, manager, *device, requester);
            remaux::holdSource(p.request, manager, *device, requester, b.bus, b.selector, source, 0);
        }
    }
    p.lastBus = busButton;
    p.lastCode = code;
}

void CRemoteAuxCtrl::panelOffline(uint8_t address) {
    Panel& p = mPanel[address];
    if (CRemAuxDevice* device = deviceAt(address)) {
        device->setPanelOnline(false);
        remaux::endRequest(p.request, ResourceMgr::instance(), *device, device->getSlot());
    }
    // Also clears the state when no device is configured at the address any more, where endRequest
    // could not be called.
    p.request.state = 0;
}

// Parities true, false, true give parse, wake, parse. With true, true the second call returns both
// steps. The initial -1 equals neither parity, so the first call never counts as a repeat.
CRemoteAuxCtrl::FieldSteps CRemoteAuxCtrl::fieldSteps(bool frameStart) {
    FieldSteps steps;
    const bool repeated = mLastFrameStart == (frameStart ? 1 : 0);
    steps.wake = !frameStart || repeated;
    steps.parse = frameStart || repeated;
    mLastFrameStart = frameStart ? 1 : 0;
    return steps;
}

void CRemoteAuxCtrl::processResponses() {
    {
        // Taking the bytes and zeroing the count under one lock means a read handed over meanwhile
        // is queued for the next call, neither lost nor parsed twice.
        std::lock_guard<std::mutex> g(mHandOverLock);
        mReceived = mReadOutCount;
        if (mReceived > 0) std::memcpy(mReceive, mReadOut, size_t(mReceived));
        mReadOutCount = 0;
    }
    // Ageing comes before parsing, so a reply in this call leaves the full 3. Without further
    // replies the next calls give 2, 1 and 0, and the third takes the panel offline.
    for (Panel& p : mPanel)
        if (p.countdown > 0) --p.countdown;
    // Fewer than three bytes are dropped; bytes that start no reply are
    // skipped one at a time.
    int32_t i = 0;
    // A reply is a lead byte with the top bit set and the address below it, then the bus button,
    // then the code: 0x85 0x02 0x43 is panel 5, bus button 2, map entry 27.
    while (mReceived - i >= 3) {
        const uint8_t lead = mReceive[i++];
        if ((lead & 0x80) == 0) continue;
        const uint8_t address = lead & 0x7F;
        if (address >= kPanels) continue;
        const uint8_t busButton = mReceive[i++];
        if (busButton > kMaxBusButton) continue;
        const uint8_t code = mReceive[i++];
        handleReply(address, busButton, code);
        mPanel[address].countdown = 3;
        if (CRemAuxDevice* device = deviceAt(address)) device->setPanelOnline(true);
    }
    for (int a = 0; a < kPanels; ++a) {
        if (mPanel[a].countdown != 0) continue;
        // -1 marks the panel as already offline, so panelOffline is not repeated on every call;
        // the next reply sets 3 again.
        mPanel[a].countdown = -1;
        panelOffline(uint8_t(a));
    }
    mReceived = 0;
    buildStatus();
    // The finished message is copied in one piece under the lock, so the task cannot send a
    // half-built one.
    std::lock_guard<std::mutex> g(mHandOverLock);
    std::memcpy(mStatusOut, mStatus.get(), sizeof mStatusOut);
}

void CRemoteAuxCtrl::buildStatus() {
    std::memset(mStatus.get(), 0, kStatusBytes);
    mStatus[0] = kStatusLead;
    if (!mConfig) return;
    ResourceMgr* manager = ResourceMgr::instance();
    CPeripheralSetup& setup = mConfig->getPeripheralSetup();
    for (int i = 0; i < CPeripheralSetup::kNumRemAux; ++i) {
        auto* device = dynamic_cast<CRemAuxDevice*>(setup.getRemAuxDeviceAt(i));
        if (!device || !device->isRemAuxConfigured() || device->getRemAuxPanelType() != 0) continue;
        // An address outside the line has no byte in the message.
        const int16_t a = device->getRemAuxPanelID();
        if (a < 0 || a >= kPanels) continue;
        // The lamp follows the bus button of the panel's last reply; before any reply that is 0,
        // which selects the first entry.
        const BusOfButton b = busForButton(*device, mPanel[a].lastBus);
        CFrFeatureAuxVVKBus* aux = remaux::findAuxBus(manager, b.bus, *device);
        if (!aux) continue;
        const uint16_t s = remaux::currentSource(remaux::shownCrosspoint(*aux, b.selector != 0));
        uint8_t code = 0;
        for (int k = 0; k < 4; ++k) {
            if (s == remaux::kSpecialFirst[k]) code = uint8_t(0x2C + k);
            if (s == remaux::kSpecialSecond[k]) code = uint8_t(0x6C + k);
        }
        if (code == 0) {
            const CRemAuxButtonToSourceMappingPrefs* map = device->getButtonToSourceMapping();
            const uint16_t k = map ? map->findEntry(s) : 0;
            // Turns a map entry back into its button code: entry 27 gives 3 | 0x40, which is 0x43.
            // A source without an entry gives 0, so no button is reported.
            code = uint8_t(k <= 24 ? k : ((k - 24) | 0x40));
        }
        // The codes in kCodes stay below 0x80, which leaves the top bit free for the on-air flag.
        if (aux->getOnAirParam().get()) code |= 0x80;
        mStatus[1 + a] = code;
    }
}

// ---- views ----

CRemoteAuxCtrl::PanelView CRemoteAuxCtrl::getPanel(int address) const {
    // An address out of range returns this zeroed view, whose countdown of 0 differs from the -1
    // of a panel that has not replied.
    PanelView v{};
    if (address < 0 || address >= kPanels) return v;
    const Panel& p = mPanel[address];
    v.lastBus = p.lastBus;
    v.lastCode = p.lastCode;
    v.countdown = p.countdown;
    v.activeBus = p.request.activeBus;
    v.requestState = p.request.state;
    return v;
}

void CRemoteAuxCtrl::copyStatus(uint8_t (&out)[kStatusBytes]) const {
    std::lock_guard<std::mutex> g(mHandOverLock);
    std::memcpy(out, mStatusOut, sizeof out);
}
