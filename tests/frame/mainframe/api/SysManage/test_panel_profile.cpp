// The panel profiles of the running application: what each of the four
// holds, the colour schemes and source colours, the crossbar and aux button
// maps, the bus latch settings and their loads, and a panel of the second
// suite setting its own profile through the hub while a subscriber watches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ListChange.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsSources.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "suite/PanelProfile.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Parameters, colours, offsets, assignments and every child's buttons and
// settings of one profile: 26 + 18 x 200 + 3 x 35 + 13 + 51 x 2 + 80 + 64 +
// 20 + 8.
constexpr size_t kRegistrations = 4018;
// The work-buffer designator of the second suite's first surface.
constexpr uint32_t kPanelDesignator = 4;

// Each test builds a whole application of its own, so a set made in one test cannot be seen by the
// next. Reads go straight to the four profiles, while set() hands a message to one profile's
// registry without passing the hub. A test that is about the hub's translation of identifiers must
// therefore build its own set.
class PanelProfileInApp : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture lasts until the end of the function, so whatever the construction prints
        // stays out of the test's own output.
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        // The tree is taken down here instead of being left to the member's destructor, so that
        // what it prints falls within the capture.
        StdoutCapture out;
        mRoot.reset();
    }
    // The pointer is dereferenced unchecked, so n has to be a number that has a profile, 0 to 3 in
    // these tests.
    CPanelProfile& profile(int n) { return *mRoot->getPanelProfile(n); }
    // A set as the profile's registry receives it from the hub.
    uint32_t set(CPanelProfile& p, uint16_t pid, const CDeviceID& did, int32_t value,
                 uint32_t command = kSetCmdAbs) {
        CPISetData data(pid, did.getIDValue(), command, true);
        // The value travels as 32 bits whatever the width of the parameter, so one helper can send
        // values beyond a parameter's range, negative ones included.
        data.setInt32(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = did;
        msg.mTargetFID = p.getFrameID();
        // The message points at the local set data, so it is good for this one delivery and must
        // not be kept past the return.
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        return p.deliver(msg);
    }
    // Takes a copy of the button colours in index order. Two copies taken around a set can be
    // compared whole, which also shows a neighbour that changed by mistake.
    std::vector<std::string> globals(CPanelProfile& p) {
        std::vector<std::string> out;
        for (int i = 0; i < CPanelProfile::kGlobalButtons; ++i) out.push_back(p.getGlobalButton(i)->get());
        return out;
    }
    // Flattens the colours M/E by M/E, so bus k of M/E m is entry m x 4 + k. The last one, bus 3
    // of M/E 4, is entry 19 of 20, and the expected tables have to follow that order.
    std::vector<std::string> meBuses(CPanelProfile& p) {
        std::vector<std::string> out;
        for (int m = 0; m < CPanelProfile::kMEs; ++m)
            for (int k = 0; k < CPanelProfile::kMEBuses; ++k) out.push_back(p.getMEBusColor(m, k)->get());
        return out;
    }

    // Declared ahead of the tree so that it is constructed before it and destroyed after it.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

// Checks the identity and the child maps of all four profiles in the loop, then takes profile 2 as
// the sample for element names, identifiers and defaults. Since 2 is not zero, an identifier built
// without its surface bits would not be found there.
TEST_F(PanelProfileInApp, EachProfileHoldsItsMembersOnceUnderTheirIdentifiers) {
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        CPanelProfile& p = profile(n);
        const CDeviceID did(kDIDSurface, uint32_t(n));
        EXPECT_EQ(p.getDID().getIDValue(), 0x22000000u + uint32_t(n));
        // The second tier runs from 59 for profile 0 to 62 for profile 3. set() relies on this
        // frame identifier to address the profile.
        EXPECT_EQ(p.getFrameID().mTier[1], 59 + n);
        EXPECT_EQ(p.getTypeName(), "PanelProfileSettings");
        EXPECT_EQ(p.getIDText(), "1");
        EXPECT_STREQ(p.getName(), "CPanelProfile");
        EXPECT_EQ(p.getWhatSurfaceAmI().get(), n);
        // The count is exact, so a parameter added to a profile or dropped from it fails here, and
        // kRegistrations with its sum must be changed along with it.
        EXPECT_EQ(p.getObjMap().objectCount(), kRegistrations);
        EXPECT_EQ(p.getObjMap().listCount(), 1u);
        EXPECT_EQ(p.getActiveMachineControlBus(), 0x04000013u);
        // Filling in the defaults must not count as a change. The hub test depends on this when it
        // tells the one profile that was set from the other three by the same flag.
        EXPECT_FALSE(p.isChanged());

        for (int c = 0; c < CPanelProfile::kCrossbars; ++c)
            for (int t = 0; t < CPanelProfile::kCrossbarTypes; ++t) {
                CCrossbarButtonMappingPrefs* map = p.getCrossbarMap(c, t);
                ASSERT_NE(map, nullptr);
                EXPECT_EQ(map->getIDText(), "Crossbar " + std::to_string(c) + "," + crossbarTypeName(t));
                EXPECT_EQ(map->getTypeName(), "CrossbarButtonMap");
                // The type sits from bit 8, the crossbar from bit 4 and the surface in the lowest
                // bits. Type 2 of crossbar 5 in profile 3 gives 0x88000253.
                EXPECT_EQ(map->getDID().getIDValue(), (136u << 24) | uint32_t(t << 8 | c << 4 | n));
                // A button's assignment is registered under 137 with the button number from bit
                // 12, so button 200 of that same map is 0x890C8253. The object found is the map
                // and not the button's parameter, which lets the map see a set first and spread it
                // over several banks.
                EXPECT_EQ(p.getObjMap().find(kPIDButtonAssignmentID, (137u << 24) | (200u << 12) |
                                                 uint32_t(t << 8 | c << 4 | n), 0),
                          map);
            }
        for (int t = 0; t < CPanelProfile::kCrossbarTypes; ++t) {
            CAuxButtonToBusPrefs* aux = p.getAuxMap(t);
            ASSERT_NE(aux, nullptr);
            EXPECT_EQ(aux->getIDText(), crossbarTypeName(t));
            EXPECT_EQ(aux->getTypeName(), "AuxBtnBusPrefs");
            EXPECT_EQ(aux->getButton(34)->get(), 34);
            EXPECT_EQ(aux->getButton(34)->getParamName(), "ButtonAuxBusID_34");
            // Here the registry holds the button's parameter itself, unlike the crossbar maps. The
            // button number sits from bit 8 and the type from bit 4: button 34 of type 1 in
            // profile 2 is 0x4C002212.
            EXPECT_EQ(p.getObjMap().find(kPIDButtonAuxBusID, (76u << 24) | (34u << 8) | uint32_t(t << 4 | n), 0),
                      aux->getButton(34));
        }
        for (int m = 0; m < CPanelProfile::kMEs; ++m) {
            // Latch buses count from 1 while the M/Es count from 0, so bus 0 has no settings and
            // callers get null for it.
            EXPECT_EQ(p.getBusLatch(m, 0), nullptr);
            for (int b = 1; b <= CPanelProfile::kLatchBuses; ++b) {
                CBusLatchPrefs* latch = p.getBusLatch(m, b);
                ASSERT_NE(latch, nullptr);
                const uint32_t id = (36u << 24) | uint32_t(b << 8 | m << 4 | n);
                EXPECT_EQ(latch->getDID().getIDValue(), id);
                EXPECT_EQ(latch->getTypeName(), "BusLatchPrefs");
                EXPECT_EQ(p.getObjMap().find(kPIDCrossbarSourceDoubleClickAction, id, 0), &latch->getDoublePressAction());
            }
        }
        // The text is the identifier written in lower-case hexadecimal. Bus 10 of M/E 4 in profile
        // 2 is 0x24000a42, hence "24000a42".
        EXPECT_EQ(p.getBusLatch(0, 1)->getIDText(), "2400010" + std::to_string(n));
        EXPECT_EQ(p.getBusLatch(4, 10)->getIDText(), "24000a4" + std::to_string(n));
        EXPECT_EQ(p.getAuxPanelLatch().getDID().getIDValue(), (39u << 24) | uint32_t(n));
    }

    CPanelProfile& two = profile(2);
    EXPECT_EQ(two.getFrameID().mTier[1], 61);
    EXPECT_STREQ(two.getMutexName(), "PanelProfileMutex22000002");
    // Names and identifiers of the elements, and their defaults.
    struct Element {
        CParam* param;
        const char* name;
        uint32_t did;
    };
    // The getters count from 0 and the names from 1, so getMacroOffset(4, 3, 3) is
    // Stripe_5_Row_4_Shift_4. Its identifier holds the shift from bit 12, the row from bit 8 and
    // the stripe from bit 4, giving 0x8A003342. Macro and EMEM offsets share the type 138, so the
    // parameter identifier is what tells them apart.
    const Element elements[] = {
        {two.getGlobalButton(12), "PanelGlobalColor_13", (134u << 24) | (12u << 4) | 2},
        {two.getMEBusColor(4, 3), "PanelMEBusColor_ME_5_BusNum_4", (135u << 24) | (3u << 8) | (4u << 4) | 2},
        {two.getMacroOffset(4, 3, 3), "PanelMacroOffset_Stripe_5_Row_4_Shift_4",
         (138u << 24) | (3u << 12) | (3u << 8) | (4u << 4) | 2},
        {two.getEMemOffset(3, 0, 1), "PanelEMEMOffset_Stripe_4_Row_1_Shift_2", (138u << 24) | (1u << 12) | (3u << 4) | 2},
        {two.getMachineControlAssignment(7), "PanelMachineCntrlAssignment_8", (149u << 24) | (7u << 4) | 2},
    };
    for (const Element& e : elements) {
        ASSERT_NE(e.param, nullptr) << e.name;
        EXPECT_EQ(e.param->getParamName(), e.name);
        EXPECT_EQ(two.getObjMap().getAppParamObject(e.param->getPID(), e.did, 0), e.param) << e.name;
    }
    // The profile's own parameters: name, then the default as a panel reads
    // it (texts as text, numbers as their set-data value).
    const struct {
        // One row for each of the 26 parameters counted first in kRegistrations. A row with a text
        // is compared as a string and its number is ignored; the surface number is the default
        // that depends on the profile, here 2.
        uint16_t pid;
        const char* name;
        double value;
        const char* text;
    } own[] = {
        {kPIDPanelColorScheme, "PanelColorScheme", 0, nullptr},
        {kPIDPanelOnAirColor, "PanelOnAirColor", 0, "TALLY_RED"},
        {kPIDDisplayLinKeyAsClipGain, "DisplayLinKeyAsClipGain", 0, nullptr},
        {kPIDDisplayLumaKeyAsClipGain, "DisplayLumaKeyAsClipGain", 1, nullptr},
        {kPIDDisplayChromaKeyAsClipGain, "DisplayChromaKeyAsClipGain", 0, nullptr},
        {kPIDButtonHighTallyIntensity, "ButtonHighTallyIntensity", 0.8, nullptr},
        {kPIDButtonLowTallyIntensity, "ButtonLowTallyIntensity", 0.4, nullptr},
        {kPIDSourceDisplayIntensity, "SourceDisplayIntensity", 0.6, nullptr},
        {kPIDTextDisplayIntensity, "TextDisplayIntensity", 0.6, nullptr},
        {kPIDMenuDisplayIntensity, "MenuDisplayIntensity", 0.6, nullptr},
        {kPIDPanelTransRateDisplay, "PanelTransRateDisplay", 0, nullptr},
        {kPIDPanelTransRatePrevMode, "PanelTransRatePrevMode", 0, nullptr},
        {kPIDPanelTransCutButtonLayout, "PanelTransCutButtonLayout", 0, nullptr},
        {kPIDShowKeyTimeout, "ShowKeyTimeout", 0, nullptr},
        {kPIDRGBColorComponentsCoupledWithRed, "RGBColorComponentsCoupledWithRed", 0, nullptr},
        {kPIDRGBColorComponentsCoupledWithGreen, "RGBColorComponentsCoupledWithGreen", 0, nullptr},
        {kPIDRGBColorComponentsCoupledWithBlue, "RGBColorComponentsCoupledWithBlue", 0, nullptr},
        {kPIDRGBColorCorrectorMode, "RGBColorCorrectorMode", 0, nullptr},
        {kPIDMacroEnableAttach, "MacroEnableAttach", 0, nullptr},
        {kPIDMacroShowAttach, "MacroShowAttach", 0, nullptr},
        {kPIDMacroAttachMode, "MacroAttachMode", -1, nullptr},
        {kPIDMacroCurrentAttach, "MacroCurrentAttach", 65535, nullptr},
        {kPIDMenuDPOP, "MenuDPOP", 0, nullptr},
        {kPIDMenuSPOP, "MenuSPOP", 0, nullptr},
        {kPIDWhatSurfaceAmI, "WhatSurfaceAmI", 2, nullptr},
        {kPIDCurrentPanelRegister, "CurrentPanelRegister", 99, nullptr},
    };
    for (const auto& o : own) {
        CParam* param = two.getObjMap().getAppParamObject(o.pid, two.getDID().getIDValue(), 0);
        ASSERT_NE(param, nullptr) << o.name;
        EXPECT_EQ(param->getParamName(), o.name);
        if (o.text) {
            // The cast is unchecked, so a row may carry a text only if its parameter really is a
            // string.
            EXPECT_EQ(static_cast<CParamString*>(param)->get(), o.text);
            continue;
        }
        double value = 0;
        // The value type is found by trying one template after another. A type that none of them
        // matches has to fail outright, because value would otherwise stay 0 and agree with the
        // many rows that expect 0.
        if (auto* f = dynamic_cast<CParamBaseTemplate<float>*>(param)) value = f->get();
        else if (auto* i = dynamic_cast<CParamBaseTemplate<int16_t>*>(param)) value = i->get();
        else if (auto* u = dynamic_cast<CParamBaseTemplate<uint16_t>*>(param)) value = u->get();
        else if (auto* w = dynamic_cast<CParamBaseTemplate<uint32_t>*>(param)) value = w->get();
        else if (auto* b = dynamic_cast<CParamBaseTemplate<bool>*>(param)) value = b->get() ? 1 : 0;
        else ADD_FAILURE() << o.name;
        // The intensities are floats: 0.8 stored as a float differs from the double 0.8 by about
        // 1e-8, so an exact comparison would fail.
        EXPECT_NEAR(value, o.value, 1e-6) << o.name;
    }
    // EMEM offsets have four stripes and macro offsets five, which makes 64 against 80. The fifth
    // stripe must be missing from the getter and from the registry alike.
    EXPECT_EQ(two.getEMemOffset(4, 0, 0), nullptr);
    EXPECT_EQ(two.getObjMap().find(kPIDPanelEMEMOffset, (138u << 24) | (4u << 4) | 2, 0), nullptr);
    EXPECT_EQ(two.getMacroOffset(4, 3, 3)->get(), 1);
    EXPECT_EQ(two.getCurrentPanelRegister().get(), 99);
    // find() yields the profile itself for the scheme, where getAppParamObject() gives the
    // parameter. A scheme set therefore passes through the profile, which can recolour its buttons
    // and buses as well as store the number.
    EXPECT_EQ(two.getObjMap().find(kPIDPanelColorScheme, two.getDID().getIDValue(), 0), &two);
    // Sources are numbered from 1, and each item's alias equals its index. Number 0 has no item.
    EXPECT_EQ(two.getSourceColor(0), nullptr);
    for (int s = 1; s <= CPanelProfile::kSources; ++s) {
        ASSERT_NE(two.getSourceColor(s), nullptr) << s;
        EXPECT_EQ(two.getSourceColor(s)->mAliasID, s);
    }
}

}  // namespace

