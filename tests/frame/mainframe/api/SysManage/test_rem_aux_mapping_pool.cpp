/*
 * Drives a pool of forty remote aux mapping sets through messages, much as the frame would, and
 * checks what comes back. A message's tier picks the set, counted from one, while getMaps counts
 * from zero, so tier 4 reaches getMaps(3). The tests change a set directly or by message, then
 * reset, save or load it through the same deliver call. Saves and loads pass through a shared XML
 * document, so a test starts a new one before it saves or loads.
 */
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "suite/RemAuxButtonToBusPrefs.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Tier ids are built on this frame id, both in send and where a test fills in a message by hand.
const CFrameID kPoolFID(CFrameID(), 64);

class Pool : public ::testing::Test {
protected:
    Pool() : mPool(CDeviceID((1u << 24) | 11), kPoolFID) {}
    // Builds a fresh message on each call, so no field survives from the one before. The message
    // stays in mMsg after delivery, which is how a test reads the arguments a query hands back.
    uint32_t send(uint32_t opType, uint16_t tier, CNVXmlNodeRef* xml = nullptr) {
        mMsg = CFrameMsg();
        mMsg.mTargetFID = CFrameID(kPoolFID, tier);
        mMsg.mOpType = opType;
        mMsg.mXmlElement = xml;
        return mPool.deliver(mMsg);
    }
    CRemAuxMappingPool mPool;
    CFrameMsg mMsg;
};

// Tier 41 is one past the last set. Both operations return the same error, but the parameter set
// also prints it while the register stays silent. The first capture is scoped so that its text
// can't reach the second check.
TEST_F(Pool, TierOutOfRange) {
    {
        StdoutCapture out;
        EXPECT_EQ(send(kIOCOpTypeSetParam, 41), kIOCTargetTIDOutOfBounds);
        EXPECT_NE(out.text().find("ERROR: Message target TID out of bounds"), std::string::npos);
    }
    StdoutCapture out;
    EXPECT_EQ(send(kIOCOpTypeRegister, 41), kIOCTargetTIDOutOfBounds);
    EXPECT_EQ(out.text(), "");
}

// Tier 6 addresses the set that getMaps(5) returns. The default is the identity: button 7 goes
// back to bus 7 and source 64 to 64. Button indexes end at 34, so 35 yields null.
TEST_F(Pool, ResetRestoresDefaults) {
    CRemAuxMaps* set = mPool.getMaps(5);
    ASSERT_NE(set, nullptr);
    set->getButtonBusMap(7)->setAuxBusID(3);
    set->getButtonToSourceMap()->setSource(64, 9);
    set->getJsoToSourceMap()->setSource(14, 1);
    mMsg.mHandlerStatus = 1;
    EXPECT_EQ(send(CRemAuxMaps::kOpTypeReset, 6), kIOCSuccess);
    EXPECT_EQ(mMsg.mHandlerStatus, 0);
    EXPECT_EQ(set->getButtonBusMap(7)->getAuxBusID(), 7);
    EXPECT_EQ(set->getButtonToSourceMap()->getSource(64), 64);
    EXPECT_EQ(set->getJsoToSourceMap()->getSource(14), 14);
    EXPECT_EQ(set->getButtonBusMap(35), nullptr);
}

TEST_F(Pool, ChangedFlag) {
    CNVXmlDoc::instance().newDocument("RemAux");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    // The dirty query clears the flag as it reports it, so a second query after one load answers
    // false.
    auto changed = [&] {
        EXPECT_EQ(send(kIOCOpTypeNVDirtyQuery, 1), kIOCSuccess);
        EXPECT_EQ(mMsg.mArgType, 6u);
        return mMsg.mArg[0] != 0;
    };
    EXPECT_FALSE(changed());
    send(kIOCOpTypeUserFileLoad, 1, &root);
    EXPECT_TRUE(changed());
    EXPECT_FALSE(changed());
    send(kIOCOpTypeUserFileLoad, 1, &root);
    send(kIOCOpTypeUserFileSave, 1, &root);
    // Looks at the flag directly, because a query would clear it and hide whether the user file
    // save had left it set. The NV save below does clear it.
    EXPECT_TRUE(mPool.getMaps(0)->isChanged());
    send(kIOCOpTypeNVSave, 1, &root);
    EXPECT_FALSE(mPool.getMaps(0)->isChanged());
}

