// The suite profile's stored file: the fresh file byte for byte, a round
// trip of every member with each partial-load mask, what a load tells
// others and in which order, and the application's start-up load, change
// polls and saves of "SuitePrf.nv".
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/ListItemsSources.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "stillstore/FileOpsManager.h"
#include "suite/BusLinking.h"
#include "suite/GpiInput.h"
#include "suite/SuitePreviewPrefs.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteSwitchPrefs.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

constexpr uint32_t kSuiteProfileKind = 3;

// The profile's element in a file of its kind, as the file task writes it.
std::string saveFile(CSuiteProfile& profile, const testsupport::TempDrive& drive) {
    {
        CNVFile file{int(kSuiteProfileKind)};
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVSave;
        msg.mTargetDID = profile.getDID();
        msg.mXmlElement = &root;
        EXPECT_EQ(profile.processMsg(msg), kIOCSuccess);
        EXPECT_TRUE(nvSaveXmlDocument("C:\\saved.nv"));
    }
    return drive.read("saved.nv");
}

// A load of the text (op 13, or 15 with a mask) as the file task runs it.
void loadFile(CSuiteProfile& profile, const testsupport::TempDrive& drive, const std::string& text,
              uint32_t opType = kIOCOpTypeNVLoad, uint16_t mask = 0) {
    drive.write("load.nv", text);
    CNVFile file("C:\\load.nv");
    CNVXmlNodeRef root = file.getRoot();
    ASSERT_FALSE(root.isNull());
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetDID = profile.getDID();
    msg.mArg[0] = mask;
    msg.mXmlElement = &root;
    StdoutCapture out;
    EXPECT_EQ(profile.processMsg(msg), kIOCSuccess);
    const std::string text2 = out.text();
    EXPECT_EQ(text2.find("Suite profile load started\n"), 0u) << text2;
    EXPECT_NE(text2.find("Suite profile load ended\n"), std::string::npos) << text2;
}

bool changedQuery(CSuiteProfile& profile) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeNVDirtyQuery;
    msg.mTargetDID = profile.getDID();
    profile.processMsg(msg);
    return msg.mArg[0] != 0;
}

// Every message the profile and its level groups send, as "op" or
// "op/action", answered as delivered.
struct Recorder : CMsgDeliveryIface {
    std::vector<std::string> sent;
    uint32_t deliver(CFrameMsg& msg) override {
        sent.push_back(msg.mOpType == kIOCOpTypeOpActionCustom
                           ? std::to_string(msg.mOpType) + "/" + std::to_string(msg.mCustomAction)
                           : std::to_string(msg.mOpType));
        return kIOCSuccess;
    }
    // Runs of equal entries as "entry xN".
    std::vector<std::string> runs() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < sent.size();) {
            size_t j = i;
            while (j < sent.size() && sent[j] == sent[i]) ++j;
            out.push_back(sent[i] + " x" + std::to_string(j - i));
            i = j;
        }
        return out;
    }
};

std::string goldenPath() { return std::string(FRAME_TEST_DATA_DIR) + "/suite-profile/fresh-SuitePrf.nv"; }

// One stored value of each member, set away from its default and read back
// as text; bit is the partial-load mask bit that leaves it alone.
struct Member {
    const char* name;
    uint16_t bit;
    std::function<void(CSuiteProfile&)> change;
    std::function<std::string(CSuiteProfile&)> read;
    // Whether its load of no element gives this value's default (the
    // aliases keep their entries, the DPM map's on-by-default switches
    // turn off).
    bool defaultWithoutElement = true;
};

std::string text(bool value) { return value ? "1" : "0"; }

// The first logical source's entry of the suite's alias list.
CListItemSourceAliasNames* firstAlias(CSuiteProfile& p) {
    CKeyedListObj& list = p.getSourceAliases().getList();
    CListGuard guard(list);
    return dynamic_cast<CListItemSourceAliasNames*>(list.first());
}

