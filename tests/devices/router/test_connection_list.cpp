// Router memories against a router peer on a loopback address: learns and
// recalls from panel events, preview recalls, the recall queue, the
// register section and the messages, and recalls racing learns and loads.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <functional>
#include <thread>

#include "api/cpi/PIDs.h"
#include "devices/router/ConnectionList.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "emem/EMemReg.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "tests/devices/router/FakeRouter.h"
#include "tests/devices/router/RouterTestLinks.h"
#include "tests/support/TestSupport.h"

namespace {

using routertest::FakeRouter;
using Router = CFrFeatureLogicalRouter;

using testsupport::routerPort;

// Runs a real router object and its connection list against a FakeRouter socket, with Links as the
// configuration. SetUp builds the router without starting its threads; connect() starts them,
// waits for the start-up exchange to end and empties the command record, so that takes() shows
// what the test itself caused. The helpers wrap panel and file operations in CFrameMsg calls on
// list 0. Panel recalls are queued for another thread, so a test reads getRecallCount() before one
// and waits for it to grow. Pace, queue size, load mode and register target are process-wide, and
// TearDown resets them.
class RMemTest : public ::testing::Test {
protected:
    testsupport::SettingsGuard settings{{"address_map", "10.1.1.5=127.0.0.5"},
                                        {"router_port", std::to_string(routerPort()).c_str()}};
    routertest::Links links;
    Router* router = nullptr;
    CConnectionList* list = nullptr;

    void SetUp() override {
        CConnectionList::sRecallPaceMs = 1;
        make();
    }
    void TearDown() override {
        testsupport::StdoutCapture quiet;
        // The router holds a pointer to links, so it has to go before the fixture's members do. It
        // also goes before the statics below are put back.
        Router::destroyInstance();
        CConnectionList::sQueueBytes = CConnectionList::kQueueBytes;
        CConnectionList::sRecallPaceMs = 50;
        gRegisterTarget = CRegisterTarget();
        gNVLoadMode = 0;
    }
    void make() {
        testsupport::StdoutCapture quiet;
        // The factory outlives a single test, so the prototypes are registered just once per
        // process.
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        ASSERT_TRUE(Router::createInstance(CDeviceID(kDIDRouter, 0, 0), &links, CFrameID(CFrameID(), 68)));
        router = Router::instance();
        list = router->getConnectionList(0);
        // The application's delivery: a router source by its identifier.
        links.route = [this](CFrameMsg& msg) {
            // The shift binds tighter than the mask, so bits 4 to 11 of the identifier are the
            // source number: 0x70 gives 7. An identifier without a source answers kIOCFail.
            CRouterSource* source = router->getSourceList().getSource(msg.mTargetDID.getIDValue() >> 4 & 0xFFu);
            return source ? source->processMsg(msg) : uint32_t(kIOCFail);
        };
    }
    // Connected with every thread running and the start-up answered.
    void connect(FakeRouter& peer) {
        ASSERT_TRUE(peer.isBound());
        {
            testsupport::StdoutCapture quiet;
            router->startThreads();
            router->pollStep();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return router->getMessageState() == Router::PollingIdle; }));
        // Idle alone is not enough: answers may still wait for the interpreter. Equal counts mean
        // it has taken all that was queued.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return router->getInterpreter().getTakenCount() == router->getInterpreter().getQueuedCount();
        }));
        // Drops the start-up commands from the record, so that they don't mix with those of the
        // test.
        router->takeQueuedCommands();
    }
    void name(uint32_t source, const char* text) { router->getSourceList().setSourceName(text, source); }
    // A panel event with its register bytes; what it printed.
    std::string event(uint16_t id, std::vector<uint8_t> data) {
        // The message only points at this object, so both stay on the stack until processMsg()
        // returns. An empty vector leaves the event without data.
        CpiEventData e(id, list->getDID());
        if (!data.empty()) e.setData(data.data(), data.size());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &e;
        // The capture opens just before the call, so the text returned is what was printed while
        // the list handled the event.
        testsupport::StdoutCapture out;
        EXPECT_EQ(list->processMsg(msg), kIOCSuccess);
        return out.text();
    }
    void panelSet(uint16_t pid, bool value) {
        CPISetData set(pid, list->getDID().getIDValue(), kSetCmdAbs, true);
        set.setBool(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        msg.mTargetDID = list->getDID();
        EXPECT_EQ(list->processMsg(msg), kIOCSuccess);
    }
    void rename(uint32_t reg, const char* text) {
        CpiListData edit(int32_t(kLIDEMEMNames), 1, list->getDID(), kListCmdModify, 0);
        auto* entry = new CListItemEMEMNames();
        entry->setRegNum(reg);
        entry->setName(text);
        edit.setItem(entry);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetList;
        msg.mDataType = kMsgDataListData;
        msg.mListData = &edit;
        EXPECT_EQ(list->processMsg(msg), kIOCSuccess);
    }
    // The name with the valid flag appended: a learned register 7 reads "R07+", an empty one just
    // "-".
    std::string itemName(uint32_t reg) {
        std::string n, comment;
        bool valid = false;
        list->readItem(reg, n, comment, valid);
        return n + (valid ? "+" : "-");
    }
    // The takes queued for the router since the last call.
    std::vector<std::string> takes() {
        std::vector<std::string> out;
        // Taking the commands empties the record, so those other than "TD" are discarded as well.
        // The router's sending is not affected: a take read here still reaches the peer.
        for (const std::string& text : router->takeQueuedCommands())
            if (text.rfind("TD\t", 0) == 0) out.push_back(text);
        return out;
    }
    uint32_t message(uint32_t op, uint32_t first, uint32_t second, CNVXmlNodeRef* node = nullptr,
                     uint16_t* status = nullptr) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mArg[0] = first;
        msg.mArg[1] = second;
        msg.mXmlElement = node;
        testsupport::StdoutCapture quiet;
        const uint32_t result = list->processMsg(msg);
        if (status) *status = msg.mHandlerStatus;
        // Two operations answer through the message instead of the return code: the dirty query in
        // argument 0 and the empty query in argument 1. For the others the caller gets what
        // processMsg() returned.
        return op == kIOCOpTypeNVDirtyQuery ? msg.mArg[0] : op == kIOCOpTypeIsMacroEmpty ? msg.mArg[1] : result;
    }
};

