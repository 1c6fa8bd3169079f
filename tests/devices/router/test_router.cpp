// Router control against real TCP peers on loopback addresses that the
// configured router addresses map to: the framing and the reply parsers,
// the connect machine with its failover, the polling schedule, takes and
// protection, and teardown while the threads run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "nv/ListItems.h"
#include "nv/ListItem.h"
#include "nv/PISetData.h"
#include "suite/SourceAliases.h"
#include "tests/devices/router/FakeRouter.h"
#include "tests/devices/router/RouterTestLinks.h"
#include "tests/support/TestSupport.h"

namespace {

using routertest::FakeRouter;
using routertest::framed;
using Router = CFrFeatureLogicalRouter;

using testsupport::routerPort;

// The router is a process-wide singleton, so the fixture creates and destroys it around each test.
// Its members are built before SetUp and outlive TearDown, which keeps the address settings and
// the links in place for the router's whole life.
class RouterTest : public ::testing::Test {
protected:
    testsupport::SettingsGuard settings{{"address_map", "10.1.1.5=127.0.0.5,10.1.1.6=127.0.0.6"},
                                        {"router_port", std::to_string(routerPort()).c_str()}};
    routertest::Links links;
    Router* router = nullptr;

    void SetUp() override {
        testsupport::StdoutCapture quiet;
        // The prototype registry outlives a single test, so registration happens just once however
        // many tests run in the process.
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        ASSERT_TRUE(Router::createInstance(CDeviceID(kDIDRouter, 0, 0), &links, CFrameID(CFrameID(), 68)));
        router = Router::instance();
    }
    void TearDown() override {
        testsupport::StdoutCapture quiet;
        Router::destroyInstance();
        // The queue size is a static that one test shrinks; putting it back here keeps that from
        // reaching whichever test runs next, even when the test ended early on a failed assertion.
        Router::sSendQueueBytes = Router::kSendQueueBytes;
    }
    RouterInterpreter& interpreter() { return router->getInterpreter(); }

    // One field: the polling step, then until every command queued has
    // been taken, every one sent has reached its peer and every reply has
    // been handled.
    void field(int n, std::initializer_list<FakeRouter*> peers) {
        // The field number goes to the peers before the step, because they stamp it on what they
        // receive. Settling afterwards keeps a late command from being stamped with the next
        // field's number.
        for (FakeRouter* p : peers) p->setField(n);
        router->pollStep();
        settle(peers);
    }
    // The peers' received counts are summed and compared with one sent count, so the list must
    // name each peer that has been sent something; otherwise the sums never meet and the wait
    // times out. A failed ASSERT here returns from this helper alone, so callers that loop must
    // check HasFatalFailure themselves.
    void settle(std::initializer_list<FakeRouter*> peers) {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            uint64_t received = 0, replied = 0;
            for (FakeRouter* p : peers) received += p->receivedCount(), replied += p->repliedCount();
            // Handled is compared with >= because the router may also have handled messages that
            // the peers do not count as replies.
            return interpreter().getTakenCount() == interpreter().getQueuedCount() &&
                   received == interpreter().getSentCount() && interpreter().getHandledCount() >= replied;
        }));
    }
    // Connected to the primary with the threads running and the
    // initialisation answered. The router answers only once the connecting
    // step has returned: a step that finds the start-up already answered
    // polls at once (tick 0), which a loaded machine can make happen.
    void connectAnswered(FakeRouter& primary) {
        primary.holdReplies(true);
        {
            testsupport::StdoutCapture quiet;
            router->startThreads();
            router->pollStep();
        }
        primary.holdReplies(false);
        settle({&primary});
        ASSERT_TRUE(router->isConnected());
        ASSERT_EQ(router->getMessageState(), Router::PollingIdle);
        // Drops the start-up commands from the record, so that the first queued() in a test shows
        // just what the test itself caused.
        router->takeQueuedCommands();
    }
    // Sends a source the custom action that sets its protection level. As the takes test shows,
    // level 2 protects the destination, level 1 protects it while the source is on air, and level
    // 0 leaves it unprotected.
    void protectLevel(uint32_t source, uint32_t level) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 1;
        msg.mArg[0] = level;
        EXPECT_EQ(router->getSourceList().getSource(source)->processMsg(msg), kIOCSuccess);
    }
    // Reading the record also empties it, so each call returns the commands queued since the
    // previous one.
    std::vector<std::string> queued() { return router->takeQueuedCommands(); }
};

