#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include <cstdarg>

namespace rdptest {

using Clock = std::chrono::steady_clock;
using testsupport::msBetween;

// ---- sockets, reports, messages ----

Udp::Udp(uint16_t p, uint32_t address) {
    s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    ws::sockaddr_in a = loopback(p, address);
    EXPECT_EQ(0, ws::bind(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a)) << "port " << p;
}

void Udp::send(uint16_t to, const Bytes& b) const {
    ws::sockaddr_in a = loopback(to);
    ws::sendto(s, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0,
               reinterpret_cast<ws::sockaddr*>(&a), sizeof a);
}

Bytes Udp::recv(int ms, uint16_t* from) const {
    ms = testsupport::withinTestTime(ms);
    ws::fd_set set;
    ws::FD_ZERO(&set);
    ws::FD_SET(s, &set);
    ws::timeval t{ms / 1000, (ms % 1000) * 1000};
    if (from) *from = 0;
    if (ws::select(0, &set, nullptr, nullptr, &t) <= 0) return {};
    Bytes b(2000);
    ws::sockaddr_in a{};
    int len = sizeof a;
    int n = ws::recvfrom(s, reinterpret_cast<char*>(b.data()), 2000, 0, reinterpret_cast<ws::sockaddr*>(&a), &len);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (from) *from = ws::ntohs(a.sin_port);
    return b;
}

void Reports::report(int level, const char* format, ...) {
    char text[1024];
    va_list a;
    va_start(a, format);
    vsnprintf(text, sizeof text, format, a);
    va_end(a);
    std::lock_guard<std::mutex> g(lock);
    texts.push_back(std::to_string(level) + " " + text);
}

int Reports::count(const std::string& part) {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                          [&](const std::string& t) { return t.find(part) != std::string::npos; }));
}

Bytes setMessage(uint16_t pid, uint8_t priority, uint16_t returnID) {
    CPISetData d;
    d.setPID(pid);
    d.setDID(0x01020304);
    d.setUInt16(7);
    d.mPriority = priority;
    d.mReturnID = returnID;
    Bytes b(64);
    b.resize(d.streamOut(b.data(), 64));
    return b;
}

std::string hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t c : b) {
        std::snprintf(t, sizeof t, "%02X ", c);
        s += t;
    }
    return s;
}

CpiSubscriptionData subscription(uint16_t number, int32_t kind, const Bytes& entries) {
    CpiSubscriptionData d;
    d.mTag1 = number;
    d.mTag2 = 0xAB;
    d.mTag3 = kind;
    d.mRequestKind = 2;
    d.setBlock(entries.data(), static_cast<uint32_t>(entries.size()));
    return d;
}

Bytes connectMessage(int32_t requestType, uint16_t port, const std::string& name, bool nul, uint16_t returnID) {
    CpiConnectData d(requestType, port);
    d.mReturnID = returnID;
    if (!name.empty() || nul)
        d.setBlock(reinterpret_cast<const uint8_t*>(name.c_str()), static_cast<uint32_t>(name.size() + (nul ? 1 : 0)));
    Bytes b(2000);
    b.resize(d.streamOut(b.data(), static_cast<uint32_t>(b.size())));
    return b;
}

// ---- the responder ----

Responder::Responder(Udp& s, std::function<Bytes(const Bytes&)> r, int n) : sock(s), respond(std::move(r)), copies(n) {
    t = std::thread([this] {
        while (!stop) {
            looks.look();
            uint16_t from = 0;
            Bytes d = sock.recv(kLookMs, &from);
            if (d.size() < 4) continue;
            (rdp::getU16(d.data()) == rdp::kSync ? syncs : datas)++;
            Bytes reply = respond(d);
            for (int i = 0; i < copies && !reply.empty(); ++i) sock.send(from, reply);
        }
    });
}

Responder::~Responder() {
    stop = true;
    t.join();
}

