// A panel profile's stored file: the fresh file byte for byte, a round trip
// of every part, what each section-mask bit keeps, the file's odd contents,
// the application's saves and start-up loads of "PanelPrf.nv", and a user's
// profile, saved and loaded only on a panel's request.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "api/cpi/ParamCPIDString.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsSources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIFileData.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "platform/win32.h"
#include "stillstore/FileOpsManager.h"
#include "suite/PanelProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

constexpr int kPanelProfileKind = 14;
constexpr int kUserProfileKind = 1;

CFrameMsg fileMessage(CPanelProfile& p, uint32_t op, CNVXmlNodeRef* root, uint16_t mask = 0) {
    CFrameMsg msg;
    msg.mOpType = op;
    msg.mTargetDID = p.getDID();
    msg.mTargetFID = p.getFrameID();
    msg.mArg[0] = mask;
    msg.mXmlElement = root;
    return msg;
}

// The profile's file as the file task writes it (op 12, or 14).
std::string saveFile(CPanelProfile& p, const testsupport::TempDrive& drive, uint32_t op = kIOCOpTypeNVSave) {
    {
        CNVFile file{kPanelProfileKind};
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg = fileMessage(p, op, &root);
        StdoutCapture out;
        EXPECT_EQ(p.deliver(msg), kIOCSuccess);
        EXPECT_EQ(out.text(), "Panel preferences save started.\nPanel preferences save ended.\n");
        EXPECT_TRUE(nvSaveXmlDocument("C:\\saved.nv"));
    }
    return drive.read("saved.nv");
}

// A load of the text (op 13, or 15 with a mask) as the file task runs it.
void loadFile(CPanelProfile& p, const testsupport::TempDrive& drive, const std::string& text, uint16_t mask = 0,
              uint32_t op = kIOCOpTypeNVLoad) {
    drive.write("load.nv", text);
    CNVFile file("C:\\load.nv");
    CNVXmlNodeRef root = file.getRoot();
    ASSERT_FALSE(root.isNull());
    CFrameMsg msg = fileMessage(p, op, &root, mask);
    StdoutCapture out;
    EXPECT_EQ(p.deliver(msg), kIOCSuccess);
    EXPECT_EQ(msg.mHandlerStatus, 0);
    EXPECT_EQ(out.text(), "Panel preferences load started.\nPanel preferences load ended.\n");
}

// A file of the profile's element holding the given children.
std::string fileOf(const std::string& children) {
    return "<?xml version=\"1.0\"?>\n<PanelProfile>\n<PanelProfileSettings ID=\"1\" nType=\"obj\">\n" + children +
           "</PanelProfileSettings>\n</PanelProfile>\n";
}

bool changedQuery(CPanelProfile& p) {
    CFrameMsg msg = fileMessage(p, kIOCOpTypeNVDirtyQuery, nullptr);
    p.deliver(msg);
    return msg.mArg[0] != 0;
}

// Whether the list's mutex can be taken at once.
bool listFree(CPanelProfile& p) {
    HANDLE mutex = p.getSourceColorList().getMutex();
    if (WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) return false;
    ReleaseMutex(mutex);
    return true;
}

// One stored value of each part, changed away from its default and read
// back as text; bit is the mask bit that keeps it out of a load.
struct Part {
    const char* name;
    uint16_t bit;
    std::function<void(CPanelProfile&)> change;
    std::function<std::string(CPanelProfile&)> read;
};