std::vector<Member> members() {
    return {
        {"own parameter", 0, [](CSuiteProfile& p) { p.getSwitchedPreviewFollowOn().set(false); },
         [](CSuiteProfile& p) { return text(p.getSwitchedPreviewFollowOn().get()); }},
        {"key drop", 0, [](CSuiteProfile& p) { p.getKeyDropPrefs().getParam(2)->set(5); },
         [](CSuiteProfile& p) { return std::to_string(p.getKeyDropPrefs().getValue(2)); }},
        {"preview", 0x0040, [](CSuiteProfile& p) { p.getPreviewPrefs(3)->getSafeTitleOn().set(true); },
         [](CSuiteProfile& p) { return text(p.getPreviewPrefs(3)->getSafeTitleOn().get()); }},
        {"mask dim", 0, [](CSuiteProfile& p) { p.getMaskDimPrefs(4)->getInhibit().set(true); },
         [](CSuiteProfile& p) { return text(p.getMaskDimPrefs(4)->getInhibit().get()); }},
        {"GPI input", 0x0080, [](CSuiteProfile& p) { p.getGpiInputs().getInput(5)->getSelectSourceInput().set(9); },
         [](CSuiteProfile& p) { return std::to_string(p.getGpiInputs().getInput(5)->getSelectSourceInput().get()); }},
        {"GPI output", 0, [](CSuiteProfile& p) { p.getGpiOutput(6)->getEnable().set(!p.getGpiOutput(6)->getEnable().get()); },
         [](CSuiteProfile& p) { return text(p.getGpiOutput(6)->getEnable().get()); }},
        {"source aliases", 0x0004, [](CSuiteProfile& p) { firstAlias(p)->setText(CListItemSourceAliasNames::kNickname, "CAM 1"); },
         [](CSuiteProfile& p) { return firstAlias(p)->getText(CListItemSourceAliasNames::kNickname); }, false},
        {"allocator", 0x0001, [](CSuiteProfile& p) { p.getResourceAllocator().getAutoTransitionRate().set(2.5f); },
         [](CSuiteProfile& p) { return std::to_string(p.getResourceAllocator().getAutoTransitionRate().get()); }},
        {"bus linking", 0x0100, [](CSuiteProfile& p) { p.getBusLinkingConfig().getInhibitAllLinks().set(true); },
         [](CSuiteProfile& p) { return text(p.getBusLinkingConfig().getInhibitAllLinks().get()); }},
        {"E-MEM mode", 0x0002, [](CSuiteProfile& p) { p.getEmemMode().set(1); },
         [](CSuiteProfile& p) { return std::to_string(p.getEmemMode().get()); }},
        {"key chain", 0, [](CSuiteProfile& p) { p.getKeyChain(3)->set(7); },
         [](CSuiteProfile& p) { return std::to_string(p.getKeyChain(3)->get()); }},
        {"key mask", 0, [](CSuiteProfile& p) { p.getKeyMask(2, 3)->set(4); },
         [](CSuiteProfile& p) { return std::to_string(p.getKeyMask(2, 3)->get()); }},
        {"router preference", 0, [](CSuiteProfile& p) { p.getRouterProtect(17)->getLevelParam().set(2); },
         [](CSuiteProfile& p) { return std::to_string(p.getRouterProtect(17)->getLevel()); }},
        {"DPM map", 0, [](CSuiteProfile& p) { p.getExtDPMSrcMap(1)->getDveIfOn().set(!p.getExtDPMSrcMap(1)->getDveIfOn().get()); },
         [](CSuiteProfile& p) { return text(p.getExtDPMSrcMap(1)->getDveIfOn().get()); }, false},
        {"editor map", 0, [](CSuiteProfile& p) { p.getEditorSrcMap()->getEditorIfOn().set(!p.getEditorSrcMap()->getEditorIfOn().get()); },
         [](CSuiteProfile& p) { return text(p.getEditorSrcMap()->getEditorIfOn().get()); }},
    };
}