TEST_F(RouterTest, FramesAndParsesTheRoutersMessages) {
    char out[128];
    size_t n = 0;
    ASSERT_TRUE(RouterInterpreter::frame("QD", 2, out, sizeof out, n));
    // The checksum is the two's complement of the byte sum between SOH and itself, as two hex
    // digits. Here 4E+30+51+44 = 113, the low byte is 13, and 100-13 = ED, all in hex; EOT closes
    // the message.
    EXPECT_EQ(std::string(out, n), std::string("\x01\x4E\x30\x51\x44\x45\x44\x04", 8));
    ASSERT_TRUE(RouterInterpreter::frame("BK\tF", 4, out, sizeof out, n));
    // The TAB counts in the sum as well: 4E+30+42+4B+09+46 = 15A, the low byte is 5A, and its
    // complement is A6.
    EXPECT_EQ(std::string(out, n), std::string("\x01\x4E\x30\x42\x4B\x09\x46\x41\x36\x04", 10));

    // After the count, each entry takes three TAB-separated fields and the name is the first of
    // them. LONGNAME12 has ten characters and is expected back cut to eight, as LONGNAME.
    const std::string names = "NQ\tS\t03\tCAM1\tX\t1\tLONGNAME12\tX\t2\tVTR3\tX\t3\t";
    // Builds a status of 40 entries with six fields each, more than the 32 that are kept. The
    // third field is the source name, so entry 0 carries S0, and that is the name source 5 must
    // end up with.
    const std::string many = [] {
        std::string s = "DQ\tDESTA\t40\t";
        for (int i = 0; i < 40; ++i) s += "P\t-\tS" + std::to_string(i) + "\tO\t\t\t";
        return s;
    }();
    // Each row feeds raw bytes to the interpreter with no socket or thread involved. A malformed
    // message can fail in two ways: bad framing makes the read return false, while a well-framed
    // message with a wrong checksum or missing fields returns true but causes no step.
    const struct Case {
        const char* name;
        // Each string is one handleBytes call, so a message split over several strings tests what
        // is kept between reads. In the 512-byte row, 303 pending bytes plus 300 more make 603;
        // these are discarded, and the complete message in the third read still counts.
        std::vector<std::string> reads;
        // Earlier results are overwritten. In the row with garbage followed by a clean read, the
        // true therefore shows that a rejected read leaves nothing behind to spoil the next one.
        bool result;  // of the last read
        // How far the router's step count moves. Names sent as type 1 are stored like type 0 but
        // leave the count alone, and ER 00 moves it while ER 01, 07 and 42 do not.
        uint64_t steps;
        std::vector<std::string> sourceNames;
        // Source 5 is tied to destination DESTA, so a status for DESTA names it. DESTA1234 must
        // not match by its first five letters, and \"*\" is the name when nothing has been
        // assigned.
        std::string source5;  // kPIDName of source 5 afterwards
        // Null means that the output is not checked for this row.
        const char* printed;
    } cases[] = {
        {"names, type 0", {framed(names)}, true, 1, {"CAM1", "LONGNAME", "VTR3"}, "*", nullptr},
        {"names, type 1: applied, no step", {framed(names, '1')}, true, 0, {"CAM1", "LONGNAME", "VTR3"}, "*",
         nullptr},
        {"split over three reads", {framed(names).substr(0, 5), framed(names).substr(5, 9), framed(names).substr(14)},
         true, 1, {"CAM1", "LONGNAME", "VTR3"}, "*", nullptr},
        {"two in one read", {framed("KB\tE\tON") + framed("ER\t00\t")}, true, 2, {}, "*", nullptr},
        {"lower-case checksum", {framed("KB\tE\tON", '0', true)}, true, 1, {}, "*", nullptr},
        {"bad checksum", {"\x01N0KB\tE\tON00\x04"}, true, 0, {}, "*", "Router Interpreter RX: Bad cksum on message"},
        {"garbage before a message", {"x" + framed("KB\tE\tON")}, false, 0, {}, "*", nullptr},
        {"garbage, then a clean read", {"x" + framed("KB\tE\tON"), framed("KB\tE\tON")}, true, 1, {}, "*", nullptr},
        {"second SOH before the EOT", {"\x01N0KB" + framed("KB\tE\tON")}, false, 0, {}, "*", nullptr},
        {"under two characters", {"\x01" "A\x04", "\x01\x04"}, true, 0, {}, "*", nullptr},
        {"pending past 512 bytes", {"\x01N0" + std::string(300, 'a'), std::string(300, 'a'), framed("KB\tE\tON")},
         true, 1, {}, "*", nullptr},
        {"names count 0", {framed("NQ\tS\t00\t")}, true, 1, {}, "*", nullptr},
        {"names entry lacking fields", {framed("NQ\tS\t02\tCAM1\tX\t1\tVTR3")}, true, 1, {"CAM1"}, "*", nullptr},
        {"status", {framed("DQ\tDESTA\t1\t-\t-\tVTR3\tOWN\t-\t-")}, true, 1, {}, "VTR3", nullptr},
        {"status count 0", {framed("DQ\tDESTA\t0\t")}, true, 1, {}, "No Src", nullptr},
        {"status over 32 entries: the first applied", {framed(many)}, true, 1, {}, "S0", nullptr},
        {"status without its owner", {framed("DQ\tDESTA\t1\t-\t-\tVTR3")}, true, 0, {}, "*", nullptr},
        {"status without a count", {framed("DQ\tDESTA")}, true, 0, {}, "*", nullptr},
        {"status of a long destination name", {framed("DQ\tDESTA1234\t1\t-\t-\tVTR3\tOWN\t-\t-")}, true, 1, {}, "*",
         nullptr},
        {"destination error", {framed("DQ\tDESTA\t1\t-\t-\tVTR3\tOWN\t-\t-"), framed("ER\t42\tx\tDESTA")}, true, 1,
         {}, "*", nullptr},
        {"flags", {framed("KB\tF\t0014")}, true, 1, {}, "*", nullptr},
        {"flags missing", {framed("KB\tF")}, true, 0, {}, "*", nullptr},
        {"flags reset answered", {framed("KB\tf\tFFFF")}, true, 0, {}, "*", nullptr},
        {"notification", {framed("KB\tN\t1")}, true, 0, {}, "*", nullptr},
        {"directed response", {framed("ER\t01\t")}, true, 0, {}, "*", nullptr},
        {"error of another type", {framed("ER\t07\t")}, true, 0, {}, "*", nullptr},
        {"not a reply", {framed("ZZ\tQ")}, true, 0, {}, "*", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            testsupport::StdoutCapture quiet;
            // Clears the name lists and source 5's name, so that a row expecting no names or \"*\"
            // does not see what an earlier row stored.
            router->resetSources();
        }
        // The step count runs on across the rows, so each row is judged by the difference.
        const uint64_t before = router->getStepCount();
        testsupport::StdoutCapture out;
        bool result = true;
        // The loop copies each string because handleBytes takes a pointer to writable bytes. The
        // explicit size matters, since the data is a byte stream and not a terminated string.
        for (std::string bytes : c.reads) result = interpreter().handleBytes(&bytes[0], bytes.size());
        const std::string printed = out.text();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(router->getStepCount() - before, c.steps);
        EXPECT_EQ(router->getNames(true), c.sourceNames);
        EXPECT_EQ(router->getSourceList().getSourceName(5), c.source5);
        if (c.printed) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
    }
    // The flags case left both names-changed marks; the destination error
    // case left source 5's error set.
    EXPECT_TRUE(links.errorOf(5));
}

