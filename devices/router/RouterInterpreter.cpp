#include "devices/router/RouterInterpreter.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "api/cpi/ListObj.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "nv/ListItemsBasic.h"

namespace {

constexpr char kSOH = 0x01;
constexpr char kEOT = 0x04;
constexpr char kTab = 0x09;
constexpr size_t kJournalSize = 256;

// A text's fields between TABs, found in place. A message holds at most
// 512 bytes, so at most 257 fields; more are not looked at.
struct FieldsImpl {
    static constexpr int kMax = 260;
    const char* start[kMax];
    size_t length[kMax];
    int count = 0;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

uint8_t checksumOf(const char* bytes, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = uint8_t(sum + uint8_t(bytes[i]));
    return uint8_t(-sum);
}

// A name field cut to 8 characters.
void copyName(char (&out)[9], const char* text, size_t length) {
    const size_t n = length < 8 ? length : 8;
    std::memcpy(out, text, n);
    out[n] = 0;
}

bool parseDecimal(const char* text, size_t length, long& value) {
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    if (i == length || !std::isdigit(uint8_t(text[i]))) return false;
    value = 0;
    for (; i < length && std::isdigit(uint8_t(text[i])) && value < 100000; ++i) value = value * 10 + (text[i] - '0');
    return true;
}

// Up to maxDigits hex digits after optional blanks.
bool parseHex(const char* text, size_t length, int maxDigits, uint32_t& value) {
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    int digits = 0;
    value = 0;
    for (; i < length && digits < maxDigits && std::isxdigit(uint8_t(text[i])); ++i, ++digits)
        value = value * 16 + uint32_t(hexValue(text[i]));
    return digits > 0;
}

// A word of at most 8 non-blank characters after optional blanks.
bool parseWord(const char* text, size_t length, char (&out)[9]) {
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    size_t n = 0;
    while (i < length && n < 8 && text[i] != ' ') out[n++] = text[i++];
    out[n] = 0;
    return n > 0;
}

bool hasControlByte(const std::string& text, bool tabAllowed) {
    for (unsigned char c : text)
        if (c < 0x20 && !(tabAllowed && c == kTab)) return true;
    return false;
}

}  // namespace

struct RouterMessageFields : FieldsImpl {
    RouterMessageFields(const char* text, size_t length) {
        size_t from = 0;
        for (size_t i = 0; i <= length && count < kMax; ++i) {
            if (i == length || text[i] == kTab) {
                start[count] = text + from;
                this->length[count] = i - from;
                ++count;
                from = i + 1;
            }
        }
    }
};

RouterInterpreter::RouterInterpreter(CFrFeatureLogicalRouter& router) : mRouter(router) {
    mPending[0] = 0;
    mReadBuffer[0] = 0;
}

RouterInterpreter::~RouterInterpreter() { mSocket.close(); }

bool RouterInterpreter::connect(const char* address, uint16_t port) {
    mResetPending.store(true);
    const bool connected = mSocket.connect(address, port);
    mSocketOpen.store(true);
    return connected;
}

void RouterInterpreter::disconnect() {
    if (mSocketOpen.load()) mSocket.close();
    mSocketOpen.store(false);
}

// ---- sending ----

bool RouterInterpreter::refuse() {
    std::printf("Router Interpreter: command refused (a control byte or over %u characters)\n", unsigned(kMaxText));
    std::fflush(stdout);
    return false;
}

bool RouterInterpreter::queue(const std::string& text) {
    if (text.size() > kMaxText || hasControlByte(text, true)) return refuse();
    std::lock_guard<std::mutex> lock(mQueueLock);
    mJournal.push_back(text);
    if (mJournal.size() > kJournalSize) mJournal.pop_front();
    mQueued.fetch_add(1);
    if (mRouter.storeCommand(text)) return true;
    // Nothing will take it: the sending thread's count moves on too.
    mTaken.fetch_add(1);
    return false;
}

std::vector<std::string> RouterInterpreter::takeJournal() {
    std::lock_guard<std::mutex> lock(mQueueLock);
    std::vector<std::string> texts(mJournal.begin(), mJournal.end());
    mJournal.clear();
    return texts;
}

bool RouterInterpreter::queryDestination(const std::string& destination) {
    if (hasControlByte(destination, false)) return refuse();
    return queue("QD\t" + destination);
}

bool RouterInterpreter::take(const std::string& destination, const std::string& source) {
    if (hasControlByte(destination, false) || hasControlByte(source, false)) return refuse();
    return queue("TD\t" + destination + "\t" + source);
}

bool RouterInterpreter::protect(const std::string& destination) {
    if (hasControlByte(destination, false)) return refuse();
    return queue("PR\t" + destination + "\t00000001");
}

bool RouterInterpreter::unprotect(const std::string& destination) {
    if (hasControlByte(destination, false)) return refuse();
    return queue("UP\t" + destination + "\t00000001");
}

bool RouterInterpreter::frame(const char* text, size_t length, char* out, size_t capacity, size_t& framed) {
    if (length > kMaxText || capacity < length + 6) return false;
    out[0] = kSOH;
    out[1] = 'N';
    out[2] = '0';
    std::memcpy(out + 3, text, length);
    const uint8_t sum = checksumOf(out + 1, length + 2);
    static const char kHex[] = "0123456789ABCDEF";
    out[3 + length] = kHex[sum >> 4];
    out[4 + length] = kHex[sum & 0xF];
    out[5 + length] = kEOT;
    framed = length + 6;
    return true;
}

bool RouterInterpreter::send(const char* text) {
    if (isMessageTraceOn()) {
        std::printf("Router Interpreter TX: %s\n", text);
        std::fflush(stdout);
    }
    if (!mRouter.isConnected()) return false;
    char out[kMaxText + 6];
    size_t framed = 0;
    if (!frame(text, std::strlen(text), out, sizeof out, framed)) return false;
    if (mSocket.send(out, int32_t(framed)) < 0) {
        std::printf("RouterInterpreter::send Error\n");
        std::fflush(stdout);
        return false;
    }
    mSent.fetch_add(1);
    return true;
}

// ---- receiving ----

bool RouterInterpreter::receive() {
    const int32_t n = mSocket.receive(mReadBuffer, int32_t(kReadSize));
    if (n <= 0) {
        mPendingLength = 0;
        mResetPending.store(false);
        return false;
    }
    return handleBytes(mReadBuffer, size_t(n));
}

bool RouterInterpreter::badData() {
    mPendingLength = 0;
    if (isMessageTraceOn()) {
        std::printf("Router Interpreter: Error in incoming buffer\n");
        std::fflush(stdout);
    }
    return false;
}

bool RouterInterpreter::handleBytes(char* data, size_t length) {
    if (mResetPending.exchange(false)) mPendingLength = 0;
    size_t at = 0;
    if (mPendingLength > 0) {
        size_t end = 0;
        while (end < length && data[end] != kEOT && data[end] != kSOH) ++end;
        if (end < length && data[end] == kSOH) return badData();
        // A message that outgrows its room is not one the router sends.
        if (mPendingLength + end > kMaxPending) return badData();
        std::memcpy(mPending + mPendingLength, data, end);
        mPendingLength += end;
        if (end == length) return true;
        mPending[mPendingLength] = 0;
        handleMessage(mPending + 1, mPendingLength - 1);
        mPendingLength = 0;
        at = end + 1;
    }
    while (at < length) {
        if (data[at] != kSOH) return badData();
        size_t end = at + 1;
        while (end < length && data[end] != kEOT && data[end] != kSOH) ++end;
        if (end < length && data[end] == kSOH) return badData();
        if (end == length) {
            const size_t rest = length - at;
            if (rest > kMaxPending) return badData();
            std::memcpy(mPending, data + at, rest);
            mPendingLength = rest;
            return true;
        }
        data[end] = 0;
        handleMessage(data + at + 1, end - at - 1);
        at = end + 1;
    }
    return true;
}

void RouterInterpreter::traceLine(const char* text) {
    if (!isMessageTraceOn()) return;
    std::printf("%s", text);
    std::fflush(stdout);
}

void RouterInterpreter::handleMessage(char* message, size_t length) {
    // Counted once the message's effects (commands it queues) are done.
    struct Count {
        std::atomic<uint64_t>& handled;
        ~Count() { handled.fetch_add(1); }
    } count{mHandled};
    // Without two checksum digits there is nothing to check.
    if (length < 2) return;
    const size_t body = length - 2;
    const uint8_t stated = uint8_t(hexValue(message[body]) << 4 | hexValue(message[body + 1]));
    if (stated != checksumOf(message, body)) {
        std::printf("Router Interpreter RX: Bad cksum on message %.*s\n", int(length), message);
        std::fflush(stdout);
        return;
    }
    if (body < 2 || message[0] != 'N') return;
    const char type = message[1];
    if (isMessageTraceOn()) {
        std::printf("Router Interpreter RX: %.*s\n", int(length - 2), message + 2);
        std::fflush(stdout);
    }
    // The fields end before the checksum digits.
    dispatch(type, message + 2, body - 2);
}

void RouterInterpreter::dispatch(char type, const char* text, size_t length) {
    const RouterMessageFields fields(text, length);
    const auto at = [&](size_t i) { return i < length ? text[i] : '\0'; };
    const char c1 = at(0), c2 = at(1), c4 = at(3);
    const bool steps = type == '0';
    if (c1 == 'N' && c2 == 'Q' && (c4 == 'S' || c4 == 'D')) {
        parseNames(c4 == 'S', type, fields);
        if (steps) mRouter.stepMessageState();
    } else if (c1 == 'D' && c2 == 'Q') {
        RouterDestinationStatus status;
        if (!parseDestinationStatus(fields, status)) return;
        mRouter.applyDestinationStatus(status);
        if (steps) mRouter.stepMessageState();
    } else if (c1 == 'K' && c2 == 'B' && c4 == 'E') {
        mRouter.stepMessageState();
    } else if (c1 == 'K' && c2 == 'B' && c4 == 'F') {
        uint32_t flags = 0;
        if (fields.count < 3 || !parseHex(fields.start[2], fields.length[2], 4, flags)) return;
        if (flags & 0x10) mRouter.setSourceNamesChanged();
        if (flags & 0x04) mRouter.setDestinationNamesChanged();
        mRouter.stepMessageState();
    } else if (c1 == 'K' && c2 == 'B' && (c4 == 'f' || c4 == 'N')) {
        // Answered flags reset and notifications: nothing to do.
    } else if (c1 == 'E' && c2 == 'R') {
        uint32_t code = 0;
        if (fields.count < 2 || !parseHex(fields.start[1], fields.length[1], 2, code)) return;
        if (code == 0x00) {
            mRouter.stepMessageState();
            traceLine("Router Interpereter: Lvl4Ack\n");
        } else if (code == 0x01) {
            traceLine("Router Interpreter: DirectedResponse\n");
        } else if (code == 0x42) {
            if (fields.count < 4) return;
            char destination[9];
            copyName(destination, fields.start[3], fields.length[3]);
            mRouter.destinationError(destination);
        } else if (isMessageTraceOn()) {
            std::printf("Router Interpreter: received ER type 0x%02x\n", unsigned(code));
            std::fflush(stdout);
        }
    } else {
        traceLine("Router Interpreter: message not parsed\n");
    }
}

void RouterInterpreter::parseNames(bool sources, char, const RouterMessageFields& fields) {
    long count = 0;
    if (fields.count < 3 || !parseDecimal(fields.start[2], fields.length[2], count)) return;
    CKeyedListObj& list = sources ? mRouter.getSourceNames() : mRouter.getDestinationNames();
    CListGuard guard(list);
    int f = 3;
    for (long entry = 0; entry < count && f < fields.count; ++entry) {
        uint32_t number = 0;
        const bool read = f + 2 < fields.count && fields.length[f + 1] > 0 &&
                          parseHex(fields.start[f + 2], fields.length[f + 2], 8, number);
        if (!read) {
            traceLine("Router Interpreter: Bad data in new router source list\n");
            f += 1;
            continue;
        }
        char name[9];
        copyName(name, fields.start[f], fields.length[f]);
        CListItemNames item;
        item.setName(name);
        list.insert(0, &item);
        f += 3;
    }
}

bool RouterInterpreter::parseDestinationStatus(const RouterMessageFields& fields, RouterDestinationStatus& status) {
    long count = 0;
    if (fields.count < 3 || !parseDecimal(fields.start[2], fields.length[2], count)) return false;
    copyName(status.destination, fields.start[1], fields.length[1]);
    if (count == 0) {
        status.count = 1;
        std::strcpy(status.entries[0].source, "No Src");
        std::strcpy(status.entries[0].owner, "00000001");
        status.entries[0].protectedFlag = false;
        return true;
    }
    // A record holds 32 entries; more announced are not read.
    const int entries = count > RouterDestinationStatus::kMaxEntries ? RouterDestinationStatus::kMaxEntries
                                                                       : int(count);
    int f = 3;
    for (int e = 0; e < entries; ++e, f += 6) {
        if (f + 3 >= fields.count || fields.length[f] == 0 || fields.length[f + 1] == 0) return false;
        RouterDestinationStatus::Entry& entry = status.entries[e];
        entry.protectedFlag = fields.start[f][0] == 'P';
        copyName(entry.source, fields.start[f + 2], fields.length[f + 2]);
        if (!parseWord(fields.start[f + 3], fields.length[f + 3], entry.owner)) return false;
    }
    status.count = entries;
    return true;
}