namespace {

// A panel of the second suite whose surface is the third panel profile's:
// its sets, in the bytes a panel streams, through the hub; only that
// profile changes. A subscriber of the shown register is issued every set
// of it, the same value again too.
TEST_F(PanelProfileInApp, APanelSetsItsOwnProfileThroughTheHubAndIsIssuedEveryRegisterSet) {
    CSuiteComm* hub = mRoot->getSuiteComm(1);
    ASSERT_NE(hub, nullptr);
    const int16_t cp = mRoot->getSysDirectory()->addAccessConnection(kPanelDesignator);
    ASSERT_GE(cp, 0);
    // As the panel names them: its own surface is surface 0 to it.
    const uint32_t surface = CDeviceID(kDIDSurface, 0).getIDValue();
    // Button 40 of crossbar 0, type 0, again with surface 0 in the lowest bits: 0x89028000. Taken
    // literally it would name profile 0, so the hub has to translate it before it reaches profile
    // 2.
    const uint32_t button40 = (137u << 24) | (40u << 12);
    // Sends a copy that has been through its byte form, with both lengths checked, so a field lost
    // in streaming would show up in the profile.
    const auto panelSet = [&](uint16_t pid, uint32_t did, int16_t value) {
        CPISetData sent(pid, did, kSetCmdAbs, true);
        sent.setInt16(value);
        std::vector<uint8_t> bytes(sent.getTotalSize());
        EXPECT_EQ(sent.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
        CPISetData received;
        EXPECT_EQ(received.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
        // Assigned after streaming in, so nothing that streamIn() leaves in the field can replace
        // it.
        received.mControlPoint = uint16_t(cp);
        StdoutCapture out;
        EXPECT_EQ(hub->processSetMessage(&received), kIOCSuccess) << out.text();
    };

    CpiSubscriptionData request;
    request.mTag1 = 5;
    request.mTag2 = 0xAB;
    request.mTag3 = 3;
    request.mRequestKind = 2;
    request.mControlPoint = uint16_t(cp);
    // The block is a single entry of eight bytes: the parameter identifier in two, two zero bytes,
    // and the device identifier in four, high byte first. It names surface 0, just as the panel's
    // sets do.
    const rdptest::Bytes block =
        rdptest::cat(rdptest::cat(rdptest::be16(kPIDCurrentPanelRegister), {0, 0}), issuetest::be32(surface));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn subscriber;
    // The request is merely queued here. It is taken up by HandleSubs() in the first call of
    // issued(), so that call has to come before the sets.
    hub->queueSubscribeRequest(&subscriber, &request);
    CIssueMgr* issues = hub->getIssueMgr();
    // The register values issued to the subscriber in one cycle.
    const auto issued = [&] {
        StdoutCapture quiet;
        issues->HandleSubs();
        issues->GenIssues();
        std::vector<uint16_t> values;
        // A message must have 34 bytes before bytes 32 and 33 may be read. Bytes 20 and 21 hold
        // the parameter identifier and 32 and 33 the value, high byte first, so a register of 7
        // arrives as 0, 7.
        for (const rdptest::Bytes& m : issuetest::messages(subscriber.writes))
            if (m.size() >= 34 && uint16_t(m[20] << 8 | m[21]) == kPIDCurrentPanelRegister)
                values.push_back(uint16_t(m[32] << 8 | m[33]));
        // Emptied after each cycle, so the next call reports new messages and not the old ones
        // again.
        subscriber.writes.clear();
        return values;
    };
    // No set has been made yet: a new subscriber is sent the current value, the default 99.
    EXPECT_EQ(issued(), std::vector<uint16_t>{99});

    panelSet(kPIDPanelColorScheme, surface, 1);
    panelSet(kPIDButtonAssignmentID, button40, 213);
    // The untouched profiles matter as much as the changed one, above all profile 0, whose
    // identifiers are the ones the panel sent. The value 213 sent to button 40 also lands 35
    // buttons away on 5, 75 and 110, while 145 in the fifth bank keeps its number.
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        CPanelProfile& p = profile(n);
        const bool mine = n == 2;
        EXPECT_EQ(p.getColorScheme().get(), mine ? 1 : 0);
        EXPECT_EQ(p.getGlobalButton(6)->get(), mine ? "WHITE" : "LIGHT_GREEN");
        for (int b : {5, 40, 75, 110}) EXPECT_EQ(p.getCrossbarMap(0, 0)->getButton(b)->get(), mine ? 213 : b) << b;
        EXPECT_EQ(p.getCrossbarMap(0, 0)->getButton(145)->get(), 145);
        EXPECT_EQ(p.isChanged(), mine);
    }

    panelSet(kPIDCurrentPanelRegister, surface, 7);
    EXPECT_EQ(issued(), std::vector<uint16_t>{7});
    panelSet(kPIDCurrentPanelRegister, surface, 7);
    EXPECT_EQ(issued(), std::vector<uint16_t>{7});
    // A cycle with no set in between issues nothing. The repeated 7 was therefore issued because
    // it was set again, not because each cycle resends the value.
    EXPECT_EQ(issued(), std::vector<uint16_t>{});
    EXPECT_EQ(profile(2).getCurrentPanelRegister().get(), 7);
    EXPECT_EQ(profile(0).getCurrentPanelRegister().get(), 99);
}

}  // namespace

namespace {

std::vector<std::string> repeat(const std::string& text, size_t n) { return std::vector<std::string>(n, text); }

// Scheme sets as sent, then wrapped by the scheme parameter; a set colour
// lasts until the next scheme; the other set commands change nothing.
TEST_F(PanelProfileInApp, ColourSchemesRecolourButtonsAndBusesAndSourcesHaveTheirColours) {
    CPanelProfile& p = profile(0);
    const CDeviceID did = p.getDID();
    const std::vector<std::string> scheme0Buttons = {"WHITE",       "GREEN",       "CYAN",   "PURPLE",     "LIGHT_ORANGE",
                                                     "BLUE",        "LIGHT_GREEN", "LIGHT_GREEN", "WHITE", "LIGHT_BLUE",
                                                     "YELLOW",      "LIGHT_BLUE",  "LIGHT_BLUE"};
    const std::vector<std::string> scheme0Buses = {
        "GREEN",   "WHITE", "LIGHT_GREEN",   "WHITE", "YELLOW", "WHITE", "LIGHT_YELLOW", "WHITE",
        "ORANGE",  "WHITE", "LIGHT_ORANGE",  "WHITE", "MAGENTA", "WHITE", "LIGHT_MAGENTA", "WHITE",
        "RED",     "WHITE", "LIGHT_RED",     "WHITE"};
    // Scheme 1 keeps the first six button colours of scheme 0, and resize() fills the remaining
    // seven with white.
    std::vector<std::string> scheme1Buttons(scheme0Buttons.begin(), scheme0Buttons.begin() + 6);
    scheme1Buttons.resize(13, "WHITE");
    EXPECT_EQ(globals(p), scheme0Buttons);
    EXPECT_EQ(meBuses(p), scheme0Buses);
    EXPECT_EQ(p.getOnAirColor().get(), "TALLY_RED");

    // The colours follow the number sent and the parameter keeps the wrapped one. A 3 is stored as
    // 0 and yet turns everything white instead of giving scheme 0, and -1 is stored as 2. The rows
    // run in order on one profile, and the last puts scheme 0 back for the steps that follow.
    struct Case {
        int16_t sent, stored;
        std::vector<std::string> buttons, buses;
    } const cases[] = {
        {1, 1, scheme1Buttons, repeat("WHITE", 20)},
        {2, 2, repeat("WHITE", 13), repeat("WHITE", 20)},
        {0, 0, scheme0Buttons, scheme0Buses},
        {3, 0, repeat("WHITE", 13), repeat("WHITE", 20)},
        {-1, 2, repeat("WHITE", 13), repeat("WHITE", 20)},
        {0, 0, scheme0Buttons, scheme0Buses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(set(p, kPIDPanelColorScheme, did, c.sent), kIOCSuccess);
        EXPECT_EQ(p.getColorScheme().get(), c.stored);
        EXPECT_EQ(globals(p), c.buttons);
        EXPECT_EQ(meBuses(p), c.buses);
    }

    // One colour, as the panel sends it, until a scheme set.
    CPISetData text(kPIDPanelGlobalColor, CDeviceID::makePanelGlobalButtonsID(did, 3).getIDValue(), kSetCmdAbs, true);
    text.setString("LIGHT_RED");
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = text.getDeviceID();
    msg.mTargetFID = p.getFrameID();
    msg.mSetData = &text;
    msg.mDataType = kMsgDataSetData;
    EXPECT_EQ(p.deliver(msg), kIOCSuccess);
    std::vector<std::string> one = scheme0Buttons;
    one[3] = "LIGHT_RED";
    EXPECT_EQ(globals(p), one);
    // The stored scheme is already 0, so this set changes no number. It must recolour all the
    // same, or the single colour would survive.
    EXPECT_EQ(set(p, kPIDPanelColorScheme, did, 0), kIOCSuccess);
    EXPECT_EQ(globals(p), scheme0Buttons);

    set(p, kPIDPanelColorScheme, did, 1);
    const struct {
        uint32_t command;
        const char* text;
    } inherited[] = {{kSetCmdRel, "Error: CAppObj::setRel called"},
                     {kSetCmdDetent, "Error: CAppObj::setDetent called"},
                     {kSetCmdFactoryDefault, "Error: CAppObj::setToFactoryDefault called"},
                     {kSetCmdToggle, "Error: CAppObj::setToggle called"}};
    // These commands end in the base class, which prints its line and leaves the profile alone.
    // The value 2 would have turned all the buttons white, so a set that got through would show
    // against scheme 1.
    for (const auto& c : inherited) {
        StdoutCapture out;
        set(p, kPIDPanelColorScheme, did, 2, c.command);
        EXPECT_EQ(testsupport::occurrences(out.text(), c.text), 1u) << out.text();
        EXPECT_EQ(p.getColorScheme().get(), 1);
        EXPECT_EQ(globals(p), scheme1Buttons);
    }

    // The rows stand on the edges of the coloured range: 200 and 226 are the plain neighbours of
    // 201 and 225, and 207, 213 and 219 each show a further colour.
    const struct {
        int source;
        const char* colour;
    } sources[] = {{1, "INV"},       {200, "INV"},     {201, "GREEN"}, {207, "YELLOW"}, {213, "ORANGE"},
                   {219, "MAGENTA"}, {225, "RED"},     {226, "INV"},   {231, "INV"},    {250, "INV"}};
    for (const auto& s : sources) {
        EXPECT_EQ(p.getSourceColor(s.source)->getColor(), s.colour) << s.source;
        // "INV" is a colour text and not the flag: mInvert stays false for those sources too.
        EXPECT_FALSE(p.getSourceColor(s.source)->mInvert);
    }
}

// Numbers clamp, states wrap, as a panel's set leaves them.
TEST_F(PanelProfileInApp, PanelSetsClampNumbersAndWrapStates) {
    CPanelProfile& p = profile(1);
    const CDeviceID did = p.getDID();
    const CDeviceID offset = CDeviceID::makePanelOffsetsID(did, 0, 1, 2);
    const CDeviceID auxButton = CDeviceID::makeAuxButtonID(p.getAuxMap(1)->getDID(), 3);
    const CDeviceID bus = p.getBusLatch(2, 4)->getDID();
    // The aux button starts at 3, so the 0 read after sending 57 shows a wrap and not a refused
    // set; 56 is still accepted. Macro offsets are held to 1 to 1000 and EMEM offsets to at most
    // 999. Both use the same device identifier and differ in the parameter identifier alone.
    const struct {
        uint16_t pid;
        CDeviceID did;
        int32_t sent;
        int32_t stored;
    } cases[] = {
        {kPIDButtonAuxBusID, auxButton, 57, 0},
        {kPIDButtonAuxBusID, auxButton, 56, 56},
        {kPIDPanelMacroOffset, offset, 0, 1},
        {kPIDPanelMacroOffset, offset, 1001, 1000},
        {kPIDPanelEMEMOffset, offset, 1000, 999},
        {kPIDWhatSurfaceAmI, did, 5, 0},
        {kPIDPanelLatchMode, bus, 2, 0},
        {kPIDCrossbarSourceDoubleClickAction, bus, 7, 0},
        {kPIDCrossbarSourceDoubleClickAction, bus, 6, 6},
    };
    // Reads a parameter back through set data, so the table needs no knowledge of each parameter's
    // class. Offsets are taken as unsigned and the rest as signed 16-bit numbers.
    const auto value = [&](uint16_t pid, const CDeviceID& at) {
        CParam* param = p.getObjMap().getAppParamObject(pid, at.getIDValue(), 0);
        CPISetData read(pid, at.getIDValue(), kSetCmdAbs, true);
        param->getValue(&read);
        return pid == kPIDPanelMacroOffset || pid == kPIDPanelEMEMOffset ? int32_t(read.getUInt16())
                                                                         : int32_t(int16_t(read.getUInt16()));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pid) + " " + std::to_string(c.sent));
        EXPECT_EQ(set(p, c.pid, c.did, c.sent), kIOCSuccess);
        EXPECT_EQ(value(c.pid, c.did), c.stored);
    }
    // The other aux maps and offsets keep theirs.
    EXPECT_EQ(p.getAuxMap(0)->getButton(3)->get(), 3);
    EXPECT_EQ(p.getMacroOffset(0, 1, 1)->get(), 1);
}

// Stands in for the profile as the owner of a map and counts the notices. A map is given it by
// reference, so the owner must be declared first and outlive the map.
struct CountingOwner : CPanelPrefsChangeIface {
    int calls = 0;
    void prefsChanged() override { ++calls; }
};

TEST(CrossbarButtonMap, PositionalDefaultsOfEachCrossbarType) {
    // The special values count back from the end of the first bank, which is 35 buttons long for
    // type 0, 25 for type 1 and 15 for type 2. So 243 sits seven before the end, at 28, 18 and 8.
    // The second bank has them at its two ends: for type 0, button 36 is 239 and 70 is -1, while
    // 63 keeps its own number. Type 7 is laid out as type 0 at the button tested.
    const struct {
        int type, button;
        int16_t value;
    } cases[] = {
        {0, 1, 240},  {0, 28, 243}, {0, 29, 242}, {0, 30, 201}, {0, 31, 207},  {0, 32, 213}, {0, 33, -3},
        {0, 34, -2},  {0, 35, -1},  {0, 36, 239}, {0, 63, 63},  {0, 70, -1},   {0, 71, 71},  {0, 200, 200},
        {2, 1, 240},  {2, 8, 243},  {2, 9, 242},  {2, 10, 201}, {2, 15, -1},   {2, 16, 239}, {2, 23, 23},
        {2, 30, -1},  {1, 18, 243}, {1, 20, 201}, {1, 25, -1},  {1, 26, 239},  {1, 43, 43},  {7, 35, -1},
    };
    CountingOwner owner;
    for (const auto& c : cases) {
        ObjMap registry;
        CCrossbarButtonMappingPrefs map(CDeviceID::makePanelMappingID(CDeviceID(kDIDSurface, 0), 0, 0), registry, owner,
                                        c.type);
        EXPECT_EQ(map.getButton(c.button)->get(), c.value) << c.type << " " << c.button;
    }
    // Writing the defaults during construction must not notify the owner.
    EXPECT_EQ(owner.calls, 0);
}

// Bank-wide values fill the same position of the first four banks, tested
// as received; the owner hears of every applied set and of nothing else.
TEST(CrossbarButtonMap, BankWideAndSingleSetsAndWhatIsIgnored) {
    const CDeviceID did = CDeviceID::makePanelMappingID(CDeviceID(kDIDSurface, 1), 2, 0);
    // The rows build on each other in one map: in the second, 5 and 75 still hold 213 from the
    // first, as 12 is not a bank-wide value. Sending -10 is stored as -4 in button 41 alone,
    // whereas a -4 sent as such to button 76 fills position 6 of four banks: 6, 41, 76 and 111,
    // but not 146. Buttons 0 and 201 and a foreign parameter identifier are ignored.
    const struct {
        uint16_t pid;
        uint32_t button;
        int16_t sent;
        std::vector<std::pair<int, int16_t>> after;  // button, value
        int calls;
    } cases[] = {
        {kPIDButtonAssignmentID, 40, 213, {{5, 213}, {40, 213}, {75, 213}, {110, 213}, {145, 145}}, 1},
        {kPIDButtonAssignmentID, 40, 12, {{5, 213}, {40, 12}, {75, 213}}, 1},
        {kPIDButtonAssignmentID, 41, 260, {{6, 6}, {41, 250}, {76, 76}}, 1},
        {kPIDButtonAssignmentID, 41, -10, {{6, 6}, {41, -4}, {76, 76}}, 1},
        {kPIDButtonAssignmentID, 76, -4, {{6, -4}, {41, -4}, {76, -4}, {111, -4}, {146, 146}}, 1},
        {kPIDButtonAssignmentID, 0, 213, {{35, -1}}, 0},
        {kPIDButtonAssignmentID, 201, 213, {{200, 200}, {26, 26}}, 0},
        {kPIDButtonAuxBusID, 42, 213, {{42, 42}, {7, 7}}, 0},
    };
    CountingOwner owner;
    ObjMap registry;
    CCrossbarButtonMappingPrefs map(did, registry, owner, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " " + std::to_string(c.sent));
        const int before = owner.calls;
        // Keeps the low twelve bits of the map's identifier, changes the type to 137 and puts the
        // button number from bit 12 up, the form under which the buttons are registered.
        CPISetData set(c.pid, (did.getIDValue() & 0x00000FFFu) | (137u << 24) | (c.button << 12), kSetCmdAbs, true);
        set.setInt16(c.sent);
        // The return is 0 for the ignored sets as well, so the owner's count is what tells an
        // applied set from an ignored one.
        EXPECT_EQ(map.setAbs(&set), 0);
        for (const auto& a : c.after) EXPECT_EQ(map.getButton(a.first)->get(), a.second) << a.first;
        EXPECT_EQ(owner.calls - before, c.calls);
    }

