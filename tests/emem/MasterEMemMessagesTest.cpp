// The master E-MEM's mailbox, message operations, custom actions, event
// entry, names list edit and its own level commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/NVFile.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "tests/emem/EMemTestSublevel.h"

namespace {

std::unique_ptr<CFrFeatureMasterEMem> makeMaster(uint32_t suite = 0, const CFrameID& fid = CFrameID())
{
    return std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(suite), fid);
}

template <typename Done>
bool waitFor(Done&& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

CFrameMsg registerAt(int tier)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    msg.mTargetFID = CFrameID(CFrameID(), uint16_t(tier));
    return msg;
}

// A level that records what reaches it.
struct RecordingLevel : CEMemLevel {
    explicit RecordingLevel(uint32_t id) : CEMemLevel(id) {}
    uint32_t deliver(CFrameMsg&) override
    {
        ++mDelivered;
        return kIOCSuccess;
    }
    int mDelivered = 0;
};

// Tier 0 is the master, tier t the level t - 1 up to tier 31 (the last
// level); beyond, and negative tiers, answer 4, silently for a register
// message. A master deeper than the tiers handles the message itself.
TEST(MasterEMemMessages, DeliveryTiers)
{
    auto master = makeMaster();
    auto first = std::make_unique<RecordingLevel>(0);
    auto last = std::make_unique<RecordingLevel>(30);
    master->addLevel(first.get());
    master->addLevel(last.get());
    const struct {
        int tier;
        uint32_t result;
        int first, last;
        uint32_t did;
    } cases[] = {
        {0, kIOCSuccess, 0, 0, CFrFeatureMasterEMem::masterDID(0).getIDValue()},
        {1, kIOCSuccess, 1, 0, 0xFFFFFFFFu},
        {31, kIOCSuccess, 1, 1, 0xFFFFFFFFu},
        {32, kIOCTargetTIDOutOfBounds, 1, 1, 0xFFFFFFFFu},
        {-1, kIOCTargetTIDOutOfBounds, 1, 1, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tier);
        CFrameMsg msg = registerAt(c.tier);
        testing::internal::CaptureStdout();
        const uint32_t result = master->deliver(msg);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(first->mDelivered, c.first);
        EXPECT_EQ(last->mDelivered, c.last);
        EXPECT_EQ(msg.mTargetDID.getIDValue(), c.did);
    }
    // Any other message to a tier out of range says so.
    CFrameMsg set = registerAt(32);
    set.mOpType = kIOCOpTypeSetParam;
    testing::internal::CaptureStdout();
    const uint32_t result = master->deliver(set);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: Message target TID out of bounds"),
              std::string::npos);
    EXPECT_EQ(result, uint32_t(kIOCTargetTIDOutOfBounds));
    master->removeLevel(first.get());
    master->removeLevel(last.get());

    // The master's own levels answer their registration.
    for (int tier : {1, 31}) {
        CFrameMsg own = registerAt(tier);
        EXPECT_EQ(master->deliver(own), uint32_t(kIOCSuccess));
        EXPECT_EQ(own.mTargetDID.getIDValue(), master->levelAt(uint32_t(tier - 1))->getDID().getIDValue());
    }
}

TEST(MasterEMemMessages, DeliveryAtTheDeepestTier)
{
    CFrameID deep;
    for (int d = 0; d < 6; ++d) deep = CFrameID(deep, 1);
    testing::internal::CaptureStdout();
    auto deeper = makeMaster(1, deep);
    CFrameMsg msg = registerAt(1);
    const uint32_t result = deeper->deliver(msg);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: tier depth is out of bounds"), std::string::npos);
    EXPECT_EQ(result, uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mTargetDID.getIDValue(), CFrFeatureMasterEMem::masterDID(1).getIDValue());
}

struct OpCase {
    uint32_t op;
    uint32_t result;
    uint16_t failure;
};

