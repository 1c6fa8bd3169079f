// A suite's still-store cache on its own: image numbers, memory blocks,
// its messages and stored state, the clip edits one field after their
// hand-over, the jobs against the simulated store, and the field task
// against the panel thread.
#include "stillstore/CacheManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "nv/NVFile.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The managers reach each other and their link records through this object, and an unknown suite
// gives nullptr. The records sit behind pointers so that CacheJobs can aim them at a real link
// state, while the other tests read own directly.
class FakeCacheLinks : public CCacheManagerLinks {
public:
    CacheManager* cacheManager(uint32_t suite) override { return suite < 2 ? managers[suite] : nullptr; }
    CImageStoreSuiteRecord* suiteRecord(uint32_t suite) override { return suite < 2 ? records[suite] : nullptr; }
    // Jobs get this number as their standard: InvalidJobsAreKeptAndNeverSent expects 3 in
    // mVideoStandard, and the store is sent it as "full1080i".
    int32_t videoStandard() override { return 3; }

    CacheManager* managers[2] = {nullptr, nullptr};
    CImageStoreSuiteRecord own[2];
    CImageStoreSuiteRecord* records[2] = {&own[0], &own[1]};
};

// Event numbers travel with the most significant byte first: 50 becomes 0, 0, 0, 50.
std::vector<uint8_t> be32(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
    return out;
}

// The data of a move or swap event: two texts, each closed by its own NUL. "12" and "40" make six
// bytes. The last NUL counts too, since an event without it queues nothing.
std::vector<uint8_t> texts(const std::string& a, const std::string& b) {
    std::vector<uint8_t> out(a.begin(), a.end());
    out.push_back(0);
    out.insert(out.end(), b.begin(), b.end());
    out.push_back(0);
    return out;
}

// Two cache managers, suites 0 and 1, joined by the fake links and made anew for each test. Most
// tests drive suite 0 and look at suite 1 just where the two share something. No field task runs
// here: an edit or a job moves on when the test calls fieldUpdate.
class Cache : public ::testing::Test {
public:
    void SetUp() override { build(); }
    // Takes both old managers down before either new one is made, so the two generations never
    // exist together. Each link is cleared before its manager is destroyed, so links never names a
    // dead object. Tests with a table of cases call it again to start each case with empty caches.
    void build() {
        for (uint32_t s = 0; s < 2; ++s) {
            links.managers[s] = nullptr;
            made[s].reset();
        }
        for (uint32_t s = 0; s < 2; ++s) {
            made[s].reset(new CacheManager(CDeviceID(kDIDCacheManager, 0, s), CFrameID(CFrameID(), 2), &links));
            links.managers[s] = made[s].get();
        }
    }
    CacheManager& m(uint32_t s = 0) { return *made[s]; }