TEST_F(RouterTest, ConnectsToThePrimaryFailsOverBothWaysAndWaits) {
    // Held by pointer so that both peers can be destroyed in the middle of the test, which is how
    // the case with no router left is produced.
    auto primary = std::make_unique<FakeRouter>("127.0.0.5", routerPort());
    auto secondary = std::make_unique<FakeRouter>("127.0.0.6", routerPort());
    ASSERT_TRUE(primary->isBound() && secondary->isBound());
    // Looks for each line anywhere in the text without checking their order, and reports the first
    // one missing together with the whole output.
    const auto has = [](const std::string& text, std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            if (text.find(line) == std::string::npos) return ::testing::AssertionFailure() << line << " in\n" << text;
        return ::testing::AssertionSuccess();
    };
    {
        testsupport::StdoutCapture quiet;
        router->setDiagnostics(Router::kConnectStateTrace);
    }
    testsupport::StdoutCapture first;
    // No threads are started in this test; it calls pollStep and receiveStep itself, so each state
    // change belongs to a known call. This one step goes from Idle through ConnectingPrimary to
    // PrimaryConnected.
    router->pollStep();
    EXPECT_TRUE(has(first.text(), {"+++ Router State: Idle -> ConnectingPrimary\n",
                                   "+++ Router State: ConnectingPrimary -- connect(ConnectingPrimary)\n",
                                   "Router: attempt connection to primary 10.1.1.5\n",
                                   "Router: socket connection to 10.1.1.5\n",
                                   "+++ Router State: ConnectingPrimary -> PrimaryConnected\n"}));
    // The state already says connected, but the reported value stays at connecting until data has
    // arrived from the router. The receiveStep below is what moves it on.
    EXPECT_EQ(router->getConnectedValue(), Router::PrimaryConnecting);
    // The router's connect can complete before the peer has accepted, and the peer needs its
    // client before it can write.
    ASSERT_TRUE(testsupport::waitUntil([&] { return primary->isConnected(); }));
    primary->write(framed("KB\tN"));
    testsupport::StdoutCapture reply;
    EXPECT_TRUE(router->receiveStep());
    EXPECT_TRUE(has(reply.text(), {"Router: data connection to 10.1.1.5\n"}));
    EXPECT_EQ(router->getConnectedValue(), Router::ValuePrimaryConnected);

    // The primary resets: four silent poll periods, then the secondary.
    primary->closeClient(true);
    testsupport::StdoutCapture loss;
    EXPECT_FALSE(router->receiveStep());
    int steps = 0;
    // The limit of ten wrap limits only ends the loop if the connection is never given up. The
    // expected count lies well below it.
    while (router->getConnectState() == Router::PrimaryConnected && steps < 10 * router->getWrapLimit()) {
        router->pollStep();
        ++steps;
    }
    // With a wrap limit of 120, four periods of 121 calls make 484 steps. The last of them both
    // drops the primary and connects the secondary, which is why the state is checked without a
    // further step.
    EXPECT_EQ(steps, 4 * (router->getWrapLimit() + 1));
    EXPECT_EQ(router->getConnectState(), Router::SecondaryConnected);
    EXPECT_TRUE(has(loss.text(), {"Router: connection confidence timeout\n", "Router: lost connection to 10.1.1.5\n",
                                  "+++ Router State: PrimaryConnected -> PrimaryWasConnected\n",
                                  "+++ Router State: PrimaryWasConnected -- connect(ConnectingSecondary)\n",
                                  "Router: attempt connection to secondary 10.1.1.6\n",
                                  "+++ Router State: PrimaryWasConnected -> SecondaryConnected\n"}));
    EXPECT_EQ(router->getConnectedValue(), Router::SecondaryConnecting);

    // And back to the primary.
    testsupport::StdoutCapture back;
    // After a drop the address tried first is the other one, so losing the secondary leads back to
    // the primary within a single step.
    router->dropConnection();
    router->pollStep();
    EXPECT_EQ(router->getConnectState(), Router::PrimaryConnected);
    EXPECT_TRUE(has(back.text(), {"+++ Router State: SecondaryConnected -> SecondaryWasConnected\n",
                                  "+++ Router State: SecondaryWasConnected -- connect(ConnectingPrimary)\n",
                                  "+++ Router State: SecondaryWasConnected -> PrimaryConnected\n"}));

    // A new primary address while connected to it: dropped, sources reset,
    // the secondary first; an unmapped address fails at once.
    router->getSourceList().setSourceName("VTR3", 5);
    links.setPrimary("10.1.1.7");
    testsupport::StdoutCapture change;
    // This single step notices the new address, drops the connection, resets the sources and
    // connects again. The name given to source 5 just before makes the reset visible as \"*\".
    router->pollStep();
    EXPECT_EQ(router->getConnectState(), Router::SecondaryConnected);
    EXPECT_EQ(router->getSourceList().getSourceName(5), "*");
    EXPECT_TRUE(has(change.text(), {"Router: connection has changed\n",
                                    "+++ Router State: PrimaryWasConnected -- connect(ConnectingSecondary)\n"}));
    testsupport::StdoutCapture unmapped;
    router->dropConnection();
    // One step covers the failed attempt on the primary and the successful one on the secondary,
    // so the router does not pass through Waiting while one address still works.
    router->pollStep();
    EXPECT_TRUE(has(unmapped.text(), {"Router: attempt connection to primary 10.1.1.7\n",
                                      "Router Comm: Failed to connect to 10.1.1.7\n",
                                      "+++ Router State: SecondaryWasConnected -> ConnectingSecondary\n"}));
    EXPECT_EQ(router->getConnectState(), Router::SecondaryConnected);

    // Both gone: Waiting for 301 fields, then the primary again.
    links.setPrimary("10.1.1.5");
    primary.reset();
    secondary.reset();
    testsupport::StdoutCapture both;
    router->dropConnection();
    router->pollStep();
    EXPECT_EQ(router->getConnectState(), Router::Waiting);
    EXPECT_TRUE(has(both.text(), {"+++ Router State: SecondaryWasConnected -> ConnectingSecondary\n",
                                  "+++ Router State: ConnectingSecondary -> Waiting\n",
                                  "Router Comm: Failed to connect to 10.1.1.6\n"}));
    // Starts at 1 because the step that entered Waiting counts as the first waiting call.
    int waited = 1;
    testsupport::StdoutCapture waiting;
    // The loop watches the printed transition and not the state: the step that leaves Waiting
    // fails on both addresses and is back in Waiting when it returns, so the state looks unchanged
    // from outside.
    while (waiting.sofar().find("Waiting -> ConnectingPrimary") == std::string::npos && waited < 1000) {
        router->pollStep();
        ++waited;
    }
    EXPECT_EQ(waited, Router::kWaitingCalls);
    EXPECT_EQ(router->getConnectState(), Router::Waiting);

    // Unusable addresses are not tried and print nothing.
    for (const char* address : {"", "0.0.0.0", "255.255.255.255"}) {
        SCOPED_TRACE(address);
        links.setPrimary(address);
        links.setSecondary(address);
        testsupport::StdoutCapture none;
        // A full wait's worth of steps is sure to include the moment when a retry falls due, so
        // the silence is not just the router still waiting.
        for (int i = 0; i < Router::kWaitingCalls; ++i) router->pollStep();
        EXPECT_EQ(none.text().find("attempt connection"), std::string::npos);
        EXPECT_EQ(none.text().find("Router Comm"), std::string::npos);
    }
}