TEST_F(RMemTest, LearnsAndRecallsThroughPanelEvents) {
    FakeRouter peer("127.0.0.5", routerPort(), routertest::answerAll);
    connect(peer);
    name(5, "VTR3");
    name(7, "CAM2");
    // count is how many recalls have to complete. The counter is read before the event, since the
    // recall thread may finish before event() returns. Refused recalls pass 0, so their wait ends
    // at once.
    const auto recalled = [&](std::vector<uint8_t> reg, size_t count) {
        const uint64_t before = list->getRecallCount();
        const std::string printed = event(CConnectionList::kRecallEvent, reg);
        EXPECT_TRUE(testsupport::waitUntil([&] { return list->getRecallCount() >= before + count; }));
        return printed;
    };
    // The steps build on each other: names, registers and flags set in one are still there in the
    // next, so their order matters.
    const struct Step {
        const char* name;
        std::function<std::string()> act;
        std::vector<std::string> takes;
        const char* printed;
        const char* item7;
    } steps[] = {
        {"learn 7 names it", [&] { return event(CConnectionList::kLearnEvent, {7}); }, {}, "", "R07+"},
        {"an edited name survives a learn",
         [&] {
             rename(7, "Opening");
             // Two data bytes are a register number with the high byte first: {0, 7} is 7, the
             // same as {7}. Likewise {0x03, 0xFF} further down is 3 * 256 + 255 = 1023, the number
             // that stands for no register.
             return event(CConnectionList::kLearnEvent, {0, 7});
         },
         {}, "", "Opening+"},
        {"recall 7 takes both in order",
         [&] {
             // The live names change after the learn, so takes with VTR3 and CAM2 can only come
             // from the names stored in register 7.
             name(5, "X");
             name(7, "Y");
             return recalled({7}, 1);
         },
         {"TD\tDESTA\tVTR3", "TD\tDESTB\tCAM2"}, "", "Opening+"},
        {"recall '.'", [&] { return recalled({0x03, 0xFF}, 0); }, {}, "R-Mem: '.' operator illegal for recall register.\n",
         "Opening+"},
        {"recall 100", [&] { return recalled({100}, 0); }, {},
         "R-Mem: Specified register number is greater than number of registers.\n", "Opening+"},
        {"recall an empty one", [&] { return recalled({3}, 0); }, {}, "R-Mem: Specified register is empty.\n",
         "Opening+"},
        {"learn 150 refused", [&] { return event(CConnectionList::kLearnEvent, {0, 150}); }, {},
         "R-Mem: Specified register number is greater than number of registers.\n", "Opening+"},
        {"a protected source on air keeps its router source",
         [&] {
             // Source 5 is both protected and on air here, so the recall leaves it alone and takes
             // source 7 only.
             CFrameMsg protect;
             protect.mOpType = kIOCOpTypeOpActionCustom;
             protect.mCustomAction = 1;
             protect.mArg[0] = 1;
             links.setOnAir(5, true);
             router->getSourceList().getSource(5)->processMsg(protect);
             return recalled({7}, 1);
         },
         {"TD\tDESTB\tCAM2"}, "", "Opening+"},
        {"auto-recall off: learns false, recalls by the live flags",
         [&] {
             // The protection is never lifted, yet off air source 5 is taken again. With
             // auto-recall off, the learn stores false for taking part and the recall goes by the
             // live flags instead: source 7 is disabled, so one take is left. It says X because
             // that was the live name of source 5 when register 8 was learned.
             links.setOnAir(5, false);
             list->getAutoRecall().set(false);
             event(CConnectionList::kLearnEvent, {8});
             EXPECT_FALSE(list->storedTakePart(8, 5));
             router->getSourceList().setRMemEnable(7, false);
             return recalled({8}, 1);
         },
         {"TD\tDESTA\tX"}, "", "Opening+"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // act() must run before takes() and itemName(), which look at its results. Since takes()
        // also empties the record, each step is compared with its own takes.
        EXPECT_EQ(s.act(), s.printed);
        EXPECT_EQ(takes(), s.takes);
        EXPECT_EQ(itemName(7), s.item7);
    }
    EXPECT_EQ(list->getCurRegNum().get(), 8);
    EXPECT_EQ(list->getCurrentRegister(), 8u);
    EXPECT_EQ(links.files, (std::vector<std::vector<uint32_t>>{{5, 0, 3}}));
    // The refused learn stored nothing.
    EXPECT_EQ(list->storedName(150, 5), "");
    // Neither the later live name X nor the recalls changed what the learn had stored.
    EXPECT_EQ(list->storedName(7, 5), "VTR3");
    // What was queued reached the router.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const routertest::Received& r : peer.received())
            if (r.text == "TD\tDESTA\tX") return true;
        return false;
    }));
}