    // A cached image of the number.
    CListItemImage* cache(uint32_t number, int16_t fields = 100, int32_t components = 1, uint32_t s = 0) {
        // mValueB holds the components, mG[0] the length in fields, and mG[1] and mG[2] the marks
        // in and out. addImage lists a copy of this local, so the pointer returned is to the
        // listed item and can be changed in place. A number that is cached already is replaced,
        // not doubled.
        CListItemImage image(2, 60);
        image.mItemNumber = number;
        image.mValueB = components;
        image.mG[0] = fields;
        EXPECT_TRUE(m(s).addImage(&image));
        return m(s).findImage(number);
    }
    // Delivers the event on the calling thread, addressed to the manager's own ID. Clip edits are
    // just queued by this and need two field updates to take effect; reservations and dumps are
    // done when it returns.
    void event(uint16_t id, const std::vector<uint8_t>& data, uint32_t s = 0) {
        CpiEventData e(id, m(s).getDID());
        e.setData(data.data(), data.size());
        m(s).enjoyEvent(&e);
    }
    // The order is the list's, not numeric, and many tests depend on it. The visitor answers false
    // to go on to the next item.
    std::vector<uint32_t> numbers(uint32_t s = 0) {
        std::vector<uint32_t> out;
        m(s).getImages().visitInOrder([&](CListItem& i) {
            out.push_back(static_cast<CListItemImage&>(i).mItemNumber);
            return false;
        });
        return out;
    }
    // Sets the blocks the way a panel does, as an absolute set message, so the manager's limits
    // and the sharing with the other suite apply. setBlocksAcquired, used elsewhere, writes one
    // suite alone.
    uint16_t setBlocks(uint32_t s, uint32_t value) {
        CPISetData set(kPIDStillStoreBlocksAquired, m(s).getDID().getIDValue(), kSetCmdAbs, true);
        set.setUInt32(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = m(s).getDID();
        msg.mSetData = &set;
        msg.mDataType = kMsgDataSetData;
        return uint16_t(m(s).processMsg(msg));
    }

    // Declared before made, so it is destroyed after the managers, which were given its address.
    FakeCacheLinks links;
    std::unique_ptr<CacheManager> made[2];
};

TEST_F(Cache, IdentityAndRegistry) {
    // The suite sits in the second hex digit from the right: suite 1 ends in 10, while suite 0 is
    // 0x97000000, as the stored text below shows. The mutex name counts suites from 1 instead,
    // hence its 2.
    EXPECT_EQ(m(1).getDID().getIDValue(), 0x97000010u);
    EXPECT_EQ(m(1).getSuite(), 1u);
    EXPECT_STREQ(m(1).getName(), "CacheManager");
    EXPECT_EQ(m(1).getTypeName(), "CacheMgr");
    EXPECT_STREQ(m(1).getCommandMutex().getName(), "CacheManagerCmdMutex2");
    ObjMap& registry = m(1).getObjMap();
    for (auto list : {std::pair<int, int>{7, 1}, {20, 1}, {20, 2}})
        EXPECT_NE(registry.findList(list.first, uint16_t(list.second), m(1).getDID(), 0), nullptr) << list.first;
    std::vector<uint16_t> pids;
    registry.forEachObject([&](uint16_t pid, uint32_t, CParam*) { pids.push_back(pid); });
    // Compared whole and in order, so adding or dropping a parameter of the manager has to be
    // followed here.
    EXPECT_EQ(pids, (std::vector<uint16_t>{6001, 6002, 6003, 6004, 6005}));
    // Sets of 6005 reach the manager itself.
    EXPECT_EQ(registry.find(kPIDStillStoreBlocksAquired, m(1).getDID().getIDValue(), 0), &m(1));
    EXPECT_EQ(registry.findEventObj(m(1).getDID().getIDValue()), &m(1));
}

TEST_F(Cache, NewImagesAreNumberedDownwardAndAFullCacheGivesZero) {
    std::vector<uint32_t> given;
    auto addNew = [&] {
        CListItemImage image(2, 60);
        EXPECT_TRUE(m().addNewImage(&image));
        // addNewImage writes the key and the number it chose back into the caller's image.
        EXPECT_NE(image.getKey(), 0u);
        given.push_back(image.mItemNumber);
    };
    addNew();
    addNew();
    addNew();
    // Frees 9999 again, yet the next image gets 9996: the search goes on downward from the last
    // number given and does not return to a gap above it.
    m().getImages().remove(m().findImage(9999)->getKey());
    addNew();
    EXPECT_EQ(given, (std::vector<uint32_t>{9999, 9998, 9997, 9996}));
    // Below 1 the search starts again at the top: 9999 is free.
    CListItemImage one(2, 60);
    one.mItemNumber = 1;
    m().addImage(&one);
    // Fills 9995 down to 2. With 9998 to 9996 and the 1 added by hand that makes 9998 images, so
    // 9999 is the one number left. The search finds 1 taken, passes the bottom and must start at
    // the top to reach it.
    for (uint32_t n = 9995; n >= 2; --n) addNew();
    EXPECT_EQ(given.back(), 2u);
    addNew();
    EXPECT_EQ(given.back(), 9999u);
    // Every number taken: 0 at once, and nothing of the cache is replaced.
    const int32_t before = m().getImages().count();
    ASSERT_EQ(before, 9999);
    addNew();
    EXPECT_EQ(given.back(), 0u);
    EXPECT_EQ(m().findImage(0), nullptr);
    // The image is still listed, with number 0, though findImage will not answer it. Code that
    // walks the list must therefore expect items whose number is outside 1 to 9999.
    EXPECT_EQ(m().getImages().count(), before + 1);
}

TEST_F(Cache, AddImageReplacesTheImageOfItsNumberAtTheEnd) {
    cache(5);
    cache(6);
    CListItemImage replacement(2, 60);
    replacement.mItemNumber = 5;
    replacement.mG[0] = 33;
    ASSERT_TRUE(m().addImage(&replacement));
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{6, 5}));
    // The caller's image carries the key of the new listed item, not that of the item it replaced.
    EXPECT_EQ(m().findImage(5)->getKey(), replacement.getKey());
    EXPECT_EQ(m().findImage(5)->mG[0], 33);
    EXPECT_FALSE(m().addImage(nullptr));
    // findImage never answers 0 or numbers above 9999, whatever an item holds.
    for (uint32_t n : {0u, 10000u}) EXPECT_EQ(m().findImage(n), nullptr) << n;
}

TEST_F(Cache, BrowsingWrapsAndUncachedNumbersGiveTheEnds) {
    EXPECT_EQ(m().firstImage(), nullptr);
    // Added out of numeric order on purpose: next and previous follow the list 7, 3, 9, so the
    // next of 7 is 3. A number that is not cached has no place in it, so next answers the last
    // image and previous the first.
    for (uint32_t n : {7u, 3u, 9u}) cache(n);
    struct Case {
        const char* what;
        CListItemImage* (CacheManager::*step)(uint32_t);
        uint32_t from, answer;
    } const cases[] = {
        {"next", &CacheManager::nextImage, 7, 3},
        {"next of the last", &CacheManager::nextImage, 9, 7},
        {"next of an uncached", &CacheManager::nextImage, 4, 9},
        {"previous", &CacheManager::previousImage, 3, 7},
        {"previous of the first", &CacheManager::previousImage, 7, 9},
        {"previous of an uncached", &CacheManager::previousImage, 4, 7},
    };
    for (const Case& c : cases) EXPECT_EQ((m().*c.step)(c.from)->mItemNumber, c.answer) << c.what;
    EXPECT_EQ(m().firstImage()->mItemNumber, 7u);
    // Numbers are padded to four digits, but a longer one is not cut.
    EXPECT_EQ(CacheManager::imageNumberText(*m().findImage(7)), "0007");
    CListItemImage big(2, 60);
    big.mItemNumber = 12345;
    EXPECT_EQ(CacheManager::imageNumberText(big), "12345");
}

