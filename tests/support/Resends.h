// A test's peer sends a step again only for a cause it can name. A press,
// request or connect whose effect does not show may have been refused by
// one of the frame's short waits, or held up past it by a busy host; it may
// just as well have been lost by a fault that a second try would hide. So
// the first try is the one the test expects to take, and a step is sent
// again only when, since the try, the frame printed the refusal or give-up
// text of the wait the step passes, or the test measured a pause of the
// host (or of the peer's own thread) long enough to have lost the step, or
// another measured cause (a datagram the kernel dropped, a port not yet
// open) shows. A cause counts for the step only when it came after the
// peer's previous step took effect, and only when a lost try could not
// itself have brought it about (a link the frame drops because the try's
// answer never came is no cause for asking again). Without a cause the try
// is waited for to the end: a late effect still counts, and a try that never
// takes fails the test, naming the step.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

using SteadyTime = std::chrono::steady_clock::time_point;

// Whole milliseconds from `from` to `to` (negative when `to` is earlier).
int msBetween(SteadyTime from, SteadyTime to);

// The pauses of a watching thread between two of its looks.
class Looks {
public:
    // The watched thread, at each round.
    void look();
    // The watched thread looks no more: the time since its last look is no
    // pause of its.
    void ended();
    // The longest pause (ms) that overlaps [from, to], the one going on
    // included; of a pause begun before `since`, only its part after it.
    int longestPauseMs(SteadyTime from, SteadyTime to, SteadyTime since = {}) const;

private:
    struct Pause {
        SteadyTime end;
        int ms;
    };
    mutable std::mutex mLock;
    SteadyTime mLast{};
    bool mEnded = false;
    // A ring: looking allocates nothing.
    std::array<Pause, 1024> mPauses{};
    size_t mPausesSeen = 0;
};
// A thread of this process that looks every millisecond: how long the host
// held a running thread up. Started on first use.
const Looks& hostLooks();

// This process's standard output (fd 1), recorded as it is written, and
// each capture's text as the capture ends: what the frame running in the
// process printed. Recorded from the process's first step on (a capture on
// then puts the start off until it ends); the output is passed on
// unchanged.
void recordProcessOutput();
// What the record holds from a time on (nothing when it is not installed).
std::string printedHereSince(SteadyTime from);
// A failed assertion's message, which the test framework prints on standard
// output: it may quote a refusal (a lost try's report names them, a check
// shows the frame's output), and is no text of the frame's.
void failureShown(const std::string& message);

// A measured cause of a lost try, other than a text or a pause.
struct Cause {
    // Notes the state as a try is sent.
    std::function<void()> atSend;
    // What changed since the last try, "" when nothing.
    std::function<std::string()> since;
};
// Datagrams the kernel dropped at the UDP sockets bound to the port (on the
// address; 0: any), a full receive buffer of a loaded host.
Cause udpDrops(uint16_t port, uint32_t hostAddress = 0);
// The port had no UDP socket bound to it when the try was sent: a program
// still starting had not opened it.
Cause udpNotYetOpen(uint16_t port);
// Whether a UDP socket is bound to the port (on the address; 0: any), and
// the datagrams dropped there.
bool udpBound(uint16_t port, uint32_t hostAddress = 0, uint64_t* drops = nullptr);

// What explains sending a step again.
struct ResendRule {
    // The step, for a failure: "the press of button 6".
    std::string step;
    // The texts the frame prints when the step's short wait refuses or gives
    // it up.
    std::vector<std::string> refusals;
    // A pause of the host (or of the peer) at least this long during a try
    // explains the try's loss (0: no pause does). Each rule gives its figure
    // with the reason: where a thread must look once within a window, the
    // window less that thread's own period between looks; where the frame's
    // thread must take a lock within its wait, the wait.
    int pauseMs = 0;
    // A refusal printed this long before a try still explains it: a wait
    // that reports only its first refusal in a while. Never before `after`.
    int refusalLookbackMs = 0;
    // When the peer's previous step took effect: no text or pause from
    // before it (nor a pause's part before it) explains this step (the
    // epoch: no bound).
    SteadyTime after{};
    // Where the frame's texts appear when not in this process's output (a
    // child's output, a report sink): the whole text so far.
    std::vector<std::function<std::string()>> said;
    // Other measured causes.
    std::vector<Cause> causes;
    // The peer's own thread, whose pauses count as the host's.
    const Looks* peer = nullptr;
    // Threads of the test's that hold what the step waits for (a lock the
    // frame takes within its wait): their pauses count as the host's too.
    std::vector<const Looks*> holders;
};

// The tries of one step.
class Resends {
public:
    explicit Resends(ResendRule rule);
    // Before each try, the first included.
    void sending();
    // The try's wait is over: pauses after it no longer explain the try.
    void waited();
    // Why the last try may be sent again; "" when nothing explains it.
    std::string cause();
    // The same, looked for up to ms: the frame may say what it refused or
    // gave up a moment after the peer saw the try fail.
    std::string causeWithin(int ms);
    // The test fails, naming the step: its last try took no effect and
    // nothing explains sending it again.
    void lost(const std::string& effect);
    int tries() const { return mTries; }
    const ResendRule& rule() const { return mRule; }
    // What explains the next tries may change with what the peer saw of the
    // last one (a link lost counts only where the peer had heard it made).
    ResendRule& rule() { return mRule; }

private:
    ResendRule mRule;
    int mTries = 0;
    SteadyTime mSent{};
    SteadyTime mWaited{};
    bool mWaitOver = false;
    std::vector<size_t> mSaidAt;
    std::vector<std::pair<const void*, size_t>> mCapturedAt;
    int mLongestPauseMs = 0;
};

// A step sent until its effect shows: send(0), then, while the effect does
// not show within the try's wait (firstWaitMs, doubling up to 8 s) and a
// cause explains sending again, send(1), send(2)... Without a cause the try
// is waited for until the time-out. False after the time-out (the test has
// failed then, by the step's name, when no cause came).
bool sendUntil(const std::function<void(int attempt)>& send, const std::function<bool()>& effect,
               const ResendRule& rule, int timeoutMs = 60000, int firstWaitMs = 1000);

// A step whose try tells whether it took (a write that its own tries
// acknowledged): tried again while a cause explains the failed try, and
// never without one (the test fails then, naming the step). Whether a try
// took within the time-out.
bool tryUntil(const std::function<bool(int attempt)>& attempt, const ResendRule& rule, int timeoutMs = 60000);

}  // namespace testsupport
