/*
 * Drives remote aux panels over one UDP socket with three threads. The receive thread turns
 * datagrams into sign-ons and button events; a button updates the panel's matrix of pressed keys,
 * from which a request on an aux bus is derived. The tally thread compares each active panel's
 * lamps and text with what was last sent and sends the differences, and the polling thread visits
 * panels in turn and takes silent ones offline. Panel, matrix and display state is shared under
 * mMutex, which the public entry points and thread steps take and the helpers below them expect to
 * be held.
 */
#include "platform/settings.h"
#include "platform/sockets.h"

#include "devices/remoteaux/RemoteAux32.h"

#include <cstdio>
#include <cstring>

#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemAuxRequests.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/router/RouterComm.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/Thread.h"
#include "nv/BufferReaders.h"
#include "nv/PIData.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

// Runs one member function of the owner as a thread body. The event lets the owner cut short the
// body's timed wait.
class CRemoteAux32Thread : public CThread {
public:
    using Body = void (CRemoteAux32::*)();
    CRemoteAux32Thread(const char* name, int priority, CRemoteAux32& owner, Body body)
        : CThread(name, priority, 0, kThreadStackSize), mOwner(owner), mBody(body) {
        mEvent.create(false, false);
    }
    // The thread has to end here, while mEvent and the body pointer it uses still exist.
    ~CRemoteAux32Thread() override { killAndWait(); }
    void run() override { (mOwner.*mBody)(); }
    CEvent mEvent;

private:
    CRemoteAux32& mOwner;
    Body mBody;
};

namespace {

constexpr uint32_t kInvalidSocket = ws::INVALID_SOCKET;
constexpr uint8_t kLit = 1, kDimmed = 2;
using remaux::kSpecialFirst;
using remaux::kSpecialSecond;

struct ButtonFunction {
    uint32_t function;
    uint32_t index;
};

// Panel button number → function and index in the panel's layout.
ButtonFunction lookUp(uint32_t layout, uint32_t button) {
    // The JSO buttons have the same numbers in both layouts: 110 is JSO 4. In layout 1 sixteen bus
    // buttons come first and push the others up, so source 5 is button 21 there and button 5
    // otherwise.
    if (button >= 107 && button <= 120) return {CRemoteAux32::kJso, button - 106};
    if (layout == 1) {
        if (button >= 1 && button <= 16) return {CRemoteAux32::kBus, button};
        if (button >= 17 && button <= 48) return {CRemoteAux32::kSource, button - 16};
        if (button >= 49 && button <= 52) return {CRemoteAux32::kSpecial, button - 48};
    } else {
        if (button >= 1 && button <= 32) return {CRemoteAux32::kSource, button};
        if (button >= 33 && button <= 36) return {CRemoteAux32::kSpecial, button - 32};
    }
    // In panel order. Button 57 in layout 1 is 57 - 53 = 4, the hold button; in the other layout
    // that is button 41.
    static constexpr uint32_t kFunctions[6] = {CRemoteAux32::kFirstBank, CRemoteAux32::kShift,
                                               CRemoteAux32::kSecondXpt, CRemoteAux32::kFunction9,
                                               CRemoteAux32::kHold,      CRemoteAux32::kFunction10};
    const uint32_t first = layout == 1 ? 53 : 37;
    if (button >= first && button < first + 6) return {kFunctions[button - first], 0};
    return {CRemoteAux32::kNone, 0};
}

// The button (and lamp) number of a function button in the layout.
uint8_t functionLamp(uint32_t layout, uint32_t function) {
    // Indexed by function code and giving the place in kFunctions of lookUp. The two tables must
    // change together, or a lamp lights under the wrong button.
    static constexpr uint8_t kOffset[11] = {0, 0, 0, 0, 0, 1, 0, 2, 4, 3, 5};
    return uint8_t((layout == 1 ? 53 : 37) + kOffset[function]);
}

uint8_t sourceLamp(uint32_t layout, uint32_t button) { return uint8_t(layout == 1 ? button + 16 : button); }
uint8_t specialLamp(uint32_t layout, uint32_t button) { return uint8_t(layout == 1 ? button + 48 : button + 32); }

void setLamp(uint8_t (&map)[CRemoteAux32::kLampMapBytes], uint32_t lamp, uint8_t value) {
    // 0 and 0xFF stand for no lamp, which lets callers pass a state without a lamp straight in.
    if (lamp == 0 || lamp == 0xFF || (lamp - 1) / 2 >= CRemoteAux32::kLampMapBytes) return;
    // Two lamps share a byte, the odd one in the low half: lamps 5 and 6 are both in byte 2, and
    // setting one keeps the other.
    uint8_t& byte = map[(lamp - 1) / 2];
    if (lamp % 2 == 1)
        byte = uint8_t((byte & 0xF0) | value);
    else
        byte = uint8_t((byte & 0x0F) | (value << 4));
}

std::string dotted(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
    return text;
}

const char* socketErrorText(RouterComm::Operation op, int code, char* spare, size_t size) {
    return RouterComm::errorText(op, code, spare, size);
}

}  // namespace