    // Only the buttons away from their defaults are saved, and a fresh map
    // loads them without telling its owner.
    CNVXmlDoc::instance().newDocument("PanelProfile");
    CNVXmlNodeRef element(CNVXmlDoc::instance().getRoot().node().append_child("CrossbarButtonMap"));
    map.writeXml(element);
    // Eight buttons differ by now: 5, 40, 75 and 110 from the first two rows, and 6, 41, 76 and
    // 111 from the fifth.
    EXPECT_EQ(std::distance(element.node().children("param").begin(), element.node().children("param").end()), 8);
    CountingOwner other;
    ObjMap otherRegistry;
    CCrossbarButtonMappingPrefs copy(did, otherRegistry, other, 0);
    copy.readXml(element);
    // Compares all the buttons, so those left out of the element are shown to come back as their
    // defaults.
    for (int b = 1; b <= CCrossbarButtonMappingPrefs::kButtons; ++b)
        EXPECT_EQ(copy.getButton(b)->get(), map.getButton(b)->get()) << b;
    EXPECT_EQ(other.calls, 0);
    // The document is shared through instance(), so it is closed once the element has been written
    // and read, before another test opens its own.
    CNVXmlDoc::instance().close();
}

// A load honours the owner's mask as it stands at the load.
TEST(BusLatchPrefs, ALoadSkipsWhatTheSectionMaskNames) {
    ObjMap registry;
    uint16_t mask = 0;
    const CDeviceID did = CDeviceID::makeSurfaceMEBusID(CDeviceID::makeSurfaceMEID(CDeviceID(kDIDSurface, 0), 1), 3);
    CBusLatchPrefs saved(did, registry, mask);
    CNVXmlDoc::instance().newDocument("PanelProfile");
    pugi::xml_node root = CNVXmlDoc::instance().getRoot().node();
    CNVXmlNodeRef fresh(root.append_child("fresh"));
    saved.writeXml(fresh);
    // Settings at their defaults write nothing, so this element stays empty. It serves at the end
    // as a load in which both settings are missing.
    EXPECT_TRUE(fresh.node().children("param").begin() == fresh.node().children("param").end());
    saved.getLatchMode().set(1);
    saved.getDoublePressAction().set(4);
    CNVXmlNodeRef element(root.append_child("BusLatchPrefs"));
    saved.writeXml(element);

    // Bit 0x20 holds back the latch mode and 0x10 the double-press action; the low four bits
    // affect neither. With 0x20 the target keeps its default latch of 0 and still takes the action
    // 4.
    const struct {
        uint16_t mask;
        int16_t latch, action;
    } cases[] = {{0x00, 1, 4}, {0x20, 0, 4}, {0x10, 1, 0}, {0x30, 0, 0}, {0x0F, 1, 4}};
    for (const auto& c : cases) {
        ObjMap own;
        // The mask starts with all bits set and changes after construction. Settings that had
        // copied it when they were made would skip both values in every row.
        uint16_t ownMask = 0xFFFF;
        CBusLatchPrefs target(did, own, ownMask);
        ownMask = c.mask;
        target.readXml(element);
        EXPECT_EQ(target.getLatchMode().get(), c.latch) << c.mask;
        EXPECT_EQ(target.getDoublePressAction().get(), c.action) << c.mask;
    }
    // A setting missing from the element goes back to its default.
    ObjMap own;
    CBusLatchPrefs loaded(did, own, mask);
    // Moved off its default first, since a load that merely ignored missing settings would leave
    // the 1 standing. As defaults are not written, a missing setting has to mean the default.
    loaded.getLatchMode().set(1);
    loaded.readXml(fresh);
    EXPECT_EQ(loaded.getLatchMode().get(), 0);
    CNVXmlDoc::instance().close();
}