testsupport::ResendRule Responder::missedTries(const std::string& step, int triesMs) const {
    testsupport::ResendRule rule;
    rule.step = step;
    // The responder answers any of the write's tries it sees: it misses
    // them all only when held for the whole of them, of which its own wait
    // between looks (which its looks count as a pause) is part.
    rule.pauseMs = triesMs - kLookMs;
    rule.peer = &looks;
    return rule;
}

// ---- what the panel and its link said ----

void RawPanel::LinkTalk::made() {
    std::lock_guard<std::mutex> g(mLock);
    // As if the panel had just sent on the link and been answered.
    mLastSent = Clock::now();
    answeredLocked();
}

void RawPanel::LinkTalk::answered() {
    std::lock_guard<std::mutex> g(mLock);
    answeredLocked();
}

void RawPanel::LinkTalk::answeredLocked() {
    mAnswered = Clock::now();
    mHeardUntil = mLastSent;
    mFirstTry = {};
}

void RawPanel::LinkTalk::sent() {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(mLock);
    mLastSent = now;
    if (mFirstTry == testsupport::SteadyTime{} && mAnswered != testsupport::SteadyTime{}) mFirstTry = now;
}

testsupport::SteadyTime RawPanel::LinkTalk::answeredAt() const {
    std::lock_guard<std::mutex> g(mLock);
    return mAnswered;
}

int RawPanel::LinkTalk::silenceBeforeFirstTryMs() const {
    std::lock_guard<std::mutex> g(mLock);
    if (mFirstTry == testsupport::SteadyTime{} || mHeardUntil == testsupport::SteadyTime{}) return 0;
    return msBetween(mHeardUntil, mFirstTry);
}

// ---- the panel's exchanges ----

bool RawPanel::check(bool equal, const std::string& text) {
    if (equal) return true;
    if (quiet)
        answered = false;
    else
        ADD_FAILURE() << text;
    return false;
}

void RawPanel::exchange(uint16_t to, const Bytes& out, const Bytes& expected, int ms, bool pastSyncAnswers) {
    std::lock_guard<std::mutex> g(mSendLock);
    tx.send(to, out);
    sent(to == link);
    uint16_t from = 0;
    Bytes got = takeAnswer(ms, &from);
    while (pastSyncAnswers && got == msg(rdp::kAck, 0) && expected != got) got = takeAnswer(ms, &from);
    if (!got.empty() && from == link) mTalk.answered();
    check(hex(got) == hex(expected), unequal(hex(got), hex(expected)) + " after " + hex(out));
    check(from == to, "answer from port " + std::to_string(from) + ", expected " + std::to_string(to));
}

uint16_t RawPanel::connectWhenOpen(uint16_t connectPort, const std::string& name) {
    mConnectPort = connectPort;
    mName = name;
    mLoggedIn = false;
    return connectAgain();
}

void RawPanel::request(uint16_t connectPort, const std::string& name) {
    startReceiver();
    mReplyFrom = uint16_t(connectPort + 1);
    exchange(connectPort, msg(rdp::kSync, 0), msg(rdp::kAck, 0));
    exchange(connectPort, msg(rdp::kData, 1, connectMessage(1, 0, name)), msg(rdp::kAck, 1));
}

uint16_t RawPanel::takeReply(uint16_t connectPort, const std::string& name, int ms) {
    const Bytes data = takeData(uint16_t(connectPort + 1), ms);
    if (data.empty()) return 0;
    if (!check(data.size() >= 20u, "a reply of " + std::to_string(data.size()) + " bytes")) return 0;
    const uint16_t port = rdp::getU16(data.data() + 18);
    const std::string want = hex(msg(rdp::kData, 1, connectMessage(2, port, name)));
    check(hex(data) == want, unequal(hex(data), want));
    // A frame that handed out more pairs would bind ports of the
    // services' part of the slot.
    check(port == 0 || testsupport::isSlotPanelPort(port),
          "port " + std::to_string(port) + " handed out, beyond the slot's " +
              std::to_string(testsupport::slot::kPanelPairs) + " panel pairs from " +
              std::to_string(testsupport::panelFirstPort()));
    return port;
}