std::vector<Part> parts() {
    return {
        {"scheme", CPanelProfile::kSkipColors, [](CPanelProfile& p) { p.getColorScheme().set(1); },
         [](CPanelProfile& p) { return std::to_string(p.getColorScheme().get()); }},
        {"global colour", CPanelProfile::kSkipColors, [](CPanelProfile& p) { p.getGlobalButton(0)->set("RED"); },
         [](CPanelProfile& p) { return p.getGlobalButton(0)->get(); }},
        {"on-air colour", CPanelProfile::kSkipColors, [](CPanelProfile& p) { p.getOnAirColor().set("BLUE"); },
         [](CPanelProfile& p) { return p.getOnAirColor().get(); }},
        {"bus colour", CPanelProfile::kSkipColors, [](CPanelProfile& p) { p.getMEBusColor(4, 3)->set("CYAN"); },
         [](CPanelProfile& p) { return p.getMEBusColor(4, 3)->get(); }},
        {"assignment", CPanelProfile::kSkipUserInteraction,
         [](CPanelProfile& p) { p.getMachineControlAssignment(7)->set(0x12345678u); },
         [](CPanelProfile& p) { return std::to_string(p.getMachineControlAssignment(7)->get()); }},
        {"source colour", CPanelProfile::kSkipSourceColors,
         [](CPanelProfile& p) { p.getSourceColor(250)->setColor("RED"); },
         [](CPanelProfile& p) { return p.getSourceColor(250)->getColor(); }},
        {"latch mode", 0x20, [](CPanelProfile& p) { p.getBusLatch(4, 10)->getLatchMode().set(1); },
         [](CPanelProfile& p) { return std::to_string(p.getBusLatch(4, 10)->getLatchMode().get()); }},
        {"double press", 0x10, [](CPanelProfile& p) { p.getAuxPanelLatch().getDoublePressAction().set(4); },
         [](CPanelProfile& p) { return std::to_string(p.getAuxPanelLatch().getDoublePressAction().get()); }},
        {"crossbar map", CPanelProfile::kSkipButtonMaps,
         [](CPanelProfile& p) { p.getCrossbarMap(5, 2)->getButton(3)->set(99); },
         [](CPanelProfile& p) { return std::to_string(p.getCrossbarMap(5, 2)->getButton(3)->get()); }},
        {"aux map", CPanelProfile::kSkipAuxMaps, [](CPanelProfile& p) { p.getAuxMap(1)->getButton(2)->set(40); },
         [](CPanelProfile& p) { return std::to_string(p.getAuxMap(1)->getButton(2)->get()); }},
        {"macro offset", CPanelProfile::kSkipOffsets, [](CPanelProfile& p) { p.getMacroOffset(4, 3, 3)->set(700); },
         [](CPanelProfile& p) { return std::to_string(p.getMacroOffset(4, 3, 3)->get()); }},
        {"E-MEM offset", CPanelProfile::kSkipOffsets, [](CPanelProfile& p) { p.getEMemOffset(3, 0, 1)->set(12); },
         [](CPanelProfile& p) { return std::to_string(p.getEMemOffset(3, 0, 1)->get()); }},
        {"key timeout", 0, [](CPanelProfile& p) { p.getShowKeyTimeout().set(2.5f); },
         [](CPanelProfile& p) { return std::to_string(p.getShowKeyTimeout().get()); }},
        {"machine-control bus", 0, [](CPanelProfile& p) { p.setActiveMachineControlBus(0x04000001u); },
         [](CPanelProfile& p) { return std::to_string(p.getActiveMachineControlBus()); }},
    };
}