TEST_F(RouterTest, PollsOnScheduleRefreshesNamesAndDropsASilentRouter) {
    // The first suite's alias table, which hears of every name change.
    ObjMap aliasMap;
    CSourceAliases aliases(CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDSource, 0)), 0, CFrameID(), aliasMap);
    // Makes the peer report changed names once, on the first BK F; later requests get the ordinary
    // answers. It is declared before the peer whose reply function refers to it, so it outlives
    // that peer.
    bool namesChanged = true;
    FakeRouter primary("127.0.0.5", routerPort(), [&](const std::string& text) {
        if (text == "BK\tF" && namesChanged) {
            namesChanged = false;
            return std::vector<std::string>{"KB\tF\t0010"};
        }
        return routertest::answerAll(text);
    });
    FakeRouter secondary("127.0.0.6", routerPort());
    ASSERT_TRUE(primary.isBound() && secondary.isBound());
    connectAnswered(primary);
    // The tick counter runs from 0 to the wrap limit inclusive, so a period is one longer than the
    // limit.
    const int period = router->getWrapLimit() + 1;
    EXPECT_EQ(period, 121);
    std::vector<routertest::Received> first = primary.received();
    ASSERT_EQ(first.size(), 5u);
    const char* const init[] = {"BK\tE\tON", "QN\tS", "QN\tD", "BK\tD", "BK\tf\tFFFF"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(first[i].text, init[i]) << i;
    EXPECT_EQ(router->getNames(true), (std::vector<std::string>{"CAM1", "VTR3"}));
    EXPECT_EQ(router->getNames(false), std::vector<std::string>{"DESTA"});
    // The start-up loads the lists of names but does not yet ask what is routed where, so source 5
    // has no name until a QD has been answered.
    EXPECT_EQ(router->getSourceList().getSourceName(5), "*");
    EXPECT_FALSE(aliases.isSourceChanged(5));

    // The connecting step is field 1, so twelve periods end at 1 + 12 * 121 = 1453, the field in
    // which the flags reset is due.
    const int fields = 1 + 12 * period;
    // A failed settle returns from field alone; without the check the loop would go on and wait
    // out the timeout for each remaining field.
    for (int n = 2; n <= fields && !HasFatalFailure(); ++n) field(n, {&primary});
    ASSERT_FALSE(HasFatalFailure());
    std::vector<int> qd, bkF, reset, names;
    for (const routertest::Received& r : primary.received()) {
        if (r.text == "QD") qd.push_back(r.field);
        if (r.text == "BK\tF") bkF.push_back(r.field);
        // The start-up sends this same command, as it does QN S, so the filter on the field number
        // leaves just the scheduled ones.
        if (r.text == "BK\tf\tFFFF" && r.field > 1) reset.push_back(r.field);
        if (r.text == "QN\tS" && r.field > 1) names.push_back(r.field);
    }
    // QD on every twelfth tick of a period, BK F at each period's end; the
    // names change reported by the first BK F reloads the source names at
    // the next period's end, the flags reset follows ten periods on.
    std::vector<int> firstPeriodQD(qd.begin(), qd.begin() + 10);
    // The tick is the field number less one: field 13 is tick 12 and field 121 is tick 120, the
    // last of the first period.
    EXPECT_EQ(firstPeriodQD, (std::vector<int>{13, 25, 37, 49, 61, 73, 85, 97, 109, 121}));
    // Field 243, one period after the BK F whose answer reported the change. A single entry also
    // shows that the reload is not repeated.
    EXPECT_EQ(names, std::vector<int>{1 + 2 * period});
    // Field 1453, ten periods after the names reload at 243.
    EXPECT_EQ(reset, std::vector<int>{1 + 12 * period});
    // Comparing the whole list expects a single BK F in the 1453 fields, at field 122.
    EXPECT_EQ(bkF, std::vector<int>{1 + period});
    EXPECT_EQ(router->getSourceList().getSourceName(5), "CAM1");
    EXPECT_EQ(links.reportedName(5), "CAM1");
    // The alias table was unchanged after the start-up, so the mark comes from the name that a
    // status brought in while polling.
    EXPECT_TRUE(aliases.isSourceChanged(5));
    EXPECT_EQ(router->getConnectedValue(), Router::ValuePrimaryConnected);

    // Silence: the confidence runs out and the other address is tried.
    primary.setReply(nullptr);
    testsupport::StdoutCapture out;
    // Six periods leave room beyond the four silent ones that use up the confidence; the loop ends
    // as soon as the primary is given up.
    for (int n = fields + 1; n <= fields + 6 * period && router->getConnectState() == Router::PrimaryConnected; ++n) {
        primary.setField(n);
        router->pollStep();
    }
    const std::string printed = out.text();
    EXPECT_NE(printed.find("Router: connection confidence timeout\n"), std::string::npos) << printed;
    EXPECT_EQ(router->getConnectState(), Router::SecondaryConnected);
}