TEST_F(Pool, ConnectMapsReportsEachFailureAndGoesOn) {
    std::vector<std::pair<uint32_t, void*>> sent;
    mPool.setSender([&](CFrameMsg& m) {
        EXPECT_EQ(m.mOpType, kIOCOpTypeOpActionCustom);
        EXPECT_EQ(m.mCustomAction, 0);
        EXPECT_EQ(m.mResolveTarget, 1);
        EXPECT_EQ(m.mCustomDataType, 11u);
        sent.emplace_back(m.mTargetDID.getIDValue(), m.mCustomData);
        // The thirteenth delivery, panel 12, fails. One line is printed and the remaining panels
        // are still sent, hence forty entries below.
        return sent.size() == 13 ? uint32_t(kIOCTargetNotResolved) : uint32_t(kIOCSuccess);
    });
    StdoutCapture out;
    mPool.connectMaps();
    EXPECT_EQ(out.text(), "CRemAuxMappingPool::connectMaps() failed to deliver msg.\n");
    ASSERT_EQ(sent.size(), 40u);
    for (uint32_t p = 0; p < 40; ++p) {
        // The panel index sits above the low four bits: panel 5 gives 0x40000057.
        EXPECT_EQ(sent[p].first, (64u << 24) | (p << 4) | 7u);
        // The data travels as a void pointer, so the cast to the base type matters: a base
        // subobject may lie at another address than the whole object.
        EXPECT_EQ(sent[p].second, static_cast<CRemAuxMapSet*>(mPool.getMaps(int(p))));
    }
}

// Values differ by panel, so a set loaded from a neighbour's element would show up: panel 39
// expects source 139, JSO source 239 and bus 39. Entries left alone must load as their defaults.
TEST_F(Pool, FortySetsSavedAndLoadedKeepEachPanelsMaps) {
    for (int p = 0; p < 40; ++p) {
        CRemAuxMaps* s = mPool.getMaps(p);
        s->getButtonToSourceMap()->setSource(1, uint16_t(100 + p));
        s->getJsoToSourceMap()->setSource(2, uint16_t(200 + p));
        s->getButtonBusMap(34)->setAuxBusID(uint16_t(p));
        s->getShiftBusPrefsOn().set(p % 2 == 1);
    }
    CNVXmlDoc::instance().newDocument("RemAux");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    for (uint16_t p = 0; p < 40; ++p) ASSERT_EQ(send(kIOCOpTypeNVSave, uint16_t(p + 1), &root), kIOCSuccess);

    // A second pool starts from defaults, so the changed values can only have come from the
    // document.
    CRemAuxMappingPool loaded(CDeviceID((1u << 24) | 11), kPoolFID);
    for (uint16_t p = 0; p < 40; ++p) {
        CFrameMsg m;
        m.mTargetFID = CFrameID(kPoolFID, uint16_t(p + 1));
        m.mOpType = kIOCOpTypeNVLoad;
        m.mXmlElement = &root;
        ASSERT_EQ(loaded.deliver(m), kIOCSuccess);
    }
    for (int p = 0; p < 40; ++p) {
        SCOPED_TRACE(p);
        CRemAuxMaps* s = loaded.getMaps(p);
        EXPECT_EQ(s->getButtonToSourceMap()->getSource(1), 100 + p);
        EXPECT_EQ(s->getButtonToSourceMap()->getSource(2), 2);
        EXPECT_EQ(s->getJsoToSourceMap()->getSource(2), 200 + p);
        EXPECT_EQ(s->getButtonBusMap(34)->getAuxBusID(), p);
        EXPECT_EQ(s->getButtonBusMap(33)->getAuxBusID(), 33);
        EXPECT_EQ(s->getShiftBusPrefsOn().get(), p % 2 == 1);
    }
}

TEST(RemAuxSourceMap, BadEntriesInTheFileAreIgnored) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("RemAuxJsoSrcMap");
    // Valid indexes run from 1 to 14. Refused here are indexes 0, 15 and x, and the values -1,
    // 70000 (too big for 16 bits) and empty text; 6 to 7 is the one good entry.
    const char* bad[][2] = {{"0", "5"}, {"15", "5"}, {"x", "5"}, {"3", "-1"}, {"4", "70000"}, {"5", ""}, {"6", "7"}};
    for (auto& b : bad) {
        pugi::xml_node p = e.append_child("param");
        p.append_attribute("name") = b[0];
        p.text() = b[1];
    }
    CRemAuxJsoToSourceMappingPrefs map(CDeviceID(0x69000010u));
    map.setDefault();
    map.readXml(CNVXmlNodeRef(e));
    for (uint16_t i = 1; i <= 14; ++i) EXPECT_EQ(map.getSource(i), i == 6 ? 7 : i) << i;
}

}  // namespace

