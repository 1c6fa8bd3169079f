// The background generators: the wipe generator's set rules, text and XML,
// the texture memory's events, the generator's path summary, custom
// actions, copy/swap text and suites, alone and in the resource manager's
// tree.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFeatureTextureMem.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/emem/PathGroupXml.h"

namespace {

using teregtest::StreamTarget;
using testsupport::StdoutCapture;

// The two IDs are of one kind and differ only in the second argument, so a test can send something
// meant for one generator to the other and see it ignored.
const CDeviceID kGen0(kDIDBkgdGen, 0, 0);
const CDeviceID kGen1(kDIDBkgdGen, 1, 0);

// The message holds only the address of the set, so the set must live at least as long as the
// message. The callers keep both as locals of one scope. The target is read from the set's own
// device ID, so the two cannot disagree.
CFrameMsg setMsg(CPISetData& set)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    msg.mTargetDID = set.getDeviceID();
    return msg;
}

// Goes through processMsg and not straight to the parameter, so the parameter's limits and the
// generator's follow-up work, such as the path type summary, both take part. The answer code is
// handed back for the caller to check.
uint32_t setShort(BackgroundGen& gen, const CDeviceID& did, uint16_t pid, int16_t v, uint8_t cmd = kSetCmdAbs)
{
    CPISetData set(pid, did.getIDValue(), cmd, true);
    set.setInt16(v);
    CFrameMsg msg = setMsg(set);
    return gen.processMsg(msg);
}

// Sends to the generator's own ID, so it reaches only parameters registered under that ID. The
// qualified name picks the getDID of CFrFeatureBase.
uint32_t setFloat(BackgroundGen& gen, uint16_t pid, float v)
{
    CPISetData set(pid, gen.CFrFeatureBase::getDID().getIDValue(), kSetCmdAbs, true);
    set.setFloat(v);
    CFrameMsg msg = setMsg(set);
    return gen.processMsg(msg);
}

uint32_t setBool(BackgroundGen& gen, const CDeviceID& did, uint16_t pid, bool v)
{
    CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
    set.setBool(v);
    CFrameMsg msg = setMsg(set);
    return gen.processMsg(msg);
}

// The mode travels in mArg[3] and matters for the whole-state actions 1 and 2 sent to the matte.
// With a null stream the data pointer and the data type both keep the values of a new message. The
// stream is held by address and must outlive the message.
CFrameMsg action(int16_t code, const CDeviceID& target, uint32_t mode, std::iostream* stream)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = code;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[3] = mode;
    msg.mTargetDID = target;
    if (stream != nullptr) {
        msg.mCustomData = stream;
        msg.mCustomDataType = kMsgCustomTextStream;
    }
    return msg;
}

// An empty vector gives a payload of size 0, which the bad-event test uses as the case of missing
// data.
CpiEventData event(uint16_t id, const CDeviceID& did, std::vector<uint8_t> bytes)
{
    CpiEventData e(id, did);
    e.setData(bytes.data(), bytes.size());
    return e;
}

// Each test gets its own generator 0. The capture is a local of the constructor, so it swallows
// the output of building and has ended before the test body starts captures of its own.
class BkgdGen : public ::testing::Test {
protected:
    BkgdGen()
    {
        StdoutCapture build;
        mGen = std::make_unique<BackgroundGen>(kGen0, CFrameID());
    }
    CFrFeatureBkgdWipeGen& wipe() { return mGen->getWipeGen(); }
    CDeviceID did() { return mGen->CFrFeatureBase::getDID(); }
    std::unique_ptr<BackgroundGen> mGen;
};

// ---- the wipe generator ----

