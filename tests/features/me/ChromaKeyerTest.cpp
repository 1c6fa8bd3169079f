// The chroma keyer of a keyer: the cursor hand-over and its cancel, the
// cursor size sets, refused sets; the keyer's register XML and header.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// A root that keeps the key-preview messages instead of delivering them.
class PreviewRoot : public CSysResourceMgr {
public:
    // Message types 25 and 27 stop here and are answered with success, so no M/E in the tree acts
    // on them; other types take the normal route. A test that needs an M/E's reaction to one of
    // the two has to call processMsg on that M/E itself.
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType != 25 && msg.mOpType != 27) return CSysResourceMgr::deliver(msg);
        // The fields are copied out one by one because the caller's message may be reused or gone
        // by the time a test looks. Of the arguments just the first is kept.
        mMessages.push_back({msg.mOpType, msg.mTargetDID.getIDValue(), msg.mArg[0], msg.mCPID,
                             msg.mLogicalSenderDID.getIDValue()});
        return kIOCSuccess;
    }
    struct Message {
        uint32_t opType, target, first;
        int16_t surface;
        uint32_t logicalSender;
    };
    std::vector<Message> mMessages;
};

// An M/E that records the claims with the cursor value they saw.
class PreviewME : public CFrFeatureME {
public:
    // The device identifier carries the M/E number in its low bits: PreviewME(2) becomes
    // 0x02000002, the target that the cancel test expects.
    explicit PreviewME(uint32_t me) : CFrFeatureME(CDeviceID(0x02000000u | me), CFrameID()) {}
    // Opens the M/E's own object map to the tests, which look up register parameters there through
    // regParam.
    ObjMap& registry() { return mObjMap; }
    void claimKeyPreview(uint32_t keyer, int16_t surface) override {
        // The claim is recorded before the base class runs, so cursorOn is the value at the moment
        // the claim arrives and not one that the base class may have changed.
        mClaims.push_back({keyer, surface, getKeyer(int(keyer))->getChromaKeyer().isAutoSetupCursorOn()});
        CFrFeatureME::claimKeyPreview(keyer, surface);
    }
    void releaseKeyPreview(int16_t surface) override {
        ++mReleases;
        CFrFeatureME::releaseKeyPreview(surface);
    }
    struct Claim {
        uint32_t keyer;
        int16_t surface;
        bool cursorOn;
    };
    std::vector<Claim> mClaims;
    int mReleases = 0;
};

// Builds one M/E, number 2, beside the recording root, and works on its keyer 1. Panel sets enter
// through cursor() or set(); their effects are read from the root's messages, the M/E's claims and
// releases, and the parameters themselves.
class ChromaKeyerTest : public ::testing::Test {
protected:
    ChromaKeyerTest() {
        // The simulated hardware goes in before the root is built, and the root before the M/E.
        // The capture keeps what construction prints out of the test log.
        mHardware.install();
        StdoutCapture build;
        mRoot.reset(new PreviewRoot());
        mME.reset(new PreviewME(2));
    }
    ~ChromaKeyerTest() override {
        StdoutCapture out;
        // The M/E goes before the root. Member destruction would follow the same order, but only
        // after the capture had ended, so both are released here by hand.
        mME.reset();
        mRoot.reset();
    }
    CFrFeatureKeyer& keyer() { return *mME->getKeyer(1); }
    CFrFeatureChromaKeyer& ck() { return keyer().getChromaKeyer(); }
    // The surface travels in mControlPoint, which is unsigned, hence the cast. The command stays
    // kSetCmdAbs even where a test hands the data to setRel: the method called decides the
    // operation in these tests.
    CPISetData set(uint16_t pid, int16_t surface) {
        CPISetData data(pid, keyer().getDID().getIDValue(), kSetCmdAbs, false);
        data.mControlPoint = uint16_t(surface);
        return data;
    }
    // Switches the cursor the way a panel does, through setAbs. Surface 3 is the default and is
    // what the messages and claims are later compared with.
    void cursor(bool on, int16_t surface = 3) {
        CPISetData data = set(kPIDCKAutoSetupCursorOn, surface);
        data.setBool(on);
        ck().setAbs(&data);
    }