TEST_F(Cache, MemoryBlocksAreSharedBetweenTheSuites) {
    // Suite 0 is told first and, with nothing acquired yet, takes all 8. When suite 1 is told the
    // same total, the two shares already add up to 8, so it keeps 0.
    m(0).setMemoryBlocks(8);
    m(1).setMemoryBlocks(8);
    EXPECT_EQ(m(0).getBlocksAcquired(), 8u);
    EXPECT_EQ(m(1).getBlocksAcquired(), 0u);
    struct Case {
        uint32_t total, suite, set, mine, other;
    } const cases[] = {
        {8, 1, 3, 3, 5},
        {8, 0, 8, 8, 0},
        {4, 0, 6, 6, 0},  // more than the store has: the other gets none
        {4, 1, 9, 8, 0},  // the set is held to 0 to 8
    };
    // The rounds build on each other, as the managers are not made anew. The suite that is set
    // gets what it asked for, up to 8, and the other gets the rest of the total: 3 of 8 leaves 5.
    // With 6 of 4 the rest would be below zero, and it must come out as 0, not wrap round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        for (uint32_t s = 0; s < 2; ++s) m(s).getMemoryBlocks().set(c.total);
        EXPECT_EQ(setBlocks(c.suite, c.set), kIOCSuccess);
        EXPECT_EQ(m(c.suite).getBlocksAcquired(), c.mine);
        EXPECT_EQ(m(1 - c.suite).getBlocksAcquired(), c.other);
        EXPECT_TRUE(m(c.suite).isSavePending());
        // Each suite stores its own share, so a set made on one has to be saved by both.
        EXPECT_TRUE(m(1 - c.suite).isSavePending());
    }
    // A division restored from NV that adds up to the total stays.
    m(0).setBlocksAcquired(5);
    m(1).setBlocksAcquired(3);
    m(0).setMemoryBlocks(8);
    EXPECT_EQ(m(0).getBlocksAcquired(), 5u);
    EXPECT_EQ(m(1).getBlocksAcquired(), 3u);
    // Without the other suite's manager a set changes nothing.
    links.managers[0] = nullptr;
    setBlocks(1, 1);
    EXPECT_EQ(m(1).getBlocksAcquired(), 3u);
    // The field update hands the memory modules to the link.
    m(1).getMemoryBlocks().set(8);
    m(1).fieldUpdate();
    // Blocks are handed on as modules: 8 blocks give 2.
    EXPECT_EQ(links.own[1].mMemoryModules, 2u);
}

TEST_F(Cache, OnlyTheAcquiredBlocksAreStoredAndTheSavePendingFlagAnswersOp10) {
    // Asks as the program does, by message: the answer is a byte in mArg[0].
    auto pending = [&] {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVDirtyQuery;
        EXPECT_EQ(m().processMsg(msg), kIOCSuccess);
        EXPECT_EQ(msg.mArgType, uint32_t(kMsgDataByte));
        return msg.mArg[0] != 0;
    };
    // Opens a new document, lets the manager write itself under the root and gives back both the
    // text and the root. The document has to stay open while that root is in use, so the test
    // closes it after the load.
    auto save = [&](std::string& text) {
        CNVXmlDoc::instance().newDocument("CacheMgr");
        CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVSave;
        msg.mXmlElement = &root;
        EXPECT_EQ(m().processMsg(msg), kIOCSuccess);
        EXPECT_EQ(msg.mHandlerStatus, 0);
        std::ostringstream os;
        root.node().print(os);
        text = os.str();
        return root;
    };
    EXPECT_FALSE(pending());
    std::string text;
    save(text);
    EXPECT_NE(text.find("<CacheMgr ID=\"97000000\" nType=\"obj\""), std::string::npos) << text;
    EXPECT_EQ(text.find("<param"), std::string::npos) << "the default is not written: " << text;

    m().setBlocksAcquired(6);
    EXPECT_TRUE(pending());
    EXPECT_TRUE(pending()) << "asking does not clear it";
    CNVXmlNodeRef root = save(text);
    EXPECT_FALSE(pending());
    EXPECT_NE(text.find(">6<"), std::string::npos) << text;
    // Loaded back as it is: the other suite keeps its own.
    m().setBlocksAcquired(1);
    m(1).setBlocksAcquired(4);
    CFrameMsg load;
    load.mOpType = kIOCOpTypeNVLoad;
    load.mXmlElement = &root;
    EXPECT_EQ(m().processMsg(load), kIOCSuccess);
    EXPECT_EQ(m().getBlocksAcquired(), 6u);
    EXPECT_EQ(m(1).getBlocksAcquired(), 4u);
    // Setting 1 had raised the flag, as setting 6 did before. The load puts it down again, because
    // the manager now holds just what is stored.
    EXPECT_FALSE(pending());
    CNVXmlDoc::instance().close();
}

TEST_F(Cache, MessagesByOperationType) {
    cache(4);
    CpiListData add(kLIDImageList, 1, m().getDID(), kListCmdInsert, 0);
    add.setItem(new CListItemImage(2, 60));
    CFrameMsg list;
    list.mOpType = kIOCOpTypeSetList;
    list.mListData = &add;
    list.mDataType = kMsgDataListData;
    EXPECT_EQ(m().processMsg(list), kIOCFail) << "images come only from the store";
    // List number 1 is the cached images and 2 the reservations; a panel may insert into neither.
    add.mListNumber = 2;
    EXPECT_EQ(m().processMsg(list), kIOCFail);
    EXPECT_EQ(m().getImages().count(), 1);
    EXPECT_EQ(m().getReservations().count(), 0);
    // Jobs take any list message; a removal of an image too.
    CpiListData job(kLIDJobsList, 1, CDeviceID(kDIDCacheManager, 0, 0), kListCmdInsert, 0);
    job.setItem(new CEssenceJob());
    list.mListData = &job;
    EXPECT_EQ(m().processMsg(list), kIOCSuccess);
    EXPECT_EQ(m().getJobs().count(), 1);
    // A removal names the item by its key, not by its image number.
    CpiListData remove(kLIDImageList, 1, m().getDID(), kListCmdRemove, int32_t(m().findImage(4)->getKey()));
    list.mListData = &remove;
    EXPECT_EQ(m().processMsg(list), kIOCSuccess);
    EXPECT_EQ(m().findImage(4), nullptr) << "the index follows a panel's removal";

    StdoutCapture out;
    CFrameMsg other;
    other.mOpType = kIOCOpTypeUserFileSave;
    EXPECT_EQ(m().processMsg(other), kIOCOpTypeNotSupported);
    other.mOpType = kIOCOpTypeIOCReadySet;
    EXPECT_EQ(m().processMsg(other), kIOCSuccess);
    // The whole output is this one line, from the unsupported save: the ready message is accepted
    // without a word.
    EXPECT_EQ(out.text(), "ERROR: CacheManager::processMsg() called with un-supported optype.\n");
}