// Decides whether a panel is sent an update, so a new State field has to be compared here or a
// change in it alone goes unsent.
bool CRemoteAux32::State::operator==(const State& o) const {
    return sourceLamp == o.sourceLamp && busLamp == o.busLamp && onAir == o.onAir && held == o.held &&
           firstBankLamp == o.firstBankLamp && secondBankLamp == o.secondBankLamp && secondXpt == o.secondXpt &&
           function9 == o.function9 && function10 == o.function10 && auxNameShown == o.auxNameShown;
}

CRemoteAux32::CRemoteAux32(const CDeviceID& defaultDID, ResourceMgr* manager, CSystemConfig* config)
    : mDID(defaultDID), mManager(manager), mConfig(config), mSocket(kInvalidSocket) {}

CRemoteAux32::~CRemoteAux32() { stop(); }

// ---- threads ----

void CRemoteAux32::start() {
    // The exchange lets one caller through; a second start before stop does nothing.
    if (mStarted.exchange(true)) return;
    mStopping = false;
    // Each thread pointer is stored before its thread starts, because the polling and tally bodies
    // wait on the event through that pointer.
    mRxThread.reset(new CRemoteAux32Thread("Rem32AuxIO", -1, *this, &CRemoteAux32::rxRun));
    mRxThread->start();
    std::printf("RemoteAux32: Rx thread started\n");
    mTallyThread.reset(new CRemoteAux32Thread("Rem32Tally", -10, *this, &CRemoteAux32::tallyRun));
    mTallyThread->start();
    mPollThread.reset(new CRemoteAux32Thread("Rem32Polling", -1, *this, &CRemoteAux32::pollRun));
    mPollThread->start();
    std::printf("RemoteAux32: Polling thread started.\n");
    std::fflush(stdout);
}

void CRemoteAux32::stop() {
    if (!mStarted.load()) return;
    // Set before the events, so that a woken thread sees the flag when it tests its loop
    // condition.
    mStopping = true;
    // The two sending threads are joined before the socket is closed under them.
    for (CRemoteAux32Thread* t : {mPollThread.get(), mTallyThread.get()}) {
        if (!t) continue;
        t->mEvent.set();
        if (t->isRunning()) t->joinOrReport(5000);
    }
    // Closing the socket wakes the receive thread in its wait.
    closeSocket();
    if (mRxThread && mRxThread->isRunning()) mRxThread->joinOrReport(5000);
    mPollThread.reset();
    mTallyThread.reset();
    mRxThread.reset();
    mStarted = false;
}

void CRemoteAux32::wakePolling() {
    if (mPollThread) mPollThread->mEvent.set();
}

void CRemoteAux32::wakeTally() {
    if (mTallyThread) mTallyThread->mEvent.set();
}

// On success the socket and the Winsock startup belong to closeSocket; each failure path after the
// startup undoes it here, so the two calls stay balanced.
bool CRemoteAux32::openSocket() {
    ws::WSADATA data;
    if (ws::WSAStartup(ws::MAKEWORD(1, 1), &data) != 0) return false;
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    if (s == ws::INVALID_SOCKET) {
        std::printf("Error creating UDP server socket.\n");
        ws::WSACleanup();
        return false;
    }
    ws::sockaddr_in local{};
    local.sin_family = ws::AF_INET;
    const long port = platform::settings::getInt("remote_aux_port");
    // A setting outside 1 to 65535 falls back to kPort. The chosen port is also the one sendTo
    // addresses on the panels.
    mPort = port > 0 && port <= 65535 ? uint16_t(port) : kPort;
    local.sin_port = ws::htons(mPort.load());
    local.sin_addr.S_un.S_addr = ws::htonl(ws::INADDR_ANY);
    if (ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) != 0) {
        char spare[48];
        std::printf("%s\n", socketErrorText(RouterComm::Operation::Connect, ws::WSAGetLastError(), spare, sizeof spare));
        ws::closesocket(s);
        ws::WSACleanup();
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mSocket = s;
    return true;
}