class PanelProfileFile : public ::testing::Test {
protected:
    PanelProfileFile() {
        StdoutCapture quiet;
        mRoot.reset(new CSysResourceMgr());
    }
    ~PanelProfileFile() override {
        StdoutCapture quiet;
        mRoot.reset();
        gNVLoadMode = 0;
    }
    CPanelProfile& profile(int n) { return *mRoot->getPanelProfile(n); }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

std::string goldenPath() { return std::string(FRAME_TEST_DATA_DIR) + "/panel-profile/fresh-PanelPrf.nv"; }

// Before the layer drops the empty objects: the seven children in order,
// section 1 with the scheme-0 colours that are not "WHITE", sections 2
// and 7 empty, 250 items, 72 objects without a parameter, and of the
// trailing ten only the bus M/E 1's background starts on.
TEST_F(PanelProfileFile, AFreshProfileSavesTheGoldenFile) {
    CPanelProfile& p = profile(0);
    CNVXmlDoc::instance().newDocument("PanelProfile");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    CFrameMsg msg = fileMessage(p, kIOCOpTypeNVSave, &root);
    {
        StdoutCapture quiet;
        ASSERT_EQ(p.deliver(msg), kIOCSuccess);
    }
    std::vector<std::string> children, colours, trailing;
    size_t items = 0, objects = 0, objectParams = 0;
    for (pugi::xml_node child : root.node().child("PanelProfileSettings").children()) {
        const std::string name = child.name();
        children.push_back(name == "param" ? "param" : name + ":" + std::to_string(std::distance(child.begin(), child.end())));
        if (name == "param") trailing.push_back(std::string(child.attribute("name").value()) + "=" + child.text().get());
        if (name == "PanelButtonColorsAndSettings")
            for (pugi::xml_node c : child.children()) colours.push_back(c.attribute("name").value());
        if (name == "List") items = size_t(std::distance(child.begin(), child.end()));
        if (name == "PanelLatching" || name == "PanelButtonSourceMapping" || name == "PanelAuxMapping")
            for (pugi::xml_node object : child.children()) {
                ++objects;
                objectParams += size_t(std::distance(object.begin(), object.end()));
            }
    }
    const std::vector<std::string> expected = {
        "PanelButtonColorsAndSettings:21", "PanelUserInteraction:0", "List:250", "PanelLatching:51",
        "PanelButtonSourceMapping:18",     "PanelAuxMapping:3",      "Offsets:0", "param"};
    EXPECT_EQ(children, expected);
    std::vector<std::string> expectedColours;
    for (int i : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}) expectedColours.push_back("PanelGlobalColor_" + std::to_string(i));
    for (int m = 1; m <= 5; ++m)
        for (int b : {1, 3})
            expectedColours.push_back("PanelMEBusColor_ME_" + std::to_string(m) + "_BusNum_" + std::to_string(b));
    EXPECT_EQ(colours, expectedColours);
    EXPECT_EQ(items, 250u);
    EXPECT_EQ(objects, 72u);
    EXPECT_EQ(objectParams, 0u);
    EXPECT_EQ(trailing, std::vector<std::string>{"ActiveMachineControlBusID=67108883"});
    CNVXmlDoc::instance().close();

    const std::string saved = saveFile(p, mDrive);
    std::ifstream in(goldenPath(), std::ios::binary);
    ASSERT_TRUE(in) << goldenPath();
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_TRUE(saved == golden.str()) << "the fresh file differs from " << goldenPath();
}

// Every part takes its value back and the profile saves the same bytes
// again; each mask bit keeps its part while the rest loads and marks the
// profile changed; save 12 clears the flag, 14 keeps it.
TEST_F(PanelProfileFile, ARoundTripOfEveryPartAndEachSectionMaskBit) {
    CPanelProfile& p = profile(3);
    const std::string fresh = saveFile(p, mDrive);
    const std::vector<Part> table = parts();
    std::vector<std::string> before, after;
    for (const Part& part : table) {
        before.push_back(part.read(p));
        part.change(p);
        after.push_back(part.read(p));
        EXPECT_NE(before.back(), after.back()) << part.name;
    }
    ASSERT_TRUE(changedQuery(p));
    p.prefsChanged();
    const std::string full = saveFile(p, mDrive, kIOCOpTypeUserFileSave);
    EXPECT_TRUE(changedQuery(p));

    for (uint16_t bit : {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}) {
        SCOPED_TRACE(bit);
        gNVLoadMode = 1;
        loadFile(p, mDrive, fresh);
        gNVLoadMode = 0;
        for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i].read(p), before[i]) << table[i].name;
        changedQuery(p);
        loadFile(p, mDrive, full, bit, bit ? kIOCOpTypeUserFileLoad : kIOCOpTypeNVLoad);
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table[i].read(p), bit && table[i].bit == bit ? before[i] : after[i]) << table[i].name;
        EXPECT_EQ(changedQuery(p), bit != 0);
        EXPECT_TRUE(listFree(p));
        if (!bit) {
            EXPECT_TRUE(saveFile(p, mDrive) == full);
            EXPECT_FALSE(changedQuery(p));
        }
    }
}