TEST_F(Cache, CustomActions) {
    for (uint32_t n : {8u, 2u, 5u}) cache(n);
    // Sends one custom action and returns the message, since the answers come back in its fields.
    // mArgType starts at 3 so that an action which sets it, as the count does with 1, can be told
    // from one that leaves it.
    auto action = [&](int16_t code, uint32_t arg = 0, void* result = nullptr, void* buffer = nullptr) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = code;
        msg.mArg[0] = arg;
        msg.mArgType = 3;
        msg.mReturnData = result;
        msg.mCustomData = buffer;
        EXPECT_EQ(m().processMsg(msg), kIOCSuccess);
        return msg;
    };
    auto image = [](const CFrameMsg& msg) {
        EXPECT_EQ(msg.mReturnType, uint32_t(kMsgReturnFeature));
        return static_cast<CListItemImage*>(msg.mReturnData)->mItemNumber;
    };
    EXPECT_EQ(image(action(0)), 8u);
    // In the list 8, 2, 5, action 1 from 2 gives 8, the previous image, and action 2 gives 5, the
    // next. Action 0 is the first.
    EXPECT_EQ(image(action(1, 2)), 8u);
    EXPECT_EQ(image(action(2, 2)), 5u);
    // Without a buffer the answer points at the listed item itself, so it is good just as long as
    // that item stays listed.
    EXPECT_EQ(static_cast<CListItemImage*>(action(0).mReturnData), m().findImage(8));
    // With a buffer the answer is a copy in it, not the listed item.
    CListItemImage copy;
    const CFrameMsg copied = action(2, 8, nullptr, &copy);
    EXPECT_EQ(copied.mReturnData, &copy);
    EXPECT_EQ(copy.mItemNumber, 2u);
    EXPECT_EQ(copy.getKey(), m().findImage(2)->getKey());
    // The old content shows that the action replaces the caller's list and does not append to it.
    std::vector<std::string> list = {"stale"};
    action(3, 0, &list);
    EXPECT_EQ(list, (std::vector<std::string>{"0008", "0002", "0005"}));
    const CFrameMsg count = action(4);
    EXPECT_EQ(count.mArg[0], 3u);
    EXPECT_EQ(count.mArgType, 1u);
    // The caller keeps this mark of what it has seen. Action 5 answers 1 if the images changed
    // since then and brings the mark up to date, so asking twice gives 1, then 0, and a new image
    // gives 1 again.
    uint32_t seen = 0;
    EXPECT_EQ(action(5, 0, &seen).mArg[0], 1u);
    EXPECT_EQ(action(5, 0, &seen).mArg[0], 0u);
    cache(1);
    EXPECT_EQ(action(5, 0, &seen).mArg[0], 1u);
    // 3 and 5 without the caller's object change nothing.
    action(3);
    action(5);
    StdoutCapture out;
    action(6);
    EXPECT_EQ(out.text(), "ERROR: CacheManager::processMsg() custom action called with un-supported optype '6'.\n");
}

TEST_F(Cache, FieldCountsRunOnTheirFieldsOfTheCycle) {
    cache(1, 100, 3);
    cache(2, 100, 1);
    m().reserveImage(3, 50, 2, "");
    std::vector<int> countedAt;
    for (int field = 1; field <= 80; ++field) {
        // Watches how often the parameter is set, not its value: the later counts give the same
        // total and would otherwise pass unseen.
        const uint32_t before = m().getCachedFields().getSetCount();
        m().fieldUpdate();
        if (m().getCachedFields().getSetCount() != before) countedAt.push_back(field);
    }
    // The count runs once in a cycle of 32 fields, on the tenth: 10, 42, 74.
    EXPECT_EQ(countedAt, (std::vector<int>{10, 42, 74}));
    EXPECT_EQ(m().getCachedFields().get(), 300u);  // components 3 counts twice
    // The 50 reserved fields count as 100, because a reservation is made with components 3, video
    // and key.
    EXPECT_EQ(m().getReservedFields().get(), 100u);
}

// ---- clip edits ----

struct EditCase {
    const char* name;
    std::vector<uint32_t> cached;  // numbers, length 100 each
    uint16_t event;
    std::vector<uint8_t> data;
    std::vector<uint32_t> after;  // numbers in list order
    // Run after the list has been compared, and may be empty.
    std::function<void(Cache&)> check;
};