// Every operation type: the result and the failure flag of a message that
// carries no data.
TEST(MasterEMemMessages, OperationTypes)
{
    auto master = makeMaster();
    std::vector<OpCase> cases = {
        {0, kIOCOpTypeNotSupported, 0}, {1, kIOCSuccess, 0},   {2, kIOCOpTypeNotSupported, 0},
        {3, kIOCFail, 0},               {4, kIOCFail, 0},      {5, kIOCFail, 0},
        {6, kIOCFail, 0},               {7, kIOCSuccess, 0},   {8, kIOCSuccess, 1},
        {10, kIOCSuccess, 0},           {11, kIOCSuccess, 0},  {12, kIOCSuccess, 1},
        {13, kIOCSuccess, 1},           {14, kIOCSuccess, 1},  {15, kIOCSuccess, 1},
        {30, kIOCSuccess, 1},           {31, kIOCSuccess, 1},  {32, kIOCSuccess, 1},
        {33, kIOCSuccess, 1},           {34, kIOCSuccess, 0},  {35, kIOCSuccess, 0},
        {36, kIOCSuccess, 0},           {37, kIOCSuccess, 0},  {38, kIOCOpTypeNotSupported, 0},
    };
    for (uint32_t op = 16; op <= 29; ++op) {
        if (op != kIOCOpTypeSuiteAssignment) cases.push_back({op, kIOCOpTypeNotSupported, 0});
    }
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.op);
        CFrameMsg msg;
        msg.mOpType = c.op;
        msg.mTargetDID = CFrFeatureMasterEMem::masterDID(0);
        msg.mArg[0] = 1023;
        msg.mArg[1] = 1023;
        testing::internal::CaptureStdout();
        const uint32_t result = master->processMsg(msg);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(msg.mHandlerStatus, c.failure);
        // The start-up's IOC-ready notice is taken silently.
        if (c.op == kIOCOpTypeIOCReadySet) {
            EXPECT_EQ(out, "");
        } else if (c.result == kIOCOpTypeNotSupported) {
            EXPECT_EQ(out, "ERROR: CFrFeatureMasterEMem::processMsg() called with un-supported '" +
                               std::to_string(c.op) + "' optype.\n");
        }
        // A refused file operation says so in data slot 1.
        if (c.failure == 1 && c.op != 8) {
            EXPECT_EQ(msg.mArg[1], 1u);
        }
    }
}

TEST(MasterEMemMessages, ObjectQueriesAndRegisterQueries)
{
    auto master = makeMaster();
    CFrameMsg msg;
    msg.mTargetDID = CFrFeatureMasterEMem::masterDID(0);
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDAutoRecall;
    EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_NE(msg.mResultParam, nullptr);
    msg.mOpType = kIOCOpTypeGetListObject;
    msg.mArg[0] = kLIDEMEMNames;
    msg.mArg[1] = 1;
    EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mResultList, &master->getNamesList());
    msg.mOpType = kIOCOpTypeGetEventObject;
    EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mResultEvent, master.get());

    // The empty query of 1023 answers true and touches no bit; 5 is empty
    // until something learned it.
    for (uint32_t reg : {1023u, 5u, 4000u}) {
        msg.mOpType = 36;
        msg.mArg[0] = reg;
        msg.mArg[1] = 0;
        EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess)) << reg;
        EXPECT_EQ(msg.mArg[1], 1u) << reg;
        msg.mOpType = 37;
        msg.mArg[1] = 0;
        EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess)) << reg;
        EXPECT_EQ(msg.mArg[1], 1u) << reg;
    }
    master->regOpLearn(CEMemLearnRequest::learn(CEMemReg(5, 0), false));
    master->regOpLearn(CEMemLearnRequest::learn(gEMemRegNone, false));
    msg.mOpType = 36;
    msg.mArg[0] = 5;
    master->processMsg(msg);
    EXPECT_EQ(msg.mArg[1], 0u);
}