void RawPanel::acknowledge(uint16_t port) {
    link = port;
    mLinkLost = false;
    mTalk.made();
    exchangeOnLink(msg(rdp::kSync, 0), msg(rdp::kAck, 0));
    exchangeOnLink(msg(rdp::kData, nextNumber, connectMessage(3, port, "", false)), msg(rdp::kAck, nextNumber));
    ++nextNumber;
}

void RawPanel::exchangeOnLink(const Bytes& out, const Bytes& expected) {
    std::lock_guard<std::mutex> g(mSendLock);
    const uint16_t to = link;
    tx.send(to, out);
    sent();
    uint16_t from = 0;
    const Bytes got = awaitAnswer(&from);
    check(hex(got) == hex(expected), unequal(hex(got), hex(expected)) + " after " + hex(out));
    check(from == to, "answer from port " + std::to_string(from) + ", expected " + std::to_string(to));
}

uint16_t RawPanel::connect(uint16_t connectPort, const std::string& name, bool ack) {
    request(connectPort, name);
    const uint16_t port = takeReply(connectPort, name);
    if (ack && port) acknowledge(port);
    return port;
}

bool RawPanel::linkAnswers(int ms) {
    std::lock_guard<std::mutex> g(mSendLock);
    return probe(ms);
}

void RawPanel::sendOnLink(const Bytes& payload) {
    for (;;) {
        const uint16_t number = nextNumber++;
        std::unique_lock<std::mutex> g(mSendLock);
        tx.send(link, msg(rdp::kData, number, payload));
        sent();
        uint16_t from = 0;
        const Bytes got = awaitAnswer(&from);
        if (got.empty() && mLinkLost && reconnectable()) {
            g.unlock();
            if (linkLossExplained("data " + std::to_string(number)) && connectAgain() != 0) continue;
            g.lock();
        }
        check(hex(got) == hex(msg(rdp::kAck, number)),
              unequal(hex(got), hex(msg(rdp::kAck, number))) + " after data " + std::to_string(number) + ": " +
                  hex(payload));
        check(from == link, "answer from port " + std::to_string(from) + ", expected " + std::to_string(link));
        return;
    }
}

Bytes RawPanel::loginAsEIC() {
    CpiEventData login(1206, CDeviceID(kDIDSystem, 7, 0, 0));
    login.mReturnID = 0x1206;
    const Bytes answer = call(login);
    mLoggedIn = !answer.empty();
    return answer;
}

Bytes RawPanel::call(CpiData& message) {
    for (int attempt = 0;; ++attempt) {
        const uint16_t before = link;
        send(message);
        const Bytes answer = takeFromLink();
        if (!answer.empty() || link == before || link == 0 || attempt == 2) return answer;
    }
}

void RawPanel::send(CpiData& message) {
    Bytes wire(1024);
    wire.resize(message.streamOut(wire.data(), static_cast<uint32_t>(wire.size())));
    sendOnLink(wire);
}

Bytes RawPanel::takeFromLink(int ms) {
    const Bytes d = takeData(uint16_t(link + 1), ms, true);
    if (d.empty() && mLinkLost && reconnectable() && linkLossExplained("the take of the frame's message"))
        connectAgain();
    return d.size() < 4 ? Bytes{} : Bytes(d.begin() + 4, d.end());
}

Bytes RawPanel::takeData(uint16_t expectedFrom, int ms, bool endAtLoss) {
    startReceiver();
    std::unique_lock<std::mutex> lock(mReceived);
    if (!mArrived.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return !mQueue.empty() || (endAtLoss && mLinkLost); }) ||
        mQueue.empty())
        return {};
    const Received r = mQueue.front();
    mQueue.pop_front();
    lock.unlock();
    if (r.bytes.size() >= 4) check(r.from == expectedFrom, "data from port " + std::to_string(r.from));
    return r.bytes;
}