    sim::FrameHardware mHardware;
    testsupport::TempDrive mDrive;
    std::unique_ptr<PreviewRoot> mRoot;
    std::unique_ptr<PreviewME> mME;
};

TEST_F(ChromaKeyerTest, CursorHandOverCancelsEveryMEAndClaimsWithTheCursorOff) {
    // Set counts are compared as differences, because building the keyer may already have counted
    // some.
    const uint32_t before = ck().getCursorOn().getSetCount();
    cursor(true);
    // An assertion and not an expectation, since the loop below indexes five entries.
    ASSERT_EQ(mRoot->mMessages.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const PreviewRoot::Message& m = mRoot->mMessages[i];
        EXPECT_EQ(m.opType, 27u);
        // The targets run from 0x02000000 to 0x02000004, so M/E 2, which asks for the cursor, is
        // told as well. The first argument names the asking M/E, and the surface is the one from
        // the panel's set.
        EXPECT_EQ(m.target, 0x02000000u | i);
        EXPECT_EQ(m.first, 2u);
        EXPECT_EQ(m.surface, 3);
        EXPECT_EQ(m.logicalSender, kDIDNoneValue);
    }
    ASSERT_EQ(mME->mClaims.size(), 1u);
    EXPECT_EQ(mME->mClaims[0].keyer, 1u);
    EXPECT_EQ(mME->mClaims[0].surface, 3);
    // The claim has to arrive while the cursor still reads off; the parameter turns on afterwards,
    // as the next check shows. Swapping the two steps would put true into the record.
    EXPECT_FALSE(mME->mClaims[0].cursorOn);
    EXPECT_TRUE(ck().isAutoSetupCursorOn());
    // One panel request adds three sets to the parameter, so its set count is no count of
    // requests. An extra or missing write during the hand-over shows up here.
    EXPECT_EQ(ck().getCursorOn().getSetCount(), before + 1 + 2);
    EXPECT_TRUE(keyer().getKeyRamp().isChromaCursor());

    // The same value again: nothing.
    cursor(true);
    EXPECT_EQ(mRoot->mMessages.size(), 5u);
    EXPECT_EQ(mME->mClaims.size(), 1u);

    // Off from the panel: the own M/E releases, the ramp follows.
    cursor(false);
    // The release comes as a direct call on the M/E: mReleases rises to 1 while the root's message
    // list stays at five.
    EXPECT_EQ(mME->mReleases, 1);
    EXPECT_FALSE(keyer().getKeyRamp().isChromaCursor());
    EXPECT_EQ(mRoot->mMessages.size(), 5u);
}

TEST_F(ChromaKeyerTest, CancelSwitchesTheCursorAndTheRampOffAndReleasesTheOwnME) {
    // With the cursor already off, a cancel must send nothing.
    ck().cancelAutoSetupCursor();
    EXPECT_TRUE(mRoot->mMessages.empty());
    cursor(true);
    // Drops the five hand-over messages, so that what follows belongs to the cancel alone.
    mRoot->mMessages.clear();
    ck().cancelAutoSetupCursor();
    EXPECT_FALSE(ck().isAutoSetupCursorOn());
    EXPECT_FALSE(keyer().getKeyRamp().isChromaCursor());
    ASSERT_EQ(mRoot->mMessages.size(), 1u);
    EXPECT_EQ(mRoot->mMessages[0].opType, 25u);
    EXPECT_EQ(mRoot->mMessages[0].target, 0x02000002u);
    // A cancel has no panel behind it and sends -1 as the surface, where a panel's set would have
    // carried its own number, such as 3.
    EXPECT_EQ(mRoot->mMessages[0].surface, -1);
}

