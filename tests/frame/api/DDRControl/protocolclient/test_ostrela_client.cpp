// The disk-recorder client against a scripted server: the connect, the
// status and reply callbacks, the transport actions and speed codes, the
// clip-list pages, the availability checks and retries, and reports that
// race the machine-control side.
#include <atomic>
#include <thread>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "tests/frame/api/DDRControl/protocolclient/DdrFixture.h"

using namespace ddrtest;
using testsupport::StdoutCapture;
using testsupport::waitUntil;

namespace {

using Log = std::vector<std::string>;

// 10:00:00:00 as BCD.
constexpr uint32_t kTenHours = 0x10000000;

}  // namespace

TEST_F(DdrFixture, ConnectStatusAndReplies) {
    openClient();
    ASSERT_GE(slot(), 0);
    EXPECT_TRUE(mClient->isOpen());
    EXPECT_EQ(mServer->log(), (Log{"29 5", "60 0", "30 0"}));
    EXPECT_EQ(channel()->getClipCount(), 3u);
    EXPECT_TRUE(mClient->saw("conn 3"));
    EXPECT_EQ(record()->rate, 286u);
    EXPECT_EQ(COstrelaAvailabilityTask::instance()->polledCount(), 1u);

    // Kind 29: the rate from the flags, the position in fields to the channel.
    struct Rate {
        uint32_t flags;
        int16_t rate;
    };
    for (const Rate& r : {Rate{4, 25}, Rate{0x11E, 286}, Rate{24, 25}}) {
        status(29, kTenHours | 0x12, r.flags);
        EXPECT_EQ(param<CParamInt16>(kPIDTimeCodeType)->get(), r.rate) << r.flags;
        EXPECT_EQ(mClient->getCurrentTimecode(), COstrelaClient::bcdToFrames(kTenHours | 0x12, uint32_t(r.rate)));
        EXPECT_EQ(param<CParamUInt32>(kPIDCurrTimeCode)->get(), mClient->getCurrentTimecode());
    }

    // Kind 30: codes to machine states, the flag bits.
    struct State {
        uint32_t value, flags;
        const char* state;
        const char* connection;
    };
    const State states[] = {
        {1, 0, "state 1", "conn 3"},          {6, 0, "state 2", "conn 3"},
        {69, 0, "state 2", "conn 3"},         {3, 0x4000, "state 0", "conn 3"},
        {1, 0x1000, "state 16", "conn 3"},    {4, 0x40000, "state 8", "conn 2"},
    };
    for (const State& s : states) {
        mClient->clearEvents();
        status(30, s.value, s.flags);
        EXPECT_EQ(mClient->events(), (Log{s.state, s.connection})) << s.value << " " << s.flags;
    }
    EXPECT_EQ(record()->clipLoaded, 0u);
    // The list changed: asked for again only while it is incomplete.
    mServer->clearLog();
    status(30, 2, 0);
    EXPECT_EQ(mServer->log(), Log{});
    status(30, 2, COstrelaClient::kFlagListChanging);
    {
        COstrelaProvider* bound = record();
        std::lock_guard<std::mutex> lock(ostrelaShared().lock);
        bound->clipList->status = -1;
    }
    status(30, 2, 0);
    EXPECT_EQ(mServer->log(), Log{"60 0"});
    COstrelaProvider* bound = record();
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(ostrelaShared().lock);
        return bound->clipList->status == 1 && bound->clipList->count == 3;
    }));
    mServer->clearLog();

    // A load: the file reply's name and points; an empty name is the
    // service's name before its "-".
    mServer->setClipPoints("Deck-2", 0x00000010, 0x00000110);
    EXPECT_EQ(mClient->loadClip("Bravo"), 1);
    EXPECT_EQ(mServer->log(), Log{"load Bravo 1"});
    EXPECT_EQ(record()->clipName, "Bravo");
    EXPECT_EQ(record()->clipLoaded, 1u);
    EXPECT_EQ(param<CParamUInt32>(kPIDInPoint)->get(), 10u);
    EXPECT_EQ(param<CParamUInt32>(kPIDOutPoint)->get(), 35u);  // 1 s 10 frames at 25
    DzFileReply empty{};
    ddrkit::postFileReply(4, slot(), 1, empty, deckAddress());
    ASSERT_TRUE(ddrkit::drain(5000));
    EXPECT_EQ(record()->clipName, "Deck");
    // A reply without a slot finds its channel by address and instance.
    std::strcpy(empty.name, "/clips/a_b");
    ddrkit::postFileReply(4, -1, 1, empty, deckAddress());
    ASSERT_TRUE(ddrkit::drain(5000));
    EXPECT_EQ(record()->clipName, "/clips/a_b");
    EXPECT_EQ(ostrelaDisplayName("/clips/a_b"), "#clips/a_b");
    EXPECT_EQ(ostrelaDisplayName("/clips/ab"), "/clips/ab");

    // Action replies post their states.
    mClient->clearEvents();
    mClient->play();
    mClient->stop();
    mClient->jogForward();
    EXPECT_EQ(mClient->events(), (Log{"state 1", "state 2", "state 2"}));

    mClient->close();
    EXPECT_EQ(slot(), -1);
    EXPECT_EQ(ostrelaShared().channels[0], nullptr);
    EXPECT_EQ(COstrelaAvailabilityTask::instance()->polledCount(), 0u);
}