// A save of an empty register, and eDPM files in a suite without the
// external DPM, are refused and say so.
TEST(MasterEMemMessages, FileOperationsRefused)
{
    // Without a resource manager the first suite holds the external DPM:
    // the second suite's master refuses its operations.
    auto first = makeMaster();
    auto second = makeMaster(1);
    CNVXmlNodeRef root;
    // The file job names no register (another test of this thread may
    // have left the target on one).
    gRegisterTarget = CRegisterTarget();
    const struct {
        uint32_t op;
        CFrFeatureMasterEMem* master;
        const char* text;
    } cases[] = {
        {12, first.get(), "Not Saved, EMem reg:1023 is Empty\n"},
        {14, first.get(), "Not Saved, EMem reg:1023 is Empty\n"},
        {30, second.get(), "EDPM not owned by this suite\n"},
        {31, second.get(), "EDPM not owned by this suite\n"},
        {32, second.get(), "EDPM not owned by this suite\n"},
        {33, second.get(), "EDPM not owned by this suite\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        auto* const master = c.master;
        CFrameMsg msg;
        msg.mOpType = c.op;
        msg.mXmlElement = &root;
        testing::internal::CaptureStdout();
        EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        EXPECT_EQ(msg.mHandlerStatus, 1);
        EXPECT_EQ(msg.mArg[1], 1u);
    }
}

// The file job's register: a save writes the master's section, a load
// reads it back; a load of another kind's file is no success.
TEST(MasterEMemMessages, FileOperationsSaveAndLoad)
{
    auto master = makeMaster();
    gRegisterTarget.set(1001, 0, 0);
    const auto send = [&](uint32_t op, CNVXmlNodeRef root, std::string& out) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mXmlElement = &root;
        testing::internal::CaptureStdout();
        EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
        out = testing::internal::GetCapturedStdout();
        return msg.mHandlerStatus;
    };
    std::string out;
    {
        CNVFile file(2);
        ASSERT_FALSE(file.getRoot().isNull());
        EXPECT_EQ(send(14, file.getRoot(), out), 0) << out;
        EXPECT_EQ(send(15, file.getRoot(), out), 0) << out;
        EXPECT_NE(out.find("Loading EMem reg:1001 File...\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Load Complete\n"), std::string::npos) << out;
    }
    {
        CNVFile other(17);
        ASSERT_FALSE(other.getRoot().isNull());
        EXPECT_EQ(send(13, other.getRoot(), out), 1) << out;
        EXPECT_NE(out.find("FileOps Error: "), std::string::npos) << out;
    }
    gRegisterTarget.set(kRegNone, 0, 0);
}

// Clearing 998 to 2 wraps: the registers and the names of 998, 999, 0, 1
// and 2 go, 997 and 3 keep theirs.
TEST(MasterEMemMessages, ClearRegistersWrapsWithTheirNames)
{
    auto master = makeMaster();
    for (uint32_t r : {997u, 998u, 999u, 0u, 1u, 2u, 3u}) master->getNameItem(r)->setName("n");
    for (uint32_t r : {998u, 2u}) master->regOpLearn(CEMemLearnRequest::learn(CEMemReg(r, 0), false));
    const uint32_t before = master->getNamesList().getChangeCount();
    CFrameMsg msg;
    msg.mOpType = 34;
    msg.mArg[1] = 998;
    msg.mArg[0] = 2;
    EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
    for (uint32_t r : {998u, 999u, 0u, 1u, 2u}) {
        EXPECT_FALSE(master->hasRegisterName(r)) << r;
        EXPECT_TRUE(master->isMasterRegisterEmpty(CEMemReg(r, 0))) << r;
    }
    for (uint32_t r : {997u, 3u}) EXPECT_TRUE(master->hasRegisterName(r)) << r;
    EXPECT_GT(master->getNamesList().getChangeCount(), before);
    // 1023 clears nothing.
    msg.mArg[1] = 1023;
    msg.mArg[0] = 3;
    master->processMsg(msg);
    EXPECT_TRUE(master->hasRegisterName(3));
    EXPECT_FALSE(master->hasRegisterName(1023));
}

struct ActionCase {
    int16_t action;
    uint16_t failure;
};

// Custom actions without data, or with data of another type code, fail
// and change nothing; unknown codes are not supported.
TEST(MasterEMemMessages, CustomActionsRefuseMissingAndMistypedData)
{
    auto master = makeMaster();
    CMasterRegHeader header;
    header.mName = "x";
    CpiEventData event(115, 0u);
    const ActionCase cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {8, 1}, {9, 1}, {10, 0},
        {11, 0}, {12, 1}, {13, 1}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0},
    };
    for (const ActionCase& c : cases) {
        for (bool mistyped : {false, true}) {
            SCOPED_TRACE(std::to_string(c.action) + (mistyped ? " mistyped" : " null"));
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeOpActionCustom;
            msg.mCustomAction = c.action;
            if (mistyped) {
                // Pointers under the wrong codes.
                msg.mCustomData = &header;
                msg.mCustomDataType = 3;
                msg.mEventData = &event;
                msg.mDataType = kMsgDataSetData;
                msg.mReturnData = &header;
            }
            testing::internal::CaptureStdout();
            EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(msg.mHandlerStatus, c.failure);
        }
    }
    EXPECT_EQ(master->getMEHeader(0).mPending, 0);
    EXPECT_EQ(master->getLastHeader().mPending, 0);
    EXPECT_EQ(master->getCmdStatus().get(0), 0);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 19;
    testing::internal::CaptureStdout();
    EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCOpTypeNotSupported));
    testing::internal::GetCapturedStdout();
}