class CacheEdits : public Cache {
protected:
    // The event, then two field updates: the hand-over and the apply.
    void run(const EditCase& c) {
        // Fresh managers, so no image of the case before is left in the list.
        build();
        for (uint32_t n : c.cached) cache(n);
        event(c.event, c.data);
        ASSERT_EQ(m().queuedEdits(), 1u);
        m().fieldUpdate();
        EXPECT_EQ(links.own[0].mEdit.mCode, c.event);
        // The first update just hands the edit to the link's record. Changing the cache already
        // here would put it ahead of the store, which has not been sent the edit yet.
        EXPECT_EQ(numbers(), c.cached) << "applied only after the link has sent it";
        m().fieldUpdate();
        EXPECT_EQ(links.own[0].mEdit.mCode, 0u);
        EXPECT_EQ(numbers(), c.after);
        if (c.check) c.check(*this);
    }
};

TEST_F(CacheEdits, EachEditOneFieldAfterTheHandOver) {
    auto clip = [](Cache& t, uint32_t n) { return t.m().findImage(n); };
    // The order of the walk matters when the ranges overlap. Moving 1-3 to 3-5 from the bottom
    // would put 1 onto 3 before 3 had left, so it goes 3 to 5, 2 to 4, 1 to 3; moving down runs
    // the other way. A moved image keeps its place in the list, and a swap with an uncached number
    // is a plain move: 1 becomes 5, while 2 and 6 trade.
    const EditCase cases[] = {
        {"move 12 to 40 over a cached 40", {12, 40, 7}, 1271, texts("12", "40"), {40, 7},
         [&](Cache& t) { EXPECT_EQ(clip(t, 40)->mG[0], 100); }},
        {"move 1-3 to 3-5 walks from the top", {1, 2, 3}, 1271, texts("1-3", "3-5"), {3, 4, 5}, nullptr},
        {"move 3-5 to 1-3 walks upward", {3, 4, 5}, 1271, texts("3-5", "1-3"), {1, 2, 3}, nullptr},
        {"move 1-3 to 1-5 changes nothing", {1, 2, 3}, 1271, texts("1-3", "1-5"), {1, 2, 3}, nullptr},
        {"move of the name 7a changes nothing", {7}, 1271, texts("7a", "9"), {7}, nullptr},
        {"swap 1-2 with 5-6", {1, 2, 6}, 1272, texts("1-2", "5-6"), {5, 6, 2}, nullptr},
        {"append 5 to 6", {5, 6}, 1273, be32({5, 6}), {6},
         [&](Cache& t) { EXPECT_EQ(clip(t, 6)->mG[0], 200); }},
        {"marry video 3 with key 4", {3, 4}, 1274, be32({3, 4}), {3},
         [&](Cache& t) { EXPECT_EQ(clip(t, 3)->mValueB & 2, 2); }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(CacheEdits, HeadAndTailCuts) {
    // Ten bytes: the source in four, the mark in two, the target in four.
    auto cut = [](uint32_t source, uint16_t mark, uint32_t target) {
        std::vector<uint8_t> d = be32({source});
        d.push_back(uint8_t(mark >> 8));
        d.push_back(uint8_t(mark));
        const std::vector<uint8_t> t = be32({target});
        d.insert(d.end(), t.begin(), t.end());
        return d;
    };
    // The clip has 100 fields, marks 20 and 80, and is cut at 30. Event 1275 takes off the head:
    // 30 fields go to the target, 70 stay, and the marks move down by 30 to -10 and 50, the first
    // left below zero. Event 1276 takes off the tail: 30 stay, 70 go, and the out mark is held to
    // the new end, 30. Target 0 throws the cut part away.
    struct Case {
        uint16_t event;
        uint32_t target;
        int16_t sourceLength, sourceIn, sourceOut, targetLength;
    } const cases[] = {
        {1275, 11, 70, -10, 50, 30},
        {1275, 0, 70, -10, 50, 0},
        {1276, 11, 30, 20, 30, 70},
        {1276, 0, 30, 20, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + " to " + std::to_string(c.target));
        build();
        CListItemImage* clip = cache(10);
        clip->mG[1] = 20;
        clip->mG[2] = 80;
        event(c.event, cut(10, 30, c.target));
        m().fieldUpdate();
        m().fieldUpdate();
        CListItemImage* source = m().findImage(10);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->mG[0], c.sourceLength);
        EXPECT_EQ(source->mG[1], c.sourceIn);
        EXPECT_EQ(source->mG[2], c.sourceOut);
        CListItemImage* target = m().findImage(11);
        // A length of 0 here means that no image 11 was made.
        EXPECT_EQ(target ? target->mG[0] : 0, c.targetLength);
    }
}

TEST_F(CacheEdits, RangesAreWalkedOnlyOverImageNumbers) {
    cache(1);
    cache(2);
    m().reserveImage(9001, 10, 2, "");
    // Billions of pairs on the field task if walked as given.
    event(1272, texts("1-4000000000", "9000-4000000000"));
    m().fieldUpdate();
    // The store is sent the ranges as they were given; just the walk through the cache is held to
    // image numbers.
    EXPECT_NE(links.own[0].mEdit.mText.find("SOURCE=1-4000000000\tTARGET=9000-4000000000"), std::string::npos);
    m().fieldUpdate();
    // The pairs are 1 with 9000 and 2 with 9001. Nothing was cached at 9000 or 9001, so both
    // images simply move, and the reservation of 9001 goes because its number is now cached.
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{9000, 9001}));
    EXPECT_EQ(m().getReservations().count(), 0);
    // A move onto numbers past 9999 leaves the images where they are.
    event(1271, texts("9000-9001", "9999-10000"));
    m().fieldUpdate();
    m().fieldUpdate();
    // 9000 goes to 9999, but the partner of 9001 would be 10000, which is no image number, so 9001
    // stays.
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{9999, 9001}));
}