TEST_F(RouterTest, TakesStatusAndProtection) {
    FakeRouter primary("127.0.0.5", routerPort(), routertest::answerAll);
    ASSERT_TRUE(primary.isBound());
    connectAnswered(primary);
    CRouterSource* source5 = router->getSourceList().getSource(5);
    // Sets a source's name the way a panel does, through the kPIDName parameter. Whether a take
    // results is seen from the queued commands, not from the name.
    const auto panelSet = [&](CRouterSource* source, const std::string& name) {
        CPISetData set(kPIDName, source->getDID().getIDValue(), kSetCmdAbs, true);
        set.setString(name);
        testsupport::StdoutCapture quiet;
        return source->setAbs(&set);
    };
    // A reply the router sends unasked, handled on "RouterResponse".
    const auto reply = [&](const std::string& text) {
        // The count is read before writing, since the reply may be handled before the write
        // returns. Once the count has moved, the commands that the reply caused can be checked
        // with queued().
        const uint64_t before = interpreter().getHandledCount();
        ASSERT_TRUE(primary.write(framed(text)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return interpreter().getHandledCount() > before; }));
    };

    // A take goes out; the name follows only the router's status.
    EXPECT_EQ(panelSet(source5, "VTR3"), 0);
    EXPECT_EQ(queued(), std::vector<std::string>{"TD\tDESTA\tVTR3"});
    EXPECT_EQ(source5->getRouterName(), "*");
    // The first status stores the owner and sends what level 0 asks.
    reply("DQ\tDESTA\t1\t-\t-\tVTR3\tOWNER2\t-\t-");
    EXPECT_EQ(source5->getRouterName(), "VTR3");
    EXPECT_EQ(router->getSourceRouterName(5), "VTR3");
    EXPECT_EQ(queued(), std::vector<std::string>{"UP\tDESTA\t00000001"});

    // The level's change, then the on-air changes at level 1.
    const struct {
        const char* name;
        // The steps run in table order and each builds on the state left by the one before: level,
        // on-air mark, owner and protection. Moving or removing a row changes what the later rows
        // must send.
        std::function<void()> act;
        // The exact commands queued during the step. PR protects and UP unprotects, and an empty
        // list means that the step must send nothing, as when an on-air report repeats. The names
        // with TAB, EOT or SOH are held back because those bytes separate fields and messages on
        // the wire.
        std::vector<std::string> sent;
    } steps[] = {
        {"level 2", [&] { protectLevel(5, 2); }, {"PR\tDESTA\t00000001"}},
        {"level 2 on air: nothing", [&] { router->sourceOnAirChanged(5, true); }, {}},
        {"level 1 off air", [&] { links.setOnAir(5, false); protectLevel(5, 1); }, {"UP\tDESTA\t00000001"}},
        {"on air", [&] { links.setOnAir(5, true); router->sourceOnAirChanged(5, true); }, {"PR\tDESTA\t00000001"}},
        {"on air again: nothing", [&] { router->sourceOnAirChanged(5, true); }, {}},
        {"take at level 1 on air: refused", [&] { panelSet(source5, "CAM1"); }, {}},
        {"off air", [&] { links.setOnAir(5, false); router->sourceOnAirChanged(5, false); }, {"UP\tDESTA\t00000001"}},
        {"a name with a TAB", [&] { panelSet(source5, "CAM\t1"); }, {}},
        {"a name with EOT and SOH", [&] { panelSet(source5, "A\x04\x01N0TD"); }, {}},
        {"unassigned in multi-suite",
         [&] {
             links.multiSuites = true;
             // The message carries no assignment, which leaves the source unassigned; with several
             // suites a take from such a source is refused.
             CFrameMsg release;
             release.mOpType = kIOCOpTypeLogicalDIDAssigned;
             source5->processMsg(release);
             panelSet(source5, "CAM1");
             // Put back so that the remaining rows run as a single suite again.
             links.multiSuites = false;
         },
         {}},
        {"a new owner applies the level", [&] { reply("DQ\tDESTA\t1\tP\t-\tVTR3\tOWNER3\t-\t-"); },
         {"UP\tDESTA\t00000001"}},
        {"ER 42: '*' without protection commands", [&] { reply("ER\t42\tx\tDESTA"); }, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The lambdas change both the links' on-air mark and the router's view of it. Where a row
        // sets the mark first, the router finds the new value when it works out the protection.
        s.act();
        EXPECT_EQ(queued(), s.sent);
    }
    // Joined only to show what the peer received if the next expectation fails.
    std::string sent;
    for (const routertest::Received& r : primary.received()) sent += r.text + "|";
    EXPECT_EQ(source5->getRouterName(), "*") << sent;
    EXPECT_TRUE(links.errorOf(5));

    // Source 97 has no object: "*", and names set to it do nothing.
    EXPECT_EQ(router->getSourceList().getSource(97), nullptr);
    links.destinations[97] = "DESTC";
    // The two lookups differ for a source without an object: this one gives \"*\", while the
    // source list's getSourceName gives an empty string.
    EXPECT_EQ(router->getSourceRouterName(97), "*");
    router->getSourceList().setSourceName("VTR3", 97);
    EXPECT_EQ(router->getSourceList().getSourceName(97), "");
    // DESTC now belongs to source 97, so this status matches a source number that has no object
    // behind it and must cause no command.
    reply("DQ\tDESTC\t1\t-\t-\tVTR3\tOWN\t-\t-");
    EXPECT_TRUE(queued().empty());
    // What was queued reached the router.
    settle({&primary});
    bool sawTake = false;
    for (const routertest::Received& r : primary.received()) sawTake |= r.text == "TD\tDESTA\tVTR3";
    EXPECT_TRUE(sawTake);
}

