#include "platform/sockets.h"

#include "frame/Ravelnet.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/settings.h"

using namespace ravelnet;

namespace ravelnet {
namespace {
uint16_t portSetting(const char* key, uint16_t fallback) {
    long port = platform::settings::getInt(key);
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : fallback;
}
}  // namespace

uint16_t requestPort() { return portSetting("ravelnet_request_port", 18263); }
uint16_t replyPort() { return portSetting("ravelnet_reply_port", 18264); }
}  // namespace ravelnet

namespace {

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void putBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Types whose values are item sequences.
constexpr uint16_t kContainerTypes[] = {2, 3, 4, 21, 23, 25, 27, 31, 32, 48};
bool isContainer(uint16_t type) {
    for (uint16_t t : kContainerTypes)
        if (t == type) return true;
    return false;
}

// Containers nest at most this deep in what the engine acts on; deeper
// items are walked for their layout only.
constexpr int kMaxDepth = 8;

// ---- registry ----
CRavelnetDevice* gDevices[kMaxIndex + 1] = {};
uint32_t gRegistered = 0;
uint32_t gActive = 0;
uint32_t bitOf(uint32_t index) { return index >= 1 && index <= kMaxIndex ? 1u << (index - 1) : 0; }

// ---- WinSock error texts ----
struct ErrorText {
    int code;
    const char* text;
};
const ErrorText kErrorTexts[] = {
    {10004, "WSAEINTR: Interrupted function call\n"},
    {10013, "WSAEACCES: Permission denied\n"},
    {10014, "WSAEFAULT: Bad address\n"},
    {10022, "WSAEINVAL: Invalid argument\n"},
    {10035, "WSAEWOULDBLOCK: Resource temporarily unavailable\n"},
    {10036, "WSAEINPROGRESS: Operation now in progress\n"},
    {10038, "WSAENOTSOCK: Socket operation on nonsocket\n"},
    {10039, "WSAEDESTADDRREQ: Destination address required\n"},
    {10040, "WSAEMSGSIZE: Message too long\n"},
    {10045, "WSAEOPNOTSUPP: Operation not supported\n"},
    {10047, "WSAEAFNOSUPPORT: Address family not supported by protocol family\n"},
    {10048, "WSAEADDRINUSE: Address already in use\n"},
    {10049, "WSAEADDRNOTAVAIL: Cannot assign requested address\n"},
    {10050, "WSAENETDOWN: Network is down\n"},
    {10051, "WSAENETUNREACH: Network is unreachable\n"},
    {10052, "WSAENETRESET: Network dropped connection on reset\n"},
    {10053, "WSAECONNABORTED: Software caused connection abort\n"},
    {10054, "WSAECONNRESET: Connection reset by peer\n"},
    {10055, "WSAENOBUFS: No buffer space available\n"},
    {10056, "WSAEISCONN: Socket is already connected\n"},
    {10057, "WSAENOTCONN: Socket is not connected\n"},
    {10058, "WSAESHUTDOWN: Cannot send after socket shutdown\n"},
    {10060, "WSAETIMEDOUT: Connection timed out\n"},
    {10065, "WSAEHOSTUNREACH: No route to host\n"},
    {10093, "WSANOTINITIALISED: Successful WSAStartup not yet performed\n"},
};
const int kBindCodes[] = {10014, 10022, 10036, 10038, 10048, 10049, 10050, 10055, 10093};
const int kRecvCodes[] = {10004, 10014, 10022, 10035, 10036, 10038, 10040, 10045,
                          10050, 10052, 10054, 10056, 10058, 10060, 10093};
const int kSendCodes[] = {10004, 10013, 10014, 10022, 10035, 10036, 10038, 10039, 10040, 10045, 10047, 10049,
                          10050, 10051, 10052, 10053, 10054, 10055, 10057, 10058, 10060, 10065, 10093};

template <size_t N>
void reportSocketError(int code, const int (&codes)[N], const char* unknown) {
    for (int c : codes) {
        if (c != code) continue;
        for (const ErrorText& e : kErrorTexts)
            if (e.code == code) return say(e.text);
    }
    say(unknown);
}

}  // namespace

// ---- registry ----