TEST_F(Cache, EventsThatQueueNothing) {
    // An edit is queued just when its data has the exact size and form: 8 bytes for append and
    // marry, 10 for a head or tail cut, two closed texts with nothing behind them for move and
    // swap. A source equal to its target is dropped as well.
    struct Case {
        const char* name;
        uint16_t event;
        std::vector<uint8_t> data;
    } const cases[] = {
        {"append of equal numbers", 1273, be32({8, 8})},
        {"append of 7 bytes", 1273, {0, 0, 0, 1, 0, 0, 2}},
        {"marry of 12 bytes", 1274, be32({1, 2, 3})},
        {"head of 8 bytes", 1275, be32({1, 2})},
        {"tail to itself", 1276, {0, 0, 0, 5, 0, 1, 0, 0, 0, 5}},
        {"move with one text", 1271, {'1', '2', 0}},
        {"move without the last NUL", 1271, {'1', 0, '2'}},
        {"move without any NUL", 1272, {'1', '2', '3'}},
        {"swap with bytes after the texts", 1272, {'1', 0, '2', 0, 'x'}},
        {"no data", 1271, {}},
        {"an event of no edit", 1280, be32({1, 2})},
    };
    for (const Case& c : cases) {
        // The manager is the same for all cases, so a queued edit would stay and show from its
        // case on.
        event(c.event, c.data);
        EXPECT_EQ(m().queuedEdits(), 0u) << c.name;
    }
    event(1271, {0, 0});  // two empty texts are a move, the store's to judge
    EXPECT_EQ(m().queuedEdits(), 1u);
}

TEST_F(Cache, ReservationEvents) {
    cache(12);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool reserved;
        int32_t lineRate, freeze;
        const char* name2;
    };
    // Number 12, length 50, line rate 1, then the name up to the end of the data, with no NUL
    // behind it.
    std::vector<uint8_t> named = be32({12, 50, 1});
    for (char c : std::string("Take 1!")) named.push_back(uint8_t(c));
    // The refused cases have to come first. A reservation made by one case stays for the next, so
    // a refusal after it would still find number 12 reserved. Each later case replaces the one
    // before, which keeps the count at 1. A line rate that is missing or out of range becomes 2.
    const Case cases[] = {
        {"length 0", be32({12, 0}), false, 0, 0, ""},
        {"image 0", be32({0, 5}), false, 0, 0, ""},
        {"image 10000", be32({10000, 5}), false, 0, 0, ""},
        {"3 bytes", {0, 0, 12}, false, 0, 0, ""},
        {"no line rate", be32({12, 50}), true, 2, 0, ""},
        {"line rate 9", be32({12, 50, 9}), true, 2, 0, ""},
        {"line rate 1 and a name without its NUL", named, true, 1, 3, "Take 1!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        event(1279, c.data);
        CListItemImage* r = m().getReservations().find(12);
        ASSERT_EQ(r != nullptr, c.reserved);
        if (!r) continue;
        EXPECT_EQ(m().findImage(12), nullptr) << "the cached image of the number goes";
        EXPECT_EQ(m().getReservations().count(), 1);
        EXPECT_EQ(r->mVideoStandard, c.lineRate);
        EXPECT_EQ(r->mValueD, c.freeze);
        EXPECT_EQ(r->mValueB, 3);
        EXPECT_EQ(r->mRate, 60);
        EXPECT_EQ(r->mG[0], 50);
        EXPECT_EQ(r->getName(), c.name2) << "not cleaned";
    }
}

TEST_F(Cache, Dumps) {
    // Catches just what this one event prints.
    auto dump = [&](uint16_t id, const std::vector<uint8_t>& data) {
        StdoutCapture out;
        event(id, data);
        return out.text();
    };
    // This event does not look at its data, and an empty list still prints its closing line.
    EXPECT_EQ(dump(1290, {1, 2, 3}), "end of job list\n");
    m().reserveImage(7, 20, 2, "a");
    m().reserveImage(7, 30, 1, "b");  // replaces the first
    CListItemImage second(1, 60);
    second.mItemNumber = 7;
    second.mG[0] = 40;
    {
        // A second reservation of the number, as a panel's update can leave it.
        CListGuard g(m().getReservations());
        m().getReservations().insert(0, &second);
    }
    const std::string notFound = dump(1291, be32({7}));
    // Keys are given out by the list, so the expected text has to be built from those found in it.
    const uint32_t k1 = m().getReservations().first()->getKey();
    const uint32_t k2 = m().getReservations().last()->getKey();
    // The length tells the two reservations apart: reserveImage gave the one of 30 fields
    // components 3, while the item inserted by hand kept 0.
    auto block = [](uint32_t key, int rate, int fields) {
        return "kEIDStillStoreDumpMetadata: found reservation\n ITEM=" + std::to_string(key) +
               "\n IMAGE=7\n COMPONENTS=" + std::string(fields == 30 ? "3" : "0") + "\n LINERATE=" +
               std::to_string(rate) + "\n LENGTH=" + std::to_string(fields) + "\n";
    };
    // Both reservations of the number are printed, in list order, after the line saying that no
    // such image is cached.
    EXPECT_EQ(notFound, "kEIDStillStoreDumpMetadata: 7 not found\n" + block(k1, 1, 30) + block(k2, 1, 40));
    CListItemImage* image = cache(9, 100, 1);
    image->mG[1] = 5;
    EXPECT_EQ(dump(1291, be32({9})), " ITEM=" + std::to_string(image->getKey()) +
                              "\n IMAGE=9\n STATE=0\n COMPONENTS=1\n LINERATE=2\n LENGTH=100\n FREEZE=0\n MARKIN=5\n"
                              " MARKOUT=0\n MARKTHUMB=0\n");
    EXPECT_EQ(dump(1291, be32({9, 1})), "") << "exactly 4 bytes";
}

