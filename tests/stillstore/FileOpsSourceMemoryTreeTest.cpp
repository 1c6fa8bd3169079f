// The files spread over many owners in the application: the FileOps task
// walks the real keyers, backgrounds, remote aux panels and partitions of
// the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "nv/PIFileData.h"
#include "nv/ListItemsJobs.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"
#include "pugixml.hpp"

namespace {

using testsupport::StdoutCapture;

constexpr uint32_t kME = 0x02000000;  // + the M/E
constexpr uint32_t kPanel1Address = 0x0A000001;
constexpr uint32_t kPanel2Address = 0x0A000002;

using testsupport::words;

class FileOpsWalkTree : public ::testing::Test {
protected:
    FileOpsWalkTree() {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mOps = mRoot->getFileOpsManager();
        EXPECT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));
    }
    ~FileOpsWalkTree() override {
        StdoutCapture teardown;
        if (mOps) mOps->stopTasks(false);
        mRoot.reset();
    }
    void start() {
        mOps->getSwitcherFullyOperationalParam().set(true);
        ASSERT_TRUE(mOps->startFileOpsLoop());
    }
    // Two suites, the first panel's suite without M/Es 4 and 5: its
    // surface reaches M/E 1 to 3.
    int16_t panelReachingThreeMEs() {
        StdoutCapture out;
        CSuiteDefinition* node = mRoot->getSystemConfig()->getSuiteDefinition(1);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel1Address));
        node = mRoot->getSystemConfig()->getSuiteDefinition(2);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel2Address));
        node->getSuiteNumberParam().set(1);
        mRoot->getSysDirectory()->setMultiSuites(true);
        uint32_t suite = 9;
        const int16_t panel = int16_t(mRoot->getCPID(kPanel1Address, suite, "panel 1"));
        mRoot->addAllAcquisitionItems();
        EXPECT_TRUE(event(1201, panel, words({kME + 3})));
        EXPECT_TRUE(event(1201, panel, words({kME + 4})));
        return panel;
    }
    bool event(uint16_t id, int16_t cpid, const std::vector<uint8_t>& data) {
        CpiEventData event(id, 0u);
        event.mControlPoint = uint16_t(cpid);
        event.setData(data.data(), data.size());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mRouteLocal = 1;
        msg.mEventData = &event;
        msg.mDataType = kMsgDataEventData;
        return mRoot->deliver(msg) == kIOCEventSuccess;
    }
    // A panel's set of a user transition map's first point, through the tree.
    uint32_t setPoint1(CUserTransitionKeyMap& map, float value) {
        CPISetData set(kPIDTransitionPoint1, map.getDID().getIDValue(), kSetCmdAbs, true);
        set.setFloat(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = map.getDID();
        msg.mSetData = &set;
        msg.mDataType = kMsgDataSetData;
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        return mRoot->deliver(msg);
    }
    void queue(uint32_t kind, uint32_t action, int16_t surface, const std::string& path, uint32_t fileId = 0) {
        CFileOpsJob job;
        job.mFileKind = kind;
        job.mAction = action;
        job.setFileId(fileId);
        job.setSurface(uint16_t(surface));
        job.setText(path.c_str());
        {
            CListGuard guard(mOps->getJobs());
            ASSERT_NE(mOps->getJobs().insert(0, &job), nullptr);
        }
        mOps->getFileOpsTask()->wake();
    }
    // Every job queued before has run: jobs run in their order, so once a
    // marker file queued behind them is there, they are done.
    bool idle() {
        const std::string name = "marker" + std::to_string(++mMarkers) + ".zva";
        queue(7, kFileActionSave, 2, "C:\\User\\show\\" + name);
        return testsupport::waitUntil([&] { return mDrive.exists("User/show/" + name); });
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFileOpsManager* mOps = nullptr;
    int mMarkers = 0;
};

// A surface that reaches M/E 1 to 3 saves three M/E elements, each with
// its six keyers and four backgrounds; the load gives each keyer its own
// memories back, and an M/E the surface cannot reach is passed over.
TEST_F(FileOpsWalkTree, KeyerSourceMemoriesOfTheMEsASurfaceReaches) {
    const int16_t panel = panelReachingThreeMEs();
    CFrFeatureKeyer* keyer = mRoot->getKeyer(mRoot->getME(1), 2);
    ASSERT_NE(keyer, nullptr);
    KeyerState& memory = const_cast<KeyerState&>(keyer->getSourceMemory(5));
    memory.mOpacity = 0.25f;
    // A background's memories are written only where they differ from the
    // defaults.
    VidProcState gained;
    gained.mChromaGain = 1.5f;
    for (int me = 0; me < 3; ++me)
        for (int b = 0; b < 4; ++b)
            ASSERT_TRUE(mRoot->getBkgd(mRoot->getME(int16_t(me)), b)->loadVideoSourceMemory(5, gained));
    start();
    StdoutCapture out;
    queue(4, kFileActionSave, panel, "C:\\User\\show\\SrcMem.zvm");
    const bool saved = idle();
    // The operator's copy with that memory's opacity edited: the load gives
    // it to that keyer (the memory itself is the task's while it runs).
    std::string bytes = mDrive.read("User/show/SrcMem.zvm");
    const size_t at = bytes.find(">0.25<");
    const bool edited = at != std::string::npos && bytes.find(">0.25<", at + 1) == std::string::npos;
    if (edited) bytes.replace(at, 6, ">0.75<");
    mDrive.write("User/show/Edited.zvm", bytes);
    queue(4, kFileActionLoad, panel, "C:\\User\\show\\Edited.zvm");
    const bool loaded = idle();
    // Joined: what the task stored is seen here.
    mOps->stopTasks(false);
    const std::string text = out.text();
    ASSERT_TRUE(saved && edited && loaded) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    EXPECT_FLOAT_EQ(keyer->getSourceMemory(5).mOpacity, 0.75f);

    pugi::xml_document file;
    ASSERT_TRUE(file.load_file(mDrive.host("User/show/SrcMem.zvm").c_str()));
    std::vector<std::string> ids;
    for (pugi::xml_node me : file.document_element().children("MixEffects")) {
        ids.push_back(me.attribute("ID").value());
        for (const char* part : {"Keyer", "Background"}) {
            int filled = 0;
            for (pugi::xml_node n : me.children(part)) filled += n.first_child() ? 1 : 0;
            EXPECT_EQ(filled, std::strcmp(part, "Keyer") == 0 ? 6 : 4) << part;
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"2000000", "2000001", "2000002"}));
}