CFrameMsg action(int16_t code, void* data = nullptr)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = code;
    msg.mArgType = kMsgArgTypeRequest;
    if (data != nullptr) {
        msg.mCustomData = data;
        msg.mCustomDataType = 11;
    }
    return msg;
}

TEST(MasterEMemMessages, CustomActionsWithTheirData)
{
    auto master = makeMaster();
    // 1 and 2: a registered sublevel, by the identifier of the posting
    // operations and by pointer.
    ObjMap registry;
    PlainSublevel plain(CDeviceID(kDIDME, 0, 1, 0, 0).getIDValue(), registry);
    ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&plain));
    const uint32_t sublevel = plain.getDID().getIDValue();
    CFrameMsg assign = action(1);
    assign.mArg[0] = sublevel;
    master->processMsg(assign);
    EXPECT_TRUE(master->isSublevelAssigned(sublevel));
    CFrameMsg release = action(2);
    release.mArg[0] = sublevel;
    master->processMsg(release);
    EXPECT_FALSE(master->isSublevelAssigned(sublevel));
    CFrameMsg byPointer = action(1, &plain);
    master->processMsg(byPointer);
    EXPECT_EQ(byPointer.mHandlerStatus, 0);
    EXPECT_TRUE(master->isSublevelAssigned(sublevel));

    // 0 with slot 1 false: the definition refresh reaches the assigned
    // sublevel; 16: a definition into a level.
    const uint32_t refreshesBefore = master->getLevelRefreshCount();
    CFrameMsg definitions = action(0);
    definitions.mArg[0] = 1;
    master->processMsg(definitions);
    EXPECT_EQ(definitions.mHandlerStatus, 0);
    EXPECT_GT(master->getLevelRefreshCount(), refreshesBefore);
    CFrameMsg define = action(16);
    define.mArg[0] = 3u << 16;
    define.mArg[1] = 1;
    define.mArg[3] = 7;
    testing::internal::CaptureStdout();
    master->processMsg(define);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(define.mHandlerStatus, 0);
    CFrameMsg releaseByPointer = action(2, &plain);
    master->processMsg(releaseByPointer);
    EXPECT_FALSE(master->isSublevelAssigned(sublevel));

    // 3 and 4: the header records.
    CMasterRegHeader header;
    header.mNextRegister = 9;
    CFrameMsg me = action(3, &header);
    me.mArg[0] = 2;
    master->processMsg(me);
    EXPECT_EQ(me.mHandlerStatus, 0);
    EXPECT_EQ(master->getMEHeader(2).mPending, 1);
    EXPECT_EQ(master->getMEHeader(2).mNextRegister, 9u);
    CFrameMsg last = action(4, &header);
    master->processMsg(last);
    EXPECT_EQ(master->getLastHeader().mPending, 1);

    // 8: the level, none beyond 30.
    for (uint32_t id : {4u, 31u, 0xFFFFu}) {
        CEMemLevel* found = master->levelAt(0);
        CFrameMsg find = action(8);
        find.mArg[0] = id;
        find.mDataType = 11;
        find.mReturnData = &found;
        master->processMsg(find);
        EXPECT_EQ(found, master->levelAt(id)) << id;
    }

    // 12 and 13: the level groups.
    CSublevelEnables enables;
    CEMemTimelineLevel group(nullptr, &enables, CDeviceID(0x12345u), nullptr, nullptr);
    CFrameMsg add = action(12, &group);
    master->processMsg(add);
    EXPECT_TRUE(master->hasTimelineLevel(&group));
    EXPECT_EQ(add.mReturnData, static_cast<CFrFeatureBase*>(master.get()));
    CFrameMsg remove = action(13, &group);
    master->processMsg(remove);
    EXPECT_FALSE(master->hasTimelineLevel(&group));

    // 15: the levels' displays.
    const uint32_t refreshes = master->getLevelRefreshCount();
    CFrameMsg refresh = action(15);
    master->processMsg(refresh);
    EXPECT_EQ(master->getLevelRefreshCount(), refreshes + 1);

    // 6 and 7: another thread waits while the command mutex is held.
    CFrameMsg take = action(6);
    master->processMsg(take);
    bool free = true;
    std::thread([&] { free = master->getCmdMutex().wait(0); }).join();
    EXPECT_FALSE(free);
    CFrameMsg give = action(7);
    master->processMsg(give);
    std::thread([&] {
        free = master->getCmdMutex().wait(0);
        if (free) master->getCmdMutex().unlock();
    }).join();
    EXPECT_TRUE(free);
}