TEST_F(RMemTest, PreviewRecallsWriteTheTextsOnly) {
    FakeRouter peer("127.0.0.5", routerPort(), routertest::answerAll);
    connect(peer);
    name(5, "VTR3");
    name(7, "CAM2");
    event(CConnectionList::kLearnEvent, {4});
    event(CConnectionList::kLearnEvent, {7});
    // From here a recall writes preview texts and sends no take, which the empty takes() below
    // confirms.
    panelSet(kPIDPreviewRegister, true);
    EXPECT_TRUE(list->getPreviewRegister().get());
    const uint64_t before = list->getRecallCount();
    event(CConnectionList::kRecallEvent, {4});
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->getRecallCount() > before; }));
    EXPECT_EQ(links.previews, (std::vector<std::string>{"5=VTR3", "7=CAM2"}));
    // The current register stays; the link follows the panel's register.
    EXPECT_EQ(list->getCurrentRegister(), 0u);
    EXPECT_EQ(list->getCurRegNum().get(), 4);
    // Switched off: a reload of the current register, then the link to it.
    panelSet(kPIDPreviewRegister, false);
    // No wait is needed: the reload is done by the time the panel message returns. One preview
    // recall and one reload make two.
    EXPECT_EQ(list->getRecallCount(), before + 2);
    // No normal recall has run in this test, so the current register is still 0 and the link goes
    // back to it from 4.
    EXPECT_EQ(list->getCurRegNum().get(), 0);
    EXPECT_TRUE(takes().empty());
    EXPECT_EQ(links.previews.size(), 2u);

    // Every router-fed source's take-part flag at once; the others stay.
    router->getSourceList().setRMemEnable(6, true);
    // Source 6 has no destination, so it is not router-fed. Its flag was set to true first so that
    // a change would show.
    panelSet(kPIDEnableAllSources, false);
    EXPECT_FALSE(router->getSourceList().getRMemEnable(5));
    EXPECT_FALSE(router->getSourceList().getRMemEnable(7));
    EXPECT_TRUE(router->getSourceList().getRMemEnable(6));
}