void CRemoteAux32::closeSocket() {
    std::lock_guard<std::mutex> lock(mMutex);
    // The exchange hands the socket to one caller, so a second close returns before a second
    // WSACleanup.
    const uint32_t s = mSocket.exchange(kInvalidSocket);
    if (s == kInvalidSocket) return;
    ws::closesocket(s);
    ws::WSACleanup();
}

void CRemoteAux32::rxRun() {
    if (!openSocket()) {
        std::printf("RemoteAux32: ERROR: could not open port - task exiting\n");
        std::fflush(stdout);
        return;
    }
    mListening = true;
    uint8_t buffer[kReceiveBytes];
    while (!mStopping.load()) {
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        const uint32_t s = mSocket.load();
        if (s == kInvalidSocket) break;
        int received = ws::recvfrom(s, reinterpret_cast<char*>(buffer), int(sizeof buffer), 0,
                                    reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
        // Tested before the result, so that the failed receive caused by closing the socket in
        // stop is not reported as an error.
        if (mStopping.load()) break;
        if (received == ws::SOCKET_ERROR) {
            char spare[48];
            std::printf("%s\n",
                        socketErrorText(RouterComm::Operation::Receive, ws::WSAGetLastError(), spare, sizeof spare));
            // An error is treated like an empty datagram: it is reported and the loop goes on
            // listening.
            received = 0;
        }
        if (received <= 0) {
            std::printf("ERROR: remote aux control received no data!\n");
            continue;
        }
        // Converted to host order, the form in which dotted, the display address and sendTo use
        // it.
        handleDatagram(buffer, uint32_t(received), ws::ntohl(from.sin_addr.S_un.S_addr));
    }
    mListening = false;
}

void CRemoteAux32::pollRun() {
    while (!mStopping.load()) {
        const int active = mActive.load();
        uint32_t wait = kPollCycleMs;
        if (active > 0) {
            pollStep();
            // One step serves one panel, so the cycle is divided by the active count: with 4
            // active panels each step waits a quarter of it and each panel gets about one turn per
            // cycle.
            wait = kPollCycleMs / uint32_t(active);
        }
        mPollThread->mEvent.wait(wait);
    }
}

void CRemoteAux32::tallyRun() {
    while (!mStopping.load()) {
        // The periodic pass picks up bus changes that no panel button caused; button events send
        // their tallies at once.
        sendTallies();
        mTallyThread->mEvent.wait(kTallyPeriodMs);
    }
}

// ---- incoming ----

void CRemoteAux32::handleDatagram(const uint8_t* bytes, uint32_t length, uint32_t sender) {
    if (!bytes) return;
    // Held for the whole datagram. The mutex is not recursive, so nothing called from here may
    // lock it again, which is why the handlers use sendTalliesLocked.
    std::lock_guard<std::mutex> lock(mMutex);
    uint32_t offset = 0;
    // Objects one after the other; the first bad or short one ends the
    // datagram.
    while (length - offset >= CpiData::kHeaderSize) {
        uint8_t header[CpiData::kHeaderSize];
        std::memcpy(header, bytes + offset, sizeof header);
        CpiData object;
        if (!object.readHeader(header, sizeof header)) return;
        const uint32_t payloadLength = object.mPayloadLength;
        // Compared with what is left after the header, which cannot wrap because the loop
        // condition guarantees a whole header. It also keeps offset from passing length.
        if (payloadLength > length - offset - CpiData::kHeaderSize) return;
        dispatchObject(object.mType, bytes + offset + CpiData::kHeaderSize, payloadLength, sender);
        offset += CpiData::kHeaderSize + payloadLength;
    }
}

void CRemoteAux32::dispatchObject(uint16_t type, const uint8_t* payload, uint32_t length, uint32_t sender) {
    switch (type) {
        case kCpiTypeIssue:
            handleIssue(payload, length, sender);
            break;
        case kCpiTypeEvent:
            handleEvent(payload, length, sender);
            break;
        // A set message is only printed and changes no panel state.
        case kCpiTypeSet: {
            CPISetData set;
            if (length < 8) break;
            set.streamDataIn(payload, length);
            std::printf("Panel=%s PID=%d DID=%x\n", dotted(sender).c_str(), int(set.mPID),
                        set.mDeviceID.getIDValue());
            break;
        }
        default:
            // Every other type is dropped (printed only with the trace on).
            if (mTraceFlags) std::printf("RemoteAux32: Unknown CPL message type (%d) - input discarded\n", int(type));
            break;
    }
}

// Reads four 16-bit fields and then count items, each a 12-byte head followed by its value and
// padding. The count is not relied on: the first read past the payload ends the loop.
void CRemoteAux32::handleIssue(const uint8_t* payload, uint32_t length, uint32_t sender) {
    CPayloadReader reader(payload, length);
    uint16_t subscription = 0, echo = 0, kind = 0, count = 0;
    if (!reader.read(subscription) || !reader.read(echo) || !reader.read(kind) || !reader.read(count)) return;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t pid = 0, spare = 0, valueLength = 0, valueType = 0;
        uint32_t identifier = 0;
        if (!reader.read(pid) || !reader.read(spare) || !reader.read(identifier) || !reader.read(valueLength) ||
            !reader.read(valueType))
            return;
        const uint8_t* value = reader.position();
        // Skipped before use, so value points at valueLength bytes that are really in the payload.
        if (!reader.skip(valueLength)) return;
        // The padding of the last item may be cut off with the datagram.
        const uint32_t pad = (4 - valueLength % 4) % 4;
        reader.skip(pad < reader.remaining() ? pad : reader.remaining());
        if (pid == kPIDSignOn) handleSignOn(value, valueLength, sender);
    }
}

