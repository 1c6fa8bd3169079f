// The root's stored state: the NV-changed query (operation type 10) and
// the save and load of the pools and the directory as XML (12 to 15).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "tests/frame/mainframe/api/SysManage/SingleSuite.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

class RootNVState : public ::testing::Test {
protected:
    RootNVState() {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        // Units to divide: the frame offers none by default.
        root().getChromaKeyPool().setSize(6);
        root().getTEPool().setSize(4);
        root().getIDPMPool().setSize(8);
        CNVXmlDoc::instance().newDocument("Resources");
        mNode = CNVXmlDoc::instance().getRoot();
    }
    ~RootNVState() override {
        CNVXmlDoc::instance().close();
        StdoutCapture teardown;
        mRoot.reset();
    }
    CSysResourceMgr& root() { return *mRoot; }

    uint32_t send(uint32_t opType, CNVXmlNodeRef* node, CFrameMsg* out = nullptr) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mRouteLocal = 1;  // to the root's own handling, unchecked
        msg.mXmlElement = node;
        msg.mHandlerStatus = 7;
        StdoutCapture quiet;
        const uint32_t result = root().deliver(msg);
        if (out) *out = msg;
        return result;
    }
    // Operation type 10: the answer (type 6) of one query.
    bool changed() {
        CFrameMsg msg;
        EXPECT_EQ(send(kIOCOpTypeNVDirtyQuery, nullptr, &msg), kIOCSuccess);
        EXPECT_EQ(msg.mArgType, 6u);
        return msg.mArg[0] != 0;
    }
    // Every object element under the node: name and ID.
    std::vector<std::pair<std::string, std::string>> objects() {
        std::vector<std::pair<std::string, std::string>> found;
        for (pugi::xml_node n = mNode.node().first_child(); n; n = n.next_sibling())
            found.emplace_back(n.name(), n.attribute("ID").value());
        return found;
    }
    void divide(uint16_t chroma1, uint16_t te2, uint16_t idpm1, uint16_t idpm2) {
        root().getChromaKeyPool().allot(0, chroma1);
        root().getTEPool().allot(0, 0);
        root().getTEPool().allot(1, te2);
        root().getIDPMPool().allot(0, idpm1);
        root().getIDPMPool().allot(1, idpm2);
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CNVXmlNodeRef mNode;
};