namespace ravelnetregistry {
void registerDevice(uint32_t index, CRavelnetDevice* device) {
    if (index > kMaxIndex) return;
    gDevices[index] = device;
    gRegistered |= bitOf(index);
    gActive &= ~bitOf(index);
}
void unregisterDevice(uint32_t index) {
    if (index > kMaxIndex) return;
    gDevices[index] = nullptr;
    gRegistered &= ~bitOf(index);
    gActive &= ~bitOf(index);
}
void markActive(uint32_t index) { gActive |= bitOf(index); }
void markInactive(uint32_t index) { gActive &= ~bitOf(index); }
CRavelnetDevice* deviceOf(uint32_t index) { return index <= kMaxIndex ? gDevices[index] : nullptr; }
CRavelnetValues* valuesOf(uint32_t index) {
    CRavelnetDevice* d = deviceOf(index);
    return d ? &d->values() : nullptr;
}
uint32_t registeredMask() { return gRegistered; }
uint32_t activeMask() { return gActive; }
}  // namespace ravelnetregistry

// ---- items ----

struct CRavelnetEngine::Item {
    uint16_t type;
    uint16_t length;
    const uint8_t* value;
};

namespace {

// Walks a sequence the caller has checked.
template <class F>
void forEachItem(const uint8_t* data, size_t length, F&& f) {
    size_t pos = 0;
    while (pos + 4 <= length) {
        CRavelnetEngine::Item item{be16(data + pos), be16(data + pos + 2), data + pos + 4};
        if (pos + 4 + item.length > length) return;
        f(item);
        pos += 4 + item.length;
    }
}

bool sequenceWellFormed(const uint8_t* data, size_t length) {
    size_t pos = 0;
    while (pos < length) {
        if (length - pos < 4) return false;
        uint16_t type = be16(data + pos);
        size_t len = be16(data + pos + 2);
        if (len > length - pos - 4) return false;
        if (isContainer(type) && !sequenceWellFormed(data + pos + 4, len)) return false;
        pos += 4 + len;
    }
    return true;
}

// The text of an item when it ends (NUL) within the item, else null.
const char* terminatedText(const CRavelnetEngine::Item& item) {
    if (item.length == 0 || !std::memchr(item.value, 0, item.length)) {
        std::printf("ERROR: Ravelnet item %u discarded - text not terminated\n", item.type);
        std::fflush(stdout);
        return nullptr;
    }
    return reinterpret_cast<const char*>(item.value);
}

bool longEnough(const CRavelnetEngine::Item& item, uint16_t needed) {
    if (item.length >= needed) return true;
    std::printf("ERROR: Ravelnet item %u discarded - value too short\n", item.type);
    std::fflush(stdout);
    return false;
}

void copyText(char (&to)[kTextSize], const char* from) {
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// Request handlers by item type.
struct HandlerEntry {
    uint16_t type;
    CRavelnetEngine::Handler handler;
};

// Reply items by type.
enum class ReplyKind { Mac, Zero, U32, Text, Addresses, Registered, Active, SubIndex, Progress, U16 };
struct ReplyEntry {
    uint16_t type;
    ReplyKind kind;
    uint32_t CRavelnetValues::*u32;
    char (CRavelnetValues::*text)[kTextSize];
};
const ReplyEntry kReplies[] = {
    {5, ReplyKind::Mac, nullptr, nullptr},
    {6, ReplyKind::Zero, nullptr, nullptr},
    {7, ReplyKind::U32, &CRavelnetValues::deviceTypeCode, nullptr},
    {9, ReplyKind::Text, nullptr, &CRavelnetValues::deviceType},
    {10, ReplyKind::Text, nullptr, &CRavelnetValues::softwareVersion},
    {11, ReplyKind::Text, nullptr, &CRavelnetValues::buildDate},
    {12, ReplyKind::Text, nullptr, &CRavelnetValues::updateFolder},
    {13, ReplyKind::Text, nullptr, &CRavelnetValues::text13},
    {14, ReplyKind::Addresses, nullptr, nullptr},
    {17, ReplyKind::Text, nullptr, &CRavelnetValues::systemName},
    {18, ReplyKind::Registered, nullptr, nullptr},
    {19, ReplyKind::Active, nullptr, nullptr},
    {24, ReplyKind::SubIndex, nullptr, nullptr},
    {28, ReplyKind::Text, nullptr, &CRavelnetValues::text28},
    {29, ReplyKind::Text, nullptr, &CRavelnetValues::text29},
    {30, ReplyKind::Text, nullptr, &CRavelnetValues::text30},
    {34, ReplyKind::Progress, nullptr, nullptr},
    {36, ReplyKind::Text, nullptr, &CRavelnetValues::assetTag},
    {38, ReplyKind::Text, nullptr, &CRavelnetValues::location},
    {50, ReplyKind::U16, nullptr, nullptr},
    {63, ReplyKind::U32, &CRavelnetValues::value63, nullptr},
    {64, ReplyKind::U32, &CRavelnetValues::value64, nullptr},
};

// The items of the start-up announcement, in order.
constexpr uint16_t kAnnouncementItems[] = {5, 7, 9, 10, 11, 12, 13, 14, 17, 18, 19, 28, 29, 30, 36, 38, 50};

}  // namespace

// ---- engine ----

CRavelnetEngine::CRavelnetEngine(uint32_t traceFlags)
    : mTraceFlags(traceFlags),
      mDrainTarget(static_cast<uint32_t>(platform::settings::getInt("ravelnet_drain_target"))) {}

CRavelnetEngine::~CRavelnetEngine() { closeSockets(); }

bool CRavelnetEngine::isWellFormed(const uint8_t* data, size_t length) {
    return data && length > 0 && sequenceWellFormed(data, length);
}

bool CRavelnetEngine::selectIndex(uint32_t index) {
    mDevice = ravelnetregistry::deviceOf(index);
    mValues = mDevice ? &mDevice->values() : nullptr;
    return mDevice != nullptr;
}

// ---- reply writing ----

bool CRavelnetEngine::appendBytes(const void* data, size_t length) {
    if (mTxFull || length > kTxSize - mTxPos) {
        mTxFull = true;
        return false;
    }
    if (length) std::memcpy(mTx + mTxPos, data, length);
    mTxPos += length;
    return true;
}

bool CRavelnetEngine::appendHeader(uint16_t type, uint16_t length) {
    if (mTxFull || kTxSize - mTxPos < 4u + length) {
        mTxFull = true;
        return false;
    }
    uint8_t h[4];
    putBe16(h, type);
    putBe16(h + 2, length);
    return appendBytes(h, sizeof h);
}

bool CRavelnetEngine::appendItem(uint16_t type, const void* value, uint16_t length) {
    return appendHeader(type, length) && appendBytes(value, length);
}

bool CRavelnetEngine::openContainer(uint16_t type) {
    if (mContainerOpen || !appendHeader(type, 0)) return false;
    mContainerLengthPos = mTxPos - 2;
    mContainerOpen = true;
    return true;
}

void CRavelnetEngine::closeContainer() {
    if (!mContainerOpen) return;
    putBe16(mTx + mContainerLengthPos, static_cast<uint16_t>(mTxPos - mContainerLengthPos - 2));
    mContainerOpen = false;
}

bool CRavelnetEngine::buildReply(uint16_t type, uint32_t progress) {
    const ReplyEntry* e = nullptr;
    for (const ReplyEntry& r : kReplies)
        if (r.type == type) e = &r;
    if (!e) return false;
    // Everything but the reply header and the registry masks reads the block.
    if (!mValues && e->kind != ReplyKind::Zero && e->kind != ReplyKind::Registered && e->kind != ReplyKind::Active &&
        e->kind != ReplyKind::SubIndex && e->kind != ReplyKind::Progress)
        return false;
    uint8_t v[12];
    switch (e->kind) {
        case ReplyKind::Mac: return appendItem(type, mValues->mac, 6);
        case ReplyKind::Zero: v[0] = 0; return appendItem(type, v, 1);
        case ReplyKind::U32: putBe32(v, mValues->*(e->u32)); return appendItem(type, v, 4);
        case ReplyKind::Text: {
            const char* text = mValues->*(e->text);
            size_t n = strnlen(text, kTextSize - 1);
            return appendHeader(type, static_cast<uint16_t>(n + 1)) && appendBytes(text, n) && appendBytes("", 1);
        }
        case ReplyKind::Addresses:
            putBe32(v, mValues->ipAddress);
            putBe32(v + 4, mValues->subnetMask);
            putBe32(v + 8, mValues->gateway);
            return appendItem(type, v, 12);
        case ReplyKind::Registered: putBe32(v, ravelnetregistry::registeredMask()); return appendItem(type, v, 4);
        case ReplyKind::Active: putBe32(v, ravelnetregistry::activeMask()); return appendItem(type, v, 4);
        case ReplyKind::SubIndex: putBe32(v, mSubIndex); return appendItem(type, v, 4);
        case ReplyKind::Progress: putBe32(v, progress); return appendItem(type, v, 4);
        case ReplyKind::U16: putBe16(v, mValues->value50); return appendItem(type, v, 2);
    }
    return false;
}

// The leaf items a type list asks for; a container type in the list would
// nest a container, so it is not answered.
void CRavelnetEngine::appendRequested(const Item& list) {
    for (size_t i = 0; i + 2 <= list.length; i += 2) {
        uint16_t type = be16(list.value + i);
        if (isContainer(type)) continue;
        buildReply(type);
    }
}

// ---- datagrams ----

size_t CRavelnetEngine::buildAnnouncement() {
    mTxPos = 0;
    mTxFull = false;
    mContainerOpen = false;
    if (!selectIndex(0)) return 0;
    mDevice->refresh();
    buildReply(6);
    if (openContainer(2)) {
        for (uint16_t type : kAnnouncementItems) buildReply(type);
        closeContainer();
    }
    return mTxPos;
}

size_t CRavelnetEngine::processDatagram(const uint8_t* data, size_t length, uint32_t senderAddress) {
    mTxPos = 0;
    mTxFull = false;
    mContainerOpen = false;
    mDiscoveryDone = false;
    if (!isWellFormed(data, length)) {
        say("ERROR: Rx message discarded - invalid format\n");
        return 0;
    }
    mSender = senderAddress;
    dispatchAll(data, length, 0);
    closeContainer();
    return mTxPos;
}

void CRavelnetEngine::dispatchAll(const uint8_t* data, size_t length, int depth) {
    forEachItem(data, length, [&](const Item& item) { dispatch(item, depth); });
}

void CRavelnetEngine::dispatch(const Item& item, int depth) {
    static const HandlerEntry kHandlers[] = {
        {1, &CRavelnetEngine::onDiscovery},         {3, &CRavelnetEngine::onConfiguration},
        {5, &CRavelnetEngine::onMacFilter},         {13, &CRavelnetEngine::onText13},
        {14, &CRavelnetEngine::onAddresses},        {17, &CRavelnetEngine::onSystemName},
        {20, &CRavelnetEngine::onSubsystemDiscovery}, {22, &CRavelnetEngine::onStatus},
        {24, &CRavelnetEngine::onSubsystemIndex},   {25, &CRavelnetEngine::onSoftwareUpdate},
        {26, &CRavelnetEngine::onSoftwareStatus},   {33, &CRavelnetEngine::onUpdateFileName},
        {35, &CRavelnetEngine::onResetAfterUpdate}, {36, &CRavelnetEngine::onAssetTag},
        {37, &CRavelnetEngine::onUpdateArgument},   {38, &CRavelnetEngine::onLocation},
        {48, &CRavelnetEngine::onIdentify},         {49, &CRavelnetEngine::onIdentifyDuration},
        {63, &CRavelnetEngine::onValue63},          {64, &CRavelnetEngine::onValue64},
        {65, &CRavelnetEngine::onDrain},
    };
    if (depth > kMaxDepth) return;
    for (const HandlerEntry& h : kHandlers)
        if (h.type == item.type) return (this->*h.handler)(item, depth);
}

// Who sent a discovery lately and how long its answer slept.
bool CRavelnetEngine::discoveryAllowed() const {
    DWORD now = GetTickCount();
    for (const Peer& p : mPeers)
        if (p.address == mSender && p.window != 0 && now - p.answeredAt < p.window) return false;
    return true;
}

void CRavelnetEngine::onDiscovery(const Item& item, int depth) {
    if (depth != 0 || mDiscoveryDone) return;
    mDiscoveryDone = true;
    if (!selectIndex(0)) return;
    if (!discoveryAllowed()) return;
    mDevice->refresh();
    buildReply(6);
    if (openContainer(2)) {
        appendRequested(item);
        closeContainer();
    }
    DWORD asked = 8u * mValues->mac[5];
    DWORD before = GetTickCount();
    mDevice->sleep(asked);
    // A sleep that did not last as long as asked (none at all) opens no
    // window: a tick of the clock meanwhile is no answer's sleep.
    DWORD slept = GetTickCount() - before;
    if (asked == 0 || slept < asked) slept = 0;
    // Whatever this requester sent while the answer slept is answered by it:
    // its discoveries received within as long again are not answered anew.
    size_t slot = kPeers;
    for (size_t i = 0; i < kPeers; ++i)
        if (mPeers[i].address == mSender) slot = i;
    if (slot == kPeers) {
        slot = mNextPeer;
        mNextPeer = (mNextPeer + 1) % kPeers;
    }
    mPeers[slot] = {mSender, GetTickCount(), slept};
}

void CRavelnetEngine::onStatus(const Item& item, int depth) {
    if (depth != 0 || !selectIndex(0)) return;
    buildReply(6);
    if (openContainer(23)) {
        appendRequested(item);
        closeContainer();
    }
}

void CRavelnetEngine::onSubsystemDiscovery(const Item& item, int depth) {
    if (depth != 0 || !selectIndex(mSubIndex)) return;
    mDevice->refresh();
    buildReply(6);
    buildReply(24);
    if (openContainer(21)) {
        appendRequested(item);
        closeContainer();
    }
}

void CRavelnetEngine::onConfiguration(const Item& item, int depth) {
    if (depth != 0) return;
    // The block and device of the current index: without a device the
    // request changes nothing and gets no reply.
    if (!selectIndex(mSubIndex)) return;
    buildReply(6);
    buildReply(24);
    if (openContainer(4)) {
        forEachItem(item.value, item.length, [&](const Item& inner) {
            dispatch(inner, depth + 1);
            if (!isContainer(inner.type) && selectIndex(mSubIndex)) buildReply(inner.type);
        });
        closeContainer();
    }
    mMacMatched = false;
}

void CRavelnetEngine::onMacFilter(const Item& item, int) {
    mMacMatched = item.length >= 6 && mValues && std::memcmp(item.value, mValues->mac, 6) == 0;
}

void CRavelnetEngine::onText13(const Item& item, int) {
    const char* text = terminatedText(item);
    if (!text) return;
    if (mDevice) mDevice->setText13(text);
    if (mValues) copyText(mValues->text13, text);
}

void CRavelnetEngine::onAddresses(const Item& item, int) {
    if (!mMacMatched || !mDevice || !longEnough(item, 12)) return;
    uint32_t ip = be32(item.value), mask = be32(item.value + 4), gateway = be32(item.value + 8);
    mDevice->setIPAddress(ip);
    mDevice->setSubnetMask(mask);
    mDevice->setGateway(gateway);
    mValues->ipAddress = ip;
    mValues->subnetMask = mask;
    mValues->gateway = gateway;
    mResetPending = true;
}

void CRavelnetEngine::onSystemName(const Item& item, int) {
    const char* text = terminatedText(item);
    if (!text) return;
    if (mDevice) mDevice->setSystemName(text);
    if (mValues) copyText(mValues->systemName, text);
}

void CRavelnetEngine::onSubsystemIndex(const Item& item, int) {
    if (longEnough(item, 4)) mSubIndex = be32(item.value);
}

void CRavelnetEngine::onUpdateFileName(const Item& item, int) {
    if (const char* text = terminatedText(item)) copyText(mUpdateFileName, text);
}

void CRavelnetEngine::onResetAfterUpdate(const Item& item, int) {
    if (longEnough(item, 1)) mResetAfterUpdate = item.value[0] != 0;
}

// Items 36 and 38 change only the reported texts.
void CRavelnetEngine::onAssetTag(const Item& item, int) {
    const char* text = terminatedText(item);
    if (text && mValues) copyText(mValues->assetTag, text);
}

void CRavelnetEngine::onLocation(const Item& item, int) {
    const char* text = terminatedText(item);
    if (text && mValues) copyText(mValues->location, text);
}

void CRavelnetEngine::onUpdateArgument(const Item& item, int) {
    if (longEnough(item, 4)) mUpdateArgument = be32(item.value);
}

void CRavelnetEngine::onIdentify(const Item& item, int depth) {
    mMacMatched = false;
    mIdentifyDuration = 20;
    dispatchAll(item.value, item.length, depth + 1);
    if (!mMacMatched) return;
    mMacMatched = false;
    if (CRavelnetDevice* d = ravelnetregistry::deviceOf(mSubIndex)) d->identify(mIdentifyDuration);
}

void CRavelnetEngine::onIdentifyDuration(const Item& item, int) {
    if (longEnough(item, 2)) mIdentifyDuration = be16(item.value);
}

void CRavelnetEngine::onValue63(const Item& item, int) {
    if (!longEnough(item, 4)) return;
    uint32_t v = be32(item.value);
    if (mDevice) mDevice->setValue63(v);
    if (mValues) mValues->value63 = v;
}

void CRavelnetEngine::onValue64(const Item& item, int) {
    if (!longEnough(item, 4)) return;
    uint32_t v = be32(item.value);
    if (mDevice) mDevice->setValue64(v);
    if (mValues) mValues->value64 = v;
}

void CRavelnetEngine::onDrain(const Item& item, int) {
    if (item.length != 5 || be32(item.value + 1) != mDrainTarget || !mDevice) return;
    mDevice->drainNV();
    if (item.value[0] == 1) mDevice->reset();
}

// The device takes the request (main's records it, the update program's
// starts the download); the answer is the status it reports.
void CRavelnetEngine::onSoftwareUpdate(const Item& item, int depth) {
    if (depth != 0) return;
    mResetAfterUpdate = false;
    dispatchAll(item.value, item.length, depth + 1);
    if (CRavelnetDevice* d = ravelnetregistry::deviceOf(mSubIndex)) {
        d->loadSoftware(mSender, mUpdateFileName, mUpdateArgument);
        mUpdateArgument = 0;
    }
    answerSoftwareStatus();
}

void CRavelnetEngine::onSoftwareStatus(const Item& item, int depth) {
    if (depth != 0) return;
    dispatchAll(item.value, item.length, depth + 1);
    answerSoftwareStatus();
}

void CRavelnetEngine::answerSoftwareStatus() {
    if (!selectIndex(mSubIndex)) return;
    int progress = mDevice->softwareStatus();
    buildReply(6);
    if (openContainer(27)) {
        buildReply(24);
        buildReply(34, static_cast<uint32_t>(progress));
        closeContainer();
    }
    if (progress >= 100) {
        // A restart already asked for in this datagram (new addresses) stays.
        mResetPending = mResetPending || mResetAfterUpdate;
        mResetAfterUpdate = false;
    }
}

void CRavelnetEngine::handlePendingReset() {
    if (!mResetPending) return;
    mResetPending = false;
    CRavelnetDevice* d = ravelnetregistry::deviceOf(mSubIndex);
    if (!d) return;
    std::printf("****** Resetting device. SubIndex=%d\n", static_cast<int>(mSubIndex));
    std::fflush(stdout);
    d->sleep(500);
    d->reset();
}

// ---- sockets ----

bool CRavelnetEngine::setUpSockets() {
    mListen = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, ws::IPPROTO_UDP);
    if (mListen == ws::INVALID_SOCKET) {
        say("ERROR: could not create listen socket\n");
        return false;
    }
    mWrite = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, ws::IPPROTO_UDP);
    if (mWrite == ws::INVALID_SOCKET) {
        say("ERROR: could not create write socket\n");
        return false;
    }
    int on = 1;
    ws::setsockopt(mWrite, ws::SOL_SOCKET, ws::SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    ws::sockaddr_in local{};
    local.sin_family = ws::AF_INET;
    local.sin_port = ws::htons(requestPort());
    mReplyPort = replyPort();
    local.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
    if (ws::bind(mListen, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) != 0) {
        reportSocketError(ws::WSAGetLastError(), kBindCodes, "Unknown Socket Error\n");
        return false;
    }
    return true;
}

