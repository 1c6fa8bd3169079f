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
#include <memory>
#include <string>
#include <vector>

#include "tests/frame/MainChild.h"
#include "tests/frame/RavelnetBytes.h"
#include "tests/support/Resends.h"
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
    // Asks until an answer comes; again, every 250 ms, only while the
    // program's client had not yet bound its port or a datagram was
    // dropped at either end. "" when none came within ms. A resend may be
    // answered too, late on a loaded machine, and an answer to this ask's
    // resends may still come during the next: an ask is told apart by what
    // its answer holds, and an answer that `ours` does not take belongs to
    // another ask and is passed over.
    Bytes ask(const Bytes& d, const std::function<bool(const Bytes&)>& ours, int ms = 60000) {
        return askFor(d, ours, ms, false);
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
        return askFor(ravelnetbytes::item(1, list),
                      [&](const Bytes& r) { return ravelnetbytes::answersDiscovery(r, items); }, ms, true);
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
    using Clock = std::chrono::steady_clock;
    // A discovery's answer sleeps a time of the device's own, and the
    // program answers none of the same requester's discoveries anew for
    // as long again after it: a discovery sent within the time the last one
    // took to be answered may go unanswered, and goes again.
    Bytes askFor(const Bytes& d, const std::function<bool(const Bytes&)>& ours, int ms, bool discovery) {
        const uint16_t port = ntohs(mTo.sin_port);
        testsupport::ResendRule rule;
        rule.step = std::string(discovery ? "the tool's discovery" : "the tool's ask") + " at port " +
                    std::to_string(port);
        rule.causes = {testsupport::udpNotYetOpen(port), testsupport::udpDrops(port),
                       testsupport::udpDrops(uint16_t(testsupport::ravelnetReplyPort()))};
        Clock::time_point sent{};
        if (discovery) {
            const auto early = std::make_shared<bool>(false);
            rule.causes.push_back(
                {[this, early] { *early = Clock::now() - mAnsweredAt < mAnswerTook; },
                 [this, early]() -> std::string {
                     return *early ? "sent within " +
                                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            mAnswerTook)
                                                            .count()) +
                                         " ms of the last discovery's answer"
                                   : "";
                 }});
        }
        Bytes answer;
        const auto answered = [&] {
            for (Bytes r = reply(0); !r.empty(); r = reply(0))
                if (ours(r)) {
                    answer = r;
                    return true;
                }
            return false;
        };
        testsupport::sendUntil(
            [&](int) {
                sent = Clock::now();
                send(d);
            },
            answered, rule, ms, 250);
        if (discovery && !answer.empty()) {
            mAnsweredAt = Clock::now();
            mAnswerTook = mAnsweredAt - sent;
        }
        return answer;
    }

    int mRequests = -1;
    int mReplies = -1;
    sockaddr_in mTo{};
    Clock::time_point mAnsweredAt{};
    Clock::duration mAnswerTook{};
};

}  // namespace ravelnettool
