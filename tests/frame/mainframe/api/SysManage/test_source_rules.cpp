// A suite's source rules and key-drop preferences in the whole tree: panel
// edits read back by the M/E code through the suite profile, the operations
// the file manager sends to the rules of either suite, the rules' own NV
// files loaded at start-up, the key-drop values in the suite profile's file,
// a suite 2 panel's edit heard by the rules listener of suite 2's M/E, and
// a panel's new background source dropping the key its preference names.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItemsResources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"
#include "transitions/KeyRamp.h"

namespace {

using testsupport::StdoutCapture;
using Rules = CListItemSourceRules;
using Six = std::array<uint16_t, 6>;

constexpr uint16_t kFresh = 0x0AAA;
constexpr int16_t kSurface1 = 2, kSurface2 = 4;
constexpr uint32_t kME = 0x02000000;  // + M/E field
constexpr uint32_t kPanel1Address = 0x0A000001;
constexpr uint32_t kPanel2Address = 0x0A000002;
const CDeviceID kRulesDID(kDIDSourceRules, 0, 0);

class SourceRulesInTree : public ::testing::Test {
protected:
    void SetUp() override { build(); }
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void build() {
        StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mPanel = localpanel::connectAsEIC(*mRoot);
    }
    CSourceRules& rules(int suite) { return mRoot->getSuiteProfile(suite)->getSourceRules(); }

    // A panel's edit of item (list, source) streamed through the suite's
    // hub, as the scheduler hands it on; the hub's answer.
    int edit(int suite, int16_t cpid, uint32_t list, uint32_t source, const Six& six) {
        CKeyedListObj* rulesList = rules(suite).getList(list);
        uint32_t key = 0x7FFFFFF0u;
        if (rulesList && source >= 1 && source <= CSourceRules::kSources) {
            CListGuard lock(*rulesList);
            key = rulesList->itemAt(uint16_t(source - 1))->getKey();
        }
        CpiListData out(kLIDSourceRules, uint16_t(list + 1), kRulesDID, kListCmdModify, int32_t(key));
        auto* item = new Rules();
        item->mAliasID = 99;  // not the item's: kept out
        item->mRules = six;
        out.setItem(item);
        uint8_t bytes[256];
        const uint32_t length = out.streamDataOut(bytes, sizeof bytes);
        CpiListData in;
        EXPECT_EQ(in.streamDataIn(bytes, length), length);
        in.mControlPoint = uint16_t(cpid);
        StdoutCapture quiet;
        return mRoot->getSuiteComm(suite)->handleCplListMessage(&in, false);
    }
    // An operation as the file manager sends it to the rules of the surface's
    // suite: the owner's identifier only, the surface as the control point.
    uint32_t toRules(uint32_t op, int16_t surface, CNVXmlNodeRef* node = nullptr, uint32_t* answer = nullptr) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mTargetDID = kRulesDID;
        msg.mResolveTarget = 1;
        msg.mCPID = surface;
        msg.mLogicalSenderDID = CDeviceID();
        msg.mArgType = kMsgArgTypeRequest;
        msg.mArg[0] = 7;
        msg.mXmlElement = node;
        StdoutCapture out;
        const uint32_t result = mRoot->deliver(msg);
        EXPECT_EQ(out.text(), "");
        if (answer) *answer = msg.mArg[0];
        return result;
    }
    bool changed(int16_t surface) {
        uint32_t answer = 9;
        EXPECT_EQ(toRules(kIOCOpTypeNVDirtyQuery, surface, nullptr, &answer), kIOCSuccess);
        return answer != 0;
    }
    // What the M/E code of M/E `me` is told.
    uint16_t asked(uint32_t me, uint32_t list, uint32_t source) {
        return ResourceMgr::instance()->getSourceRule(CDeviceID(kME + me), uint16_t(list), uint16_t(source));
    }

    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mPanel = -1;
};