TEST_F(BkgdGen, FreshMembersAndTheWipeSetRules)
{
    EXPECT_TRUE(wipe().isRotationOn());
    EXPECT_FLOAT_EQ(wipe().getRotationAngle().get(), 0.7f);
    EXPECT_FALSE(wipe().isTextureOn());
    // The value is paired with its set count: a count of 1 on a new generator shows that 0.5 came
    // in through one counted set during construction.
    EXPECT_EQ(mGen->getWashGen().getClipSize().get(), 0.5f);
    EXPECT_EQ(mGen->getWashGen().getClipSize().getSetCount(), 1u);
    EXPECT_EQ(mGen->getWashGen().getWashSource().get(), 3);
    // The kind sits in the top byte of the ID value. For generator 0 the lower 24 bits are zero,
    // so the shifted kind is the whole ID.
    EXPECT_EQ(wipe().getPathGroup().getDID().getIDValue(), uint32_t(kDIDBkgdGenPath) << 24);

    struct Row {
        uint16_t pid;
        int16_t start;
        int16_t value;
        uint8_t cmd;
        int16_t expected;
    };
    // Absolute sets clamp to the nearer limit: a source of 256 becomes 255 and 0 becomes 1.
    // Relative sets differ by parameter. The filter mode and length B wrap, so 0 with a step of -1
    // gives 2 and 3, while the stretch stops at its ends: 16 plus 1 stays 16 and 1 minus 1 stays
    // 1.
    const Row rows[] = {
        {kPIDWipeTextureFilterMode, 1, -1, kSetCmdAbs, 0}, {kPIDWipeTextureLengthB, 1, -1, kSetCmdAbs, 0},
        {kPIDWipeTextureFilterMode, 0, -1, kSetCmdRel, 2}, {kPIDWipeTextureLengthB, 0, -1, kSetCmdRel, 3},
        {kPIDWipeTextureSource, 5, 256, kSetCmdAbs, 255},  {kPIDWipeTextureSource, 5, 0, kSetCmdAbs, 1},
        {kPIDWipeTextureHStretch, 6, 17, kSetCmdAbs, 16},  {kPIDWipeTextureHStretch, 6, 0, kSetCmdAbs, 1},
        {kPIDWipeTextureHStretch, 16, 1, kSetCmdRel, 16},  {kPIDWipeTextureHStretch, 1, -1, kSetCmdRel, 1},
    };
    for (const Row& r : rows) {
        // The cast is unchecked, so a new row may name only a pid whose parameter is a
        // CRegParamShort. The assertion after it ends the test before a null pointer would be
        // written through.
        auto* param = static_cast<CRegParamShort*>(mGen->getObjMap().getAppParamObject(r.pid, did().getIDValue(), 0));
        ASSERT_NE(param, nullptr) << r.pid;
        // Writing the start value directly makes each row independent of what the rows before it
        // left behind.
        param->set(r.start);
        EXPECT_EQ(setShort(*mGen, did(), r.pid, r.value, r.cmd), uint32_t(kIOCSuccess));
        EXPECT_EQ(param->get(), r.expected) << r.pid << " " << r.value;
    }
    // The angle counts revolutions and stops at 5, so 7.5 becomes 5.0, which is 5 times 360 or
    // 1800 degrees.
    setFloat(*mGen, kPIDWipeRotationAngle, 7.5f);
    EXPECT_FLOAT_EQ(wipe().getRotationAngle().get(), 5.0f);
    EXPECT_FLOAT_EQ(wipe().getRotationDegrees(), 1800.0f);
    setFloat(*mGen, kPIDWipeTextureMixRatio, -0.1f);
    EXPECT_FLOAT_EQ(wipe().getMixRatio().get(), 0.0f);
}