class SuiteProfileFile : public ::testing::Test {
protected:
    SuiteProfileFile() {
        StdoutCapture quiet;
        mRoot.reset(new CSysResourceMgr());
    }
    ~SuiteProfileFile() override {
        StdoutCapture quiet;
        mRoot.reset();
    }
    CSuiteProfile& profile(int suite) { return *mRoot->getSuiteProfile(suite); }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

// The element's children as the profile writes them, before the NV layer
// drops the empty ones from the file: runs of one name as one entry.
std::vector<std::string> writtenOrder(CSuiteProfile& profile) {
    CNVXmlDoc::instance().newDocument("SuiteProfile");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeNVSave;
    msg.mTargetDID = profile.getDID();
    msg.mXmlElement = &root;
    profile.processMsg(msg);
    std::vector<std::string> order;
    for (pugi::xml_node child : root.node().child("SuiteProfileSettings").children()) {
        std::string name = child.name();
        if (name == "List") name += std::string(":") + child.attribute("Name").value();
        if (name == "KeyChains" || name == "KeyMasks") name += child.first_child() ? "" : "(empty)";
        if (order.empty() || order.back() != name) order.push_back(name);
    }
    CNVXmlDoc::instance().close();
    return order;
}

// A fresh profile writes no "param" of its own: the key drop element, the
// members in their order, the master's level names, the two sections
// empty. The file's bytes are those kept with the tests.
TEST_F(SuiteProfileFile, AFreshProfileSavesTheGoldenFile) {
    const std::vector<std::string> expected = {
        "KEY_DROP_PREFS",   "PrevPrefs",       "MaskDimPrefs",     "GpiInput",
        "GpiOutput",        "Pbus2ProfileMgr", "SourceAlias",      "ResourceAllocation",
        "BusLinkingConfig", "List:EmemLevelNamesList", "EmemLevelGroups", "KeyChains(empty)",
        "KeyMasks(empty)",  "RtrSuitePrefs",   "DpmSrcMappingPrefs", "EditorSrcMappingPrefs"};
    EXPECT_EQ(writtenOrder(profile(0)), expected);

    const std::string saved = saveFile(profile(0), mDrive);
    std::ifstream in(goldenPath(), std::ios::binary);
    ASSERT_TRUE(in) << goldenPath();
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_TRUE(saved == golden.str()) << "the fresh file differs from " << goldenPath();
}

// Every member takes its value back; each mask bit keeps its member as it
// was while the rest loads, action 150 still goes out and the changed flag
// is set. The first suite's file loads into the second's profile.
TEST_F(SuiteProfileFile, ARoundTripOfEveryMemberAndEachPartialLoadMask) {
    CSuiteProfile& p = profile(1);
    const std::string fresh = saveFile(p, mDrive);
    const std::vector<Member> table = members();
    std::vector<std::string> before, after;
    for (const Member& m : table) {
        before.push_back(m.read(p));
        m.change(p);
        after.push_back(m.read(p));
        EXPECT_NE(before.back(), after.back()) << m.name;
    }
    const std::string full = saveFile(p, mDrive);

    Recorder recorder;
    p.setSender(&recorder);
    for (uint16_t bit : {0x0000, 0x0001, 0x0002, 0x0004, 0x0040, 0x0080, 0x0100}) {
        SCOPED_TRACE(bit);
        // The file leaves out what is at its defaults: these come back,
        // also in load mode 0 (an NV copy's load).
        loadFile(p, mDrive, fresh);
        for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i].read(p), before[i]) << table[i].name;
        changedQuery(p);
        recorder.sent.clear();
        loadFile(p, mDrive, full, bit ? kIOCOpTypeUserFileLoad : kIOCOpTypeNVLoad, bit);
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table[i].read(p), bit && table[i].bit == bit ? before[i] : after[i]) << table[i].name;
        EXPECT_EQ(recorder.sent.empty() ? "" : recorder.sent[0], "9/150");
        EXPECT_EQ(changedQuery(p), bit != 0);
        if (!bit) { EXPECT_TRUE(saveFile(p, mDrive) == full); }
    }
    p.setSender(nullptr);

    loadFile(profile(0), mDrive, full);
    EXPECT_EQ(profile(0).getKeyChain(3)->get(), 7);
    EXPECT_EQ(profile(0).getKeyDropPrefs().getValue(2), 5);
}