TEST_F(RMemTest, TheQueueKeepsTheLastElevenAndDropsWhileDisconnected) {
    // With a single router-fed source, each preview recall writes exactly one text, so texts can
    // be counted as recalls.
    links.destinations = {{5, "DESTA"}};
    FakeRouter peer("127.0.0.5", routerPort());
    ASSERT_TRUE(peer.isBound());
    {
        // Connected, the recall threads not started: the test takes.
        testsupport::StdoutCapture quiet;
        // One poll step is enough to connect. Without the recall thread nothing empties the queue
        // behind the test's back.
        router->pollStep();
    }
    ASSERT_TRUE(router->isConnected());
    for (uint16_t r = 0; r < 12; ++r) {
        name(5, ("N" + std::to_string(r)).c_str());
        event(CConnectionList::kLearnEvent, {uint8_t(r)});
    }
    RMemRecallRequest request;
    // Preview recalls leave their trace in links.previews, which shows which registers were
    // recalled and in what order.
    request.mPreview = 1;
    for (uint16_t r = 0; r < 12; ++r) {
        request.mRegister = r;
        list->queueRecall(request);
    }
    EXPECT_EQ(list->pendingRecalls(), 11u);
    // Twelve requests went in and eleven stayed: register 0, the oldest, made room for register
    // 11. The expected texts therefore run from N1 to N11.
    for (int i = 0; i < 11; ++i) list->serviceRecallQueue();
    std::vector<std::string> expected;
    for (int r = 1; r < 12; ++r) expected.push_back("5=N" + std::to_string(r));
    EXPECT_EQ(links.previews, expected);

    // Taken while disconnected, or queued then: dropped.
    list->queueRecall(request);
    {
        testsupport::StdoutCapture quiet;
        router->dropConnection();
    }
    // This request was queued while connected, but the connection is gone when it is taken, so it
    // writes no text. The next one is queued while disconnected and is not kept at all.
    list->serviceRecallQueue();
    list->queueRecall(request);
    EXPECT_EQ(list->pendingRecalls(), 0u);
    EXPECT_EQ(links.previews.size(), 11u);
}

TEST_F(RMemTest, ARecallQueueThatCannotOpenTurnsSlowly) {
    {
        testsupport::StdoutCapture quiet;
        // The queue size has to be set before the router is created, so the instance made by SetUp
        // goes first.
        Router::destroyInstance();
    }
    CConnectionList::sQueueBytes = 5;
    testsupport::StdoutCapture out;
    make();
    // Taken before the threads start, so the time measured covers every turn counted.
    const auto start = std::chrono::steady_clock::now();
    router->startThreads();
    EXPECT_FALSE(list->isRecallQueueOpen());
    // It goes on turning, a turn a second at most: a spin would count
    // thousands, however slow the machine.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->getIdleTurns() >= 2; }, 60000));
    // The turns are read before the clock, so turns made in between cannot break the limit.
    // Seconds are cut to whole ones: 2 turns after 1.2 s are compared with 1 + 1 and pass.
    const uint64_t turns = list->getIdleTurns();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(turns, uint64_t(seconds) + 1) << seconds << " s";
    EXPECT_NE(out.text().find("RMEM recall thread started for Suite 2\n"), std::string::npos);
}