// Starts a panel afresh under the address it signs on from. Without a configured device for that
// address nothing changes.
void CRemoteAux32::handleSignOn(const uint8_t* value, uint32_t length, uint32_t sender) {
    CPayloadReader reader(value, length);
    uint32_t type = 0;
    // The names that follow the type are not used.
    if (!reader.read(type)) return;
    CRemAuxDevice* device = nullptr;
    const int index = findPanel(sender, &device);
    if (index < 0) return;
    Panel& p = mPanel[index];
    p.request = remaux::Request();
    p.bank = false;
    p.hold = false;
    // -1 means no countdown is running; no poll goes to the panel until an online event starts
    // one.
    p.countdown = -1;
    p.lastSent = State();
    mDisplay[index].text.clear();
    mDisplay[index].address = sender;
    // Matches what the bank keys give with neither pressed, so the first source button already
    // uses the preferred bank.
    p.bank = device->isShiftBusPrefsOn();
    // Another type leaves the active flag and layout as they were.
    if (type == kPanelType0 || type == kPanelType1) {
        mMatrix[index].active = true;
        mMatrix[index].layout = type == kPanelType1 ? 1 : 0;
    }
    recount();
    sendTalliesLocked();
}

void CRemoteAux32::handleEvent(const uint8_t* payload, uint32_t length, uint32_t sender) {
    CPayloadReader reader(payload, length);
    uint16_t event = 0, reserved = 0;
    uint32_t identifier = 0;
    if (!reader.read(event) || !reader.read(reserved) || !reader.read(identifier)) return;
    if (event != kEventOnline && event != kEventDown && event != kEventUp) return;
    CRemAuxDevice* device = nullptr;
    const int index = findPanel(sender, &device);
    if (index < 0) return;
    if (event == kEventOnline) {
        // Each polling turn takes one off and an online event restores 3. Without an answer the
        // count goes 3, 2, 1 with a poll sent at 2 and at 1, and the third turn reaches 0 and
        // takes the panel offline.
        mPanel[index].countdown = 3;
        device->setPanelOnline(true);
        return;
    }
    // Buttons count only after a sign-on, since their meaning depends on the layout set there.
    if (!mMatrix[index].active) return;
    handleButton(index, *device, identifier, event == kEventDown);
    sendTalliesLocked();
}

CRemAuxDevice* CRemoteAux32::deviceAt(int index) const {
    if (!mConfig) return nullptr;
    // Null when the slot has no device or one of another type.
    return dynamic_cast<CRemAuxDevice*>(mConfig->getPeripheralSetup().getRemAuxDeviceAt(index));
}

int CRemoteAux32::findPanel(uint32_t sender, CRemAuxDevice** device) const {
    if (!mConfig) return -1;
    auto* found = dynamic_cast<CRemAuxDevice*>(mConfig->getPeripheralSetup().getRemAuxDeviceByIP(dotted(sender)));
    // The slot is used as the index into the panel arrays, so it is checked here once for the
    // callers. On -1 the device pointer is left untouched.
    if (!found || found->getSlot() >= kPanels) return -1;
    *device = found;
    return found->getSlot();
}

// ---- buttons and requests ----