TEST_F(DdrFixture, ActionsSpeedCodesAndTimedPlay) {
    openClient();
    ASSERT_GE(slot(), 0);
    struct Case {
        const char* what;
        std::function<int32_t(DeckClient&)> call;
        Log sent;
        int32_t result;
    };
    const Case cases[] = {
        {"varPlay 1.0", [](DeckClient& c) { return c.varPlay(1.0f); }, {"7 32"}, 0},
        {"varPlay -60", [](DeckClient& c) { return c.varPlay(-60.0f); }, {"7 -128"}, 0},
        {"varPlay 0.5", [](DeckClient& c) { return c.varPlay(0.5f); }, {"7 0"}, 0},
        {"shuttle 2", [](DeckClient& c) { return c.shuttle(2.0f); }, {"7 41"}, 0},
        {"rewind", [](DeckClient& c) { return c.rewind(); }, {"3 0"}, 0},
        {"fastForward", [](DeckClient& c) { return c.fastForward(); }, {"4 0"}, 0},
        {"jogReverse", [](DeckClient& c) { return c.jogReverse(); }, {"69 -100"}, 0},
        {"record", [](DeckClient& c) { return c.record(); }, {"38 0", "38 0"}, 0},
        {"takeControl", [](DeckClient& c) { return c.takeControl(); }, {"50 1"}, 0},
        {"startPolling", [](DeckClient& c) { return c.startPolling(); }, {"29 5"}, 0},
        {"cue", [](DeckClient& c) { return c.cue(kTenHours); }, {"52 268435456", "15 268435456"}, 1},
        {"loadClip unlisted", [](DeckClient& c) { return c.loadClip("Zulu"); }, {}, 0},
        {"play, no reading", [](DeckClient& c) { return c.play(); }, {"1 0"}, 0},
        {"play, no delay",
         [](DeckClient& c) {
             c.mReading[0] = 10;
             c.mReading[3] = 0x80;
             return c.play();
         },
         {"1 0"}, 0},
        {"play, delay 3",
         [](DeckClient& c) {
             c.mDelay = 3;
             return c.play();
         },
         {"55 900002"}, 0},
        {"play, delay 3, drop-frame", [](DeckClient& c) {
             c.mReading[3] = 0x40;
             return c.play();
         },
         {"55 1078922"}, 0},
    };
    for (const Case& c : cases) {
        mServer->clearLog();
        EXPECT_EQ(c.call(*mClient), c.result) << c.what;
        EXPECT_EQ(mServer->log(), c.sent) << c.what;
    }

    // Delay 1 adds one frame and shows the time.
    mClient->mDelay = 1;
    mClient->mReading[3] = 0x80;
    mServer->clearLog();
    {
        StdoutCapture out;
        mClient->play();
        EXPECT_NE(out.text().find("\nTime Now: 10:00:00:00 19 2 01"), std::string::npos);
    }
    EXPECT_EQ(mServer->log(), Log{"55 900001"});

    // A failed VC_SET_IN stops the cue, reported through the kit.
    mServer->refuse(52, true);
    mServer->clearLog();
    {
        StdoutCapture out;
        EXPECT_EQ(mClient->cue(kTenHours), COstrelaClient::kSendError);
        EXPECT_NE(out.text().find("  Could not send VC_SET_IN."), std::string::npos);
    }
    EXPECT_EQ(mServer->log(), Log{"52 268435456"});
    mServer->refuse(52, false);

    // No clip (status bit 12): transport is refused as ejected.
    status(30, 2, COstrelaClient::kFlagNoClip);
    mServer->clearLog();
    mClient->clearEvents();
    mClient->stop();
    mClient->varPlay(1.0f);
    EXPECT_EQ(mServer->log(), Log{});
    EXPECT_EQ(mClient->events(), (Log{"state 16", "state 16"}));

    // Unbound: nothing is sent.
    mClient->close();
    mServer->clearLog();
    EXPECT_EQ(mClient->play(), 0);
    EXPECT_EQ(mClient->cue(0), 0);
    EXPECT_EQ(mServer->log(), Log{});
}