TEST_F(RMemTest, TheRegisterSectionAndTheMessages) {
    links.destinations = {{3, "DESTC"}};
    // Sources count from 1 and the section's parameters from 0, so source 3 is found at index 2.
    name(3, "VTR9");
    event(CConnectionList::kLearnEvent, {5});
    CNVXmlDoc::instance().newDocument("Reg");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    gRegisterTarget.set(5, 0, 0);
    // A value that neither outcome gives, so the 0 checked below must have been written by the
    // handler.
    uint16_t status = 9;
    EXPECT_EQ(message(kIOCOpTypeNVSave, 0, 0, &root, &status), kIOCSuccess);
    EXPECT_EQ(status, 0);
    std::string golden = "<Reg><ROUTER_CONNECTION_LIST ID=\"1\" nType=\"obj\">";
    for (int i = 0; i < 96; ++i) {
        // Sources that are not router-fed learn as not taking part.
        golden += "<param name=\"RMemSrcEnable_" + std::to_string(i) + "\" datatype=\"dAdt\">" +
                  std::string(i == 2 ? "true" : "false") + "</param>";
        golden += "<param name=\"RMemSrcName_" + std::to_string(i) + "\" datatype=\"dAdt\">" +
                  std::string(i == 2 ? "VTR9" : "") + "</param>";
    }
    golden += "<regNum>5</regNum><name>R05</name><comment></comment><valid>1</valid>";
    golden += "</ROUTER_CONNECTION_LIST></Reg>";
    std::ostringstream text;
    // format_raw adds no indentation or line breaks, so the text can be compared as one string.
    root.node().print(text, "", pugi::format_raw);
    EXPECT_EQ(text.str(), golden);

    // A section lacking the name of index 7 keeps register 5's name of
    // source 8; a flag that is not a bool keeps the stored one.
    pugi::xml_node section = root.node().child("ROUTER_CONNECTION_LIST");
    // Index 7 is source 8. KEEP is loaded first and its parameter then removed, so the next load
    // shows that a missing name leaves the stored one alone.
    section.find_child_by_attribute("param", "name", "RMemSrcName_7").text().set("KEEP");
    EXPECT_EQ(message(kIOCOpTypeNVLoad, 0, 0, &root, &status), kIOCSuccess);
    EXPECT_EQ(list->storedName(5, 8), "KEEP");
    section.remove_child(section.find_child_by_attribute("param", "name", "RMemSrcName_7"));
    // Not a bool, so the stored true has to survive. The new name beside it proves that this load
    // did read the section.
    section.find_child_by_attribute("param", "name", "RMemSrcEnable_2").text().set("maybe");
    section.find_child_by_attribute("param", "name", "RMemSrcName_2").text().set("CAM4");
    // A load in this mode marks the register as changed, which the first query below expects.
    gNVLoadMode = 1;
    EXPECT_EQ(message(kIOCOpTypeNVLoad, 0, 0, &root, &status), kIOCSuccess);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list->storedName(5, 8), "KEEP");
    EXPECT_EQ(list->storedName(5, 3), "CAM4");
    EXPECT_TRUE(list->storedTakePart(5, 3));

    // The queries and the delete.
    const struct {
        const char* name;
        uint32_t op, first, second, answer;
    } ops[] = {
        {"changed after a load in mode 1", kIOCOpTypeNVDirtyQuery, 0, 5, 1},
        {"then not", kIOCOpTypeNVDirtyQuery, 0, 5, 0},
        {"changed above 100: false", kIOCOpTypeNVDirtyQuery, 0, 1003, 0},
        {"empty 5", kIOCOpTypeIsMacroEmpty, 5, 0, 0},
        {"empty 100", kIOCOpTypeIsMacroEmpty, 100, 0, 1},
        {"empty 65535", kIOCOpTypeIsMacroEmpty, 65535, 0, 1},
        {"delete 100", kIOCOpTypeClearMacro, 100, 0, kIOCSuccess},
        {"empty 99", kIOCOpTypeIsMacroEmpty, 99, 0, 1},
        {"delete 5", kIOCOpTypeClearMacro, 5, 0, kIOCSuccess},
        {"empty 5 after the delete", kIOCOpTypeIsMacroEmpty, 5, 0, 1},
        {"an unknown op", 21, 0, 0, kIOCOpTypeNotSupported},
    };
    for (const auto& o : ops) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(message(o.op, o.first, o.second), o.answer);
    }
    EXPECT_EQ(itemName(5), "-");

    // Registers without a place in the files: nothing written or read.
    for (uint16_t reg : {uint16_t(100), uint16_t(1023)}) {
        SCOPED_TRACE(reg);
        gRegisterTarget.set(reg, 0, 0);
        CNVXmlDoc::instance().newDocument("Reg");
        root = CNVXmlDoc::instance().getRoot();
        EXPECT_EQ(message(kIOCOpTypeNVSave, 0, 0, &root, &status), kIOCSuccess);
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(root.node().first_child().empty());
        EXPECT_EQ(message(kIOCOpTypeNVLoad, 0, 0, &root, &status), kIOCSuccess);
        EXPECT_EQ(status, 1);
    }

    // The E-MEM record: written only for a link, a missing one is 1023.
    gRegisterTarget.set(12, 0, 0);
    // Links E-MEM register 12 to R-MEM register 5, which gives writeRegisterXml() something to
    // write.
    list->getCurRegNum().setRegisterValue(CEMemReg(12, 0), 5);
    CNVXmlDoc::instance().newDocument("Reg");
    root = CNVXmlDoc::instance().getRoot();
    list->writeRegisterXml(root);
    EXPECT_STREQ(root.node().first_child().name(), "RegHdr");
    root.node().remove_child(root.node().first_child());
    // With the record removed, the read has to replace the link to 5 with 1023 and not leave the
    // old one standing.
    list->readRegisterXml(root);
    EXPECT_EQ(list->getCurRegNum().registerValue(CEMemReg(12, 0)), 1023);
    CNVXmlDoc::instance().close();
}