void CRemoteAux32::handleButton(int index, CRemAuxDevice& device, uint32_t button, bool down) {
    Matrix& m = mMatrix[index];
    const ButtonFunction f = lookUp(m.layout, button);
    m.lastFunction = f.function;
    switch (f.function) {
        case kBus:
            // Counts real changes only, so a repeated press does not raise busHeld twice and one
            // release brings it back to 0.
            if (m.bus[f.index] != down) m.busHeld += down ? 1 : -1;
            m.bus[f.index] = down;
            break;
        case kSource: m.source[f.index] = down; break;
        case kSpecial: m.special[f.index] = down; break;
        case kJso: m.jso[f.index] = down; break;
        case kNone: break;
        default: m.function[f.function] = down; break;
    }
    uint32_t kind = 0, value = 0;
    auto lowest = [](const bool* pressed, uint32_t last) -> uint32_t {
        for (uint32_t i = 1; i <= last; ++i)
            if (pressed[i]) return i;
        return 0;
    };
    switch (m.lastFunction) {
        case kBus:
            // Releasing the last bus button gives kind 0, so the selection stays where it was.
            value = lowest(m.bus, 16);
            kind = value ? 1 : 0;
            break;
        case kSource:
        case kSpecial:
        case kJso:
            // JSO comes before source and source before special, whichever was pressed last. With
            // source 5 down, pressing 3 selects 3 and releasing it returns to 5; when none of the
            // three groups has a key down, kind 11 ends the request.
            if ((value = lowest(m.jso, 14)) != 0)
                kind = 4;
            else if ((value = lowest(m.source, 32)) != 0)
                kind = 2;
            else if ((value = lowest(m.special, 4)) != 0)
                kind = 3;
            else
                kind = 11;
            break;
        case kShift:
        // Press and release both pass, because the bank follows whether the key is down.
        case kFirstBank: kind = m.lastFunction; break;
        // Passes on the press alone, as kind 8 toggles the hold.
        case kHold: kind = m.function[kHold] ? 8 : 0; break;
        // The remaining functions act by being down: requestOf and computePanelState read them
        // from the matrix.
        default: kind = 0; break;
    }
    actOnKind(index, device, kind, value);
}

void CRemoteAux32::actOnKind(int index, CRemAuxDevice& device, uint32_t kind, uint32_t value) {
    Panel& p = mPanel[index];
    const Matrix& m = mMatrix[index];
    switch (kind) {
        case 1:
            // Released while the old bus is still the active one. A pending request stays until
            // pendSource or endRequest deals with it.
            if (p.request.state == 1) endRequest(index, device);
            p.selectedBusButton = uint16_t(value);
            break;
        case 2: {
            // The second bank is entries 33 to 64: button 5 selects entry 37.
            const uint16_t entry = uint16_t(p.bank ? value + 32 : value);
            const CRemAuxButtonToSourceMappingPrefs* map = device.getButtonToSourceMapping();
            setHeldRequest(index, device, map ? map->getSource(entry) : 0);
            break;
        }
        case 3:
            // lowest returned 1 to 4, so value - 1 is a valid index. Special button 2 gives 207,
            // or 209 with shift down.
            setHeldRequest(index, device, m.function[kShift] ? kSpecialSecond[value - 1] : kSpecialFirst[value - 1]);
            break;
        case 4: {
            const CRemAuxJsoToSourceMappingPrefs* map = device.getJsoToSourceMapping();
            setPendingRequest(index, device, map ? map->getSource(uint16_t(value)) : 0);
            break;
        }
        case 5:
        case 6:
            // With the preference on, the second bank is the resting state and the first-bank key
            // leaves it while down; otherwise shift enters the second bank while down.
            p.bank = device.isShiftBusPrefsOn() ? !m.function[kFirstBank] : m.function[kShift];
            break;
        case 8: {
            p.hold = !p.hold;
            // Bus buttons count from 1 and getButtonBus from 0. The low seven bits are the bus;
            // bit 0x80 chooses the crosspoint and is masked off here.
            const uint16_t bus = uint16_t(device.getButtonBus(uint16_t(p.selectedBusButton - 1)) & 0x7F);
            if (CFrFeatureAuxVVKBus* aux = auxBus(bus, device)) aux->remAuxSetBusHeld(p.hold);
            break;
        }
        case 11:
            endRequest(index, device);
            break;
        default:
            break;
    }
}

// Works out where a source button acts from the selected bus button and the modifier keys held at
// this moment. The lamps use it too, so they show the crosspoint the next press would change.
CRemoteAux32::Request CRemoteAux32::requestOf(int index, CRemAuxDevice& device) const {
    const Panel& p = mPanel[index];
    const Matrix& m = mMatrix[index];
    const uint16_t c = device.getButtonBus(uint16_t(p.selectedBusButton - 1));
    Request r;
    r.bus = uint16_t(c & 0x7F);
    // 0x05 gives bus 5 with selector 1; 0x85, or 0x05 with the second-crosspoint key down, gives
    // bus 5 with selector 0.
    r.selector = (c & 0x80) == 0 && !m.function[kSecondXpt] ? 1 : 0;
    // Function 10 wins when both are down; with neither the mode is 1.
    r.mode = m.function[kFunction10] ? 2 : m.function[kFunction9] ? 0 : 1;
    return r;
}

