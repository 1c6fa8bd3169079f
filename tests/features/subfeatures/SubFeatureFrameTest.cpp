// The frame the sub-features share: the processMsg forms, the member
// tables of the matte colour and the wash generator, and the keyer carrying
// its wash generators' register values.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/KeyerSubFeatures.h"
#include "features/subfeatures/SubFeature.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The same eight hex digits turn up quoted in the copy/swap section header that
// KeyframedLeafStillAnswersCopySwap compares, so changing this value breaks that text too.
const CDeviceID kDID(0x30000021u);
// Comes back unchanged from processMsg when a message was handed on to the sublevel, which is how
// the tests tell forwarding from an answer the feature gives itself.
constexpr uint32_t kSublevelAnswer = 42;

// Stands in for the level below a feature. It answers with a fixed code and counts deliveries, so
// a test can check both that a message arrived and that no other one did.
class CountingMailbox : public CIOCMailBox {
public:
    uint32_t deliver(CFrameMsg&) override
    {
        ++mCount;
        return kSublevelAnswer;
    }
    int mCount = 0;
};

// A copy/swap leaf with a sublevel: the keyframed form.
class KeyframedLeaf : public CFrSubFeature {
public:
    // The second name, "Leaf", is the one that appears in the SECTION line of the copy/swap text.
    // The sublevel is borrowed: the test's mailbox must outlive the leaf.
    explicit KeyframedLeaf(CIOCMailBox* sublevel) : CFrSubFeature("KeyframedLeaf", "Leaf", kDID, CFrameID())
    {
        setSublevel(sublevel);
    }
    void writeRegisterXml(CNVXmlNodeRef) override {}
    void readRegisterXml(CNVXmlNodeRef) override {}
    void writeText(std::ostream& out) override { out << "leaf\n"; }
    bool readText(std::istream&) override { return true; }
};

// A feature with a registry of its own: the container form.
class FormContainer : public CFrFeatureContainer {
public:
    // The form keeps raw pointers to the sublevel and to this container, so a copy of the object
    // would still point at the first one. The flag is registered in the body, when the members
    // have been built.
    explicit FormContainer(CIOCMailBox* sublevel) : CFrFeatureContainer(kDID, CFrameID()), mForm{nullptr, sublevel, this}
    {
        mName = "FormContainer";
        mObjMap.registerObj(kDID, &mFlag, this);
    }
    // The destructor body runs before mFlag is destroyed, and mObjMap belongs to the base and goes
    // later still. Unregistering here keeps the registry from holding a pointer to a dead
    // parameter.
    ~FormContainer() override { mObjMap.unregisterObj(kPIDPOUFlipFlopOn, kDID); }
    uint32_t processMsg(CFrameMsg& msg) override { return processSubFeatureMsg(*this, msg, mForm); }

    CParamBool mFlag{kPIDPOUFlipFlopOn, false, false};
    CSubFeatureMsgForm mForm;
};

// Builds a message addressed to kDID with no stream, set data or PID. A test that needs one of
// those fills it in afterwards, and without it the custom actions in the table below end in
// kIOCFail.
CFrameMsg message(uint32_t opType, int16_t action = 0)
{
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mCustomAction = action;
    msg.mTargetDID = kDID;
    return msg;
}

struct FormCase {
    const char* form;
    uint32_t opType;
    int16_t action;
    uint32_t answer;
    // True when the refusal must also print the "un-supported optype" line. A plain kIOCFail in
    // the table prints nothing, so the two kinds of failure stay distinct.
    bool reported;
};