// The user transitions: a panel's change of a key map of M/E 3's second
// partition marks UserTrns.nv; the FileOps task writes all ten partitions'
// maps into it and an operator's copy loads them back.
TEST_F(FileOpsWalkTree, UserTransitionsMarkedSavedAndLoaded) {
    CUserTransitionKeyMap* map = mRoot->getME(2)->getPartition(1)->getMainRamp().getUserMap(3);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(setPoint1(*map, 0.2f), uint32_t(kIOCSuccess));
    EXPECT_FLOAT_EQ(map->getPoint1().get(), 0.2f);
    FileSlot& slot = mOps->getSlot(4061);
    EXPECT_FALSE(slot.dirty.load());
    EXPECT_TRUE(mOps->checkUserTransitionsChanged());
    EXPECT_TRUE(slot.dirty.load());

    start();
    StdoutCapture out;
    const bool queued = mOps->addSaveJob(4061, true);
    mOps->getFileOpsTask()->wake();
    const bool saved = idle();
    pugi::xml_document file;
    const bool read = file.load_file(mDrive.host("NV/UserTrns.nva").c_str());
    map->getPoint1().set(0.5f);
    queue(7, kFileActionLoad, 2, "C:\\NV\\UserTrns.nva");
    // A remote aux load of this file is refused and changes nothing.
    queue(10, kFileActionLoad, 2, "C:\\NV\\UserTrns.nva");
    const bool loaded = idle();
    // Joined: what the task stored is seen here.
    mOps->stopTasks(false);
    const std::string text = out.text();
    ASSERT_TRUE(queued && saved && read && loaded) << text;
    EXPECT_STREQ(file.document_element().name(), "UserTransitions");
    // The changed map; the others hold their defaults, which the file
    // leaves out.
    std::vector<std::string> ids;
    for (pugi::xml_node n : file.document_element().children("UserTrans")) ids.push_back(n.attribute("ID").value());
    EXPECT_EQ(ids, std::vector<std::string>{map->getIDText()});
    EXPECT_FLOAT_EQ(map->getPoint1().get(), 0.2f);
    EXPECT_NE(text.find("User Transitions save ended\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR CFileOpsManager::streamDataForLoadForRemAux() file not kFiletypeRemoteAuxAssign. "
                        "filename C:\\NV\\UserTrns.nva\n"),
              std::string::npos)
        << text;
}

// An orderly end asks for what changed since the last poll, whatever waits:
// a user transition changed just before it (an ordinary poll asks the
// partitions only every 29th time) and an aux bus changed while a panel's
// file request waits in a hub (an ordinary poll then asks no owner). This
// tree never loaded its NV files, so the marked files stay unwritten.
TEST_F(FileOpsWalkTree, TheOrderlyEndAsksForUserTransitionsAndChangesMadeWhileARequestWaits) {
    start();
    mOps->getNonVolatileSavesEnabled().set(true);
    CPIFileData request(kCpiTypeFileSave);
    request.mFileType = 2;
    request.mFirst = request.mLast = 5;
    request.mFileName = "C:\\User\\show";
    request.mControlPoint = 2;
    ASSERT_EQ(mRoot->getSuiteComm(0)->queueFileSave(&request), 1);

    CUserTransitionKeyMap* map = mRoot->getME(2)->getPartition(1)->getMainRamp().getUserMap(3);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(setPoint1(*map, 0.2f), uint32_t(kIOCSuccess));
    mRoot->getAuxBusSuiteGroup(0)->getAuxBus(3)->markChanged();

    StdoutCapture out;
    EXPECT_TRUE(mOps->stopTasks(true));
    EXPECT_TRUE(mOps->getSlot(4061).dirty.load()) << out.text();
    EXPECT_TRUE(mOps->getSlot(4051).dirty.load()) << out.text();
}