TEST_F(ChromaKeyerTest, TheMEAnswersTheHandOverMessages) {
    // Makes a preview active first, so that there is something to release. The messages then go
    // straight to processMsg, because the root would keep them.
    mME->claimKeyPreview(0, 1);
    CFrameMsg msg;
    msg.mOpType = 27;
    msg.mArg[0] = 2;
    EXPECT_EQ(mME->processMsg(msg), uint32_t(kIOCSuccess));
    msg.mOpType = 25;
    EXPECT_EQ(mME->processMsg(msg), uint32_t(kIOCSuccess));
    // The two messages together lead to a single release. The same message object serves for both,
    // so the argument 2 is still set when type 25 goes out.
    EXPECT_EQ(mME->mReleases, 1);
    EXPECT_FALSE(mME->isKeyPreviewActive());
}

// Sizes are kept within 5 to 255. The sum is limited, not wrapped: 6 - 10 = -4 gives 5, 80 + 200 =
// 280 gives 255, and 80 - 70 = 10 passes unchanged.
TEST_F(ChromaKeyerTest, CursorSizeSetsAndRefusedSets) {
    struct Case {
        uint16_t start;
        int16_t delta;
        uint16_t result;
    } const cases[] = {{6, -10, 5}, {80, 200, 255}, {80, -70, 10}, {255, 1, 255}};
    for (uint16_t pid : {kPIDCKAutoSetupCursorWidth, kPIDCKAutoSetupCursorHeight}) {
        CParamUInt16& size = pid == kPIDCKAutoSetupCursorWidth ? ck().getCursorWidth() : ck().getCursorHeight();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.start);
            size.set(c.start);
            const uint32_t count = size.getSetCount();
            CPISetData data = set(pid, 3);
            data.setInt16(c.delta);
            EXPECT_EQ(ck().setRel(&data), 0);
            EXPECT_EQ(size.get(), c.result);
            // A relative set counts once even when the limit leaves the value as it was: 255 + 1
            // ends at 255 and is still counted.
            EXPECT_EQ(size.getSetCount(), count + 1);
        }
        CPISetData data = set(pid, 3);
        // Absolute sets meet the same lower limit, so 2 is stored as 5.
        data.setUInt16(2);
        ck().setAbs(&data);
        EXPECT_EQ(size.get(), 5);
    }

    const uint32_t did = keyer().getDID().getIDValue();
    // The set asks for true while coring is off. Should one of the refused operations store it
    // after all, the check after the loop fails.
    CPISetData coring = set(kPIDCKCoringOn, 3);
    coring.setBool(true);
    struct Refused {
        uint16_t (CFrFeatureChromaKeyer::*op)(CPISetData*);
        std::string text;
    } const refused[] = {
        {&CFrFeatureChromaKeyer::setAbs,
         "ERROR:ChromaKeyer.setAbs call with device " + std::to_string(did) + " PID=4125\n"},
        {&CFrFeatureChromaKeyer::setRel, "Error: Call to CFrFeatureChromaKeyer::setRel() not supported\n"},
        {&CFrFeatureChromaKeyer::setDetent, "Error: Call to CFrFeatureChromaKeyer::setDetent() not supported\n"},
        {&CFrFeatureChromaKeyer::setToFactoryDefault,
         "Error: Call to CFrFeatureChromaKeyer::setToFactoryDefault() not supported\n"},
        {&CFrFeatureChromaKeyer::setToggle, "Error: Call to CFrFeatureChromaKeyer::setToggle() not supported\n"},
    };
    for (const Refused& r : refused) {
        StdoutCapture out;
        // The answer is 0 for a refused set too, as it is for an accepted one. The refusal shows
        // only in the printed line and in the unchanged value.
        EXPECT_EQ((ck().*r.op)(&coring), 0);
        EXPECT_EQ(out.text(), r.text);
    }
    EXPECT_FALSE(ck().getCoringOn().get());

    StdoutCapture out;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    EXPECT_EQ(ck().processMsg(msg), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(out.text(), "ERROR: CFrFeatureChromaKeyer::processMsg() called with un-supported optype.\n");
}