TEST_F(BkgdGen, WipeTextAndRegisterXml)
{
    std::stringstream text;
    copySwapSave(text, CopySwapItem{&wipe()});
    const std::string t = text.str();
    // The wipe's own line is the rotation switch and the angle with a tab between. The texture
    // settings are not on it, or the line would not end after 0.7.
    const size_t line = t.find("true\t0.7\n");
    ASSERT_NE(line, std::string::npos) << t;
    EXPECT_NE(t.find("KF_PathGrp"), std::string::npos);
    // The path group's section is written ahead of the wipe's own line, so a reader has to take
    // them in that order too.
    EXPECT_LT(t.find("KF_PathGrp"), line);
    // Loaded into the other generator's wipe.
    BackgroundGen other(kGen1, CFrameID());
    // Both values are moved off those of a new wipe, true and 0.7, so a load that did nothing
    // would be noticed.
    wipe().getRotationOn().set(false);
    wipe().getRotationAngle().set(-2.5f);
    std::stringstream again;
    {
        // Each StreamTarget acts for its own block only. The save takes the current values, and
        // the load puts the text into the scratch register, so the other wipe changes only when
        // that register is recalled below.
        StreamTarget live(true);
        copySwapSave(again, CopySwapItem{&wipe()});
    }
    {
        StreamTarget scratch(false);
        copySwapLoad(again, CopySwapItem{&other.getWipeGen()});
    }
    other.getWipeGen().recallRegister(CEMemReg{kRegScratch, 0});
    EXPECT_FALSE(other.getWipeGen().isRotationOn());
    EXPECT_FLOAT_EQ(other.getWipeGen().getRotationAngle().get(), -2.5f);

    // The rotation values false and -2.5 are still in place from above. The learn has to come
    // before the XML is written, because the document is made from register 5 and not from the
    // current values.
    wipe().getTextureOn().set(true);
    wipe().getSource().set(12);
    const CEMemReg reg5{5, 0};
    mGen->learnRegister(CEMemLearnRequest::learn(reg5, false));
    teregtest::TargetRegister target(5);
    teregtest::Document doc;
    wipe().writeRegisterXml(doc.element());
    const std::string xml = doc.text();
    // The exact match fixes the order, path group first, and also what is left out: only the
    // source stands for the texture settings, with no mix ratio, length, stretch or filter mode.
    EXPECT_EQ(xml, "<TE>\n" + defaultPathGroupXml(eMemObjIdText(wipe().getPathGroup().getDID())) + "<RegParam name=\"WipeRotationOn\" datatype=\"Bool\">false</RegParam>\n"
                       "<RegIntrp name=\"WipeRotationAngle\" datatype=\"Revolution\">-2.5</RegIntrp>\n"
                       "<RegParam name=\"WipeTextureOn\" datatype=\"Bool\">true</RegParam>\n"
                       "<RegParam name=\"WipeTextureSource\" datatype=\"State\">12</RegParam>\n</TE>\n");
    // The generator's element order.
    teregtest::Document genDoc;
    // Register 5 is still the target here, since the TargetRegister object lives to the end of the
    // test.
    mGen->writeRegisterXml(genDoc.element());
    const std::string all = genDoc.text();
    const size_t wipeAt = all.find("BkgdGenWipe"), washAt = all.find("WashGen"), matteAt = all.find("MatteGen");
    ASSERT_NE(wipeAt, std::string::npos) << all;
    EXPECT_LT(wipeAt, washAt);
    EXPECT_LT(washAt, matteAt);
    // The wipe writes a path group of its own near the start, so a plain find would stop there.
    // Searching from the end gives the last group, which has to follow the matte.
    EXPECT_LT(matteAt, all.rfind("KF_PathGrp"));
}

// ---- the texture memory ----

TEST_F(BkgdGen, TextureLearnChangeRecall)
{
    CFrFeatureTextureMem& mem = mGen->getTextureMem();
    // Five settings get values that differ from those written after the learn, so each one can be
    // seen to come back on its own.
    wipe().getSource().set(40);
    wipe().getMixRatio().set(0.75f);
    wipe().getLengthA().set(9);
    wipe().getHStretch().set(2);
    wipe().getVMode().set(7);
    // In a learn, event 64, byte 0 names the register, here 5. This is not the layout of the
    // recall further down.
    CpiEventData learn = event(64, did(), {5, 0, 0, 0, 0});
    mem.enjoyEvent(&learn);
    wipe().getSource().set(1);
    wipe().getMixRatio().set(0.0f);
    wipe().getLengthA().set(1);
    wipe().getHStretch().set(16);
    wipe().getVMode().set(16);
    // The filter mode is changed only after the learn, and the check below wants the 2 to survive
    // the recall.
    wipe().getFilterMode().set(2);
    // The count taken here shows that the recall writes the source through one counted set, no
    // more and no fewer.
    const uint32_t before = wipe().getSource().getSetCount();
    // Byte 0 is 2, byte 4 the register.
    CpiEventData recall = event(65, did(), {2, 0, 0, 0, 5});
    mem.enjoyEvent(&recall);
    EXPECT_EQ(wipe().getSource().get(), 40);
    EXPECT_FLOAT_EQ(wipe().getMixRatio().get(), 0.75f);
    EXPECT_EQ(wipe().getLengthA().get(), 9);
    EXPECT_EQ(wipe().getHStretch().get(), 2);
    EXPECT_EQ(wipe().getVMode().get(), 7);
    EXPECT_EQ(wipe().getFilterMode().get(), 2);
    EXPECT_EQ(wipe().getSource().getSetCount(), before + 1);
    // The memory answers a set for the source when it carries the generator's own ID, and returns
    // 0 for the same pid under generator 1.
    CPISetData own(kPIDWipeTextureSource, did().getIDValue(), kSetCmdAbs, true);
    CPISetData other(kPIDWipeTextureSource, kGen1.getIDValue(), kSetCmdAbs, true);
    EXPECT_EQ(mem.setAbs(&own), 1);
    EXPECT_EQ(mem.setAbs(&other), 0);
}