// The pages of a list, each answered in turn as the client asks.
TEST_F(DdrFixture, ClipListPages) {
    openClient();
    ASSERT_GE(slot(), 0);
    const std::string prev = CSimDdrServer::kPreviousMarker;
    const std::string next = CSimDdrServer::kNextMarker;
    // Entries without a terminator are read within their field.
    std::vector<uint8_t> raw(120, 'y');
    raw[60 + 1] = 0;
    mServer->queuePage("Deck-2", raw);
    mClient->refresh();
    EXPECT_TRUE(waitUntil([&] { return clipNames() == Log{std::string(59, 'y'), "y"}; }));
    EXPECT_EQ(mClient->loadClip(std::string(59, 'y').c_str()), 1);

    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> pages;
        Log names;
        bool refusePages;
    };
    const Case cases[] = {
        {"one page", {{"A", "B", "C"}}, {"A", "B", "C"}, false},
        {"dropped first page", {{prev, "C", "D"}, {"A", "B", "C", next}, {prev, "C", "D"}}, {"A", "B", "C", "D"}, false},
        {"overlap by two", {{"A", "B", "C", next}, {prev, "B", "C", "D"}}, {"A", "B", "C", "D"}, false},
        {"failed next page", {{"E", "F", next}}, {"E", "F"}, true},
    };
    for (const Case& c : cases) {
        for (const auto& p : c.pages) mServer->queuePage("Deck-2", CSimDdrServer::page(p));
        mServer->refuse(-4, c.refusePages);
        mClient->refresh();
        EXPECT_TRUE(waitUntil([&] { return clipNames() == c.names; })) << c.what;
        EXPECT_TRUE(ddrkit::drain(5000));
        EXPECT_EQ(channel()->getClipCount(), c.names.size()) << c.what;
        COstrelaProvider* bound = record();
        std::lock_guard<std::mutex> lock(ostrelaShared().lock);
        EXPECT_EQ(bound->clipList->status, 1) << c.what;
        // A list finished by a failed page request is not copied.
        EXPECT_EQ(bound->clipList->names, c.refusePages ? Log{} : c.names) << c.what;
    }
    mServer->refuse(-4, false);

    // Other reply types only trace; a fetch without a time-out asks and
    // answers at once.
    ddrkit::setTraceLevel(200);
    {
        StdoutCapture out;
        EXPECT_EQ(COstrelaClient::onDataReply(nullptr, 61, slot(), raw.data(), 120), 0);
        EXPECT_EQ(COstrelaClient::onDataReply(nullptr, 60, 32, raw.data(), 120), -1);
        EXPECT_NE(out.text().find("Data_Replies: Received 61\n"), std::string::npos);
    }
    ddrkit::setTraceLevel(0);
    mServer->clearLog();
    {
        COstrelaProvider* bound = record();
        std::lock_guard<std::mutex> lock(ostrelaShared().lock);
        bound->clipList->status = -1;
    }
    mServer->refuse(60, true);
    EXPECT_FALSE(mClient->fetchClipList(record(), 0));
    EXPECT_EQ(mServer->log(), Log{"60 0"});
    mServer->refuse(60, false);
}

