// The network configuration tool as the process tests drive it: a UDP peer
// on an address of the test's own (the system has no client of the
// protocol), asking at the program's request port and taking the answers
// on the reply port there.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/frame/MainChild.h"
#include "tests/frame/RavelnetBytes.h"
#include "tests/support/TestSupport.h"

namespace ravelnettool {

using ravelnetbytes::Bytes;

class ToolPeer {
public:
    explicit ToolPeer(const std::string& address) {
        mRequests = mainchild::ravelnetRequester(address, &mTo);
        sockaddr_in at;
        mReplies = mainchild::boundSocket(address, uint16_t(testsupport::ravelnetReplyPort()), &at);
    }
    ~ToolPeer() {
        if (mRequests >= 0) close(mRequests);
        if (mReplies >= 0) close(mReplies);
    }
    bool ready() const { return mRequests >= 0 && mReplies >= 0; }
    void send(const Bytes& d) {
        sendto(mRequests, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&mTo), sizeof mTo);
    }
    // The next answer within ms and the test's time ("" when none came).
    Bytes reply(int ms) {
        pollfd p{mReplies, POLLIN, 0};
        if (poll(&p, 1, testsupport::withinTestTime(ms)) != 1) return "";
        char buf[2048];
        ssize_t n = recv(mReplies, buf, sizeof buf, 0);
        return n > 0 ? Bytes(buf, size_t(n)) : "";
    }
    // Asks until an answer comes (the client may still be binding its port),
    // sending again every 250 ms; "" when none came within ms. Each resend
    // may be answered, late on a loaded machine, and an answer to this ask's
    // resends may still come during the next: an ask is told apart by what
    // its answer holds, and an answer that `ours` does not take belongs to
    // another ask and is passed over.
    Bytes ask(const Bytes& d, const std::function<bool(const Bytes&)>& ours, int ms = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
        do {
            send(d);
            for (Bytes r = reply(250); !r.empty(); r = reply(0))
                if (ours(r)) return r;
        } while (std::chrono::steady_clock::now() < end);
        return "";
    }
    // The same, the answer the first starting with `kind`: for a request
    // whose answer no other ask's answer starts with.
    Bytes ask(const Bytes& d, const Bytes& kind = "", int ms = 60000) {
        return ask(d, [&](const Bytes& r) { return r.compare(0, kind.size(), kind) == 0; }, ms);
    }
    // A discovery of the items in that order, and its answer: the header and
    // the identity item holding exactly those items in that order, so that
    // discoveries of different lists tell their answers apart.
    Bytes discover(const std::vector<unsigned>& items, int ms = 60000) {
        Bytes list;
        for (unsigned t : items) list += ravelnetbytes::u16(t);
        return ask(ravelnetbytes::item(1, list),
                   [&](const Bytes& r) { return ravelnetbytes::answersDiscovery(r, items); }, ms);
    }
    // The next answer starting with `kind` within ms, others passed over.
    Bytes replyOf(const Bytes& kind, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return "";
            Bytes r = reply(int(left));
            if (r.empty()) return "";
            if (r.compare(0, kind.size(), kind) == 0) return r;
        }
    }

private:
    int mRequests = -1;
    int mReplies = -1;
    sockaddr_in mTo{};
};

}  // namespace ravelnettool