TEST_F(BkgdGen, TextureBadEvents)
{
    CFrFeatureTextureMem& mem = mGen->getTextureMem();
    const std::string kBadData = "T-Mem: Invalid data pointer from CpiEventData!\n";
    const std::string kBadReg = "T-Mem: Specified register number is greater than number of registers.\n";
    struct Row {
        uint16_t id;
        CDeviceID did;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // An empty payload is bad for both events, and four bytes are too few for a recall, whose
    // register is in byte 4. Register 5 works in the test above and 6 is refused here, so the
    // highest number is 5. An event for the other generator or with ID 66 is dropped without any
    // text.
    const std::vector<Row> rows = {
        {64, kGen0, {}, kBadData},           {65, kGen0, {}, kBadData},
        {65, kGen0, {1, 1, 1, 1}, kBadData}, {64, kGen0, {6}, kBadReg},
        {65, kGen0, {0, 0, 0, 0, 200}, kBadReg}, {64, kGen1, {0}, ""},
        {66, kGen0, {0}, ""},
    };
    // 77 serves as a marker in both directions. A learn that wrongly went through would put it in
    // register 0, and a recall that wrongly went through would replace it in the wipe.
    wipe().getSource().set(77);
    for (const Row& r : rows) {
        CpiEventData e = event(r.id, r.did, r.bytes);
        // A capture for each row keeps the messages apart, so the text of one row is compared
        // alone.
        StdoutCapture out;
        mem.enjoyEvent(&e);
        EXPECT_EQ(out.text(), r.text) << r.id << " " << r.bytes.size();
        EXPECT_EQ(mem.getRegister(0).mSource, 0);
        EXPECT_EQ(wipe().getSource().get(), 77);
    }
}

// ---- the generator ----

TEST_F(BkgdGen, PathSummaryTable)
{
    CKfPathGroup& colour = mGen->getMatteGen().getColour(0).getPathGroup();
    CKfPathGroup& wash = mGen->getWashGen().getPathGroup();
    CKfPathGroup& wipeGroup = wipe().getPathGroup();
    // Reads the generator's own path type, which is derived from its members and recomputed after
    // a set that goes through processMsg.
    auto own = [&] { return mGen->getPathGroup().getPathType()->get(); };
    // The members are changed one by one. With only the wipe at 2, or the wipe and colour 0, the
    // members disagree and the summary shows 4. Once the wash follows, they agree and the summary
    // takes their value, 2.
    setShort(*mGen, wipeGroup.getDID(), kPIDPathType, 2);
    EXPECT_EQ(own(), 4);
    setShort(*mGen, colour.getDID(), kPIDPathType, 2);
    EXPECT_EQ(own(), 4);
    setShort(*mGen, wash.getDID(), kPIDPathType, 2);
    EXPECT_EQ(own(), 2);
    // Its own path type is set, then replaced at once by the summary.
    const uint32_t count = mGen->getPathGroup().getPathType()->getSetCount();
    EXPECT_EQ(setShort(*mGen, did(), kPIDPathType, 1), uint32_t(kIOCSuccess));
    EXPECT_EQ(own(), 2);
    // The two extra sets are the 1 that was sent and the 2 that the summary writes over it. A
    // count of one more would mean that a step was skipped.
    EXPECT_EQ(mGen->getPathGroup().getPathType()->getSetCount(), count + 2);

    auto hold = [&] { return mGen->getPathGroup().getPathHold()->get(); };
    // The hold summary works like a logical AND: two held members still give false, and the wipe
    // as the last one turns it true.
    setBool(*mGen, colour.getDID(), kPIDPathHoldOn, true);
    setBool(*mGen, wash.getDID(), kPIDPathHoldOn, true);
    EXPECT_FALSE(hold());
    setBool(*mGen, wipeGroup.getDID(), kPIDPathHoldOn, true);
    EXPECT_TRUE(hold());

    // A set message without data still gets as far as the path type update, which has to check the
    // pointer itself and report the error. The answer code is left unchecked here.
    CFrameMsg bare;
    bare.mOpType = kIOCOpTypeSetParam;
    StdoutCapture out;
    mGen->processMsg(bare);
    EXPECT_NE(out.text().find("ERROR: Unexpected null data ptr in ::updatePathType"), std::string::npos);
}

TEST_F(BkgdGen, CustomActionsByTargetAndColour)
{
    const CDeviceID matte = mGen->getMatteGen().getDID();
    const CDeviceID colour1 = mGen->getMatteGen().getColour(1).getDID();
    std::stringstream stream;
    // Own state with mode 3: the wash-on, the wash and the wipe.
    CFrameMsg save = action(1, matte, 3, &stream);
    EXPECT_EQ(mGen->processMsg(save), uint32_t(kIOCSuccess));
    // The return pointer is untyped, so it must have been converted to CFrFeatureBase before it
    // lost its type. With several bases that address can differ from the address of the whole
    // object, and a reader casting it back relies on the base address.
    EXPECT_EQ(save.mReturnData, static_cast<void*>(static_cast<CFrFeatureBase*>(mGen.get())));
    EXPECT_EQ(save.mReturnType, kMsgReturnFeature);
    // Mode 3 picks the parts to write: the wash and the wipe are in the text and no colour is. The
    // copy/swap test below uses 0xF, which brings the colours too.
    EXPECT_NE(stream.str().find("WashGen"), std::string::npos);
    EXPECT_NE(stream.str().find("BkgdGenWipe"), std::string::npos);
    EXPECT_EQ(stream.str().find("MatteColor"), std::string::npos);

    // Colour 1 answers for itself; colour index 2 and other kinds get 0.
    std::stringstream colourStream;
    CFrameMsg toColour = action(1, colour1, 0, &colourStream);
    {
        StdoutCapture out;
        EXPECT_EQ(mGen->processMsg(toColour), uint32_t(kIOCSuccess));
    }
    EXPECT_EQ(toColour.mReturnData,
              static_cast<void*>(static_cast<CFrFeatureBase*>(&mGen->getMatteGen().getColour(1))));
    // Bits 8 to 11 of the ID hold the colour index. The mask clears them and 0x200 puts index 2
    // there, leaving the rest of the ID as it was for colour 1.
    CFrameMsg badColour = action(1, CDeviceID((colour1.getIDValue() & ~0xF00u) | 0x200u), 0, &colourStream);
    EXPECT_EQ(mGen->processMsg(badColour), uint32_t(kIOCFail));
    // The generator refuses an action aimed at its own ID, even with a good stream, because these
    // actions are addressed to the matte or to a colour.
    CFrameMsg otherKind = action(1, did(), 0, &colourStream);
    EXPECT_EQ(mGen->processMsg(otherKind), uint32_t(kIOCFail));
    // The target and the stream are both good here, so the code alone is what makes each action
    // fail.
    for (int16_t code : {3, 4, 5, 12, 16}) {
        CFrameMsg m = action(code, matte, 0, &stream);
        EXPECT_EQ(mGen->processMsg(m), uint32_t(kIOCFail)) << code;
    }
    // Action 6 needs a stream, and a null one has to end in a failure and not in a write.
    CFrameMsg noStream = action(6, matte, 0, nullptr);
    EXPECT_EQ(mGen->processMsg(noStream), uint32_t(kIOCFail));
}

TEST_F(BkgdGen, CopySwapTextPendingFlagsAndOneScratchRecall)
{
    BackgroundGen dest(kGen1, CFrameID());
    // One value is changed in each of the four parts, the wash-on switch, the wash, the wipe and
    // the colours, to match the four pending flags checked later.
    mGen->getMatteGen().getWashOn().set(true);
    mGen->getWashGen().getGainSoftness().set(0.25f);
    wipe().getRotationAngle().set(1.5f);
    mGen->getMatteGen().getColour(0).getHue().set(90.0f);
    std::stringstream stream;
    {
        StreamTarget live(true);
        // Save and load must use the same mode, since the mode decides which parts are in the text
        // and in the load.
        CFrameMsg save = action(1, mGen->getMatteGen().getDID(), 0xF, &stream);
        ASSERT_EQ(mGen->processMsg(save), uint32_t(kIOCSuccess));
    }
    {
        StreamTarget scratch(false);
        // Action 2 reads from the stream that action 1 filled. The destination is generator 1, so
        // the text of one generator has to load under another's ID.
        CFrameMsg load = action(2, dest.getMatteGen().getDID(), 0xF, &stream);
        ASSERT_EQ(dest.processMsg(load), uint32_t(kIOCSuccess));
    }
    EXPECT_TRUE(dest.isWashOnPending());
    EXPECT_TRUE(dest.areColoursPending());
    EXPECT_TRUE(dest.isWashPending());
    EXPECT_TRUE(dest.isWipePending());
    // The text went into the scratch register: the current values wait
    // for the recall, which takes each part once.
    EXPECT_FALSE(dest.getMatteGen().getWashOn().get());
    // 0.7 is the value of a new wipe. The 1.5 from the stream must not be visible before the
    // recall.
    EXPECT_FLOAT_EQ(dest.getWipeGen().getRotationAngle().get(), 0.7f);
    {
        StdoutCapture out;
        dest.recallFromScratch();
    }
    EXPECT_FALSE(dest.isWashOnPending() || dest.areColoursPending() || dest.isWashPending() || dest.isWipePending());
    EXPECT_TRUE(dest.getMatteGen().getWashOn().get());
    EXPECT_FLOAT_EQ(dest.getWashGen().getGainSoftness().get(), 0.25f);
    EXPECT_FLOAT_EQ(dest.getWipeGen().getRotationAngle().get(), 1.5f);
    EXPECT_FLOAT_EQ(dest.getMatteGen().getColour(0).getHue().get(), 90.0f);
    // The scratch register still holds 1.5 and true. The flags are cleared, so a second recall
    // must leave these new values alone. If a flag had stayed set, the old text would come back
    // over them.
    dest.getWipeGen().getRotationAngle().set(2.0f);
    dest.getMatteGen().getWashOn().set(false);
    dest.recallFromScratch();
    EXPECT_FLOAT_EQ(dest.getWipeGen().getRotationAngle().get(), 2.0f);
    EXPECT_FALSE(dest.getMatteGen().getWashOn().get());

    // Notifications 7, 11 and 15 on their own.
    std::stringstream line("true\n");
    {
        StreamTarget scratch(false);
        // Action 7 reads just the wash-on switch from one line of text. It sets the same pending
        // flag as the full load and leaves the current value alone.
        CFrameMsg read = action(7, dest.getMatteGen().getDID(), 0, &line);
        EXPECT_EQ(dest.processMsg(read), uint32_t(kIOCSuccess));
    }
    EXPECT_TRUE(dest.isWashOnPending());
    // Action 13 takes the switch out of the scratch register and needs no stream. It turns the
    // false set above into true and clears the flag, so the same step cannot apply twice.
    CFrameMsg recallWashOn = action(13, dest.getMatteGen().getDID(), 0, nullptr);
    EXPECT_EQ(dest.processMsg(recallWashOn), uint32_t(kIOCSuccess));
    EXPECT_TRUE(dest.getMatteGen().getWashOn().get());
    EXPECT_FALSE(dest.isWashOnPending());
    std::stringstream wipeText;
    {
        StreamTarget live(true);
        // Action 10 writes the wipe alone, 11 loads it into the scratch register and 15 recalls
        // it. The source still has 1.5 and the destination 2.0, so the last check shows the whole
        // trip.
        CFrameMsg wipeSave = action(10, mGen->getMatteGen().getDID(), 0, &wipeText);
        EXPECT_EQ(mGen->processMsg(wipeSave), uint32_t(kIOCSuccess));
    }
    {
        StreamTarget scratch(false);
        CFrameMsg wipeLoad = action(11, dest.getMatteGen().getDID(), 0, &wipeText);
        EXPECT_EQ(dest.processMsg(wipeLoad), uint32_t(kIOCSuccess));
    }
    EXPECT_TRUE(dest.isWipePending());
    CFrameMsg recallWipe = action(15, dest.getMatteGen().getDID(), 0, nullptr);
    EXPECT_EQ(dest.processMsg(recallWipe), uint32_t(kIOCSuccess));
    EXPECT_FALSE(dest.isWipePending());
    EXPECT_FLOAT_EQ(dest.getWipeGen().getRotationAngle().get(), 1.5f);
}

TEST_F(BkgdGen, RegisterOpsLabelAndUnsupportedTypes)
{
    const CEMemReg reg7{7, 0};
    wipe().getRotationAngle().set(3.0f);
    mGen->getWashGen().getGainSoftness().set(0.1f);
    mGen->learnRegister(CEMemLearnRequest::learn(reg7, false));
    // The values must change between learn and recall, or a recall that did nothing would pass as
    // well.
    wipe().getRotationAngle().set(0.0f);
    mGen->getWashGen().getGainSoftness().set(0.9f);
    mGen->recallRegister(reg7);
    EXPECT_FLOAT_EQ(wipe().getRotationAngle().get(), 3.0f);
    EXPECT_FLOAT_EQ(mGen->getWashGen().getGainSoftness().get(), 0.1f);
    mGen->workingBuffer(1);
    // The angle is changed between the two calls to show that the second one keeps the current
    // value and brings back no older one.
    wipe().getRotationAngle().set(-1.0f);
    mGen->workingBuffer(3);
    EXPECT_FLOAT_EQ(wipe().getRotationAngle().get(), -1.0f);

    std::string label;
    mGen->getLabel(label);
    EXPECT_EQ(label, "BkgdGen wb:1 log:1");
    EXPECT_EQ(mGen->getSublevelType(), 5);

    // An op type the generator does not handle gets its own answer code, apart from the plain
    // failure of a bad action, along with an error text.
    CFrameMsg unknown;
    unknown.mOpType = kIOCOpTypeNVSave;
    StdoutCapture out;
    EXPECT_EQ(mGen->processMsg(unknown), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_NE(out.text().find("ERROR: ::processMsg() called with un-supported optype."), std::string::npos);
}

// ---- in the resource manager's tree ----

class BkgdGenTree : public ::testing::Test {
protected:
    BkgdGenTree()
    {
        // The simulated hardware goes in before the tree is built, so the tree finds it in place
        // during construction.
        mHardware.install();
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    // The root is torn down here and not by the member destructors, so that the output of its
    // teardown falls inside the capture.
    ~BkgdGenTree() override
    {
        StdoutCapture out;
        mRoot.reset();
    }
    // The pointer is used without a check, so the index must be that of a generator the tree has.
    BackgroundGen& gen(int g) { return *mRoot->getBackgroundGen(g); }
    // Both the device ID and the frame ID of the target are filled in, since these messages are
    // delivered at the root and must find their way down. The caller adds the arguments for the op
    // type.
    CFrameMsg toGen(int g, uint32_t opType)
    {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mTargetDID = gen(g).CFrFeatureBase::getDID();
        msg.mTargetFID = gen(g).getFrameID();
        msg.mRouteLocal = 1;
        return msg;
    }
    // The hardware and the drive are declared before the root, so they are built earlier and
    // destroyed later than the tree.
    sim::FrameHardware mHardware;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(BkgdGenTree, SuitesAndTextureEventsThroughTheRoot)
{
    BackgroundGen& g1 = gen(1);
    EXPECT_TRUE(g1.isReleased());
    // Held by pointer so the capture can be ended in mid-test, once its text has been read.
    auto out = std::make_unique<StdoutCapture>();
    std::vector<uint32_t> answers;
    // Keeps each answer in order, so the two assignments can be compared as one list, and returns
    // the latest for a direct check.
    auto send = [&](CFrameMsg& m) {
        answers.push_back(mRoot->deliver(m));
        return answers.back();
    };
    // Assigned twice to suite 1: the sublevel is assigned once (this tree
    // has no suite level, so the sublevel reports each assignment).
    auto assigns = std::make_unique<StdoutCapture>();
    for (int i = 0; i < 2; ++i) {
        CFrameMsg assign = toGen(1, kIOCOpTypeSuiteAssignment);
        assign.mArg[0] = 1;
        send(assign);
    }
    const std::string assignText = assigns->text();
    assigns.reset();
    EXPECT_EQ(answers, (std::vector<uint32_t>{kIOCSuccess, kIOCSuccess}));
    // The second search starts just past the first match. Finding nothing there proves that the
    // repeated assignment did not reach the sublevel again, although both messages were answered
    // with success.
    const size_t first = assignText.find("CEMemSublevel::suiteAssign()");
    EXPECT_NE(first, std::string::npos) << assignText;
    EXPECT_EQ(assignText.find("CEMemSublevel::suiteAssign()", first + 1), std::string::npos) << assignText;
    EXPECT_FALSE(g1.isReleased());
    EXPECT_EQ(g1.getAssignedSuite(), 1u);
    // Suite 2 is refused, and the refusal must leave the earlier suite 1 in place and not release
    // the generator.
    CFrameMsg bad = toGen(1, kIOCOpTypeSuiteAssignment);
    bad.mArg[0] = 2;
    EXPECT_NE(send(bad), uint32_t(kIOCSuccess));
    EXPECT_EQ(g1.getAssignedSuite(), 1u);
    CFrameMsg release = toGen(1, kIOCOpTypeLogicalDIDAssigned);
    EXPECT_EQ(send(release), uint32_t(kIOCSuccess));
    EXPECT_TRUE(g1.isReleased());

    // For this op type mArg[1] says ready and mArg[2] gives the suite, so this assigns suite 0.
    // The next message leaves both arguments at their defaults and releases the generator again.
    CFrameMsg ready = toGen(1, kIOCOpTypeIOCReadySet);
    ready.mArg[1] = 1;
    ready.mArg[2] = 0;
    send(ready);
    EXPECT_FALSE(g1.isReleased());
    EXPECT_EQ(g1.getAssignedSuite(), 0u);
    CFrameMsg notReady = toGen(1, kIOCOpTypeIOCReadySet);
    send(notReady);
    EXPECT_TRUE(g1.isReleased());
    // A ready message with a bad suite must change nothing. The generator starts released, so a
    // partly applied message would show.
    CFrameMsg badReady = toGen(1, kIOCOpTypeIOCReadySet);
    badReady.mArg[1] = 1;
    badReady.mArg[2] = 7;
    EXPECT_NE(send(badReady), uint32_t(kIOCSuccess));
    EXPECT_TRUE(g1.isReleased());
    const std::string text = out->text();
    out.reset();
    EXPECT_NE(text.find("bad suite 7"), std::string::npos) << text;

    // Texture events as panel bytes, decoded, through op 8.
    BackgroundGen& g0 = gen(0);
    g0.getWipeGen().getSource().set(33);
    CpiEventData learn = event(64, g0.CFrFeatureBase::getDID(), {4});
    // The buffer is sized from the payload size before writing. The generator then gets the event
    // rebuilt from those bytes, so the coding in both directions is tested along with the routing.
    std::vector<uint8_t> bytes(learn.getPayloadSize());
    learn.streamDataOut(bytes.data(), uint32_t(bytes.size()));
    CpiEventData decoded;
    decoded.streamDataIn(bytes.data(), uint32_t(bytes.size()));
    CFrameMsg ev = toGen(0, kIOCOpTypeEvent);
    ev.mDataType = kMsgDataEventData;
    ev.mEventData = &decoded;
    send(ev);
    EXPECT_EQ(g0.getTextureMem().getRegister(4).mSource, 33);
    // Register 4 of the other generator stays at 0, so the event reached only its target and the
    // two memories are separate.
    EXPECT_EQ(gen(1).getTextureMem().getRegister(4).mSource, 0);
    CFrameMsg noData = toGen(0, kIOCOpTypeEvent);
    auto evOut = std::make_unique<StdoutCapture>();
    const uint32_t noDataAnswer = send(noData);
    const std::string evText = evOut->text();
    evOut.reset();
    // Events have a success code of their own, kIOCEventSuccess, so the missing data is checked
    // against that one and not against kIOCSuccess.
    EXPECT_NE(noDataAnswer, uint32_t(kIOCEventSuccess));
    EXPECT_NE(evText.find("Unexpected null data ptr"), std::string::npos) << evText;
}

}  // namespace