TEST_F(ChromaKeyerTest, StateRecordAndTextCarryTheTwelveValuesAndBothChannels) {
    ck().getCoringOn().set(true);
    ck().getShadowOpacity().set(0.25f);
    ck().getPriSec(1).getLuma().set(0.75f);
    KeyerState record;
    ck().getState(record);
    EXPECT_TRUE(record.mChromaKey.mCoringOn);
    EXPECT_EQ(record.mChromaKey.mShadowOpacity, 0.25f);
    // Index 1 of getPriSec is the record's mSecondary and index 0 its mPrimary.
    EXPECT_EQ(record.mChromaKey.mSecondary.mSupLuma, 0.75f);
    record.mChromaKey.mPrimary.mSupChroma = 0.9f;
    record.mChromaKey.mSecondary.mSupChroma = 0.9f;
    record.mChromaKey.mCoringOn = false;
    ck().setState(record);
    EXPECT_FALSE(ck().getCoringOn().get());
    EXPECT_EQ(ck().getPriSec(0).getChroma().get(), 0.9f);
    // The record offered 0.9 to both channels. The primary takes it while the secondary ends at
    // 0.5, so the two do not treat a chroma value alike.
    EXPECT_EQ(ck().getPriSec(1).getChroma().get(), 0.5f);

    ck().getCoringOn().set(true);
    // The stream context is global. It is set to live before the text is written and put back to a
    // fresh target at the end, so that later tests do not inherit it.
    gRegStreamContext.mLive = 1;
    std::stringstream text;
    ck().writeText(text);
    const std::string written = text.str();
    // The first line holds twelve values separated by tabs: coring comes first and the shadow
    // opacity of 0.25 fourth. The channels are in the text after that line, as the secondary luma
    // read back below proves.
    EXPECT_EQ(written.substr(0, written.find('\n')),
              "true\t0\tfalse\t0.25\t0\t1\tfalse\t0\tfalse\tfalse\t0\tfalse");
    // Both values are moved away from the written ones, so finding true and 0.75 again can only
    // come from the read.
    ck().getCoringOn().set(false);
    ck().getPriSec(1).getLuma().set(0.1f);
    EXPECT_TRUE(ck().readText(text));
    EXPECT_TRUE(ck().getCoringOn().get());
    EXPECT_EQ(ck().getPriSec(1).getLuma().get(), 0.75f);
    gRegStreamContext = CRegisterTarget();
}

// Lists the children in document order, each as its element name, then a colon and the "name"
// attribute if it has one. A blank follows each entry, the last included, which is why the
// expected strings end in one.
std::string childNames(CNVXmlNodeRef node) {
    std::string names;
    for (pugi::xml_node e : node.node().children()) {
        names += std::string(e.name()) + (e.attribute("name") ? std::string(":") + e.attribute("name").value() : "") + " ";
    }
    return names;
}

// T must be the value type the parameter was registered with. The cast is to a reference, so a
// wrong type throws std::bad_cast instead of giving a null pointer.
template <class T>
CRegParamBaseTemplate<T>& regParam(PreviewME& me, uint16_t pid, uint32_t did) {
    return dynamic_cast<CRegParamBaseTemplate<T>&>(*me.registry().getAppParamObject(pid, did, 0));
}

class KeyerXmlTest : public ChromaKeyerTest {
protected:
    void SetUp() override {
        CNVXmlDoc::instance().newDocument("Reg");
        mNode = CNVXmlDoc::instance().getRoot();
        // The XML calls take their register from this global, while the tests read and write
        // values through mReg. Both must name register 5, or the tests would look at a different
        // register from the one streamed.
        gRegisterTarget.set(5, 0, 0);
    }
    void TearDown() override {
        // The document and the register target are shared by the whole process, so both are given
        // back after each test.
        CNVXmlDoc::instance().close();
        gRegisterTarget = CRegisterTarget();
    }
    CNVXmlNodeRef mNode;
    const CEMemReg mReg{5, 0};
};

