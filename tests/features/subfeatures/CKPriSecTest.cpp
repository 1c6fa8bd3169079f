// A chroma keyer's primary and secondary suppression: the ranges of each
// instance, the set rules, the record copies, the register, XML and text
// orders, and the leaf routing.
#include "features/subfeatures/FrFeatureCKPriSec.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "features/subfeatures/PriSecState.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The low 12 bits, 0x021, are carried into both channel IDs. Instance 0 keeps 0x021 and instance 1
// gets 0x121, so bit 8 tells the channels apart.
const CDeviceID kKeyer(0x08000021u);
const CFrameID kChromaKeyerFID(CFrameID(), 8);

// Both channels share one registry and one page store, as two parts of the same keyer. The
// registry must be declared ahead of the channels, which register their parameters in it while
// they are built. The register pages are attached in the constructor body, when all members exist.
struct Channels {
    Channels()
    {
        primary.attachRegisterParams(pages);
        secondary.attachRegisterParams(pages);
    }
    ObjMap registry;
    CEMemPageStore pages;
    CFrFeatureCKPriSec primary{CDeviceID::makePriSecID(kKeyer, 0), CFrameID(kChromaKeyerFID, 1), registry};
    CFrFeatureCKPriSec secondary{CDeviceID::makePriSecID(kKeyer, 1), CFrameID(kChromaKeyerFID, 2), registry};
};

// Calls the parameter directly, with no message or routing, so only the parameter's own limits act
// on the value.
uint16_t setAbs(CAppObj& param, uint16_t pid, const CDeviceID& did, float value)
{
    CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
    set.setFloat(value);
    return param.setAbs(&set);
}

using teregtest::childNames;

class CKPriSecTest : public ::testing::Test {
protected:
    testsupport::StdoutCapture mOut;
};

TEST_F(CKPriSecTest, IdentifiersRangesAndRegistration)
{
    Channels c;
    EXPECT_EQ(c.primary.getDID().getKind(), uint32_t(kDIDMEKeyerPriSec));
    EXPECT_EQ(c.primary.getDID().getIDValue() & 0xFFFu, 0x021u);
    EXPECT_EQ(c.secondary.getDID().getIDValue() & 0xFFFu, 0x121u);
    // The path group shares its channel's ID. It has none of its own, unlike the groups of some
    // other features.
    EXPECT_EQ(c.primary.getPathGroup().getDID().getIDValue(), c.primary.getDID().getIDValue());
    for (CFrFeatureCKPriSec* ch : {&c.primary, &c.secondary}) {
        const uint32_t did = ch->getDID().getIDValue();
        EXPECT_EQ(c.registry.getAppParamObject(kPIDCKPriSecSuppressHue, did, 0), &ch->getHue());
        EXPECT_EQ(c.registry.getAppParamObject(kPIDCKPriSecSuppressChroma, did, 0), &ch->getChroma());
        EXPECT_EQ(c.registry.getAppParamObject(kPIDCKPriSecSuppressLuma, did, 0), &ch->getLuma());
        EXPECT_EQ(c.registry.getAppParamObject(kPIDCKPriSecSuppressSelectivity, did, 0), &ch->getSelectivity());
        EXPECT_EQ(c.registry.getAppParamObject(kPIDCKPriSecSuppressAuxHue, did, 0), &ch->getAuxHue());
        // The auxiliary hue is on the default path, no member of the group.
        EXPECT_EQ(ch->getPathGroup().getParams().size(), 4u);
        for (CKfTangentIface* member : ch->getPathGroup().getParams()) {
            EXPECT_NE(member, static_cast<CKfTangentIface*>(&ch->getAuxHue()));
        }
    }
    // A new secondary shows 0.6 until set; then its limit is 0.5, a reset
    // to the factory default included.
    EXPECT_FLOAT_EQ(c.secondary.getChroma().get(), 0.6f);
    const CDeviceID primary = c.primary.getDID(), secondary = c.secondary.getDID();
    // The same pid has different ranges: the primary takes 1.5 as it is, while the secondary cuts
    // 0.7 to 0.5.
    setAbs(c.primary.getChroma(), kPIDCKPriSecSuppressChroma, primary, 1.5f);
    EXPECT_FLOAT_EQ(c.primary.getChroma().get(), 1.5f);
    setAbs(c.secondary.getChroma(), kPIDCKPriSecSuppressChroma, secondary, 0.7f);
    EXPECT_FLOAT_EQ(c.secondary.getChroma().get(), 0.5f);
    // Moves the value off the limit first, so the 0.5 after the reset is known to come from the
    // reset and not from the set before it.
    c.secondary.getChroma().set(0.25f);
    CPISetData reset(kPIDCKPriSecSuppressChroma, secondary.getIDValue(), kSetCmdFactoryDefault, true);
    c.secondary.getChroma().setToFactoryDefault(&reset);
    EXPECT_FLOAT_EQ(c.secondary.getChroma().get(), 0.5f);
    // Sets clamp the hue; program writes wrap it. Amounts clamp.
    setAbs(c.primary.getHue(), kPIDCKPriSecSuppressHue, primary, 370.0f);
    EXPECT_FLOAT_EQ(c.primary.getHue().get(), 360.0f);
    setAbs(c.primary.getLuma(), kPIDCKPriSecSuppressLuma, primary, 1.5f);
    EXPECT_FLOAT_EQ(c.primary.getLuma().get(), 1.0f);
    // One record goes to both channels. The hues wrap, 370 to 10 and -10 to 350. A chroma of 0.9
    // fits the primary but is held to 0.5 by the secondary, so a record copy cannot go round the
    // limit of the instance.
    PriSecState state;
    state.mSupHue = 370.0f;
    state.mSupChroma = 0.9f;
    state.mSupAuxHue = -10.0f;
    c.primary.applyState(state);
    c.secondary.applyState(state);
    EXPECT_FLOAT_EQ(c.primary.getHue().get(), 10.0f);
    EXPECT_FLOAT_EQ(c.primary.getAuxHue().get(), 350.0f);
    EXPECT_FLOAT_EQ(c.primary.getChroma().get(), 0.9f);
    EXPECT_FLOAT_EQ(c.secondary.getChroma().get(), 0.5f);
    // Capturing returns what the channel holds and not what was applied, so the hue reads 10 and
    // not 370. The selectivity was not set in this test and reads 0.2.
    PriSecState captured;
    c.primary.captureState(captured);
    EXPECT_FLOAT_EQ(captured.mSupHue, 10.0f);
    EXPECT_FLOAT_EQ(captured.mSupChroma, 0.9f);
    EXPECT_FLOAT_EQ(captured.mSupSelect, 0.2f);
}