// The E-MEM keeps the R-MEM register in use per E-MEM register: a learn
// (not a secondary one) links it, a recall recalls what is linked, and a
// register without a link recalls nothing.
TEST_F(RMemTest, TheEMemLinkRecallsTheLinkedRegister) {
    FakeRouter peer("127.0.0.5", routerPort(), routertest::answerAll);
    connect(peer);
    {
        testsupport::StdoutCapture quiet;
        router->sendIOCReady();
    }
    name(5, "VTR3");
    name(7, "CAM2");
    // Makes 7 the register in use, which is what the E-MEM learns below link to.
    event(CConnectionList::kLearnEvent, {7});
    const CEMemReg e20(20, 0);
    CEMemLearnRequest secondary = CEMemLearnRequest::learn(e20, false);
    // A secondary learn leaves E-MEM register 20 without a link; the plain learn after it stores
    // 7.
    secondary.mSecondary = 1;
    list->learnRegister(secondary);
    EXPECT_EQ(list->getCurRegNum().registerValue(e20), CConnectionList::kNoRegister);
    list->learnRegister(CEMemLearnRequest::learn(e20, false));
    EXPECT_EQ(list->getCurRegNum().registerValue(e20), 7);
    // Changed after the learn, so the take with VTR3 shows that the recall went through the link
    // to register 7.
    name(5, "X");
    const uint64_t before = list->getRecallCount();
    list->recallRegister(e20);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->getRecallCount() > before; }));
    EXPECT_EQ(takes(), (std::vector<std::string>{"TD\tDESTA\tVTR3", "TD\tDESTB\tCAM2"}));
    list->recallRegister(CEMemReg(21, 0));
    // Without a link the number shown turns to kNoRegister and nothing is queued, so the recall
    // count stays at the one recall made above.
    EXPECT_EQ(list->getCurRegNum().get(), CConnectionList::kNoRegister);
    EXPECT_EQ(list->pendingRecalls(), 0u);
    EXPECT_EQ(list->getRecallCount(), before + 1);
}

// A recall on the recall thread while a panel learns and the file
// operations load the same register: clean under ThreadSanitizer.
TEST_F(RMemTest, ARecallRacingALearnAndALoad) {
    FakeRouter peer("127.0.0.5", routerPort(), routertest::answerAll);
    connect(peer);
    name(5, "VTR3");
    event(CConnectionList::kLearnEvent, {6});
    CNVXmlDoc::instance().newDocument("Reg");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    gRegisterTarget.set(6, 0, 0);
    uint16_t status = 1;
    // Saves register 6 once, so that the loader thread has a section to read over and over.
    message(kIOCOpTypeNVSave, 0, 0, &root, &status);
    ASSERT_EQ(status, 0);
    std::atomic<bool> done{false};
    // Opened before the threads start, one capture covers all of them. The loader builds its
    // messages by hand, as message() would open another capture on each call.
    testsupport::StdoutCapture quiet;
    std::thread loader([&] {
        gRegisterTarget.set(6, 0, 0);
        for (int i = 0; i < 40; ++i) {
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeNVLoad;
            msg.mXmlElement = &root;
            list->processMsg(msg);
        }
    });
    std::thread learner([&] {
        for (int i = 0; i < 40; ++i) list->learnConnections(6);
    });
    std::thread recaller([&] {
        RMemRecallRequest request;
        // Recalls are queued without a pause until the other two threads are done, so recalls
        // overlap with learns and loads. The queue keeps only the latest requests, so the flood
        // cannot pile up.
        request.mRegister = 6;
        while (!done.load()) list->queueRecall(request);
    });
    loader.join();
    learner.join();
    // Set only after the loader and learner have ended, and before the recaller is joined: its
    // loop has no other way out.
    done.store(true);
    recaller.join();
    const uint64_t before = list->getRecallCount();
    RMemRecallRequest last;
    last.mRegister = 6;
    list->queueRecall(last);
    // Recalls from the race may still be pending, so the wait asks for an empty queue as well as a
    // higher count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->getRecallCount() > before && list->pendingRecalls() == 0; }));
    // Source 5 kept its name throughout, so the learns and the saved section both write VTR3; any
    // other text would come from the race.
    EXPECT_EQ(list->storedName(6, 5), "VTR3");
    CNVXmlDoc::instance().close();
}

}  // namespace