TEST_F(RootNVState, ChangedQueryReadsAndClearsEachFlag) {
    changed();  // whatever construction left
    EXPECT_FALSE(changed());
    struct Step {
        const char* what;
        void (*change)(CSysResourceMgr&);
        bool answer;
    } const steps[] = {
        {"chroma limit", [](CSysResourceMgr& r) { r.getChromaKeyPool().setSuiteLimit(0, 2); }, true},
        {"the same limit", [](CSysResourceMgr& r) { r.getChromaKeyPool().setSuiteLimit(0, 2); }, false},
        {"transform engines", [](CSysResourceMgr& r) { r.getTEPool().setSuiteLimit(0, 1); }, true},
        {"suite 2 takes what suite 1 gave back", [](CSysResourceMgr& r) { r.getTEPool().setSuiteLimit(1, 9); }, true},
        {"nothing more to take", [](CSysResourceMgr& r) { r.getTEPool().setSuiteLimit(1, 9); }, false},
        {"internal DPMs", [](CSysResourceMgr& r) { r.getIDPMPool().setSuiteLimit(1, 3); }, true},
        {"allot alone", [](CSysResourceMgr& r) { r.getIDPMPool().allot(1, 1); }, false},
        {"two pools at once",
         [](CSysResourceMgr& r) {
             r.getIDPMPool().setSuiteLimit(0, 1);
             r.getChromaKeyPool().setSuiteLimit(1, 1);
         },
         true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(root());
        EXPECT_EQ(changed(), s.answer);
        EXPECT_FALSE(changed());  // read and cleared
    }
    // Both pools' flags were cleared by the one query.
    EXPECT_FALSE(root().getIDPMPool().isChanged());
    EXPECT_FALSE(root().getChromaKeyPool().isChanged());
}

TEST_F(RootNVState, SaveWritesThePoolsAndTheDirectoryInOrder) {
    divide(4, 3, 5, 2);
    for (uint32_t op : {kIOCOpTypeNVSave, kIOCOpTypeUserFileSave}) {
        SCOPED_TRACE(op);
        CNVXmlDoc::instance().newDocument("Resources");
        mNode = CNVXmlDoc::instance().getRoot();
        CFrameMsg msg;
        EXPECT_EQ(send(op, &mNode, &msg), kIOCSuccess);
        EXPECT_EQ(msg.mHandlerStatus, 0);
        const auto found = objects();
        ASSERT_GE(found.size(), 3u);
        EXPECT_EQ(found[0], std::make_pair(std::string("PermissionPool"), std::string("1")));
        EXPECT_EQ(found[1], std::make_pair(std::string("PermissionPool"), std::string("2")));
        EXPECT_EQ(found[2], std::make_pair(std::string("PermissionPool"), std::string("3")));
        if (found.size() > 3) {
            EXPECT_EQ(found[3].second, "1");  // the directory
        }
        pugi::xml_node chroma = mNode.node().first_child();
        EXPECT_STREQ(chroma.find_child_by_attribute("param", "name", "Suite1_Acquired").text().get(), "4");
        pugi::xml_node idpm = chroma.next_sibling().next_sibling();
        EXPECT_STREQ(idpm.find_child_by_attribute("param", "name", "Suite2_Acquired").text().get(), "2");
    }
}

TEST_F(RootNVState, LoadOnlyInMultiSuiteMode) {
    singlesuite::switchOff(root());
    divide(4, 3, 5, 2);
    ASSERT_EQ(send(kIOCOpTypeNVSave, &mNode), kIOCSuccess);
    divide(1, 0, 0, 8);

    // Single-suite mode: nothing is loaded, and that is no failure.
    CFrameMsg msg;
    EXPECT_EQ(send(kIOCOpTypeNVLoad, &mNode, &msg), kIOCSuccess);
    EXPECT_EQ(msg.mHandlerStatus, 0);
    EXPECT_EQ(root().getChromaKeyPool().getSuiteLimit(0), 1);
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(1), 8);

    {
        StdoutCapture out;
        root().getSysDirectory()->setMultiSuites(true);
    }
    for (uint32_t op : {kIOCOpTypeNVLoad, kIOCOpTypeUserFileLoad}) {
        SCOPED_TRACE(op);
        divide(1, 0, 0, 8);
        EXPECT_EQ(send(op, &mNode, &msg), kIOCSuccess);
        EXPECT_EQ(msg.mHandlerStatus, 0);
        EXPECT_EQ(root().getChromaKeyPool().getSuiteLimit(0), 4);
        EXPECT_EQ(root().getTEPool().getSuiteLimit(1), 3);
        EXPECT_EQ(root().getIDPMPool().getSuiteLimit(0), 5);
        EXPECT_EQ(root().getIDPMPool().getSuiteLimit(1), 2);
        EXPECT_EQ(root().getIDPMPool().getFree(), 1);
        EXPECT_FALSE(root().getIDPMPool().isChanged());
    }
    // The load also holds "SuiteAssignMutex": it is free again afterwards.
    CSyncGuard free(root().getSuiteAssignMutex(), 0);
    EXPECT_TRUE(free.locked());
}

TEST_F(RootNVState, APoolMissingFromTheFileFollowsTheLoadMode) {
    divide(4, 3, 5, 2);
    {
        StdoutCapture out;
        root().getSysDirectory()->setMultiSuites(true);
    }
    // Load mode 0: each pool keeps its state.
    ASSERT_EQ(send(kIOCOpTypeUserFileLoad, &mNode), kIOCSuccess);
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(0), 5);
    EXPECT_EQ(root().getChromaKeyPool().getSuiteLimit(0), 4);
    // Load mode 1: back to no allotment, every unit free.
    gNVLoadMode = 1;
    EXPECT_EQ(send(kIOCOpTypeUserFileLoad, &mNode), kIOCSuccess);
    gNVLoadMode = 0;
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(0), 0);
    EXPECT_EQ(root().getIDPMPool().getFree(), 8);
    EXPECT_EQ(root().getChromaKeyPool().getFree(), 6);
}

}  // namespace