TEST(CacheManagerRanges, ParseImageRange) {
    // A missing side of the dash reads as 0 and the ends are then put in order, so "12-" is 0 to
    // 12. A letter or a space makes the text invalid, and so does a number past 32 bits:
    // 4000000000 fits, 5000000000 does not.
    struct Case {
        const char* text;
        bool valid;
        uint32_t lowest, highest;
    } const cases[] = {
        {"12", true, 12, 12},         {"12-15", true, 12, 15},     {"15-12", true, 12, 15},
        {"", true, 0, 0},             {"12-", true, 0, 12},        {"-", true, 0, 0},
        {"-5", true, 0, 5},           {"7a", false, 0, 0},         {"1 -2", false, 0, 0},
        {"0-4000000000", true, 0, 4000000000u}, {"1-5000000000", false, 0, 0},
    };
    for (const Case& c : cases) {
        const CImageRange r = CacheManager::parseImageRange(c.text);
        EXPECT_EQ(r.valid, c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(r.lowest, c.lowest) << c.text;
        EXPECT_EQ(r.highest, c.highest) << c.text;
    }
}

// ---- jobs against the simulated store ----

class CacheJobs : public Cache {
protected:
    // Does not call the base SetUp, but builds the managers itself as the last step, when the
    // store is booted, the mailbox is ready and the records point into the link state that field()
    // drives.
    void SetUp() override {
        hw.install();
        for (bool tms : {false, true, true, false, false, false, false, true, true, false})  // an IR scan: booted
            hw.jtag.tap.clock(tms, false);
        ASSERT_TRUE(hw.mailbox.booted());
        CFiImageStoreIO::createImages();
        io = CFiImageStoreIO::instance();
        io->init(sim::ImageStoreMailbox::kBase);
        io->enableTransfer(true);
        state.reset(new CImageStoreLinkState());
        links.records[0] = &state->mSuites[0];
        links.records[1] = &state->mSuites[1];
        build();
    }
    // The transfer is stopped before hw, the simulated store behind it, is destroyed with the
    // fixture.
    void TearDown() override { io->enableTransfer(false); }
    // One field as the field task runs it: the link, then both managers.
    void field() {
        // The link runs first, so a reply read in this field is seen by the managers in the same
        // field, while a command they prepare now leaves with the next one.
        state->writeCommands(io);
        state->readReplies(io);
        m(0).fieldUpdate();
        m(1).fieldUpdate();
    }
    // Gives nullptr once the job has been removed, which is how the loops below notice that it is
    // finished.
    CEssenceJob* job(uint32_t key) { return static_cast<CEssenceJob*>(m().getJobs().findItem(key)); }
    // Lists a copy of the job and returns that copy's key, which the store later sees as ITEM. The
    // reservation is also named by its key, not by its image number. The guard is held until the
    // key has been read.
    uint32_t addJob(int32_t activity, int32_t image, const char* path, uint32_t reservation = 0) {
        CEssenceJob j;
        j.mJobKind = activity;
        j.mItemNumber = image;
        j.setText(0, path);
        j.mNumberH = reservation;
        CListGuard g(m().getJobs());
        return m().getJobs().insert(0, &j)->getKey();
    }
    std::vector<std::string> sent() { return hw.mailbox.jobLines(); }

    sim::FrameHardware hw;
    CFiImageStoreIO* io = nullptr;
    std::unique_ptr<CImageStoreLinkState> state;
};

TEST_F(CacheJobs, InvalidJobsAreKeptAndNeverSent) {
    const uint32_t save = addJob(2, 17, "\\\\store\\stills\\a.tga");
    const uint32_t empty = addJob(1, 5, "");
    const uint32_t odd = addJob(5, 5, "x");
    // Two cycles of 32 fields: the first checks the jobs, the second removes the one whose
    // activity became 0.
    for (int f = 0; f < 64; ++f) field();
    EXPECT_TRUE(sent().empty());
    // Image 17 is not cached, so there is nothing to save; the job without a path gets 400.
    EXPECT_EQ(job(save)->mStatus, 404);
    EXPECT_EQ(job(empty)->mStatus, 400);
    EXPECT_EQ(job(odd), nullptr) << "its validation made it activity 0, and the next cycle removed it";
    // A 404 stays when the image comes.
    cache(17);
    for (int f = 0; f < 32; ++f) field();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(job(save)->mStatus, 404);
    EXPECT_EQ(job(save)->mVideoStandard, 3) << "the frame's standard";
}

TEST_F(CacheJobs, OneJobAtATimeUntilTheStoreFinishesIt) {
    hw.mailbox.setJobSteps(40);  // longer than a cycle: sent again
    const uint32_t first = addJob(1, 20, "\\\\s\\one.tga");
    const uint32_t second = addJob(1, 21, "\\\\s\\two.tga");
    float progress = 0;
    // The limit lets a job that never ends fail the test rather than hang it.
    for (int f = 0; f < 400 && job(first); ++f) {
        field();
        if (job(first) && job(first)->mStatus == 202) progress = std::max(progress, job(first)->mProgress);
    }
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 100.0f);
    ASSERT_EQ(job(first), nullptr) << "finished and removed";
    const auto lines = sent();
    ASSERT_GE(lines.size(), 2u);
    // Every line sent up to now names the first job, so the second was not started beside it.
    for (const std::string& line : lines) EXPECT_NE(line.find("\tITEM=" + std::to_string(first) + "\t"), std::string::npos) << line;
    EXPECT_NE(lines[0].find("\tJOB=load\t"), std::string::npos);
    // The image has four digits, and suite 0 is suite 1 to the store.
    EXPECT_NE(lines[0].find("\tUNC=\\\\s\\one.tga\tIMAGE=0020\tSTD=full1080i\tSUITE=1"), std::string::npos) << lines[0];
    ASSERT_NE(m().findImage(20), nullptr);
    // The name is the file's, without its folder and ending.
    EXPECT_EQ(m().findImage(20)->getName(), "one");
    EXPECT_NE(job(second), nullptr);
    for (int f = 0; f < 200 && job(second); ++f) field();
    EXPECT_EQ(job(second), nullptr);
    EXPECT_NE(sent().back().find("\tITEM=" + std::to_string(second) + "\t"), std::string::npos);
}