constexpr uint16_t kEventMark = 115;

// The status is kept by the sending control point; the panel path leaves
// the source 0.
CpiEventData markEvent(uint16_t controlPoint, std::vector<uint8_t> bytes)
{
    CpiEventData event(kEventMark, CFrFeatureMasterEMem::masterDID(0));
    event.mControlPoint = controlPoint;
    if (!bytes.empty()) event.setData(bytes.data(), bytes.size());
    return event;
}

// The mark event reports its byte; while an effect runs the sender's
// status is 11.
TEST(MasterEMemMessages, MarkEvent)
{
    auto master = makeMaster();
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0}, "E-MEM: mark.\n"},
        {{1}, "E-MEM: mark hold.\n"},
        {{2}, "E-MEM: mark block.\n"},
        {{3, 9}, "E-MEM: mark clear all.\n"},
        {{4}, ""},
        {{}, "E-Mem: Invalid data pointer from CpiEventData!\n"},
    };
    for (const auto& c : cases) {
        CpiEventData event = markEvent(0, c.bytes);
        testing::internal::CaptureStdout();
        master->enjoyEvent(&event);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        EXPECT_EQ(master->getCmdStatus().get(0), 0);
    }
    master->getCmdStatus().addControlPoint(4);
    const uint16_t changes = master->getCmdStatus().getChangeCount(4);
    master->setEffectRun(true);
    CpiEventData event = markEvent(4, {2});
    testing::internal::CaptureStdout();
    master->enjoyEvent(&event);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(master->getCmdStatus().get(4), 11);
    EXPECT_EQ(master->getCmdStatus().get(0), 0);
    EXPECT_NE(master->getCmdStatus().getChangeCount(4), changes);

    // Through the message: op type 8 with event data.
    master->setEffectRun(false);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = &event;
    testing::internal::CaptureStdout();
    EXPECT_EQ(master->processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "E-MEM: mark block.\n");
    EXPECT_EQ(master->getCmdStatus().get(4), 0);
}

// The sender's status is 19 for the whole event: a second event waits
// while the command mutex is held by another object (action 6).
TEST(MasterEMemMessages, EventWaitsForTheCommandMutex)
{
    auto master = makeMaster();
    master->getCmdStatus().addControlPoint(3);
    CFrameMsg take = action(6);
    master->processMsg(take);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        CpiEventData event = markEvent(3, {7});
        master->enjoyEvent(&event);
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return master->getCmdStatus().get(3) == 19; }));
    EXPECT_FALSE(done.load());
    CFrameMsg give = action(7);
    master->processMsg(give);
    sender.join();
    EXPECT_EQ(master->getCmdStatus().get(3), 0);
}