CFrFeatureAuxVVKBus* CRemoteAux32::auxBus(uint16_t bus, const CRemAuxDevice& device) const {
    return remaux::findAuxBus(mManager, bus, device);
}

// Releases a held request or applies a pending one on the active bus.
void CRemoteAux32::endRequest(int index, CRemAuxDevice& device) {
    remaux::endRequest(mPanel[index].request, mManager, device, uint16_t(index));
}

void CRemoteAux32::setHeldRequest(int index, CRemAuxDevice& device, uint16_t source) {
    // Returns before ending anything, so a button without a source leaves the running request in
    // place.
    if (source == 0) return;
    const Request r = requestOf(index, device);
    // holdSource overwrites the active bus and state, so the earlier request has to be ended
    // first.
    endRequest(index, device);
    remaux::holdSource(mPanel[index].request, mManager, device, uint16_t(index), r.bus, r.selector, source, r.mode);
}

void CRemoteAux32::setPendingRequest(int index, CRemAuxDevice& device, uint16_t source) {
    const Request r = requestOf(index, device);
    // No endRequest here: pendSource decides itself whether the earlier request ends or is
    // replaced.
    remaux::pendSource(mPanel[index].request, mManager, device, uint16_t(index), r.bus, r.selector, source);
}

void CRemoteAux32::panelOffline(int index, CRemAuxDevice* device) {
    // The device is needed to find the bus of the right suite; without it the request is just
    // forgotten.
    if (device) endRequest(index, *device);
    mPanel[index].request.state = 0;
    mMatrix[index].active = false;
    recount();
}

void CRemoteAux32::recount() {
    int n = 0;
    for (const Matrix& m : mMatrix) n += m.active ? 1 : 0;
    // Stored once with the final sum, so pollRun, which reads it without the mutex, never sees a
    // partial count.
    mActive = n;
}

// ---- polling ----

void CRemoteAux32::pollStep() {
    std::lock_guard<std::mutex> lock(mMutex);
    pollStepLocked();
}

// Starts at the cursor and stops at the first panel it can serve, so empty slots do not use up a
// step. Panels passed on the way that have gone offline or changed type are cleaned up.
void CRemoteAux32::pollStepLocked() {
    for (int visits = 0; visits < kPanels; ++visits) {
        const int i = mCursor;
        // Moved on before any exit, so the next step begins with the following panel.
        mCursor = (mCursor + 1) % kPanels;
        Panel& p = mPanel[i];
        CRemAuxDevice* d = deviceAt(i);
        if (p.countdown > 0 && --p.countdown == 0) {
            p.countdown = -1;
            if (d) d->setPanelOnline(false);
            panelOffline(i, d);
        }
        // Catches a device that was removed or set offline elsewhere. A countdown that has just
        // run out has already cleared active and does not get here.
        if (mMatrix[i].active && (!d || !d->isPanelOnline())) {
            // The bus selection goes back to bus button 1 first, as its
            // press and release would.
            if (d && mMatrix[i].layout == 1) {
                handleButton(i, *d, 1, true);
                handleButton(i, *d, 1, false);
            }
            p.countdown = -1;
            if (d) d->setPanelOnline(false);
            panelOffline(i, d);
        }
        if (!mMatrix[i].active || !d || !d->isRemAuxConfigured()) continue;
        if (d->getRemAuxPanelType() == 1) {
            if (p.countdown != -1) {
                uint8_t out[kSendBytes];
                CpiEventData poll(kEventPoll, 0u);
                const uint32_t n = poll.streamOut(out, sizeof out);
                if (n) sendTo(mDisplay[i].address, out, n);
            }
            // Ends the step even when no poll was sent, which keeps it to one panel.
            return;
        }
        // The slot is now configured as another panel type, so the panel is dropped and the search
        // goes on.
        p.countdown = -1;
        d->setPanelOnline(false);
        panelOffline(i, d);
    }
}

// ---- updates ----

void CRemoteAux32::sendTallies() {
    std::lock_guard<std::mutex> lock(mMutex);
    sendTalliesLocked();
}

void CRemoteAux32::resendAll() {
    std::lock_guard<std::mutex> lock(mMutex);
    // Sends nothing itself; the next tally pass compares against a default state instead of the
    // last one sent.
    for (Panel& p : mPanel) p.lastSent = State();
}