// What a load sends, in order: the bus links' announcement, the level
// groups to the master E-MEM and its notice, the source-memory notice to
// its ten targets, one notice per router source. A file without members
// gives their defaults in either load mode: the file leaves out what holds
// only defaults, so a load after changes brings the defaults back.
TEST_F(SuiteProfileFile, ALoadsSideEffectsInOrderAndMissingMembersInEachLoadMode) {
    CSuiteProfile& p = profile(0);
    const std::string fresh = saveFile(p, mDrive);
    Recorder recorder;
    p.setSender(&recorder);
    p.getLevelGroups().setSender(&recorder);
    // The fresh file holds neither level groups nor router preferences:
    // both load their defaults and tell of them.
    const struct {
        int mode;
        std::vector<std::string> runs;
    } orders[] = {{0, {"9/150 x1", "9/11 x1", "9/0 x1", "22 x10", "9/1 x96"}},
                  {1, {"9/150 x1", "9/11 x1", "9/0 x1", "22 x10", "9/1 x96"}}};
    for (const auto& o : orders) {
        recorder.sent.clear();
        gNVLoadMode = o.mode;
        loadFile(p, mDrive, fresh);
        gNVLoadMode = 0;
        EXPECT_EQ(recorder.runs(), o.runs) << o.mode;
    }

    const std::vector<Member> table = members();
    const std::string empty = "<?xml version=\"1.0\"?>\n<SuiteProfile>\n<SuiteProfileSettings ID=\"1\" nType=\"obj\">\n"
                              "</SuiteProfileSettings>\n</SuiteProfile>\n";
    std::vector<std::string> defaults;
    for (const Member& m : table) defaults.push_back(m.read(p));
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> changed;
        for (const Member& m : table) {
            m.change(p);
            changed.push_back(m.read(p));
        }
        gNVLoadMode = mode;
        loadFile(p, mDrive, empty);
        gNVLoadMode = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            const std::string name = table[i].name;
            const bool alwaysDefault = name == "own parameter" || name == "key drop" || name == "key chain" ||
                                       name == "key mask" || name == "E-MEM mode";
            if (!alwaysDefault && !table[i].defaultWithoutElement) continue;
            EXPECT_EQ(table[i].read(p), defaults[i]) << name;
        }
        loadFile(p, mDrive, fresh);
    }
    p.setSender(nullptr);
    p.getLevelGroups().setSender(nullptr);
}

// A save killed at any moment leaves the profile's file old or new, whole.
TEST(SuiteProfileFileKill, KilledSavesNeverTearTheFile) {
    testsupport::TempDrive drive;
    ASSERT_TRUE(CreateDirectoryA("C:\\NV", nullptr));
    std::unique_ptr<CSuiteProfile> profile;
    {
        StdoutCapture quiet;
        profile.reset(new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                        CFrameID(CFrameID(), 57), 2));
    }
    const testsupport::StoredFileKind kind{"suite profile", {"NV/SuitePrf.nva"}, [&](int version) {
        profile->getKeyChain(1)->set(uint16_t(version == 0 ? 3 : 9));
        CNVFile file{int(kSuiteProfileKind)};
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVSave;
        msg.mTargetDID = profile->getDID();
        msg.mXmlElement = &root;
        return profile->processMsg(msg) == kIOCSuccess && nvSaveXmlDocument("C:\\NV\\SuitePrf.nva");
    }};
    testsupport::expectKillsLeaveOldOrNew(drive, kind, {20, 100, 8, 61});
}

// ---- the running application ----

class SuiteProfileStartup : public ::testing::Test {
protected:
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void start() {
        {
            StdoutCapture out;
            mRoot.reset(new CSysResourceMgr());
            mPanel = uint16_t(localpanel::connectAsEIC(*mRoot));
        }
        CSysResourceMgr::sConnectionWaitMs = 0;
        StdoutCapture out;
        mRoot->startSystem();
        CFileOpsManager* ops = mRoot->getFileOpsManager();
        ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getNonVolatileSavesEnabled().get(); }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getNVDirtyTask()->isRunning(); }));
    }
    uint32_t panelSetKeyChain(uint16_t chain) {
        const CDeviceID member(kDIDSuiteProfileForDevice, CDeviceID(kDIDME, 0, 0, 0, 0));
        CPISetData set(kPIDMEKeyChain, member.getIDValue(), kSetCmdAbs, true);
        set.setUInt16(chain);
        set.mControlPoint = mPanel;
        StdoutCapture out;
        return uint32_t(mRoot->getSuiteComm(0)->processSetMessage(&set));
    }
    // One change poll now rather than at the task's next round.
    void pollNow() { mRoot->getFileOpsManager()->getNVDirtyTask()->wake(); }

    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    uint16_t mPanel = 0;
};

