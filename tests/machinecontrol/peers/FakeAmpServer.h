// A video server's AMP port for tests: a real TCP listener on port 3811 of
// a loopback address of the test process's own, answering each request
// line with the next scripted reply and logging every request.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace amptest {

// A loopback address no other test process uses (its port slot).
inline std::string ownLoopback() {
    const int slot = testsupport::portSlot();
    return "127." + std::to_string(1 + ((slot >> 8) & 0x7F)) + "." + std::to_string(slot & 0xFF) + ".1";
}

// A host socket's non-blocking connect to port 3811 of address, left
// pending or queued: fills a listener's backlog.
inline int connectWithoutWaiting(const std::string& address) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3811);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

// One answer: first is sent at once, rest after delayMs; close drops the
// connection after them. An empty answer without close is silence.
struct Reply {
    std::string first;
    std::string rest;
    int delayMs = 0;
    bool close = false;
};

class FakeAmpServer {
public:
    explicit FakeAmpServer(const std::string& address, int backlog = 4, bool acceptConnections = true)
        : mAccepting(acceptConnections) {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(3811);
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        mBound = ::bind(mListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(mListener, backlog) == 0;
        if (mAccepting) mThread = std::thread([this] { run(); });
    }
    ~FakeAmpServer() {
        mStop = true;
        if (mThread.joinable()) mThread.join();
        for (std::thread& t : mConnections) t.join();
        ::close(mListener);
    }
    bool bound() const { return mBound; }
    void script(std::vector<Reply> replies) {
        std::lock_guard<std::mutex> l(mMutex);
        for (Reply& r : replies) mScript.push_back(std::move(r));
    }
    // Answers each request line while no scripted reply is left (a channel
    // model's reply, for one).
    void respond(std::function<std::string(const std::string&)> responder) {
        std::lock_guard<std::mutex> l(mMutex);
        mResponder = std::move(responder);
    }
    // Connections served side by side, each line answered by the responder
    // with the connection's number (0 for the first accepted); a server of
    // several channels, each client on a connection of its own.
    void respondPerConnection(std::function<std::string(int, const std::string&)> responder) {
        std::lock_guard<std::mutex> l(mMutex);
        mPerConnection = std::move(responder);
    }
    // Bytes sent at once after the next connection is accepted, unasked.
    void greet(const std::string& bytes) {
        std::lock_guard<std::mutex> l(mMutex);
        mGreeting = bytes;
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> l(mMutex);
        return mRequests;
    }
    // Everything the peer sent, lines or not.
    std::string received() {
        std::lock_guard<std::mutex> l(mMutex);
        return mReceived;
    }

private:
    void run() {
        while (!mStop) {
            pollfd p{mListener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(mListener, nullptr, nullptr);
            if (c < 0) continue;
            bool sideBySide = false;
            {
                std::lock_guard<std::mutex> l(mMutex);
                sideBySide = bool(mPerConnection);
            }
            const int index = mAccepted++;
            if (sideBySide) {
                mConnections.emplace_back([this, c, index] {
                    serve(c, index);
                    ::close(c);
                });
                continue;
            }
            serve(c, index);
            ::close(c);
        }
    }
    void serve(int c, int index) {
        std::string greeting;
        {
            std::lock_guard<std::mutex> l(mMutex);
            greeting.swap(mGreeting);
        }
        if (!greeting.empty()) ::send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        std::string line;
        while (!mStop) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char b[4096];
            const ssize_t n = ::recv(c, b, sizeof b, 0);
            if (n <= 0) return;
            // This connection's answers, in the order of its lines.
            std::deque<Reply> pending;
            for (ssize_t i = 0; i < n; ++i) {
                line += b[i];
                std::lock_guard<std::mutex> l(mMutex);
                mReceived += b[i];
                if (b[i] != '\n') continue;
                mRequests.push_back(line);
                line.clear();
                if (!mScript.empty()) {
                    pending.push_back(mScript.front());
                    mScript.pop_front();
                } else if (mPerConnection) {
                    pending.push_back(Reply{mPerConnection(index, mRequests.back()), "", 0, false});
                } else if (mResponder) {
                    pending.push_back(Reply{mResponder(mRequests.back()), "", 0, false});
                }
            }
            for (const Reply& r : pending) {
                if (!r.first.empty()) ::send(c, r.first.data(), r.first.size(), MSG_NOSIGNAL);
                if (!r.rest.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
                    ::send(c, r.rest.data(), r.rest.size(), MSG_NOSIGNAL);
                }
                if (r.close) return;
            }
        }
    }

    int mListener = -1;
    bool mBound = false;
    bool mAccepting;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::deque<Reply> mScript;
    std::vector<std::string> mRequests;
    std::string mReceived, mGreeting;
    std::function<std::string(const std::string&)> mResponder;
    std::function<std::string(int, const std::string&)> mPerConnection;
    int mAccepted = 0;
    // Connections served side by side; joined when the server goes.
    std::vector<std::thread> mConnections;
    std::thread mThread;
};

}  // namespace amptest