void CRemoteAux32::sendTalliesLocked() {
    for (int i = 0; i < kPanels; ++i) {
        if (!mMatrix[i].active) continue;
        CRemAuxDevice* d = deviceAt(i);
        if (!d) continue;
        const bool textChanged = computePanelState(i, *d);
        Panel& p = mPanel[i];
        // Text is not part of State, so it is tested separately, and only for layout 1, which has
        // a display.
        if ((mMatrix[i].layout == 0 || !textChanged) && p.next == p.lastSent) continue;
        sendPanelState(i, *d);
        // Records what was handed over for sending, not what the panel received.
        p.lastSent = p.next;
    }
}

// True means the bus has an entry, even if its name is empty; the caller treats the two cases
// differently.
bool CRemoteAux32::findAuxBusName(int bus, int suite, std::string& name) {
    CAuxBus* entry = mConfig && bus < 49 ? mConfig->getAuxBus(bus) : nullptr;
    if (!entry) return false;
    name = entry->getAuxBusName(suite);
    return true;
}

// Fills the panel's next state and stored display text without sending, and returns whether the
// text differs from the one stored before.
bool CRemoteAux32::computePanelState(int index, CRemAuxDevice& device) {
    Panel& p = mPanel[index];
    const Matrix& m = mMatrix[index];
    State s;
    // Layout 0 has no bus buttons; setLamp ignores 0xFF.
    s.busLamp = m.layout == 1 ? uint8_t(p.selectedBusButton) : 0xFF;
    s.sourceLamp = 0;
    const Request r = requestOf(index, device);
    bool textChanged = false;
    bool firstBank = true;
    CFrFeatureAuxVVKBus* aux = auxBus(r.bus, device);
    if (aux) {
        CFrFeatureBus& xpt = remaux::shownCrosspoint(*aux, r.selector != 0);
        // Function 10 alone shows the side that is not selected.
        const uint16_t source = m.function[kFunction10] && !m.function[kFunction9]
                                    ? (xpt.isBackSourceSelected() ? xpt.getFrontSource() : xpt.getBackSource())
                                    : remaux::currentSource(xpt);
        if (m.layout == 1) {
            std::string text;
            const int suite = device.isCtrlSurface1() ? 1 : 0;
            // The display shows the source name, and the bus name for as long as a bus button is
            // down.
            if (m.busHeld == 0) {
                if (mConfig && mConfig->getSourceInputType(source) == 0) {
                    CFrFeatureLogicalRouter* router = CFrFeatureLogicalRouter::instance();
                    const bool configured = !mConfig->getRouterPrimaryIPAddress().empty() ||
                                            !mConfig->getRouterSecondaryIPAddress().empty();
                    if (router && configured) text = router->getSourceRouterName(source);
                } else if (mConfig && source >= 1 && source <= CSources::kNumSources) {
                    text = mConfig->getSource(source)->getSourceNameParam().get();
                }
                // The generated name is for sources not of input type 0; one of type 0 without a
                // router name leaves the display blank.
                if (text.empty() && source >= 1 && source <= CSources::kNumSources &&
                    (!mConfig || mConfig->getSourceInputType(source) != 0)) {
                    char longName[25], shortName[20];
                    CSystemConfig::makeSourceNames(source, longName, shortName);
                    text = longName;
                }
            } else {
                std::string name;
                const bool entry = findAuxBusName(r.bus, suite, name);
                // An unnamed bus 5 shows as "Aux 6", or "Aux 6B" when it has no entry and the
                // selector is 0.
                text = !name.empty() ? name
                                     : "Aux " + std::to_string(r.bus + 1) + (!entry && !r.selector ? "B" : "");
                s.auxNameShown = 1;
            }
            textChanged = text != mDisplay[index].text;
            mDisplay[index].text = text;
        }
        bool secondBank = false;
        uint8_t lamp = 0;
        // Special sources are looked for before the button map, so they light their own button.
        // Source 209 lights special button 2, lamp 50 in layout 1 and 34 otherwise, and marks the
        // second bank.
        for (uint32_t k = 0; k < 4; ++k) {
            if (source == kSpecialFirst[k]) lamp = specialLamp(m.layout, k + 1);
            if (source == kSpecialSecond[k]) lamp = specialLamp(m.layout, k + 1), secondBank = true;
        }
        if (!lamp) {
            const CRemAuxButtonToSourceMappingPrefs* map = device.getButtonToSourceMapping();
            uint16_t k = map ? map->findEntry(source) : 0;
            // Entry 37 lights source button 5 and marks the second bank, since 32 buttons serve 64
            // entries. A source in no entry lights no button.
            if (k > 32) k = uint16_t(k - 32), secondBank = true;
            lamp = k ? sourceLamp(m.layout, k) : 0;
        }
        firstBank = !secondBank;
        s.sourceLamp = lamp;
        s.onAir = aux->getOnAirParam().get() ? 1 : 0;
        s.held = aux->isBusHeld() ? 2 : 0;
    }
    // Three layers, later ones winning: the preferred bank is dimmed (1), the bank of the shown
    // source is lit (2), and a bank key held down is lit as well.
    if (!device.isShiftBusPrefsOn())
        s.firstBankLamp = 1;
    else
        s.secondBankLamp = 1;
    if (firstBank)
        s.firstBankLamp = 2;
    else
        s.secondBankLamp = 2;
    if (m.function[kShift]) s.secondBankLamp = 2;
    if (m.function[kFirstBank]) s.firstBankLamp = 2;
    s.secondXpt = m.function[kSecondXpt] ? 2 : 0;
    s.function9 = m.function[kFunction9] ? 2 : 1;
    s.function10 = m.function[kFunction10] ? 2 : 1;
    p.next = s;
    return textChanged;
}

