// A router's control port for tests: a real TCP listener on a loopback
// address that reads the frame's framed commands, records each with the
// field number the test set, and answers through a reply function.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace routertest {

// SOH 'N' type text checksum EOT, as a router sends it.
inline std::string framed(const std::string& text, char type = '0', bool lowerCase = false) {
    std::string body = std::string("N") + type + text;
    uint8_t sum = 0;
    for (unsigned char c : body) sum = uint8_t(sum + c);
    char digits[3];
    std::snprintf(digits, sizeof digits, lowerCase ? "%02x" : "%02X", unsigned(uint8_t(-sum)));
    return "\x01" + body + digits + "\x04";
}

struct Received {
    std::string text;
    int field;
};

class FakeRouter {
public:
    // reply: the texts answered to one command (each framed as type '0').
    using Reply = std::function<std::vector<std::string>(const std::string&)>;

    FakeRouter(const char* address, int port, Reply reply = nullptr) : mReply(std::move(reply)) {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        mBound = ::bind(mListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(mListener, 4) == 0;
        mThread = std::thread([this] { serve(); });
    }
    ~FakeRouter() {
        mStop.store(true);
        mThread.join();
        if (mClient >= 0) ::close(mClient);
        ::close(mListener);
    }
    bool isBound() const { return mBound; }
    void setField(int field) { mField.store(field); }
    // While held, what the frame sends waits unread, so no answer can come
    // before the test lets it.
    void holdReplies(bool hold) { mHold.store(hold); }
    void setReply(Reply reply) {
        std::lock_guard<std::mutex> lock(mMutex);
        mReply = std::move(reply);
    }
    // Raw bytes to the connected frame.
    bool write(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mClient < 0) return false;
        return ::send(mClient, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Drops the connection (reset: with an RST); the serving thread closes
    // the descriptor, so that no call of its meets a reused number.
    void closeClient(bool reset) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mClient < 0) return;
            if (reset) {
                linger l{1, 0};
                ::setsockopt(mClient, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            mCloseAsked = true;
        }
        while (isConnected() && !mStop.load()) std::this_thread::yield();
    }
    bool isConnected() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mClient >= 0;
    }
    int accepted() const { return mAccepted.load(); }
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    void clearReceived() {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.clear();
    }
    uint64_t receivedCount() const { return mReceivedCount.load(); }
    uint64_t repliedCount() const { return mReplied.load(); }

private:
    void serve() {
        std::string stream;
        char buffer[1024];
        while (!mStop.load()) {
            int client;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                if (mCloseAsked && mClient >= 0) {
                    ::close(mClient);
                    mClient = -1;
                }
                mCloseAsked = false;
                client = mClient;
            }
            if (client >= 0 && mHold.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            pollfd p{client >= 0 ? client : mListener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (client < 0) {
                const int c = ::accept(mListener, nullptr, nullptr);
                if (c < 0) continue;
                std::lock_guard<std::mutex> lock(mMutex);
                mClient = c;
                stream.clear();
                mAccepted.fetch_add(1);
                continue;
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                std::lock_guard<std::mutex> lock(mMutex);
                if (mClient == client) {
                    ::close(mClient);
                    mClient = -1;
                }
                continue;
            }
            stream.append(buffer, size_t(n));
            for (size_t end; (end = stream.find('\x04')) != std::string::npos;) {
                const std::string frame = stream.substr(0, end);
                stream.erase(0, end + 1);
                // SOH 'N' '0' text checksum.
                const std::string text = frame.size() >= 5 ? frame.substr(3, frame.size() - 5) : std::string();
                std::vector<std::string> answers;
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    mReceived.push_back({text, mField.load()});
                    if (mReply) answers = mReply(text);
                }
                std::string out;
                for (const std::string& a : answers) out += framed(a);
                if (!out.empty()) ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
                mReplied.fetch_add(answers.size());
                mReceivedCount.fetch_add(1);
            }
        }
    }

    Reply mReply;
    int mListener = -1;
    int mClient = -1;
    bool mBound = false;
    bool mCloseAsked = false;
    std::mutex mMutex;
    std::vector<Received> mReceived;
    std::atomic<int> mField{0};
    std::atomic<int> mAccepted{0};
    std::atomic<uint64_t> mReceivedCount{0};
    std::atomic<uint64_t> mReplied{0};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mHold{false};
    std::thread mThread;
};

// A router that answers every command of the message state machine as a
// router does.
inline std::vector<std::string> answerAll(const std::string& text) {
    if (text == "BK\tE\tON") return {"KB\tE\tON"};
    if (text == "QN\tS") return {"NQ\tS\t02\tCAM1\tX\t1\tVTR3\tX\t2\t"};
    if (text == "QN\tD") return {"NQ\tD\t01\tDESTA\tX\t1\t"};
    if (text == "BK\tD") return {"ER\t00\t"};
    if (text == "BK\tf\tFFFF") return {"ER\t00\t"};
    if (text == "BK\tF") return {"KB\tF\t0000"};
    if (text == "QD") return {"DQ\tDESTA\t1\t-\t-\tCAM1\tOWNER1\t-\t-"};
    return {};
}

}  // namespace routertest