// The odd files: what each leaves and what it gives.
TEST_F(PanelProfileFile, WhatAFileWithoutPartsOrWithOddPartsLoads) {
    CPanelProfile& p = profile(2);
    const auto param = [](const char* name, const char* type, const char* text) {
        return std::string("<param name=\"") + name + "\" datatype=\"" + type + "\">" + text + "</param>\n";
    };
    const auto item = [](int id, const char* colour) {
        return "<Item ID=\"" + std::to_string(id) + "\"><aliasID>" + std::to_string(id) + "</aliasID><aliasColor>" +
               colour + "</aliasColor><invert>0</invert></Item>\n";
    };

    // No list: the items, their change count and the mutex as they were.
    // A missing setting is its default, true for the luma key's display.
    p.getSourceColor(3)->setColor("RED");
    p.getDisplayLumaKeyAsClipGain().set(false);
    const uint32_t count = p.getSourceColorList().getChangeCount();
    loadFile(p, mDrive, fileOf(""));
    EXPECT_TRUE(p.getDisplayLumaKeyAsClipGain().get());
    EXPECT_EQ(p.getSourceColor(3)->getColor(), "RED");
    EXPECT_EQ(p.getSourceColorList().getChangeCount(), count);
    EXPECT_TRUE(listFree(p));

    // IDs 0 and 251 are nobody's; a missing item keeps its colour.
    loadFile(p, mDrive,
             fileOf("<List Name=\"LogicalSourceColors\" Count=\"250\">\n" + item(0, "CYAN") + item(251, "CYAN") +
                    item(1, "BLUE") + "</List>\n"));
    EXPECT_EQ(p.getSourceColor(1)->getColor(), "BLUE");
    EXPECT_EQ(p.getSourceColor(1)->mAliasID, 1);
    EXPECT_EQ(p.getSourceColor(3)->getColor(), "RED");
    EXPECT_EQ(p.getSourceColor(250)->getColor(), "INV");
    EXPECT_EQ(p.getSourceColorList().getChangeCount(), count + 1);
    EXPECT_TRUE(listFree(p));

    // No colour section: scheme 0, every button colour "WHITE", the on-air
    // colour "TALLY_RED".
    p.getColorScheme().set(1);
    p.getOnAirColor().set("BLUE");
    loadFile(p, mDrive, fileOf(""));
    EXPECT_EQ(p.getColorScheme().get(), 0);
    for (int i = 0; i < CPanelProfile::kGlobalButtons; ++i) EXPECT_EQ(p.getGlobalButton(i)->get(), "WHITE") << i;
    for (int m = 0; m < CPanelProfile::kMEs; ++m)
        for (int k = 0; k < CPanelProfile::kMEBuses; ++k) EXPECT_EQ(p.getMEBusColor(m, k)->get(), "WHITE");
    EXPECT_EQ(p.getOnAirColor().get(), "TALLY_RED");

    // A colour of two lines is its first; a scheme beyond the range wraps;
    // a stored value that is no number, or not text, gives the default.
    p.getMacroAttachMode().set(4);
    p.getMacroCurrentAttach().set(3);
    p.getShowKeyTimeout().set(3.0f);
    loadFile(p, mDrive,
             fileOf("<PanelButtonColorsAndSettings ID=\"1\" nType=\"obj\">\n" + param("PanelColorScheme", "State", "5") +
                    param("PanelGlobalColor_1", "String", "RED\nGREEN") + "</PanelButtonColorsAndSettings>\n" +
                    param("ActiveMachineControlBusID", "adtParam", "bus") +
                    param("ShowKeyTimeout", "Float", "<b>4</b>")));
    EXPECT_EQ(p.getColorScheme().get(), 2);
    EXPECT_EQ(p.getGlobalButton(0)->get(), "RED");
    EXPECT_EQ(p.getGlobalButton(5)->get(), "WHITE");
    EXPECT_EQ(p.getActiveMachineControlBus(), 0u);
    EXPECT_EQ(p.getShowKeyTimeout().get(), 0.0f);
    EXPECT_EQ(p.getMacroAttachMode().get(), -1);
    EXPECT_EQ(p.getMacroCurrentAttach().get(), 65535);
    // A load of no element at all: as if every part were missing.
    p.getShowKeyTimeout().set(3.0f);
    p.load(CNVXmlNodeRef());
    EXPECT_EQ(p.getShowKeyTimeout().get(), 0.0f);
    EXPECT_TRUE(listFree(p));
}