// A child that cannot be made leaves its slot empty with its line, and the
// profile goes on.
TEST(PanelProfile, ChildrenThatCannotBeMadeAreReportedAndLeftOut) {
    CPanelProfile::sFailSlots = 0xFF;
    StdoutCapture out;
    std::unique_ptr<CPanelProfile> p(new CPanelProfile(CDeviceID(kDIDSurface, 3), CFrameID(CFrameID(), 62)));
    // The switch is static and shared by all profiles, so it is cleared at once; otherwise
    // profiles built by later tests would lack their children too.
    CPanelProfile::sFailSlots = 0;
    const std::string text = out.text();
    // The short lines are prefixes and count a whole kind, the full ones a single slot. The
    // crossbar line names no type, so crossbar 5 appears three times, once for each type. The
    // total is 18 + 3 + 13 + 50 + 80 + 64 + 20 + 8 = 256.
    const struct {
        const char* line;
        size_t count;
    } lines[] = {{"Error: new failed on mpButtonToSourceMappingPrefs 5 PanelProfile::PanelProfile\n", 3},
                 {"Error: new failed on mpButtonToSourceMappingPrefs ", 18},
                 {"Error: new failed on mpAuxButtonToBusPrefs 2 PanelProfile::PanelProfile\n", 1},
                 {"Error: new failed on mpPanelDisplayGlobalButtons 12 PanelProfile::PanelProfile\n", 1},
                 {"Error: new failed on mpBusLatchPrefs 4, 10 PanelProfile::PanelProfile\n", 1},
                 {"Error: new failed on mpBusLatchPrefs ", 50},
                 {"Error: new failed on mpMacroOffsets 4, 3, 3 PanelProfile::PanelProfile\n", 1},
                 {"Error: new failed on mpMacroOffsets ", 80},
                 {"Error: new failed on mpEMEMOffsets ", 64},
                 {"Error: new failed on mpPanelDisplayMEBusColors 4, 3 PanelProfile::PanelProfile\n", 1},
                 {"Error: new failed on mpMachineControlAssignments 7 PanelProfile::PanelProfile\n", 1},
                 {"Error: new failed on ", 256}};
    for (const auto& l : lines) EXPECT_EQ(testsupport::occurrences(text, l.line), l.count) << l.line;
    // Its own parameters and the aux panel's latch remain; schemes skip the
    // missing colours.
    EXPECT_EQ(p->getObjMap().objectCount(), 28u);
    EXPECT_EQ(p->getCrossbarMap(5, 2), nullptr);
    EXPECT_EQ(p->getWhatSurfaceAmI().get(), 3);
    p->applyColorScheme(1);
    // Source colours are list items and not among the slots made to fail, so they are present even
    // in this profile.
    EXPECT_EQ(p->getSourceColor(201)->getColor(), "GREEN");
}

// A panel that removes a source's colour item leaves the source without
// one, never with a stale item.
TEST_F(PanelProfileInApp, ARemovedSourceColourItemIsGoneNotStale) {
    CPanelProfile& p = profile(3);
    // The key is read while the item still exists, because the removal names its item by key.
    const uint32_t key = p.getSourceColor(201)->getKey();
    struct Removal : CListChange {
        Removal(const CDeviceID& did, uint32_t key)
            : CListChange(kLIDSourceAliasSourceColor, 1, did, kListCmdRemove, int32_t(key)) {}
        // A removal brings no item along, so the registry has to manage with the key alone.
        CListItem* getItem() override { return nullptr; }
    } remove(p.getDID(), key);
    EXPECT_EQ(p.getObjMap().processListMessage(&remove), 0);
    // The getter now gives null for a source that had an item, so code that reads a source's
    // colour must be ready for null within the valid range too. Source 207 shows that the other
    // items keep their places.
    EXPECT_EQ(p.getSourceColor(201), nullptr);
    EXPECT_EQ(p.getSourceColor(207)->getColor(), "YELLOW");
}

}  // namespace