// Stored key chain and bus link are in force after the start; a panel's
// set that cannot be written keeps the stored copy's bytes and is saved by
// the first poll after the folder takes the file again; the second suite's
// profile is saved into its own file.
TEST_F(SuiteProfileStartup, StoredValuesLoadAndAPanelSetIsSavedOnceTheFileCanBeWritten) {
    std::string stored, storedSecond;
    {
        testsupport::TempDrive scratch;
        std::unique_ptr<CSuiteProfile> source;
        {
            StdoutCapture quiet;
            source.reset(new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                           CFrameID(CFrameID(), 57), 2));
        }
        source->getKeyChain(3)->set(7);
        source->getBusLinkingConfig().getBusLink(5)->getSlaveBusParam().set(9);
        stored = saveFile(*source, scratch);
        source->getBusLinkingConfig().getBusLink(5)->getSlaveBusParam().set(1000);
        source->getKeyChain(3)->set(0);
        source->getKeyChain(4)->set(5);
        storedSecond = saveFile(*source, scratch);
    }
    mDrive.write("NV/SuitePrf.nv", stored);
    // The second suite's file reaches the second suite's profile only.
    mDrive.write("NV/Suit2Prf.nv", storedSecond);
    // A folder in the place of the new copy's temporary file: the write
    // fails however the process is privileged.
    ASSERT_TRUE(CreateDirectoryA("C:\\NV\\SuitePrf.nvb.~nv", nullptr));
    start();
    CSuiteProfile& p = *mRoot->getSuiteProfile(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return p.getKeyChain(3)->get() == 7; }));
    ASSERT_NE(p.getBusLinkingConfig().getBusLink(5), nullptr);
    EXPECT_EQ(p.getBusLinkingConfig().getBusLink(5)->getSlaveBus(), 9);
    CSuiteProfile& second = *mRoot->getSuiteProfile(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.getKeyChain(4)->get() == 5; }));
    EXPECT_EQ(p.getKeyChain(4)->get(), 0);
    EXPECT_EQ(second.getKeyChain(3)->get(), 0);
    EXPECT_EQ(mDrive.read("NV/SuitePrf.nva"), stored);

    StdoutCapture out;
    ASSERT_EQ(panelSetKeyChain(12), kIOCSuccess);
    ASSERT_EQ(p.getKeyChain(1)->get(), 12);
    const size_t failures = testsupport::occurrences(out.sofar(), "Could not save file");
    pollNow();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return testsupport::occurrences(out.sofar(), "Could not save file") > failures;
    })) << out.sofar();
    EXPECT_EQ(mDrive.read("NV/SuitePrf.nva"), stored);
    EXPECT_FALSE(mDrive.exists("NV/SuitePrf.nvb"));

    ASSERT_TRUE(RemoveDirectoryA("C:\\NV\\SuitePrf.nvb.~nv"));
    pollNow();
    const std::string chain = "name=\"MEKeyChain_1\" datatype=\"UInt16\">12<";
    EXPECT_TRUE(testsupport::waitUntil([&] { return mDrive.read("NV/SuitePrf.nvb").find(chain) != std::string::npos; }))
        << out.sofar();
    EXPECT_NE(mDrive.read("NV/SuitePrf.nvb").find("name=\"MEKeyChain_3\" datatype=\"UInt16\">7<"), std::string::npos);
    EXPECT_EQ(mDrive.read("NV/SuitePrf.nva"), stored);

    // The second suite's profile is asked and saved into its own file.
    second.getKeyChain(2)->set(4);
    second.markChanged();
    pollNow();
    const auto secondSaved = [&] { return mDrive.read("NV/Suit2Prf.nvb"); };
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return secondSaved().find("name=\"MEKeyChain_2\" datatype=\"UInt16\">4<") != std::string::npos;
    })) << out.sofar();
    EXPECT_NE(secondSaved().find("name=\"MEKeyChain_4\" datatype=\"UInt16\">5<"), std::string::npos);
    EXPECT_EQ(secondSaved().find("MEKeyChain_1\""), std::string::npos);
}

}  // namespace