// RemAux.nv holds the forty panels' assignments and loads them back.
TEST_F(FileOpsWalkTree, RemoteAuxAssignmentsSavedAndLoaded) {
    CRemAuxMaps* maps = mRoot->getRemAuxMappingPool()->getMaps(7);
    ASSERT_NE(maps, nullptr);
    maps->getShiftBusPrefsOn().set(true);
    start();
    StdoutCapture out;
    const bool queued = mOps->addSaveJob(4062, true);
    mOps->getFileOpsTask()->wake();
    const bool saved = idle();
    pugi::xml_document file;
    const bool read = file.load_file(mDrive.host("NV/RemAux.nva").c_str());
    maps->getShiftBusPrefsOn().set(false);
    queue(10, kFileActionLoad, 2, mOps->getSlot(4062).firstCopy, 4062);
    const bool loaded = idle();
    // Joined: what the task stored is seen here.
    mOps->stopTasks(false);
    const std::string text = out.text();
    ASSERT_TRUE(queued && saved && read && loaded) << text;
    EXPECT_EQ(std::distance(file.document_element().children("RemAuxBtnSourceMap").begin(),
                            file.document_element().children("RemAuxBtnSourceMap").end()),
              40);
    EXPECT_TRUE(maps->getShiftBusPrefsOn().get());
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
}

// Two remote aux panels changed in one cycle: each answers for its own
// change, RemAux.nv is marked once and its save holds both; the next cycle
// finds nothing left to save.
TEST_F(FileOpsWalkTree, TwoRemoteAuxPanelsChangedInOneCycleAreBothSaved) {
    CRemAuxMappingPool* pool = mRoot->getRemAuxMappingPool();
    StdoutCapture out;
    for (int panel : {7, 9}) {
        CRemAuxMaps* maps = pool->getMaps(panel);
        ASSERT_NE(maps, nullptr);
        CPISetData data(kPIDShiftBusPrefsOn, maps->getDID().getIDValue(), kSetCmdAbs, true);
        data.setBool(true);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = maps->getDID();
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        maps->processMsg(msg);
        ASSERT_TRUE(maps->getShiftBusPrefsOn().get());
        ASSERT_TRUE(maps->isChanged());
    }
    mOps->updateNVFlags();
    EXPECT_TRUE(mOps->getSlot(4062).dirty.load()) << out.text();
    EXPECT_FALSE(pool->getMaps(7)->isChanged());
    EXPECT_FALSE(pool->getMaps(9)->isChanged());
    start();
    mOps->getSlot(4062).dirty.store(false);
    ASSERT_TRUE(mOps->addSaveJob(4062, true));
    mOps->getFileOpsTask()->wake();
    ASSERT_TRUE(idle()) << out.text();
    mOps->updateNVFlags();
    EXPECT_FALSE(mOps->getSlot(4062).dirty.load());
    mOps->stopTasks(false);
    pugi::xml_document file;
    ASSERT_TRUE(file.load_file(mDrive.host("NV/RemAux.nva").c_str())) << out.text();
    int on = 0;
    for (pugi::xml_node set : file.document_element().children("RemAuxBtnSourceMap"))
        for (pugi::xml_node param : set.children("param"))
            if (std::string(param.attribute("name").value()).find("ShiftBusPrefsOn") != std::string::npos) ++on;
    EXPECT_EQ(on, 2) << out.text();
}

// The aux buses' source memories are asked through their suite's group: a
// change of a first-suite bus marks that suite's SrcMmAux.nv alone, once.
TEST_F(FileOpsWalkTree, AnAuxBusChangeMarksItsSuitesSourceMemoryFile) {
    StdoutCapture out;
    CAuxBusSuiteGroup* group = mRoot->getAuxBusSuiteGroup(0);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->getAuxBus(3), nullptr);
    group->getAuxBus(3)->markChanged();
    mOps->updateNVFlags();
    EXPECT_TRUE(mOps->getSlot(4051).dirty.load()) << out.text();
    EXPECT_FALSE(mOps->getSlot(4056).dirty.load());
    mOps->getSlot(4051).dirty.store(false);
    mOps->updateNVFlags();
    EXPECT_FALSE(mOps->getSlot(4051).dirty.load()) << "the change was taken by the first question";
}

}  // namespace