// A save killed at any moment leaves the profile's files old or new, whole:
// the panel's preferences as the background save writes them, and a user's
// profile as a panel's save request has the file task write it.
TEST(PanelProfileFileKill, KilledSavesNeverTearTheFile) {
    testsupport::TempDrive drive;
    ASSERT_TRUE(CreateDirectoryA("C:\\NV", nullptr));
    std::unique_ptr<CPanelProfile> profile;
    {
        StdoutCapture quiet;
        profile.reset(new CPanelProfile(CDeviceID(kDIDSurface, 0), CFrameID(CFrameID(), 59)));
    }
    const auto saveAs = [&](int kind, uint32_t op, const char* path) {
        return [&profile, kind, op, path](int version) {
            profile->getShowKeyTimeout().set(version == 0 ? 3.0f : 9.0f);
            CNVFile file{kind};
            CNVXmlNodeRef root = file.getRoot();
            CFrameMsg msg = fileMessage(*profile, op, &root);
            StdoutCapture quiet;
            return profile->processMsg(msg) == kIOCSuccess && nvSaveXmlDocument(path);
        };
    };
    const struct {
        testsupport::StoredFileKind kind;
        testsupport::KillRounds rounds;
    } kinds[] = {
        {{"panel profile", {"NV/PanelPrf.nva"}, saveAs(kPanelProfileKind, kIOCOpTypeNVSave, "C:\\NV\\PanelPrf.nva")},
         {20, 100, 8, 67}},
        {{"user profile", {"NV/UserPrf.nva"}, saveAs(kUserProfileKind, kIOCOpTypeUserFileSave, "C:\\NV\\UserPrf.nva")},
         {20, 100, 6, 68}},
    };
    for (const auto& k : kinds) testsupport::expectKillsLeaveOldOrNew(drive, k.kind, k.rounds);
}

// ---- the running application ----

class PanelProfileStartup : public ::testing::Test {
protected:
    void TearDown() override {
        stop();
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
    void stop() {
        StdoutCapture out;
        mRoot.reset();
    }
    // A set of the panel's own surface (surface 0 to it) through the hub.
    uint32_t panelSet(uint16_t pid, float value) {
        CPISetData set(pid, CDeviceID(kDIDSurface, 0).getIDValue(), kSetCmdAbs, true);
        set.setFloat(value);
        set.mControlPoint = mPanel;
        StdoutCapture out;
        return uint32_t(mRoot->getSuiteComm(0)->processSetMessage(&set));
    }
    void pollNow() { mRoot->getFileOpsManager()->getNVDirtyTask()->wake(); }
    // A user-profile save or load the panel asks for, served on the NVDirty
    // task's wake; true once the panel is told the job completed.
    bool userProfileRequest(uint16_t header, const char* name) {
        CPIFileData request(header);
        request.mFileType = kUserProfileKind;
        request.mFileName = name;
        request.mControlPoint = mPanel;
        CSuiteComm* hub = mRoot->getSuiteComm(0);
        if ((header == kCpiTypeFileSave ? hub->queueFileSave(&request) : hub->queueFileLoad(&request)) != 1)
            return false;
        pollNow();
        const std::string done = std::string("User Config ") + (header == kCpiTypeFileSave ? "Save" : "Load") + " Complete";
        CFrFeatureSuiteState* state = mRoot->getSuiteState(0);
        return testsupport::waitUntil([&] {
            auto* text = static_cast<CParamCPIDString*>(state->getParamObject(kPIDDiskStatusMessage, 0, mPanel));
            return text != nullptr && text->get() == done;
        });
    }

    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    uint16_t mPanel = 0;
};

// A panel's set is saved into "PanelPrf.nv" by the next poll and is in
// force after the next start, which loads the file.
TEST_F(PanelProfileStartup, APanelsSetIsSavedAndLoadedByTheNextStart) {
    start();
    CPanelProfile* p = mRoot->getPanelProfile(0);
    ASSERT_EQ(panelSet(kPIDShowKeyTimeout, 12.5f), kIOCSuccess);
    ASSERT_EQ(p->getShowKeyTimeout().get(), 12.5f);
    pollNow();
    const std::string saved = "name=\"ShowKeyTimeout\" datatype=\"Float\">12.5<";
    // The first save of a file writes its first copy.
    EXPECT_TRUE(testsupport::waitUntil([&] { return mDrive.read("NV/PanelPrf.nva").find(saved) != std::string::npos; }));
    stop();

    start();
    p = mRoot->getPanelProfile(0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return p->getShowKeyTimeout().get() == 12.5f; }));
}