void CRemoteAux32::sendPanelState(int index, CRemAuxDevice& device) {
    if (!device.isRemAuxConfigured() || device.getRemAuxPanelType() != 1) return;
    const State& s = mPanel[index].next;
    const uint32_t layout = mMatrix[index].layout;
    // Starts at zero and is sent whole, so a lamp not set below is turned off.
    uint8_t map[kLampMapBytes] = {};
    setLamp(map, s.busLamp, kLit);
    // Bright while the bus is on air and dimmed when it is not.
    setLamp(map, s.sourceLamp, s.onAir ? kLit : kDimmed);
    if (s.held == 2) setLamp(map, functionLamp(layout, kHold), kLit);
    auto bankLamp = [](uint32_t state) -> uint8_t { return state == 1 ? kDimmed : state == 2 ? kLit : 0; };
    setLamp(map, functionLamp(layout, kFirstBank), bankLamp(s.firstBankLamp));
    setLamp(map, functionLamp(layout, kShift), bankLamp(s.secondBankLamp));
    if (s.secondXpt == 2) setLamp(map, functionLamp(layout, kSecondXpt), kLit);
    if (s.function9 == 2) setLamp(map, functionLamp(layout, kFunction9), kLit);
    if (s.function10 == 2) setLamp(map, functionLamp(layout, kFunction10), kLit);

    uint8_t out[kSendBytes];
    CPISetData lamps(kPIDLampMap, kLampMapID, kSetCmdAbs, true);
    lamps.setByteArray(map, kLampMapBytes);
    uint32_t n = lamps.streamOut(out, sizeof out);
    if (n == 0) return;
    if (layout == 1) {
        CPISetData text(kPIDDisplay, kDisplayID, kSetCmdAbs, true);
        text.setString(mDisplay[index].text);
        // Appended to the same datagram behind the lamps, with only the room left in the buffer.
        n += text.streamOut(out + n, uint32_t(sizeof out - n));
    }
    sendTo(mDisplay[index].address, out, n);
}

void CRemoteAux32::sendTo(uint32_t address, const uint8_t* bytes, uint32_t length) {
    // Callers hold mMutex, which closeSocket also takes, so the socket cannot be closed between
    // this load and the send.
    const uint32_t s = mSocket.load();
    if (s == kInvalidSocket) return;
    ws::sockaddr_in to{};
    to.sin_family = ws::AF_INET;
    to.sin_port = ws::htons(mPort.load());
    to.sin_addr.S_un.S_addr = ws::htonl(address);
    if (ws::sendto(s, reinterpret_cast<const char*>(bytes), int(length), 0, reinterpret_cast<const ws::sockaddr*>(&to),
                   sizeof to) == ws::SOCKET_ERROR) {
        char spare[48];
        std::printf("%s\n", socketErrorText(RouterComm::Operation::Send, ws::WSAGetLastError(), spare, sizeof spare));
    }
}

// ---- views ----

CRemoteAux32::PanelView CRemoteAux32::getPanel(int index) const {
    // Copies under the lock, so the fields belong to one moment. An index out of range gives an
    // empty view.
    std::lock_guard<std::mutex> lock(mMutex);
    PanelView v{};
    if (index < 0 || index >= kPanels) return v;
    const Panel& p = mPanel[index];
    v.active = mMatrix[index].active;
    v.layout = mMatrix[index].layout;
    v.countdown = p.countdown;
    v.requestState = p.request.state;
    v.activeBus = p.request.activeBus;
    v.selectedBusButton = p.selectedBusButton;
    v.bank = p.bank;
    v.hold = p.hold;
    v.display = mDisplay[index].text;
    return v;
}

int CRemoteAux32::getActivePanelCount() const { return mActive.load(); }