std::unique_ptr<CpiListData> namesChange(uint32_t reg, const char* name, const char* comment)
{
    CpiListData out(kLIDEMEMNames, 1, CFrFeatureMasterEMem::masterDID(0), kListCmdModify, 0);
    auto* item = new CListItemEMEMNames();
    item->setRegNum(reg);
    item->setName(name);
    item->setComment(comment);
    out.setItem(item);
    std::vector<uint8_t> bytes(out.getTotalSize());
    EXPECT_EQ(out.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
    // Read back as a panel's bytes.
    auto in = std::make_unique<CpiListData>();
    EXPECT_EQ(in->streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
    return in;
}

// Panel bytes for register 5 name it and count a change of the list;
// 1023 changes nothing (it has no entry); other lists are not the master's.
TEST(MasterEMemMessages, NamesListEdit)
{
    if (!CListItemFactory::getInstance().hasPrototype(kLIDEMEMNames)) registerListItemPrototypes();
    auto master = makeMaster();
    const uint32_t before = master->getNamesList().getChangeCount();
    auto five = namesChange(5, "Intro", "first");
    EXPECT_TRUE(master->setList(&master->getNamesList(), five.get()));
    EXPECT_EQ(master->getNameItem(5)->getName(), "Intro");
    EXPECT_EQ(master->getNameItem(5)->getComment(), "first");
    EXPECT_TRUE(master->hasRegisterName(5));
    EXPECT_GT(master->getNamesList().getChangeCount(), before);

    const uint32_t after = master->getNamesList().getChangeCount();
    auto none = namesChange(1023, "Ghost", "");
    EXPECT_TRUE(master->setList(&master->getNamesList(), none.get()));
    EXPECT_EQ(master->getNamesList().getChangeCount(), after);
    EXPECT_FALSE(master->hasRegisterName(1023));

    // The current register takes the names into its parameters too.
    master->getMasterRegisterParam().set(7);
    auto seven = namesChange(7, "Seven", "c");
    master->setList(&master->getNamesList(), seven.get());
    EXPECT_EQ(master->getNameItem(7)->getName(), "Seven");

    CpiListData other(17, 1, CFrFeatureMasterEMem::masterDID(0), kListCmdModify, 0);
    EXPECT_FALSE(master->setList(&master->getNamesList(), &other));
    EXPECT_FALSE(master->setList(&master->getNamesList(), nullptr));
}

// A learn with the level settings names the register "E" and three digits.
TEST(MasterEMemMessages, LearnNamesTheRegister)
{
    auto master = makeMaster();
    master->learnRegister(CEMemReg(5, 0), true, 2.0f);
    EXPECT_EQ(master->getNameItem(5)->getName(), "E005");
    EXPECT_TRUE(master->hasRegisterName(5));
    EXPECT_FALSE(master->isMasterRegisterEmpty(CEMemReg(5, 0)));
    EXPECT_EQ(master->getMasterRegister().mRegister, 5);
    // A learn without the level settings names nothing.
    CEMemLearnRequest plain = CEMemLearnRequest::learn(CEMemReg(6, 0), false);
    master->applyNamesOp(plain, CEMemReg(6, 0));
    EXPECT_FALSE(master->hasRegisterName(6));
    // 1023 is not learned.
    master->learnRegister(gEMemRegNone, false, 0.0f);
    EXPECT_EQ(master->getMasterRegister().mRegister, 5);
}

// A recall of 1023 answers 5 at once; an empty register 8; a learned one 0,
// and only once the field work has applied it.
TEST(MasterEMemMessages, RecallWaitsForTheField)
{
    auto master = makeMaster();
    // No level enabled: register 1023 is refused at once; another register
    // waits for one field all the same.
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) master->getMasterLevelStatus().set(id, false);
    EXPECT_EQ(master->recallRegister(gEMemRegNone, false, false, false, 0), 5u);
    ASSERT_EQ(master->getRecallTrace().size(), 1u);
    EXPECT_STREQ(master->getRecallTrace()[0], "Recall start");
    std::atomic<uint32_t> alone{99};
    std::thread none([&] { alone = master->recallRegister(CEMemReg(9, 0), false, false, false, 0); });
    for (int field = 0; alone == 99 && field < 100000; ++field) master->DoEMem();
    none.join();
    EXPECT_EQ(alone.load(), 8u);
    ASSERT_EQ(master->getRecallTrace().size(), 3u);
    EXPECT_STREQ(master->getRecallTrace()[2], "Recall end  ");

    master->getMasterLevelStatus().set(0, true);
    master->learnRegister(CEMemReg(5, 0), false, 0.0f);
    // Level 0 holds an operation that only a field applies.
    CEMemLevel* level = master->levelAt(0);
    level->setStartID(0);
    level->setPendingOp(&level->getOpRecords().mClearWB);
    std::atomic<uint32_t> result{99};
    std::thread command([&] { result = master->recallRegister(CEMemReg(5, 0), false, false, false, 0); });
    // Posted (the level took the recall's start ID), and held until a field.
    EXPECT_TRUE(waitFor([&] { return level->getStartID() != 0; }));
    EXPECT_EQ(result.load(), 99u);
    for (int field = 0; result == 99 && field < 100000; ++field) master->DoEMem();
    command.join();
    EXPECT_EQ(result.load(), 0u);
    EXPECT_STREQ(master->getRecallTrace().back(), "Recall end  ");
}

}  // namespace