// Runs one operation per row against four features and checks the answer together with the printed
// line. The ready-set operation shows the difference best: the register and copy/swap forms refuse
// it, while the keyframed and container forms pass it to the sublevel and return 42.
TEST(SubFeatureFrame, ProcessMsgForms)
{
    CountingMailbox sublevel;
    CSubFeatureShell shell("Shell", kDID, CFrameID());
    KeyframedLeaf leaf(&sublevel);
    FormContainer container(&sublevel);
    ObjMap registry;
    CFrFeatureMatteColor colour(CDeviceID::makeColorID(CDeviceID::makeMatteID(CDeviceID(0x08000021u), 0), 0),
                                CFrameID(), registry);
    // Maps a row's form name to one of the objects above. A name it doesn't know falls through to
    // the container, so a misspelt row would be tested against the wrong feature.
    auto featureOf = [&](const std::string& form) -> CFrFeatureBase& {
        if (form == "register") return shell;
        if (form == "copyswap") return colour;
        if (form == "keyframed") return leaf;
        return container;
    };
    const FormCase cases[] = {
        {"register", kIOCOpTypeRegister, 0, kIOCSuccess, false},
        {"register", kIOCOpTypeOpActionCustom, 1, kIOCOpTypeNotSupported, true},
        {"register", kIOCOpTypeIOCReadySet, 0, kIOCOpTypeNotSupported, true},
        {"register", kIOCOpTypeGetParamObject, 0, kIOCOpTypeNotSupported, true},
        {"copyswap", kIOCOpTypeOpActionCustom, 3, kIOCFail, false},
        {"copyswap", kIOCOpTypeIOCReadySet, 0, kIOCOpTypeNotSupported, true},
        {"keyframed", kIOCOpTypeIOCReadySet, 0, kSublevelAnswer, false},
        {"keyframed", kIOCOpTypeOpActionCustom, 7, kIOCFail, false},
        {"keyframed", kIOCOpTypeSetParam, 0, kIOCOpTypeNotSupported, true},
        {"container", kIOCOpTypeRegister, 0, kIOCSuccess, false},
        {"container", kIOCOpTypeIOCReadySet, 0, kSublevelAnswer, false},
        {"container", kIOCOpTypeGetListObject, 0, kIOCFail, false},
        {"container", kIOCOpTypeOpActionCustom, 1, kIOCFail, false},
        {"container", kIOCOpTypeEvent, 0, kIOCFail, false},
        {"container", kIOCOpTypeNVSave, 0, kIOCFail, false},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " op " + std::to_string(c.opType));
        // A new capture for each row, so a line printed by an earlier row can't satisfy or spoil
        // the search in this one.
        testsupport::StdoutCapture out;
        CFrameMsg msg = message(c.opType, c.action);
        CFrFeatureBase& feature = featureOf(c.form);
        EXPECT_EQ(feature.processMsg(msg), c.answer);
        EXPECT_EQ(out.text().find("::processMsg() called with un-supported optype.") != std::string::npos,
                  c.reported);
    }
    // The keyframed and the container feature share one mailbox. Two rows expect the sublevel's
    // answer, so a count of 2 also proves that the refused and failed operations were not passed
    // down on the way.
    EXPECT_EQ(sublevel.mCount, 2);
}

TEST(SubFeatureFrame, KeyframedLeafStillAnswersCopySwap)
{
    CountingMailbox sublevel;
    KeyframedLeaf leaf(&sublevel);
    std::stringstream stream;
    CFrameMsg save = message(kIOCOpTypeOpActionCustom, 1);
    save.mCustomData = &stream;
    save.mCustomDataType = kMsgCustomTextStream;
    EXPECT_EQ(leaf.deliver(save), uint32_t(kIOCSuccess));
    // The return data is an untyped pointer made from the CFrFeatureBase part. The expected value
    // takes the same cast first, because a derived object and its base part need not share an
    // address.
    EXPECT_EQ(save.mReturnData, static_cast<void*>(static_cast<CFrFeatureBase*>(&leaf)));
    EXPECT_EQ(stream.str(), "SECTION\tLeaf\t\"30000021\"\n1\n<BEGIN>\nleaf\n<END>\n");
}

// Uses the container's registry through messages alone: a lookup that finds the flag, a lookup
// that fails and leaves the result null, and a set that changes the flag. The device to search for
// comes from mTargetDID, filled in by message().
TEST(SubFeatureFrame, ContainerFormReachesItsRegistry)
{
    CountingMailbox sublevel;
    FormContainer container(&sublevel);

    CFrameMsg find = message(kIOCOpTypeGetParamObject);
    find.mPID = kPIDPOUFlipFlopOn;
    EXPECT_EQ(container.processMsg(find), uint32_t(kIOCSuccess));
    EXPECT_EQ(find.mResultParam, &container.mFlag);
    CFrameMsg missing = message(kIOCOpTypeGetParamObject);
    missing.mPID = kPIDPOUDirection;
    EXPECT_EQ(container.processMsg(missing), uint32_t(kIOCFail));
    EXPECT_EQ(missing.mResultParam, nullptr);

    CPISetData set(kPIDPOUFlipFlopOn, kDID.getIDValue(), kSetCmdAbs, true);
    set.setBool(true);
    CFrameMsg apply = message(kIOCOpTypeSetParam);
    apply.mDataType = kMsgDataSetData;
    // The message holds the address of the local set record, so the record must stay alive until
    // processMsg returns.
    apply.mSetData = &set;
    EXPECT_EQ(container.processMsg(apply), uint32_t(kIOCSuccess));
    EXPECT_TRUE(container.mFlag.get());
}

// ---- member tables ----