namespace {

// Counts direct children only; a param nested deeper is not included.
int countParams(pugi::xml_node node) {
    int n = 0;
    for (pugi::xml_node p : node.children("param")) n += p ? 1 : 0;
    return n;
}

}  // namespace

TEST(RemAuxButtonBus, ClampsAndStoresEveryValue) {
    CRemAuxButtonToBusPrefs map(CDeviceID(0x45000070u), nullptr, nullptr, 7);
    EXPECT_EQ(map.getAuxBusID(), 7);
    const struct {
        int32_t in;
        // Values are limited to -1 through 255, so 1000 becomes 255 and -5 becomes -1. The setter
        // returns true even when it clamps or the value is unchanged.
        int16_t stored;
    } cases[] = {{1000, 255}, {255, 255}, {-5, -1}, {-1, -1}, {0, 0}, {12, 12}};
    for (const auto& c : cases) {
        EXPECT_TRUE(map.setAuxBusID(c.in));
        EXPECT_EQ(map.getAuxBusID(), c.stored) << c.in;
    }
}

TEST_F(Pool, ButtonBusSetThroughTheRegistryIsSavedOnTheSetsOwnElement) {
    CRemAuxMaps* set = mPool.getMaps(3);
    ASSERT_NE(set, nullptr);
    CNVXmlDoc::instance().newDocument("RemAux");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    ASSERT_EQ(send(kIOCOpTypeNVSave, 4, &root), kIOCSuccess);
    pugi::xml_node element = root.node().first_child();
    ASSERT_TRUE(element);
    EXPECT_EQ(countParams(element), 0) << "defaults save nothing";

    CPISetData data(kPIDButtonAuxBusID, set->getButtonBusMap(7)->getDID().getIDValue(), kSetCmdAbs, true);
    data.setInt16(300);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetFID = CFrameID(kPoolFID, 4);
    // The tier selects the set and the device id selects the button within it. The 300 sent is
    // stored as 255.
    msg.mTargetDID = set->getButtonBusMap(7)->getDID();
    msg.mSetData = &data;
    msg.mDataType = kMsgDataSetData;
    ASSERT_EQ(mPool.deliver(msg), kIOCSuccess);
    EXPECT_EQ(set->getButtonBusMap(7)->getAuxBusID(), 255);
    EXPECT_EQ(set->getButtonBus(7), 255);
    // Unlike getButtonBusMap, which returns null for index 35, this lookup answers 0.
    EXPECT_EQ(set->getButtonBus(35), 0);

    // A new document drops the element saved earlier, which first_child would otherwise find; the
    // root has to be fetched again with it.
    CNVXmlDoc::instance().newDocument("RemAux");
    root = CNVXmlDoc::instance().getRoot();
    ASSERT_EQ(send(kIOCOpTypeNVSave, 4, &root), kIOCSuccess);
    element = root.node().first_child();
    // Just the button that differs from its default is written, its index being part of the name.
    ASSERT_EQ(countParams(element), 1);
    EXPECT_STREQ(element.child("param").attribute("name").value(), "ButtonAuxBusID_7");
    for (pugi::xml_node child : element.children())
        EXPECT_NE(std::string(child.name()), "RemAuxToBusPrefs") << "no element of its own";

    CRemAuxMappingPool loaded(CDeviceID((1u << 24) | 11), kPoolFID);
    CFrameMsg load;
    load.mTargetFID = CFrameID(kPoolFID, 4);
    load.mOpType = kIOCOpTypeNVLoad;
    load.mXmlElement = &root;
    ASSERT_EQ(loaded.deliver(load), kIOCSuccess);
    EXPECT_EQ(loaded.getMaps(3)->getButtonBus(7), 255);
    // Button 6 was not in the file and keeps its default.
    EXPECT_EQ(loaded.getMaps(3)->getButtonBus(6), 6);

    ASSERT_EQ(send(CRemAuxMaps::kOpTypeReset, 4), kIOCSuccess);
    for (int b = 0; b < CRemAuxMaps::kButtons; ++b) EXPECT_EQ(set->getButtonBus(b), b);
    CNVXmlDoc::instance().newDocument("RemAux");
    root = CNVXmlDoc::instance().getRoot();
    ASSERT_EQ(send(kIOCOpTypeNVSave, 4, &root), kIOCSuccess);
    EXPECT_EQ(countParams(root.node().first_child()), 0) << "after a reset nothing is saved";
}