bool RawPanel::silentFor(int ms) {
    startReceiver();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return mDatagrams.load() == 0;
}

void RawPanel::switchOff() {
    mStop = true;
    if (mReceiver.joinable()) mReceiver.join();
    if (mKeeper.joinable()) mKeeper.join();
}

// ---- connecting again ----

void RawPanel::forget() {
    link = 0;
    mLinkLost = false;
    {
        std::lock_guard<std::mutex> g(mReceived);
        mQueue.clear();
        mLastNumber.clear();
    }
    std::lock_guard<std::mutex> g(mSendLock);
    while (!tx.recv(0).empty()) {
    }
}

uint16_t RawPanel::connectAgain() {
    mConnecting = true;
    const uint16_t port = connectAndLogIn();
    mConnecting = false;
    return port;
}

uint16_t RawPanel::connectAndLogIn() {
    const bool wasQuiet = quiet;
    std::string problem = "no connect port answered";
    uint16_t port = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(kOpenMs));
    testsupport::Resends tries(connectRule());
    for (int attempt = 0; port == 0 && Clock::now() < end; ++attempt) {
        if (attempt > 0) {
            tries.waited();
            connectFailed(tries.rule());
            const std::string why = tries.causeWithin(2000);
            if (why.empty()) {
                quiet = wasQuiet;
                tries.lost(problem);
                return 0;
            }
            std::fprintf(stderr, "test: %s again: %s (%s)\n", tries.rule().step.c_str(), problem.c_str(),
                         why.c_str());
        }
        if (link != 0 || attempt > 0) forget();
        quiet = true;
        answered = true;
        tries.sending();
        port = connectOnce(mConnectPort, mName, end, problem);
    }
    quiet = wasQuiet;
    if (port == 0) {
        check(false, "the panel could not connect to port " + std::to_string(mConnectPort) + ": " + problem);
        return 0;
    }
    mLinkTries.reset(new testsupport::Resends(linkRule()));
    mLinkTries->sending();
    if (mLoggedIn) {
        CpiEventData login(1206, CDeviceID(kDIDSystem, 7, 0, 0));
        login.mReturnID = 0x1206;
        check(!call(login).empty(), "the panel's login after connecting again went unanswered");
    }
    return port;
}

std::vector<std::function<std::string()>> RawPanel::frameTexts() const {
    if (frameSaid) return {frameSaid};
    return {};
}

testsupport::Cause RawPanel::linkDroppedSilent() {
    return {nullptr, [this]() -> std::string {
                // Measured before the try that met the link: a try the
                // frame lost cannot have made the panel silent before it.
                const int silent = mTalk.silenceBeforeFirstTryMs();
                if (silent < frameKeepsSilentMs) return "";
                return "the panel sent its link nothing for " + std::to_string(silent) + " ms, as long as the " +
                       std::to_string(frameKeepsSilentMs) + " ms the frame keeps a silent link";
            }};
}