TEST_F(KeyerXmlTest, KeyerRegisterXmlRoundTripSkipsDefaults) {
    const uint32_t did = keyer().getDID().getIDValue();
    regParam<bool>(*mME, kPIDSourceHold, did).setRegisterValue(mReg, true);
    regParam<float>(*mME, kPIDKeyerGain, did).setRegisterValue(mReg, 1.5f);
    regParam<bool>(*mME, kPIDCKCoringOn, did).setRegisterValue(mReg, true);
    regParam<int16_t>(*mME, kPIDEfxSendExternalBus, did).setRegisterValue(mReg, 3);
    keyer().writeRegisterXml(mNode);
    // The values at the keyer's own level come first and its parts follow. The external bus and
    // the coring flag appear inside EffectSend and ChromaKeyer instead, and parts that this test
    // never touched still get their element.
    EXPECT_EQ(childNames(mNode),
              "RegParam:SourceHold RegIntrp:KeyerGain KeyerBusGrp KeyStore EffectSend BLine ChromaKeyer MatteGen "
              "MatteGen MatteGen WashGen WashGen BoxGen MaskGen MaskGen PresetPattern KeyRamp VidProc RgbColorCorrect "
              "KF_PathGrp KF_PathGrp KF_PathGrp ");
    EXPECT_EQ(childNames(CNVXmlNodeRef(mNode.node().child("EffectSend"))),
              "RegParam:EfxSendExternalBus ExtDpm ExtDpm ExtDpm ExtDpm ");
    CNVXmlNodeRef chroma(mNode.node().child("ChromaKeyer"));
    EXPECT_EQ(childNames(chroma), "RegParam:CKCoringOn ChromaKeyPriSec ChromaKeyPriSec KF_PathGrp ");

    // The register values are changed after the write, so the checks after the read cannot pass on
    // leftovers.
    regParam<bool>(*mME, kPIDSourceHold, did).setRegisterValue(mReg, false);
    regParam<float>(*mME, kPIDKeyerGain, did).setRegisterValue(mReg, 1.0f);
    regParam<bool>(*mME, kPIDCKCoringOn, did).setRegisterValue(mReg, false);
    keyer().readRegisterXml(mNode);
    EXPECT_TRUE(regParam<bool>(*mME, kPIDSourceHold, did).registerValue(mReg));
    EXPECT_EQ(regParam<float>(*mME, kPIDKeyerGain, did).registerValue(mReg), 1.5f);
    EXPECT_TRUE(regParam<bool>(*mME, kPIDCKCoringOn, did).registerValue(mReg));

    // Without its element the chroma keyer keeps its register (load mode 0).
    mNode.node().remove_child("ChromaKeyer");
    keyer().readRegisterXml(mNode);
    EXPECT_TRUE(regParam<bool>(*mME, kPIDCKCoringOn, did).registerValue(mReg));
}

TEST_F(KeyerXmlTest, KeyerHeaderWithDefaultsIsAnEmptyElementAndAMissingOneLoadsDefaults) {
    const uint32_t did = keyer().getDID().getIDValue();
    keyer().writeKeyerHeader(mNode);
    pugi::xml_node header = mNode.node().child("Keyer");
    ASSERT_TRUE(header);
    EXPECT_STREQ(header.attribute("ID").value(), "8000012");
    EXPECT_STREQ(header.attribute("nType").value(), "obj");
    // With everything at its default the element is still written, but without children.
    EXPECT_FALSE(header.first_child());

    regParam<int16_t>(*mME, kPIDMESplitAssign, did).setRegisterValue(mReg, 1);
    // The empty header has to go first: child() finds the first match and would return the old
    // element instead of the new one.
    mNode.node().remove_child("Keyer");
    keyer().writeKeyerHeader(mNode);
    EXPECT_EQ(childNames(CNVXmlNodeRef(mNode.node().child("Keyer"))), "RegHdr:MESplitAssign ");
    regParam<int16_t>(*mME, kPIDMESplitAssign, did).setRegisterValue(mReg, 2);
    keyer().readKeyerHeader(mNode);
    EXPECT_EQ(regParam<int16_t>(*mME, kPIDMESplitAssign, did).registerValue(mReg), 1);

    mNode.node().remove_child("Keyer");
    keyer().readKeyerHeader(mNode);
    // Unlike a missing ChromaKeyer element, which leaves its register alone, a missing header
    // resets the value: 1 becomes 0.
    EXPECT_EQ(regParam<int16_t>(*mME, kPIDMESplitAssign, did).registerValue(mReg), 0);
}

}  // namespace