TEST_F(CKPriSecTest, RegisterXmlAndTextOrders)
{
    Channels c;
    CFrFeatureCKPriSec& p = c.primary;
    // The order of this list is the register order, with the path group first. Comparing addresses
    // catches two members that have changed places even when their values are equal.
    const CRegOpsIface* members[] = {&p.getPathGroup(), &p.getHue(),        &p.getChroma(),
                                     &p.getLuma(),      &p.getSelectivity(), &p.getAuxHue()};
    for (int i = 0; i < CFrFeatureCKPriSec::kNumRegMembers; ++i) EXPECT_EQ(p.regMembers()[i], members[i]) << i;

    p.getHue().set(100.0f);
    p.getChroma().set(1.25f);
    p.getLuma().set(0.75f);
    p.getSelectivity().set(0.5f);
    p.getAuxHue().set(45.0f);
    {
        teregtest::Document doc;
        teregtest::LiveStream live;
        teregtest::TargetRegister target(5);
        // The learn fills register 5 with the current values, and the write then reads that
        // register, so the two lines cannot change places.
        p.learnRegister(CEMemLearnRequest::learn(CEMemReg{5, 0}, false));
        p.writeRegisterXml(doc.element());
        // In the XML the path group comes last, although it is the first register member.
        EXPECT_EQ(childNames(doc.element()),
                  "RegIntrp:CKPriSecSuppressHue RegIntrp:CKPriSecSuppressChroma RegIntrp:CKPriSecSuppressLuma "
                  "RegIntrp:CKPriSecSuppressSelectivity RegIntrp:CKPriSecSuppressAuxHue KF_PathGrp ");
    }
    std::string text;
    {
        teregtest::LiveStream live;
        std::ostringstream out;
        copySwapSave(out, CopySwapItem{&p});
        text = out.str();
    }
    // The five amounts share one line in the order hue, chroma, luma, selectivity, auxiliary hue.
    // A different value for each makes a swapped pair visible.
    const std::string head = "SECTION\tChromaKeyPriSec\t\"" + p.getIdText() + "\"\n1\n<BEGIN>\n100\t1.25\t0.75\t0.5\t45\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    // 19 is the length of the expected text: 7 letters, a tab, 10 letters and a tab. It shows that
    // the path group's section follows the values directly.
    EXPECT_EQ(text.compare(head.size(), 19, "SECTION\tKF_PathGrp\t"), 0) << text;
    {
        teregtest::LiveStream live;
        std::istringstream in(text);
        // The text of the primary is loaded into the secondary as live values. Its chroma of 1.25
        // is over the limit of 0.5, and reading it gives 0.6, not the 0.5 that a set would leave.
        copySwapLoad(in, CopySwapItem{&c.secondary});
        EXPECT_FALSE(in.fail());
    }
    EXPECT_FLOAT_EQ(c.secondary.getHue().get(), 100.0f);
    EXPECT_FLOAT_EQ(c.secondary.getAuxHue().get(), 45.0f);
    // Read without counting: out of range gives the factory default.
    EXPECT_FLOAT_EQ(c.secondary.getChroma().get(), 0.6f);
}

TEST_F(CKPriSecTest, LeafRoutingAndTheRegisterForm)
{
    Channels c;
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    // Only the frame ID is given. The channel finds itself by it and fills in the device ID, which
    // the next check reads.
    reg.mTargetFID = c.primary.getFrameID();
    EXPECT_EQ(c.primary.deliver(reg), uint32_t(kIOCSuccess));
    EXPECT_EQ(reg.mTargetDID.getIDValue(), c.primary.getDID().getIDValue());
    // The frame ID is right, so the message arrives, but a channel takes no custom actions. The
    // error text checked at the end comes from this message.
    CFrameMsg custom;
    custom.mOpType = kIOCOpTypeOpActionCustom;
    custom.mCustomAction = 1;
    custom.mTargetFID = c.primary.getFrameID();
    EXPECT_EQ(c.primary.deliver(custom), uint32_t(kIOCOpTypeNotSupported));
    CFrameMsg beyond;
    beyond.mOpType = kIOCOpTypeRegister;
    // One level below the channel there is nothing to deliver to, so the message is refused for
    // its target before its op type counts.
    beyond.mTargetFID = CFrameID(c.primary.getFrameID(), 1);
    EXPECT_EQ(c.primary.deliver(beyond), uint32_t(kIOCTargetTIDOutOfBounds));
    EXPECT_NE(mOut.text().find("ERROR: CFrFeatureCKPriSec::processMsg() called with un-supported optype."),
              std::string::npos);
}

}  // namespace