// Each cause here comes before the connection's loss, never from it:
//  - "CCommsMgrTask::makeConnection: " is the comms manager's refusal of
//    the request, printed before any link or reply is made;
//  - "Error sending the connect reply to <name>" is its give-up of the
//    reply whose five 40 ms tries the panel's acknowledgement missed,
//    printed before it tears the new link down;
//  - "CConnectMonitorTask::run(): cannot make the new connection!" follows
//    either of those as the monitor drops the request.
// The frame's loss of the new link ("Connection lost") is no cause: the
// frame drops a link only when it heard nothing on it for its keeping time,
// which a connect whose reply or acknowledgement was lost brings about by
// itself; the panel's own silence on the link for that long, measured before
// its first datagram to it, is the cause that text would stand for. The
// datagrams the kernel dropped at the panel's and the connect port's
// sockets (and the new link's, once the reply named it), and the test's own
// holding of the reply's acknowledgement are measured apart from the try.
testsupport::ResendRule RawPanel::connectRule() {
    testsupport::ResendRule rule;
    rule.step = "the connection of panel " + mName + " on port " + std::to_string(mConnectPort);
    rule.said = frameTexts();
    const std::shared_ptr<int> held = std::make_shared<int>(0);
    rule.causes = {testsupport::udpDrops(mConnectPort), testsupport::udpDrops(uint16_t(mConnectPort + 1)),
                   testsupport::udpDrops(sendPort), testsupport::udpDrops(uint16_t(sendPort + 1)),
                   {[this, held] { *held = mRepliesHeld.load(); },
                    [this, held]() -> std::string {
                        return mRepliesHeld.load() > *held ? "the test held the panel's acknowledgement" : "";
                    }},
                   {nullptr, [this, silent = linkDroppedSilent()]() -> std::string {
                        if (!mHeardReply) return "";
                        for (const testsupport::Cause& c : mLinkDrops)
                            if (std::string why = c.since(); !why.empty()) return why;
                        return silent.since();
                    }}};
    return rule;
}

void RawPanel::connectFailed(testsupport::ResendRule& rule) const {
    rule.refusals = {"Error sending the connect reply to " + mName,
                     "CConnectMonitorTask::run(): cannot make the new connection!"};
    // A reply heard: the request was not refused.
    if (!mHeardReply) rule.refusals.push_back("CCommsMgrTask::makeConnection: ");
    // Nothing before the frame had the request is about it.
    rule.after = mRequestSent;
    rule.pauseMs = mAttemptStallMs;
}

// The link's loss comes from the frame's (a link it dropped, which the
// panel's measured silence before its next datagram shows; a datagram the
// kernel dropped) or from a stall of the host as long as the wait that found
// the loss. The frame's "Connection lost" is no cause: it prints it only
// after hearing nothing for its keeping time, which a link that lost the
// panel's tries brings about by itself.
testsupport::ResendRule RawPanel::linkRule() {
    testsupport::ResendRule rule;
    rule.step = "the link of panel " + mName + " on port " + std::to_string(link);
    rule.causes = {testsupport::udpDrops(link), testsupport::udpDrops(uint16_t(link + 1)),
                   testsupport::udpDrops(sendPort), testsupport::udpDrops(uint16_t(sendPort + 1)),
                   linkDroppedSilent()};
    return rule;
}

bool RawPanel::linkLossExplained(const std::string& during) {
    if (!mLinkTries) return true;
    mLinkTries->waited();
    testsupport::ResendRule& rule = mLinkTries->rule();
    // Only what came after the link last answered explains its loss.
    rule.after = mTalk.answeredAt();
    rule.pauseMs = mLossStallMs.load();
    const std::string why = mLinkTries->causeWithin(2000);
    if (why.empty()) {
        mLinkTries->lost("it answered nothing during " + during);
        return false;
    }
    std::fprintf(stderr, "test: %s lost during %s: %s\n", rule.step.c_str(), during.c_str(), why.c_str());
    return true;
}

