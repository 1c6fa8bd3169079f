// The router's text protocol: builds the commands, frames and writes them
// on the sending thread, and on the receiving thread reassembles the byte
// stream into messages, checks them and hands each reply to router control.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "devices/router/RouterComm.h"

class CFrFeatureLogicalRouter;
struct RouterMessageFields;

// What a "DQ" reply says of one destination.
struct RouterDestinationStatus {
    static constexpr int kMaxEntries = 32;
    struct Entry {
        char source[9];
        char owner[9];
        bool protectedFlag;
    };
    char destination[9];
    int count;
    Entry entries[kMaxEntries];
};

class RouterInterpreter {
public:
    // The longest text one frame carries, and the pending message's room.
    static constexpr size_t kMaxText = 113;
    static constexpr size_t kMaxPending = 512;
    static constexpr size_t kReadSize = 512;

    explicit RouterInterpreter(CFrFeatureLogicalRouter& router);
    virtual ~RouterInterpreter();

    bool connect(const char* address, uint16_t port);
    void disconnect();
    RouterComm& getSocket() { return mSocket; }
    const RouterComm& getSocket() const { return mSocket; }

    // Into router control's send queue. Refused, with a printed line, when
    // the text holds a byte below 0x20 other than the field TAB or is longer
    // than a frame carries; a full or closed queue refuses too.
    bool queue(const std::string& text);

    void enableAcknowledge() { queue("BK\tE\tON"); }
    void querySourceNames() { queue("QN\tS"); }
    void queryDestinationNames() { queue("QN\tD"); }
    void forceDestinationStatus() { queue("BK\tD"); }
    void resetFlags() { queue("BK\tf\tFFFF"); }
    void queryFlags() { queue("BK\tF"); }
    void queryDestinations() { queue("QD"); }
    // Names come from panels, files and the configuration: a TAB would add
    // fields and an EOT and SOH a second command, so a name with any byte
    // below 0x20 is refused (printed) and nothing is queued.
    bool queryDestination(const std::string& destination);
    bool take(const std::string& destination, const std::string& source);
    bool protect(const std::string& destination);
    bool unprotect(const std::string& destination);

    // Frames and writes one text (the sending thread).
    bool send(const char* text);
    // One read and every complete message in it (the receiving thread).
    bool receive();
    // The handling of bytes read: framing, reassembly and the replies. The
    // bytes are changed in place (each EOT becomes a zero).
    bool handleBytes(char* data, size_t length);

    void setMessageTrace(bool on) { mMessageTrace.store(on, std::memory_order_relaxed); }
    bool isMessageTraceOn() const { return mMessageTrace.load(std::memory_order_relaxed); }

    // The frame of a text: SOH 'N' '0' text checksum EOT; false when the
    // text does not fit.
    static bool frame(const char* text, size_t length, char* out, size_t capacity, size_t& framed);

    // Counts for watchers: texts queued, texts the sending thread took
    // (sent or dropped), messages handled.
    uint64_t getQueuedCount() const { return mQueued.load(); }
    uint64_t getTakenCount() const { return mTaken.load(); }
    uint64_t getHandledCount() const { return mHandled.load(); }
    uint64_t getSentCount() const { return mSent.load(); }
    void countTaken() { mTaken.fetch_add(1); }
    // The texts queued since the last call, the oldest first (at most the
    // last 256).
    std::vector<std::string> takeJournal();

private:
    bool badData();
    bool refuse();
    void handleMessage(char* message, size_t length);
    void dispatch(char type, const char* text, size_t length);
    void parseNames(bool sources, char type, const RouterMessageFields& fields);
    bool parseDestinationStatus(const RouterMessageFields& fields, RouterDestinationStatus& status);
    void traceLine(const char* text);

    std::atomic<bool> mSocketOpen{false};
    // Set by a new connection on the polling thread; the receiving thread
    // drops its pending message when it sees it.
    std::atomic<bool> mResetPending{false};
    std::atomic<bool> mMessageTrace{false};
    CFrFeatureLogicalRouter& mRouter;
    RouterComm mSocket;
    std::mutex mQueueLock;
    char mPending[kMaxPending + 1];
    size_t mPendingLength = 0;
    char mReadBuffer[kReadSize + 1];
    std::atomic<uint64_t> mQueued{0};
    std::atomic<uint64_t> mTaken{0};
    std::atomic<uint64_t> mHandled{0};
    std::atomic<uint64_t> mSent{0};
    std::deque<std::string> mJournal;
};