// Rule k of an edited item packs into bits 2(k - 1); only the low two bits
// of a rule reach the word, while the item carries what it was sent. Out of
// range the answer is the default.
TEST_F(SourceRulesInTree, APanelsEditIsPackedForTheMECode) {
    struct Case {
        const char* what;
        uint32_t list, source;
        Six six;
        uint16_t word;
    } const cases[] = {
        {"the packing example", 0, 1, {3, 0, 1, 2, 3, 0}, 915},
        {"last list, last source", 9, 250, {0, 0, 0, 0, 0, 0}, 0},
        {"a rule of 4 packs as 0", 4, 17, {4, 2, 2, 2, 2, 2}, 0x0AA8},
        {"a rule of 0xFFFF packs as 3", 4, 18, {2, 2, 2, 2, 2, 0xFFFF}, 0x0EAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(asked(0, c.list, c.source), kFresh);
        EXPECT_EQ(edit(0, mPanel, c.list, c.source, c.six), 0);
        EXPECT_EQ(asked(0, c.list, c.source), c.word);
        EXPECT_EQ(rules(0).getSourceRules(c.list, c.source), c.word);
        CListGuard lock(*rules(0).getList(c.list));
        const auto* item = dynamic_cast<Rules*>(rules(0).getList(c.list)->itemAt(uint16_t(c.source - 1)));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->mRules, c.six);
        EXPECT_EQ(item->mAliasID, c.source);
    }
    EXPECT_EQ(asked(0, 0, 2), kFresh) << "a neighbour keeps its rules";
    EXPECT_EQ(rules(1).getSourceRules(0, 1), kFresh) << "the other suite's rules are its own";
    // Past the table: the default, never a word beyond it.
    for (const auto& at : {std::pair<uint32_t, uint32_t>{10, 1}, {0, 0}, {9, 251}, {0xFFFF, 0xFFFF}}) {
        EXPECT_EQ(rules(0).getSourceRules(at.first, at.second), kFresh) << at.first << " " << at.second;
        EXPECT_EQ(asked(0, at.first, at.second), kFresh) << at.first << " " << at.second;
    }
    // A key the list lacks changes nothing and is refused.
    const uint32_t before = rules(0).getList(0)->getChangeCount();
    EXPECT_EQ(edit(0, mPanel, 0, 0, {0, 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(rules(0).getList(0)->getChangeCount(), before);
    EXPECT_EQ(rules(0).getList(0)->count(), 250);
}

// A panel task edits one item back and forth while the M/E code reads it and
// the file task asks whether the rules changed: every word read is one of
// the two edits, never a mixture of their rules, and no edit goes
// unreported.
TEST_F(SourceRulesInTree, ReadsDuringEditsSeeWholeWords) {
    CKeyedListObj& list = *rules(0).getList(3);
    uint32_t key = 0;
    {
        CListGuard lock(list);
        key = list.itemAt(16)->getKey();
    }
    std::atomic<bool> done{false};
    std::thread panel([&] {
        for (int i = 0; i < 400; ++i) {
            CpiListData data(kLIDSourceRules, 4, kRulesDID, kListCmdModify, int32_t(key));
            auto* item = new Rules();
            item->mRules.fill(i % 2 ? 3 : 0);
            data.setItem(item);
            mRoot->getSuiteProfile(0)->getObjMap().processListMessage(&data);
        }
        done.store(true);
    });
    uint32_t mixed = 0, reads = 0;
    bool reported = false;
    const auto query = [&] {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVDirtyQuery;
        rules(0).processMsg(msg);
        return msg.mArg[0] != 0;
    };
    while (!done.load() || reads == 0) {
        const uint16_t word = rules(0).getSourceRules(3, 17);
        if (word != 0 && word != 0x0FFF && word != kFresh) ++mixed;
        ++reads;
        reported = query() || reported;
    }
    panel.join();
    reported = query() || reported;
    EXPECT_EQ(mixed, 0u) << reads;
    EXPECT_TRUE(reported);
    EXPECT_EQ(rules(0).getSourceRules(3, 17), 0x0FFF);
    EXPECT_FALSE(query());
}

// The operations of the file manager reach the rules of the suite the
// surface names; the changed flag is set by edits and user loads, cleared
// by its query and by an NV save.
TEST_F(SourceRulesInTree, TheFileOperationsOfEitherSuite) {
    auto file = std::make_unique<CNVFile>(16);
    CNVXmlNodeRef root = file->getRoot();
    ASSERT_FALSE(root.isNull());
    EXPECT_FALSE(changed(kSurface1));
    ASSERT_EQ(edit(0, mPanel, 3, 17, {0, 1, 0, 1, 0, 1}), 0);
    EXPECT_FALSE(changed(kSurface2)) << "suite 2's flag is its own";
    EXPECT_TRUE(changed(kSurface1));
    EXPECT_FALSE(changed(kSurface1)) << "read and cleared";
    struct Step {
        const char* what;
        uint32_t op;
        bool edited;  // a panel's edit first
        uint32_t result;
        bool changedAfter;
    } const steps[] = {
        {"an NV save clears", kIOCOpTypeNVSave, true, kIOCSuccess, false},
        {"a user save keeps", kIOCOpTypeUserFileSave, true, kIOCSuccess, true},
        {"an NV load leaves it", kIOCOpTypeNVLoad, false, kIOCSuccess, false},
        {"a user load sets it", kIOCOpTypeUserFileLoad, false, kIOCSuccess, true},
        {"ready", kIOCOpTypeIOCReadySet, false, kIOCSuccess, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.edited) { ASSERT_EQ(edit(0, mPanel, 3, 18, {1, 1, 1, 1, 1, 1}), 0); }
        EXPECT_EQ(toRules(s.op, kSurface1, &root), s.result);
        EXPECT_EQ(changed(kSurface1), s.changedAfter);
    }
    // The saved element loads into suite 2's rules: a round trip of every
    // item.
    for (uint32_t list = 0; list < CSourceRules::kLists; ++list)
        for (uint32_t n = 1; n <= CSourceRules::kSources; n += 83)
            ASSERT_EQ(edit(0, mPanel, list, n, {uint16_t(list & 3), uint16_t(n & 3), 1, 0, 3, 2}), 0);
    file.reset();
    file = std::make_unique<CNVFile>(16);
    root = file->getRoot();
    ASSERT_EQ(toRules(kIOCOpTypeNVSave, kSurface1, &root), kIOCSuccess);
    ASSERT_EQ(toRules(kIOCOpTypeNVLoad, kSurface2, &root), kIOCSuccess);
    for (uint32_t list = 0; list < CSourceRules::kLists; ++list)
        for (uint32_t n = 1; n <= CSourceRules::kSources; ++n)
            ASSERT_EQ(rules(1).getSourceRules(list, n), rules(0).getSourceRules(list, n)) << list << " " << n;
    EXPECT_EQ(rules(1).getSourceRules(9, 250), uint16_t(1 | 2 << 2 | 1 << 4 | 3 << 8 | 2 << 10));
    EXPECT_FALSE(changed(kSurface2)) << "an NV load is no change";
    // Any other operation is refused without a word.
    for (uint32_t op : {uint32_t(kIOCOpTypeEvent), uint32_t(kIOCOpTypeGetParamValue), 29u}) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mTargetDID = kRulesDID;
        StdoutCapture out;
        EXPECT_EQ(rules(1).deliver(msg), kIOCFail) << op;
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_NE(toRules(kIOCOpTypeNVSave, kSurface1, nullptr), kIOCSuccess) << "no node, no save";
}

// The start-up loads each suite's own rules file: what the file holds
// changes, everything else keeps its rules; a rules text that is no 16-bit
// number and numbers outside the table are passed over.
TEST_F(SourceRulesInTree, TheStartupLoadsEachSuitesOwnFile) {
    const auto file = [](const std::string& lists) {
        return "<?xml version=\"1.0\"?>\n<SourceRules>\n<SrcRules ID=\"1\" nType=\"obj\">\n" + lists +
               "</SrcRules>\n</SourceRules>\n";
    };
    const auto list = [](const std::string& id, const std::string& items) {
        return "<List Name=\"SourceRulesList\" Count=\"250\" ID=\"" + id + "\">\n" + items + "</List>\n";
    };
    const auto item = [](const std::string& id, const std::string& word) {
        return "<Item ID=\"" + id + "\"><aliasID>" + id + "</aliasID><rules>" + word + "</rules></Item>\n";
    };
    mDrive.write("NV/SrcRls.nva", file(list("3", item("17", "915") + item("18", "65536") + item("19", "x1") +
                                                    item("251", "0") + item("0", "0")) +
                                       list("10", item("1", "0"))));
    mDrive.write("NV/SrcRls2.nva", file(list("0", item("1", "1"))));
    {
        StdoutCapture out;
        mRoot.reset();
    }
    build();
    CSysResourceMgr::sConnectionWaitMs = 0;
    {
        StdoutCapture out;
        mRoot->startSystem();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return rules(1).getSourceRules(0, 1) == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rules(0).getSourceRules(3, 17) == 915; }));
    for (int suite = 0; suite < 2; ++suite)
        for (uint32_t l = 0; l < CSourceRules::kLists; ++l)
            for (uint32_t n = 1; n <= CSourceRules::kSources; ++n) {
                const bool stored = suite == 0 ? l == 3 && n == 17 : l == 0 && n == 1;
                if (!stored) { ASSERT_EQ(rules(suite).getSourceRules(l, n), kFresh) << suite << " " << l << " " << n; }
            }
    EXPECT_EQ(rules(0).getList(3)->getChangeCount(), rules(0).getList(2)->getChangeCount()) << "a load is no change";
    EXPECT_FALSE(changed(kSurface1));
}

// Key drop: a panel's set of one M/E's value wraps and reaches the M/E code
// as six flags; it is stored under its M/E's own name, so it comes back for
// that M/E alone, and an old file's single value goes to all five.
TEST_F(SourceRulesInTree, KeyDropValuesOfOneMEAndTheirStoredForm) {
    CSuiteProfile& profile = *mRoot->getSuiteProfile(0);
    const auto panelSet = [&](uint32_t me, int16_t value) {
        const CDeviceID did(kDIDSuiteProfileForDevice, CDeviceID(kDIDME, me, 0, 0, 0));
        CPISetData set(kPIDKeyToDrop, did.getIDValue(), kSetCmdAbs, true);
        set.setInt16(value);
        set.mControlPoint = uint16_t(mPanel);
        StdoutCapture out;
        return mRoot->getSuiteComm(0)->processSetMessage(&set);
    };
    const auto flags = [&](uint32_t me) {
        bool six[6] = {};
        ResourceMgr::instance()->getKeyDropFlags(CDeviceID(kME), uint16_t(me), six);
        std::string text;
        for (bool f : six) text += f ? '1' : '0';
        return text;
    };
    CKeyDropPrefs& prefs = profile.getKeyDropPrefs();
    struct Case {
        int16_t set;
        uint16_t value;
    } const wraps[] = {{5, 5}, {63, 63}, {64, 0}, {-1, 63}};
    for (const Case& c : wraps) {
        EXPECT_EQ(panelSet(1, c.set), kIOCSuccess);
        EXPECT_EQ(prefs.getValue(1), c.value) << c.set;
    }
    EXPECT_EQ(panelSet(2, 5), kIOCSuccess);
    EXPECT_EQ(flags(2), "101000");
    EXPECT_EQ(flags(1), "111111");
    EXPECT_EQ(flags(0), "000000");
    EXPECT_EQ(flags(5), "000000") << "past the M/Es";
    EXPECT_EQ(panelSet(1, 0), kIOCSuccess);

    const auto saved = [&] {
        CNVFile file(3);
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVSave;
        msg.mTargetDID = profile.getDID();
        msg.mTargetFID = profile.getFrameID();
        msg.mXmlElement = &root;
        StdoutCapture out;
        EXPECT_EQ(profile.deliver(msg), kIOCSuccess);
        EXPECT_TRUE(nvSaveXmlDocument("C:\\saved.nva"));
        return mDrive.read("saved.nva");
    };
    const std::string text = saved();
    EXPECT_NE(text.find("<KEY_DROP_PREFS ID=\"1\" nType=\"obj\">"), std::string::npos) << text;
    EXPECT_EQ(testsupport::occurrences(text, "KeyToDrop"), 1u) << text;
    EXPECT_NE(text.find("name=\"KeyToDrop_3\""), std::string::npos) << text;

    const auto loaded = [&](const std::string& stored) {
        mDrive.write("load.nva", stored);
        CNVFile file("C:\\load.nva");
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVLoad;
        msg.mTargetDID = profile.getDID();
        msg.mTargetFID = profile.getFrameID();
        msg.mXmlElement = &root;
        StdoutCapture out;
        EXPECT_EQ(profile.deliver(msg), kIOCSuccess);
        std::string values;
        for (uint32_t m = 0; m < 5; ++m) values += std::to_string(prefs.getValue(m)) + " ";
        return values;
    };
    EXPECT_EQ(panelSet(2, 0), kIOCSuccess);
    EXPECT_EQ(loaded(text), "0 0 5 0 0 ");
    const auto old = [](const std::string& params) {
        return "<?xml version=\"1.0\"?>\n<SuiteProfile>\n<SuiteProfileSettings ID=\"1\" nType=\"obj\">\n"
               "<KEY_DROP_PREFS ID=\"1\" nType=\"obj\">\n" + params +
               "</KEY_DROP_PREFS>\n</SuiteProfileSettings>\n</SuiteProfile>\n";
    };
    const std::string single = "<param name=\"KeyToDrop\" datatype=\"eKeyToDrop\">6</param>\n";
    EXPECT_EQ(loaded(old(single)), "6 6 6 6 6 ");
    EXPECT_EQ(loaded(old(single + "<param name=\"KeyToDrop_4\" datatype=\"eKeyToDrop\">9</param>\n")), "0 0 0 9 0 ")
        << "numbered values win";
}

// A suite 2 panel edits list 26/4 item 17: the rules listener of the M/E
// that suite 2 holds as its M/E 4 reads the new rules for a source set and
// cuts the key they name; suite 1's M/E still hears the defaults.
TEST_F(SourceRulesInTree, ASuite2PanelsEditReachesTheListenerOfItsME) {
    int16_t panel1 = -1, panel2 = -1;
    {
        StdoutCapture out;
        CSuiteDefinition* node = mRoot->getSystemConfig()->getSuiteDefinition(1);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel1Address));
        node = mRoot->getSystemConfig()->getSuiteDefinition(2);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel2Address));
        node->getSuiteNumberParam().set(1);
        mRoot->getSysDirectory()->setMultiSuites(true);
        uint32_t suite = 9;
        panel1 = int16_t(mRoot->getCPID(kPanel1Address, suite, "panel 1"));
        panel2 = int16_t(mRoot->getCPID(kPanel2Address, suite, "panel 2"));
        ASSERT_EQ(suite, 1u);
        mRoot->addAllAcquisitionItems();
        for (int s = 0; s < 2; ++s) mRoot->getSuiteProfile(s)->desireAllResources();
    }
    const auto event = [&](uint16_t id, int16_t cpid, std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> bytes;
        for (uint32_t v : values)
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
        CpiEventData data(id, 0u);
        data.mControlPoint = uint16_t(cpid);
        data.setData(bytes.data(), bytes.size());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mRouteLocal = 1;
        msg.mEventData = &data;
        msg.mDataType = kMsgDataEventData;
        StdoutCapture out;
        EXPECT_EQ(mRoot->deliver(msg), kIOCEventSuccess);
    };
    // M/E 2 becomes suite 2's M/E 4, whose work buffer asks list 26/4.
    event(1201, panel1, {kME + 1});
    event(1200, panel2, {kME + 3, kME + 1});
    CFrFeatureME* held = mRoot->getME(1);
    ASSERT_EQ(held->getSuite(), 1u);
    ASSERT_EQ(held->getMEWorkBuffer(), 3u);

    EXPECT_EQ(edit(1, panel2, 3, 17, {1, 2, 2, 2, 2, 2}), 0);
    EXPECT_EQ(rules(1).getSourceRules(3, 17), 0x0AA9);
    EXPECT_EQ(asked(1, 3, 17), 0x0AA9);
    EXPECT_EQ(asked(0, 3, 17), kFresh) << "suite 1's M/E asks suite 1's rules";

    CKeyRamp& key = held->getKeyer(0)->getKeyRamp();
    const uint32_t cuts = key.getCutPresses();
    CPISetData set(kPIDBusSourceFillFront, held->getBkgd(0)->getDID().getIDValue(), kSetCmdAbs, false);
    set.setUInt16(17);
    {
        StdoutCapture out;
        held->getSourceRulesListener().notify(set);
    }
    EXPECT_EQ(key.getCutPresses(), cuts + 1);
    EXPECT_EQ(key.getLastCutMode(), 1);
    set.setUInt16(16);
    {
        StdoutCapture out;
        held->getSourceRulesListener().notify(set);
    }
    EXPECT_EQ(key.getCutPresses(), cuts + 1) << "a source with the default rules cuts nothing";
}