uint16_t RawPanel::connectOnce(uint16_t connectPort, const std::string& name, Clock::time_point end,
                               std::string& problem) {
    startReceiver();
    mReplyFrom = uint16_t(connectPort + 1);
    mRequestSent = {};
    mHeardReply = false;
    mLinkDrops.clear();
    // Until the request went, no stall explains anything: a SYNC waits in
    // the connect port's socket for its reader, which reads without end.
    mAttemptStallMs = 0;
    Bytes answer;
    {
        std::lock_guard<std::mutex> g(mSendLock);
        // A port that was not yet open when the SYNC went, and the datagrams
        // the kernel dropped, are measured as the SYNC goes and after: no
        // SYNC the frame lost brings them about.
        testsupport::ResendRule rule;
        rule.step = "the SYNC of panel " + name + " on connect port " + std::to_string(connectPort);
        rule.causes = {testsupport::udpNotYetOpen(connectPort), testsupport::udpDrops(connectPort),
                       testsupport::udpDrops(sendPort)};
        testsupport::Resends syncs(rule);
        while (answer.empty() && Clock::now() < end) {
            syncs.sending();
            tx.send(connectPort, msg(rdp::kSync, 0));
            answer = takeAnswer(100);
            if (!answer.empty()) break;
            syncs.waited();
            while (answer.empty() && syncs.cause().empty() && Clock::now() < end) answer = takeAnswer(100);
        }
        if (answer.empty() && syncs.tries() > 0 && !syncs.cause().empty()) {
            problem = "no connect port answered";
            return 0;
        }
        if (answer.empty()) {
            syncs.lost("no answer");
            problem = "the open connect port did not answer its SYNC";
            return 0;
        }
    }
    if (hex(answer) != hex(msg(rdp::kAck, 0))) {
        problem = unequal(hex(answer), hex(msg(rdp::kAck, 0))) + " after a SYNC";
        return 0;
    }
    // The request's acknowledgement and the reply: the connect port's reader
    // and the monitor take the request as it comes, and miss the panel's
    // wait for either only when held for the whole of it.
    mRequestSent = Clock::now();
    mAttemptStallMs = kAnswerMs;
    // A SYNC the port took as it opened may be answered too.
    exchange(connectPort, msg(rdp::kData, 1, connectMessage(1, 0, name)), msg(rdp::kAck, 1), kAnswerMs, true);
    if (!answered) {
        problem = "the connect request was not acknowledged";
        return 0;
    }
    ++mPairsTaken;
    const uint16_t port = takeReply(connectPort, name);
    if (port == 0 || !answered) {
        problem = port == 0 ? "no reply, or port 0 (refused)" : "a wrong reply";
        return 0;
    }
    mHeardReply = true;
    mLinkDrops = {testsupport::udpDrops(port), testsupport::udpDrops(uint16_t(port + 1))};
    for (testsupport::Cause& c : mLinkDrops) c.atSend();
    // The acknowledgement's answers: the link's reader answers a datagram as
    // it comes, and misses the two kLinkAnswerMs the panel waits (probing
    // after the first) only when held for both.
    mAttemptStallMs = 2 * kLinkAnswerMs;
    acknowledge(port);
    if (!answered) {
        problem = "the new link on port " + std::to_string(port) + " did not take the acknowledgement";
        return 0;
    }
    // A probe goes at once and then each second: the link misses them all
    // only when held for the whole kLinkAnswerMs.
    mAttemptStallMs = kLinkAnswerMs;
    if (!linkAnswers()) {
        problem = "the new link on port " + std::to_string(port) + " went silent (the frame gave it up)";
        return 0;
    }
    return port;
}

// ---- the send port ----

Bytes RawPanel::takeAnswer(int ms, uint16_t* from) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int left = msBetween(Clock::now(), end);
        Bytes got = tx.recv(std::max(0, left), from);
        if (got != msg(rdp::kAck, kProbeNumber)) return got;
        if (left <= 0) {
            if (from) *from = 0;
            return {};
        }
    }
}

Bytes RawPanel::awaitAnswer(uint16_t* from) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(kAnswerMs);
    auto probeAt = start + std::chrono::milliseconds(kLinkAnswerMs);
    auto answeredAt = start;
    while (Clock::now() < end) {
        Bytes got = tx.recv(100, from);
        if (got == msg(rdp::kAck, kProbeNumber)) {
            answeredAt = Clock::now();
            mTalk.answered();
            continue;
        }
        if (!got.empty()) {
            if (from && *from == link) mTalk.answered();
            return got;
        }
        const auto now = Clock::now();
        if (now - answeredAt >= std::chrono::milliseconds(2 * kLinkAnswerMs)) {
            // The message waits in the link's socket: a link that answers
            // neither it nor a probe was held (or gone) for the whole wait.
            linkLost(2 * kLinkAnswerMs);
            break;
        }
        if (now >= probeAt) {
            tx.send(link, msg(rdp::kProbe, kProbeNumber));
            sent();
            probeAt = now + std::chrono::milliseconds(kKeepAliveMs);
        }
    }
    if (from) *from = 0;
    return {};
}