TEST(SubFeatureFrame, MemberTablesGiveTheRegisterOrder)
{
    ObjMap registry;
    CFrFeatureMatteColor colour(CDeviceID::makeColorID(CDeviceID::makeMatteID(CDeviceID(0x08000021u), 1), 1),
                                CFrameID(), registry);
    // Compares addresses, not values: the table must hold these very members in this order, path
    // group first.
    const std::array<CRegOpsIface*, 5> order{&colour.getPathGroup(), &colour.getHue(), &colour.getSaturation(),
                                             &colour.getBrightness(), &colour.getFillSource()};
    EXPECT_EQ(colour.regMembers(), order);
}

// The path groups' settings are register members like the values: attached
// with them, they come back from a register.
TEST(SubFeatureFrame, PathGroupSettingsAreStoredWithTheValues)
{
    ObjMap registry;
    CFrFeatureMatteColor colour(CDeviceID::makeColorID(CDeviceID::makeMatteID(CDeviceID(0x08000021u), 1), 1),
                                CFrameID(), registry);
    CFrFWashGen wash(CDeviceID::makeWashGenID(CDeviceID(0x08000021u), 0), CFrameID(), registry, 3, 8);
    CEMemPageStore pages;
    colour.attachRegisters(pages);
    wash.attachRegisters(pages);
    const CEMemReg reg9{9, 0};
    // Path type 1 goes into register 9, then 2 replaces the current value. Reading 1 after the
    // recall can therefore come only from the register, not from a value left standing.
    for (CKfPathGroup* group : {&colour.getPathGroup(), &wash.getPathGroup()}) group->getPathType()->set(1);
    colour.learnRegister(CEMemLearnRequest::learn(reg9, false));
    wash.learnRegister(CEMemLearnRequest::learn(reg9, false));
    for (CKfPathGroup* group : {&colour.getPathGroup(), &wash.getPathGroup()}) group->getPathType()->set(2);
    colour.recallRegister(reg9);
    wash.recallRegister(reg9);
    EXPECT_EQ(colour.getPathGroup().getPathType()->get(), 1);
    EXPECT_EQ(wash.getPathGroup().getPathType()->get(), 1);
}

// The keyer's register XML carries its wash generators, in the keyer's
// file order, and a keyer that loads it stores their values again.
TEST(SubFeatureFrame, KeyerRegisterXmlCarriesItsWashGenerators)
{
    testsupport::StdoutCapture out;
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    CFrFeatureKeyer& keyer = *me->getKeyer(2);
    const CEMemReg reg5{5, 0};
    keyer.getWashGen(0).getClipSize().set(0.25f);
    keyer.getWashGen(1).getWashSource().set(7);
    keyer.getWashGen(0).learnRegister(CEMemLearnRequest::learn(reg5, false));
    keyer.getWashGen(1).learnRegister(CEMemLearnRequest::learn(reg5, false));

    teregtest::Document doc;
    // The XML calls take no register argument. This object names register 5, the one learned
    // above, and stays in scope for the write and for the later read.
    teregtest::TargetRegister target(5);
    keyer.writeRegisterXml(doc.element());
    const std::string text = doc.text();
    const std::string first = "<WashGen ID=\"" + eMemObjIdText(keyer.getWashGen(0).getDID()) + "\" nType=\"obj\">";
    const std::string second = "<WashGen ID=\"" + eMemObjIdText(keyer.getWashGen(1).getDID()) + "\" nType=\"obj\">";
    const size_t chroma = text.find("<ChromaKeyer"), wash0 = text.find(first), wash1 = text.find(second),
                 corrector = text.find("<RgbColorCorrect");
    // The positions are used as search offsets and in comparisons below, so the test stops here if
    // either element is missing and prints the whole XML.
    ASSERT_NE(wash0, std::string::npos) << text;
    ASSERT_NE(wash1, std::string::npos) << text;
    EXPECT_LT(chroma, wash0);
    EXPECT_LT(wash0, wash1);
    EXPECT_LT(wash1, corrector);
    // The search starts at the first wash generator's element, so an equal entry earlier in the
    // keyer's XML can't be taken for it.
    EXPECT_NE(text.find("<RegIntrp name=\"POUClipSize\" datatype=\"SPercent\">0.25</RegIntrp>", wash0),
              std::string::npos);

    auto other = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    CFrFeatureKeyer& back = *other->getKeyer(2);
    // Loading fills register 5 and not the current values, so both wash generators are recalled
    // before their values are compared. The second M/E has the same identifier as the first, which
    // keeps the WashGen IDs in the text matching.
    back.readRegisterXml(doc.element());
    back.getWashGen(0).recallRegister(reg5);
    back.getWashGen(1).recallRegister(reg5);
    EXPECT_EQ(back.getWashGen(0).getClipSize().get(), 0.25f);
    EXPECT_EQ(back.getWashGen(1).getWashSource().get(), 7);
}

}  // namespace