TEST_F(RouterTest, APeerResettingWhileSendingAndTeardownWithRunningThreads) {
    FakeRouter primary("127.0.0.5", routerPort(), routertest::answerAll);
    FakeRouter secondary("127.0.0.6", routerPort(), routertest::answerAll);
    ASSERT_TRUE(primary.isBound() && secondary.isBound());
    connectAnswered(primary);
    testsupport::StdoutCapture quiet;
    std::atomic<bool> done{false};
    // Queues takes from a thread of its own while the router's threads send them and the test
    // thread drops the connection. The 3000 is a ceiling; normally the flag ends the loop.
    std::thread sender([&] {
        for (int i = 0; i < 3000 && !done.load(); ++i) interpreter().take("DESTA", "S" + std::to_string(i % 100));
    });
    // The start-up accounts for five messages, so more than fifty means that takes are flowing
    // when the connection is reset.
    ASSERT_TRUE(testsupport::waitUntil([&] { return primary.receivedCount() > 50; }));
    primary.closeClient(true);
    // The polling thread's side: drops and reconnects while sends go on.
    for (int i = 0; i < 5 && router->getConnectState() != Router::SecondaryConnected; ++i) {
        router->dropConnection();
        router->pollStep();
    }
    done.store(true);
    // The thread refers to locals of this test and to the router, so it has to end before either
    // goes away.
    sender.join();
    EXPECT_EQ(router->getConnectState(), Router::SecondaryConnected);
    // Something arriving at the secondary shows that the send thread survived the reset and serves
    // the new connection.
    ASSERT_TRUE(testsupport::waitUntil([&] { return secondary.receivedCount() > 0; }));
    // TearDown deletes the router with its three threads running.
}

TEST_F(RouterTest, ASendQueueThatCannotOpenLeavesTheSendThreadTurningSlowly) {
    // Set before startThreads, so that the queue is opened with this size; the check below
    // confirms that it did not open.
    Router::sSendQueueBytes = 5;
    testsupport::StdoutCapture out;
    // Taken before the threads start, so the measured time covers all the turns counted.
    const auto start = std::chrono::steady_clock::now();
    router->startThreads();
    EXPECT_FALSE(router->isSendQueueOpen());
    // It goes on turning, a turn a second at most: a spin would count
    // thousands, however slow the machine.
    ASSERT_TRUE(testsupport::waitUntil([&] { return router->getSendIdleTurns() >= 2; }, 60000));
    // The turns are read before the clock. In the other order, a turn falling between the two
    // readings could exceed the limit without any spinning.
    const uint64_t turns = router->getSendIdleTurns();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // The seconds are cut to whole ones, and the first turn may come at once, hence the extra one:
    // two turns after 1.02 seconds give 2 <= 1 + 1.
    EXPECT_LE(turns, uint64_t(seconds) + 1) << seconds << " s";
    EXPECT_NE(out.text().find("Router: can't open send fifo"), std::string::npos);
}

}  // namespace