TEST_F(DdrFixture, AvailabilityChecksAndRetries) {
    COstrelaAvailabilityTask& task = *COstrelaAvailabilityTask::instance();
    openClient();
    ASSERT_GE(slot(), 0);

    // A silent server: lost on the fifth check past 7000 ms.
    mServer->setSilent(true);
    ddrkit::setClock(100000 + 7001);
    for (int i = 1; i <= 5; ++i) {
        mClient->clearEvents();
        task.refreshPolled();
        EXPECT_EQ(mClient->saw("conn 1"), i == 5) << i;
    }
    EXPECT_EQ(mClient->events(), (Log{"state 0", "conn 1"}));
    EXPECT_EQ(record()->availability, 0u);

    // It comes back: announced again, heard again, refreshed.
    mServer->setSilent(false);
    mServer->announce("Deck-2", 1);
    ASSERT_TRUE(ddrkit::drain(5000));
    EXPECT_EQ(record()->cameBack, 1u);
    task.refreshPolled();  // still unheard at this check: its poll is answered now
    mClient->clearEvents();
    mServer->clearLog();
    task.refreshPolled();
    EXPECT_EQ(mClient->events(), Log{"conn 3"});
    EXPECT_EQ(mServer->log(), (Log{"29 5", "60 0"}));
    EXPECT_EQ(record()->cameBack, 0u);

    // A channel not yet announced: the open leaves a retry until it is.
    mServer->addChannel("Deck-3", 8, 2, false);
    mServer->setClips("Deck-3", {"One"});
    DeckOwner owner6(6);
    DeckClient late(&owner6, 6, "Deck-3", deckAddress());
    owner6.bind(&late);
    {
        StdoutCapture out;
        late.open();
        EXPECT_NE(out.text().find("Could Not connect to Ostrela Channel: Deck-3 Located at 10.0.0.7\n"
                                  "It has not reported it's availability\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(late.saw("conn 0"));
    EXPECT_EQ(task.retryCount(), 1u);
    task.retryPending();
    EXPECT_EQ(task.retryCount(), 1u);
    {
        StdoutCapture quiet;
        mServer->announce("Deck-3", 1);
        ASSERT_TRUE(ddrkit::drain(5000));
    }
    task.retryPending();
    EXPECT_EQ(task.retryCount(), 0u);
    EXPECT_GE(late.getChannelSlot(), 0);
    EXPECT_EQ(owner6.getChannel()->getClipCount(), 1u);

    // Adding a retry again keeps one record, with the whole channel name.
    const std::string longName(300, 'n');
    DeckClient far(nullptr, 7, longName, deckAddress());
    {
        StdoutCapture quiet;
        far.open();
        task.addRetry(&far, deckAddress(), longName, "NC", 7);
    }
    ASSERT_EQ(task.retryCount(), 1u);
    EXPECT_EQ(task.retries().front().channelName, longName);
    far.close();
    EXPECT_EQ(task.retryCount(), 0u);
    late.close();
}

namespace {

// A server that holds every find until the test lets it go.
class HeldFinds : public ddrkit::Server {
public:
    HeldFinds() {
        mGate.create(true);
        ddrkit::addServer(this);
    }
    ~HeldFinds() override { ddrkit::removeServer(this); }
    void find(uint32_t) override {
        mHeld = true;
        mGate.wait(INFINITE);
    }
    int action(int, int32_t, int, const DzLocation&) override { return -1; }
    int fileAction(int, int, const char*, const char*, int32_t, const DzLocation&) override { return -1; }
    CEvent mGate;
    std::atomic<bool> mHeld{false};
};

}  // namespace

// The task's end is bounded: held in its first find past the stop's time it
// is reported by name and ended at its wait, and the delete returns.
TEST_F(DdrFixture, ATaskHeldInAFindEndsWithinItsBound) {
    HeldFinds held;
    COstrelaAvailabilityTask* task = COstrelaAvailabilityTask::instance();
    ASSERT_TRUE(task->startAndWait());
    ASSERT_TRUE(waitUntil([&] { return held.mHeld.load(); }));
    const int bound = int(2 * task->getStopTimeout()) + 20000;  // both of the stop's waits, with room
    StdoutCapture out;
    std::atomic<bool> gone{false};
    std::thread deleter([&] {
        COstrelaAvailabilityTask::destroyInstance();
        gone = true;
    });
    const bool ended = waitUntil([&] { return gone.load(); }, bound);
    held.mGate.set();  // lets a task that did not end go, so the test ends either way
    deleter.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: task MachCtrlConnRetry did not stop; left running.\n"),
              1u)
        << out.text();
}

// Reports on the kit's thread race loads, lookups and disconnects.
TEST_F(DdrFixture, ReportsRaceLoadsAndDisconnects) {
    openClient();
    ASSERT_GE(slot(), 0);
    std::atomic<bool> done{false};
    std::thread reporter([&] {
        for (int i = 0; i < 400 && !done; ++i) {
            for (int s = 0; s < 2; ++s) {
                ddrkit::postStatus(29, s, kTenHours | uint32_t(i % 10), 4, deckAddress());
                ddrkit::postStatus(30, s, 1, i % 3 ? 0 : COstrelaClient::kFlagListChanging, deckAddress());
                ddrkit::postData(60, s, CSimDdrServer::page({"A", "B"}));
            }
            ddrkit::drain(1000);
        }
    });
    for (int i = 0; i < 40; ++i) {
        mClient->loadClip("Alpha");
        mClient->getCurrentTimecode();
        mClient->close();
        openClient();
    }
    done = true;
    reporter.join();
    EXPECT_TRUE(ddrkit::drain(5000));
    EXPECT_GE(slot(), 0);
}