bool RawPanel::probe(int ms) {
    const uint16_t to = link;
    if (to == 0) return false;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end && !mStop) {
        tx.send(to, msg(rdp::kProbe, kProbeNumber));
        sent();
        const auto wait = std::min(end, Clock::now() + std::chrono::milliseconds(1000));
        for (;;) {
            const int left = msBetween(Clock::now(), wait);
            if (left <= 0) break;
            if (tx.recv(left) == msg(rdp::kAck, kProbeNumber)) {
                mTalk.answered();
                return true;
            }
        }
    }
    return false;
}

void RawPanel::linkLost(int stallMs) {
    {
        std::lock_guard<std::mutex> r(mReceived);
        mLossStallMs = stallMs;
        mLinkLost = true;
    }
    mArrived.notify_all();
}

int64_t RawPanel::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void RawPanel::sent(bool onLink) {
    mLastSent = nowMs();
    if (onLink) mTalk.sent();
}

// ---- the panel's threads ----

void RawPanel::startReceiver() {
    if (mReceiver.joinable() || mStop) return;
    mReceiver = std::thread([this] { receive(); });
    mKeeper = std::thread([this] { keepAlive(); });
}

void RawPanel::receive() {
    while (!mStop) {
        uint16_t from = 0;
        Bytes d = rx.recv(20, &from);
        if (d.empty()) continue;
        ++mDatagrams;
        if (d.size() < 4) {
            keep(from, std::move(d));
            continue;
        }
        const uint16_t type = rdp::getU16(d.data());
        const uint16_t number = rdp::getU16(d.data() + 2);
        bool repeat = false;
        {
            std::lock_guard<std::mutex> g(mReceived);
            uint16_t& last = mLastNumber[from];
            if (type == rdp::kSync) last = 0;
            repeat = type == rdp::kData && last != 0 && number == last;
            if (type == rdp::kData) last = number;
        }
        if (type == rdp::kData && !repeat && from == mReplyFrom.load() && lateReplies.load() > 0) {
            --lateReplies;
            ++mRepliesHeld;
            std::this_thread::sleep_for(std::chrono::milliseconds(lateReplyMs.load()));
        }
        rx.send(from, msg(rdp::kAck, type == rdp::kSync ? 0 : number));
        // The link's message is its answer to the panel, and the
        // acknowledgement keeps the link alive in the frame.
        if (link != 0 && from == uint16_t(link + 1)) {
            mTalk.sent();
            mTalk.answered();
        }
        if (type == rdp::kData && !repeat) keep(from, std::move(d));
    }
}

void RawPanel::keepAlive() {
    int64_t answeredAt = nowMs();
    while (!mStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (link == 0 || mLinkLost) {
            answeredAt = nowMs();
            continue;
        }
        if (nowMs() - mLastSent.load() < kKeepAliveMs) continue;
        std::unique_lock<std::mutex> g(mSendLock, std::try_to_lock);
        if (!g.owns_lock()) continue;
        if (probe(kKeepAliveMs)) {
            answeredAt = nowMs();
        } else if (nowMs() - answeredAt >= kLinkAnswerMs) {
            // Probes go a second apart from a second after the last answer:
            // the link misses them all only when held from the first to the
            // last.
            linkLost(kLinkAnswerMs - kKeepAliveMs);
        }
    }
}

void RawPanel::keep(uint16_t from, Bytes d) {
    {
        std::lock_guard<std::mutex> g(mReceived);
        mQueue.push_back({from, std::move(d)});
    }
    mArrived.notify_all();
}

}  // namespace rdptest