TEST_F(CacheJobs, AFailedJobStaysAndAFinishedLoadTakesItsReservation) {
    hw.mailbox.failNextJob(503);
    const uint32_t failing = addJob(1, 30, "\\\\s\\bad.tga");
    for (int f = 0; f < 64; ++f) field();
    ASSERT_NE(job(failing), nullptr);
    EXPECT_EQ(job(failing)->mStatus, 503);
    // The 64 fields are two cycles, in which an unfinished job would have been sent again.
    EXPECT_EQ(sent().size(), 1u) << "above 299: not sent again";
    EXPECT_EQ(m().findImage(30), nullptr);

    m().reserveImage(31, 250, 3, "Reserved one");
    m().reserveImage(31, 10, 3, "");  // replaced: one reservation of 31
    m().reserveImage(32, 5, 3, "other");
    CListItemImage* reservation = m().getReservations().find(31);
    // Changed in place, so its key stays valid for the job below.
    reservation->setName("Kept");
    reservation->mG[0] = 250;
    const uint32_t load = addJob(1, 31, "\\\\s\\clip.tga", reservation->getKey());
    for (int f = 0; f < 128 && job(load); ++f) field();
    ASSERT_EQ(job(load), nullptr);
    CListItemImage* image = m().findImage(31);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->mG[0], 250) << "the reservation's length, not the store's";
    EXPECT_EQ(image->getName(), "Kept");
    EXPECT_EQ(m().getReservations().find(31), nullptr);
    // The finished load takes just the reservation its job named.
    EXPECT_NE(m().getReservations().find(32), nullptr);
}

// ---- the field task against the panel thread ----

TEST_F(Cache, EventsAndListMessagesAgainstTenThousandFieldUpdates) {
    // The panel below draws its numbers from 1 to 60, so some of its edits name cached images and
    // some do not.
    for (uint32_t n = 1; n <= 50; ++n) cache(n, 10);
    std::atomic<bool> done{false};
    // Plays the panel: edits, reservations, jobs, clears, new images and browsing, round after
    // round until the field loop is done. All of it touches lists that fieldUpdate is working on
    // at the same time, so a missing lock would show here, above all under a thread checker.
    std::thread panel([&] {
        uint32_t round = 0;
        while (!done.load()) {
            ++round;
            const uint32_t a = 1 + round % 60, b = 1 + (round * 7) % 60;
            event(1271, texts(std::to_string(a), std::to_string(b)));
            // A range of four against a single number, so the store's and the cache's view of the
            // sizes differ.
            event(1272, texts(std::to_string(a) + "-" + std::to_string(a + 3), std::to_string(b)));
            event(1279, be32({b, 20, 2}));
            event(1273, be32({a, b}));
            CpiListData add(kLIDJobsList, 1, m().getDID(), kListCmdInsert, 0);
            CEssenceJob* j = new CEssenceJob();
            j->mJobKind = round % 3;
            j->mItemNumber = int32_t(a);
            j->setText(0, "p");
            add.setItem(j);
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSetList;
            msg.mListData = &add;
            msg.mDataType = kMsgDataListData;
            m().processMsg(msg);
            CpiListData clear(kLIDImageList, 2, m().getDID(), kListCmdClear, 0);
            // Empties the reservations now and then, while the field task may be counting them.
            if (round % 5 == 0) {
                msg.mListData = &clear;
                m().processMsg(msg);
            }
            CListItemImage image(2, 60);
            m().addNewImage(&image);
            std::vector<std::string> list;
            CFrameMsg browse;
            browse.mOpType = kIOCOpTypeOpActionCustom;
            browse.mCustomAction = 3;
            browse.mReturnData = &list;
            m().processMsg(browse);
        }
    });
    for (int f = 0; f < 10000; ++f) m().fieldUpdate();
    done.store(true);
    // The thread uses the fixture and locals of this test, so it must have ended before they go,
    // and before the list is checked without it.
    panel.join();
    // The index still names the images the list holds.
    m().getImages().visitInOrder([&](CListItem& item) {
        auto& image = static_cast<CListItemImage&>(item);
        // findImage gives nullptr for a number outside this range, so such items must be passed
        // over before its answer is used.
        if (image.mItemNumber >= 1 && image.mItemNumber <= 9999) {
            EXPECT_EQ(m().findImage(image.mItemNumber)->mItemNumber, image.mItemNumber);
        }
        return false;
    });
}

}  // namespace