// A panel picks a new source on M/E 1's background A while key 1 is on air:
// the suite's key-drop preference for M/E 1 names key 1, so the M/E asks it
// and key 1 is cut off; with no preference the key stays on.
TEST_F(SourceRulesInTree, ANewBackgroundSourceDropsTheKeyItsPreferenceNames) {
    CFrFeatureME* me = mRoot->getME(0);
    CSuiteComm* hub = mRoot->getSuiteComm(0);
    const auto panelSet = [&](uint16_t pid, uint32_t did, uint16_t value) {
        CPISetData set(pid, did, kSetCmdAbs, true);
        if (pid == kPIDKeyToDrop)
            set.setInt16(int16_t(value));
        else
            set.setUInt16(value);
        set.mControlPoint = uint16_t(mPanel);
        StdoutCapture out;
        return hub->processSetMessage(&set);
    };
    const uint32_t prefDID = CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDME, 0, 0, 0, 0)).getIDValue();
    const uint32_t bkgdA = me->getBkgd(0)->getDID().getIDValue();
    CKeyRamp& key1 = me->getKeyer(0)->getKeyRamp();
    CKeyRamp& key2 = me->getKeyer(1)->getKeyRamp();
    const auto keysOnAir = [&] {
        for (CKeyRamp* key : {&key1, &key2}) {
            key->setKeyOn(true);
            key->setValue(1.0f);
        }
        StdoutCapture out;
        mRoot->runMEModes();
        return key1.getAirState() == 2 && key2.getAirState() == 2;
    };

    ASSERT_TRUE(keysOnAir());
    ASSERT_EQ(panelSet(kPIDBusSourceFront, bkgdA, 5), kIOCSuccess);
    EXPECT_EQ(me->getBkgd(0)->getBus().getVideoSource(), 5);
    EXPECT_EQ(key1.getCutPresses(), 0u) << "no preference: no key drops";

    ASSERT_EQ(panelSet(kPIDKeyToDrop, prefDID, 1), kIOCSuccess);
    ASSERT_EQ(panelSet(kPIDBusSourceFront, bkgdA, 6), kIOCSuccess);
    EXPECT_EQ(key1.getCutPresses(), 1u);
    EXPECT_EQ(key2.getCutPresses(), 0u);
    {
        StdoutCapture out;
        mRoot->runMEModes();
    }
    EXPECT_EQ(key1.getAirState(), 0) << "key 1 dropped";
    EXPECT_EQ(key2.getAirState(), 2);
}

}  // namespace