// A user's profile is written and read only on a panel's request: the
// panel's changes after a save, the background saves they cause and the
// orderly end leave the saved file as it was, the next start does not load
// it, and a load on request brings back the state that was saved.
TEST_F(PanelProfileStartup, AUsersProfileIsWrittenAndReadOnlyOnRequest) {
    const char* const kUserFile = "C:\\NV\\UserPrf.nva";
    const auto keyTimeout = [](const char* value) {
        return std::string("name=\"ShowKeyTimeout\" datatype=\"Float\">") + value + "<";
    };
    start();
    ASSERT_EQ(panelSet(kPIDShowKeyTimeout, 12.5f), kIOCSuccess);
    ASSERT_TRUE(userProfileRequest(kCpiTypeFileSave, kUserFile));
    const std::string saved = mDrive.read("NV/UserPrf.nva");
    ASSERT_NE(saved.find(keyTimeout("12.5")), std::string::npos) << saved;

    // Each change is a background save of the panel's preferences; each
    // would have replaced a copy of the user's file.
    const struct {
        float value;
        const char* text;
    } changes[] = {{3.5f, "3.5"}, {8.25f, "8.25"}};
    for (const auto& change : changes) {
        ASSERT_EQ(panelSet(kPIDShowKeyTimeout, change.value), kIOCSuccess);
        pollNow();
        const std::string text = keyTimeout(change.text);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return mDrive.read("NV/PanelPrf.nva").find(text) != std::string::npos ||
                   mDrive.read("NV/PanelPrf.nvb").find(text) != std::string::npos;
        }));
    }
    ASSERT_EQ(panelSet(kPIDShowKeyTimeout, 1.75f), kIOCSuccess);
    stop();
    EXPECT_TRUE(mDrive.read("NV/UserPrf.nva") == saved) << "the saved user profile changed";
    for (const char* other : {"NV/UserPrf.nvb", "NV/UserPrf.nvt", "NV/User2Prf.nva", "NV/User2Prf.nvb",
                              "NV/User3Prf.nva", "NV/User3Prf.nvb", "NV/User4Prf.nva", "NV/User4Prf.nvb"})
        EXPECT_FALSE(mDrive.exists(other)) << other;

    start();
    CPanelProfile* p = mRoot->getPanelProfile(0);
    EXPECT_EQ(p->getShowKeyTimeout().get(), 1.75f) << "the panel's preferences, not the user's file";
    ASSERT_TRUE(userProfileRequest(kCpiTypeFileLoad, kUserFile));
    EXPECT_EQ(p->getShowKeyTimeout().get(), 12.5f);
    // The whole state: saved again on request, the same bytes.
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User"));
    ASSERT_TRUE(userProfileRequest(kCpiTypeFileSave, "C:\\User\\UserPref.zvu"));
    EXPECT_TRUE(mDrive.read("User/UserPref.zvu") == saved) << "the loaded state differs from the saved one";
    EXPECT_TRUE(mDrive.read("NV/UserPrf.nva") == saved);
}

}  // namespace