void CRavelnetEngine::closeSockets() {
    if (mListen != ws::INVALID_SOCKET) ws::closesocket(mListen);
    if (mWrite != ws::INVALID_SOCKET) ws::closesocket(mWrite);
    mListen = mWrite = ws::INVALID_SOCKET;
}

namespace {
void sendTo(uint32_t socket, const uint8_t* data, size_t length, uint32_t address, uint16_t port) {
    ws::sockaddr_in to{};
    to.sin_family = ws::AF_INET;
    to.sin_port = ws::htons(port);
    to.sin_addr.s_addr = address;
    if (ws::sendto(socket, reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
                   reinterpret_cast<const ws::sockaddr*>(&to), sizeof to) == ws::SOCKET_ERROR)
        reportSocketError(ws::WSAGetLastError(), kSendCodes, "Unknown Send error\n");
}
}  // namespace

void CRavelnetEngine::run() {
    if (!setUpSockets()) {
        closeSockets();
        return;
    }
    size_t n = buildAnnouncement();
    if (n > 0) {
        if (!isWellFormed(mTx, n)) {
            say("ERROR: Tx Ravelnet message discarded - invalid format\n");
        } else {
            mDevice->sleep(8u * mValues->mac[5]);
            sendTo(mWrite, mTx, n, ws::htonl(ws::INADDR_BROADCAST), mReplyPort);
        }
    }
    for (;;) {
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        int got = ws::recvfrom(mListen, reinterpret_cast<char*>(mRx), sizeof mRx, 0,
                               reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
        if (got == ws::SOCKET_ERROR) {
            int err = ws::WSAGetLastError();
            reportSocketError(err, kRecvCodes, "Unknown Receive Error\n");
            // A socket that is gone cannot receive again.
            if (err == ws::WSAENOTSOCK || err == ws::WSANOTINITIALISED || err == ws::WSAEINTR) break;
            continue;
        }
        size_t reply = processDatagram(mRx, static_cast<size_t>(got), from.sin_addr.s_addr);
        if (reply > 0) {
            if (isWellFormed(mTx, reply))
                sendTo(mWrite, mTx, reply, mSender, mReplyPort);
            else
                say("ERROR: Tx message discarded - invalid format\n");
        }
        handlePendingReset();
    }
    closeSockets();
}

// ---- client task ----

namespace {
CRavelnetClientTask* gClient = nullptr;
std::atomic<RavelnetDeviceMaker> gDeviceMaker{nullptr};
}  // namespace

void setRavelnetDeviceMaker(RavelnetDeviceMaker maker) { gDeviceMaker.store(maker); }

CRavelnetClientTask::CRavelnetClientTask() : CThread("Ravelnet", -10, 0, kThreadStackSize) {
    ws::WSADATA data;
    int err = ws::WSAStartup(ws::MAKEWORD(2, 2), &data);
    if (err != 0) {
        std::printf("Comm: WSAStartup Failed. Error no. = %d\n", err);
        std::fflush(stdout);
    } else {
        mWinsockStarted = true;
    }
    mEngine = new CRavelnetEngine(0);
    RavelnetDeviceMaker maker = gDeviceMaker.load();
    mDevice = maker ? maker(0) : nullptr;
    if (mDevice) {
        ravelnetregistry::registerDevice(0, mDevice);
        ravelnetregistry::markActive(0);
    }
}

CRavelnetClientTask::~CRavelnetClientTask() {
    killAndWait();
    if (mDevice) ravelnetregistry::unregisterDevice(0);
    delete mEngine;
    delete mDevice;
    if (mWinsockStarted) ws::WSACleanup();
}

void CRavelnetClientTask::run() {
    say("Ravelnet Client starting\n");
    mEngine->run();
}

void startNetworkConfigClient() {
    if (gClient) return;
    gClient = new CRavelnetClientTask();
    gClient->start();
}

CRavelnetClientTask* getNetworkConfigClient() { return gClient; }

void stopNetworkConfigClient() {
    delete gClient;
    gClient = nullptr;
}
