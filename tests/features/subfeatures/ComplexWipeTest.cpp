// The complex wipe and its generator inside a real M/E: construction and
// the set rules, aspect changes, wipe memories, register operations and
// groups, register XML and header, copy/swap text, and the generator's
// E-MEM answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using W = CFrFeatureComplexWipe;

// The low bits carry the M/E's number: WorkBufferTable ORs 0 to 10 into this value, and number 0
// gives the label "MEwb:1".
constexpr uint32_t kME1 = 0x02000000u;
// Registers 5, 7 and 8 stand for ordinary stored registers. kScratch is the one copy/swap recalls
// from, and a recall from it counts as a set where one from an ordinary register clears the set
// count.
const CEMemReg kReg5{5, 0}, kReg7{7, 0}, kReg8{8, 0}, kScratch{kRegScratch, 0};

// A wipe and its generator are reached through the M/E that holds them, so each test builds a
// whole M/E. The references from wipe() and gen() are good only while the Fixture lives.
struct Fixture {
    explicit Fixture(uint32_t did = kME1) : me(new CFrFeatureME(CDeviceID(did), CFrameID())) {}
    W& wipe(int w = 0) { return *me->getComplexWipe(w); }
    CFrFeatureComplexWipeGen& gen(int w = 0) { return *me->getComplexWipeGen(w); }
    std::unique_ptr<CFrFeatureME> me;
};

// Every parameter's current value as text, in the object's order.
std::vector<std::string> values(W& wipe)
{
    // Adds exactly one entry per parameter, so the result can be indexed by eParam; other tests
    // rely on that when they pick single entries out of it.
    std::vector<std::string> out;
    for (int p = 0; p < W::kNumParams; ++p) {
        std::ostringstream text;
        const auto e = W::eParam(p);
        // Each typed accessor gives null for a parameter of another type, so the three tests sort
        // out the type. Bools print as 1 or 0, and floats with the stream's default six digits, so
        // a smaller difference between two floats would not show.
        if (wipe.boolParam(e)) text << wipe.boolParam(e)->get();
        if (wipe.shortParam(e)) text << wipe.shortParam(e)->get();
        if (wipe.floatParam(e)) text << wipe.floatParam(e)->get();
        out.push_back(text.str());
    }
    return out;
}

// Moves every parameter off its default (within its range).
void changeAll(W& wipe, int step = 1)
{
    // Step 1 and step 2 give different numbers, so a test can store one set of values and then
    // move away from it. The numbers start from the factory default, not the current value, so
    // repeating a step gives the same shorts and floats again.
    for (int p = 0; p < W::kNumParams; ++p) {
        const auto e = W::eParam(p);
        // Bools flip from their current value, unlike the numbers below: two calls in a row bring
        // them back. Comparing whole value lists therefore depends on how many calls lie between
        // them.
        if (auto* b = wipe.boolParam(e)) b->set(!b->get());
        // A default already at the maximum has no room above it, so the value starts from the
        // minimum instead: step 1 gives the minimum itself, step 2 one more. Otherwise the step is
        // added, as 179 to 180 for the texture source.
        if (auto* s = wipe.shortParam(e)) s->set(int16_t(s->getFactoryDefault() == s->getMax() ? s->getMin() + step - 1
                                                                                              : s->getFactoryDefault() + step));
        // Same choice for floats: the mix ratio goes from 0.2 to 0.325 with step 1 and to 0.45
        // with step 2, while a default at its maximum gives 0.25 or 0.5.
        if (auto* f = wipe.floatParam(e)) f->set(f->getFactoryDefault() == f->getMax() ? 0.25f * float(step)
                                                                                         : f->getFactoryDefault() + 0.125f * float(step));
    }
}

// The event carries the wipe's own identifier, which it needs to be accepted; WipeMemories shows
// that one with another wipe's identifier is ignored.
void sendEvent(W& wipe, uint16_t event, std::vector<uint8_t> data)
{
    CpiEventData ev(event, wipe.getDID());
    // With no bytes setData is not called at all, so the empty case tests an event that never had
    // data.
    if (!data.empty()) ev.setData(data.data(), data.size());
    wipe.enjoyEvent(&ev);
}

// The first argument is 1 for 4:3 and 0 for 16:9. The second is the kind of change: 0 switches the
// range, 1 also converts the position, 2 resets it, and 3 is not a legal kind.
CFrameMsg aspectMsg(bool fourByThree, int16_t type)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeAspectRatioChange;
    msg.mArg[0] = fourByThree ? 1 : 0;
    msg.mArg[1] = uint16_t(type);
    return msg;
}

std::string captureCout(const std::function<void()>& f)
{
    testsupport::StdoutCapture capture;
    f();
    // Text still in the stream's buffer must be pushed out before the capture is read, or the end
    // of a message could be missing.
    std::cout.flush();
    return capture.text();
}

TEST(ComplexWipe, ConstructionRegistrationAndTheSetRules)
{
    Fixture f;
    W& wipe = f.wipe(1);
    EXPECT_EQ(wipe.getIndex(), 1u);
    EXPECT_STREQ(wipe.getName(), "CFrFeatureComplexWipe");
    EXPECT_EQ(wipe.getRegName(), "ComplexWipe");
    EXPECT_EQ(wipe.shortParam(W::kPositionerMode)->get(), 2);
    EXPECT_EQ(wipe.shortParam(W::kPattern)->get(), 0);
    EXPECT_EQ(wipe.shortParam(W::kTextureSource)->get(), 179);
    EXPECT_FLOAT_EQ(wipe.floatParam(W::kTextureMixRatio)->get(), 0.2f);
    EXPECT_EQ(wipe.param(W::kRepeatsHorizontal).getDataType(), uint32_t(kParamTypeInt16));
    EXPECT_EQ(wipe.param(W::kSplitOffsetValue).getDataType(), uint32_t(kParamTypeSPercent));
    EXPECT_EQ(wipe.param(W::kPositionerHoriz).getDataType(), uint32_t(kParamTypeScreenUnit));

    // The positioner starts in 16:9.
    EXPECT_FLOAT_EQ(wipe.positioner(0).getMax(), 64.0f);
    EXPECT_FLOAT_EQ(wipe.positioner(1).getMin(), -36.0f);
    EXPECT_FLOAT_EQ(wipe.positioner(0).get(), 0.0f);

    // Forty parameters in the M/E's registry, the wipe their owner and the
    // target of its events.
    ObjMap& registry = f.me->getObjMap();
    const uint32_t did = wipe.getDID().getIDValue();
    ASSERT_EQ(W::registrationOrder().size(), 40u);
    EXPECT_EQ(W::registrationOrder().front(), kPIDWipeAspectOn);
    EXPECT_EQ(W::registrationOrder()[3], kPIDWipeRotationMode);
    EXPECT_EQ(W::registrationOrder()[37], kPIDWipeSplitOffsetValue);
    EXPECT_EQ(W::registrationOrder().back(), kPIDMESplitLayeredAssign);
    // The PID alone does not name a parameter: the registry is asked with PID and device together,
    // so the wipe's own identifier has to go with each lookup.
    for (uint16_t pid : W::registrationOrder()) EXPECT_NE(registry.find(pid, did, 0), nullptr) << pid;
    EXPECT_EQ(registry.findEventObj(did), &wipe);

    // The path groups' identifiers: summary 5, then 0, 1, 2, 4, 3.
    const uint32_t indices[] = {0, 1, 2, 4, 3};
    EXPECT_EQ(wipe.getPathGroup().getDID(), CDeviceID::makeWipeGenPathID(wipe.getDID(), 5));
    for (int g = 0; g < W::kNumValueGroups; ++g)
        EXPECT_EQ(wipe.getValuePathGroup(W::eGroup(g)).getDID(),
                  CDeviceID::makeWipeGenPathID(wipe.getDID(), indices[g]));

    // Wrap and clamp.
    struct Row {
        W::eParam param;
        int16_t from, to, expected;
    };
    // Wrapping parameters jump to the other end: pattern 5 set to 61 gives 0 and to -1 gives 60,
    // and modulation type 2 set to 4 gives 0. From the minimum, though, pattern 0 set to 61 stops
    // at 60. Clamping ones stop at the limit: stretch 17 gives 16 and texture length 0 gives 1.
    const Row rows[] = {
        {W::kPattern, 5, 61, 0},           {W::kPattern, 5, -1, 60},
        {W::kPattern, 0, 61, 60},          {W::kTextureHStretch, 6, 17, 16},
        {W::kTextureLengthA, 5, 0, 1},     {W::kTextureSource, 179, 256, 255},
        {W::kRepeatsVertical, 1, 51, 50},  {W::kModulationType, 2, 4, 0},
    };
    for (const Row& row : rows) {
        auto* p = wipe.shortParam(row.param);
        // The starting value has to be set first, because the outcome of a wrap depends on it: 61
        // gives 0 coming from 5 but 60 coming from 0.
        p->set(row.from);
        p->set(row.to);
        EXPECT_EQ(p->get(), row.expected) << wipe.param(row.param).getName();
    }
    // Floats clamp here: 3.0 ends at the maximum of 1.0.
    wipe.floatParam(W::kAspectRatio)->set(3.0f);
    EXPECT_FLOAT_EQ(wipe.floatParam(W::kAspectRatio)->get(), 1.0f);

    // A panel set through the M/E's registry reaches the parameter.
    CPISetData set(kPIDWipePattern, did, kSetCmdAbs, false);
    set.setInt16(12);
    registry.processSetMessage(&set);
    EXPECT_EQ(wipe.shortParam(W::kPattern)->get(), 12);
}

TEST(ComplexWipe, AspectRatioChanges)
{
    Fixture f;
    W& wipe = f.wipe();
    auto& h = wipe.positioner(0);
    auto& v = wipe.positioner(1);
    // Both positions are half of their 16:9 maximum, 32 of 64 and 18 of 36. Conversion keeps that
    // share, so 4:3 gives 8 of 16 and 6 of 12, a factor of a quarter across and a third down.
    h.set(32.0f);
    v.set(18.0f);
    CFrameMsg to43 = aspectMsg(true, 1);
    // Mended: the change is made, so the message succeeds.
    EXPECT_EQ(wipe.processMsg(to43), uint32_t(kIOCSuccess));
    EXPECT_FLOAT_EQ(h.get(), 8.0f);
    EXPECT_FLOAT_EQ(v.get(), 6.0f);
    EXPECT_FLOAT_EQ(h.getMax(), 16.0f);
    EXPECT_FLOAT_EQ(v.getMax(), 12.0f);
    CFrameMsg to169 = aspectMsg(false, 1);
    wipe.processMsg(to169);
    EXPECT_FLOAT_EQ(h.get(), 32.0f);
    // The tolerance leaves room for rounding on the way to 4:3 and back.
    EXPECT_NEAR(v.get(), 18.0f, 1e-4);

    // Type 0 switches the range only; type 2 resets.
    h.set(40.0f);
    CFrameMsg switchOnly = aspectMsg(true, 0);
    wipe.processMsg(switchOnly);
    EXPECT_FLOAT_EQ(h.get(), 40.0f);
    EXPECT_FLOAT_EQ(h.getMax(), 16.0f);
    CFrameMsg reset = aspectMsg(true, 2);
    wipe.processMsg(reset);
    EXPECT_FLOAT_EQ(h.get(), 0.0f);
    EXPECT_FLOAT_EQ(v.get(), 0.0f);

    // Type 3: the message, nothing changes.
    h.set(5.0f);
    // The message asks for 16:9 while the wipe is in 4:3, so a maximum still at 16 afterwards
    // shows that the illegal kind is refused before the range is touched.
    CFrameMsg bad = aspectMsg(false, 3);
    const std::string text = captureCout([&] { wipe.processMsg(bad); });
    EXPECT_EQ(text, "CFrFeatureComplexWipe::changeAspectRatio(): illegal aspect ratio change type '3'!\n");
    EXPECT_FLOAT_EQ(h.get(), 5.0f);
    EXPECT_FLOAT_EQ(h.getMax(), 16.0f);

    // The M/E hands the message to its four wipes.
    f.wipe(3).positioner(0).set(32.0f);
    CFrameMsg viaME = aspectMsg(false, 1);
    f.me->processMsg(viaME);
    EXPECT_FLOAT_EQ(f.wipe(3).positioner(0).getMax(), 64.0f);
}

TEST(ComplexWipe, WipeMemories)
{
    Fixture f;
    W& wipe = f.wipe();
    const std::vector<std::string> defaults = values(wipe);

    // Mended: a memory never stored recalls the defaults.
    changeAll(wipe);
    ASSERT_NE(values(wipe), defaults);
    // The slot is in the second of two data bytes; here it is slot 0, into which nothing has been
    // stored.
    sendEvent(wipe, W::kEIDWipeMemoryRecall, {0, 0});
    EXPECT_EQ(values(wipe), defaults);

    changeAll(wipe, 1);
    const std::vector<std::string> stored = values(wipe);
    sendEvent(wipe, W::kEIDWipeMemoryStore, {0, 2});
    // Storing copies the current values and leaves them as they were.
    EXPECT_EQ(values(wipe), stored);
    changeAll(wipe, 2);
    ASSERT_NE(values(wipe), stored);
    const std::vector<std::string> changed = values(wipe);

    // Slot 5, short data and no data: nothing happens.
    sendEvent(wipe, W::kEIDWipeMemoryRecall, {0, 5});
    // A single byte is too short to name a slot, even though slot 2 has been stored by now; it
    // must not be read as that slot.
    sendEvent(wipe, W::kEIDWipeMemoryRecall, {2});
    sendEvent(wipe, W::kEIDWipeMemoryRecall, {});
    sendEvent(wipe, W::kEIDWipeMemoryStore, {0, 5});
    EXPECT_EQ(values(wipe), changed);

    // Through the generator as through the wipe.
    CpiEventData ev(W::kEIDWipeMemoryRecall, wipe.getDID());
    const uint8_t slot[] = {0, 2};
    ev.setData(slot, 2);
    // The generator hands the event on to its wipe, so the result is the same as sending it there
    // directly.
    f.gen().enjoyEvent(&ev);
    EXPECT_EQ(values(wipe), stored);
    // Another wipe's identifier is not ours.
    changeAll(wipe, 2);
    CpiEventData other(W::kEIDWipeMemoryRecall, f.wipe(1).getDID());
    other.setData(slot, 2);
    wipe.enjoyEvent(&other);
    EXPECT_EQ(values(wipe), changed);
}

TEST(ComplexWipe, RegisterOperationsAndGroups)
{
    Fixture f;
    W& wipe = f.wipe();
    CSublevelFeatureIface& emem = f.gen().getEMemPart();
    changeAll(wipe, 1);
    // The path type is not among the values() entries, so it is set and checked on its own to show
    // that the path groups are learned and recalled too.
    wipe.getValuePathGroup(W::kGroupMix).getPathType()->set(2);
    const std::vector<std::string> learned = values(wipe);
    emem.learnRegister(CEMemLearnRequest::learn(kReg5, false));
    changeAll(wipe, 2);
    wipe.getValuePathGroup(W::kGroupMix).getPathType()->set(3);
    // The assignment was 0 when register 5 was learned. Setting it to 1 now lets the two recalls
    // below be told apart: the E-MEM recall leaves the 1, and the assignments' own operation
    // brings the 0 back.
    wipe.getLayeredSplitAssign().set(1);
    emem.recallRegister(kReg5);
    EXPECT_EQ(values(wipe), learned);
    EXPECT_EQ(wipe.getValuePathGroup(W::kGroupMix).getPathType()->get(), 2);
    // The partition assignments are the M/E's to recall.
    EXPECT_EQ(wipe.getLayeredSplitAssign().get(), 1);
    wipe.splitAssignOps().recallRegister(kReg5);
    EXPECT_EQ(wipe.getLayeredSplitAssign().get(), 0);

    // The wipe group's first part only: aspect, rotation, positioner,
    // pattern and the summary; the rest keeps its values.
    changeAll(wipe, 2);
    auto* positionerType = wipe.getValuePathGroup(W::kGroupPositioner).getPathType();
    const int16_t learnedType = positionerType->registerValue(kReg5);
    // Picks a type that surely differs from the learned one, so that a recall or its absence can
    // be seen.
    positionerType->set(int16_t(learnedType == 1 ? 2 : 1));
    const int16_t changedType = positionerType->get();
    const std::vector<std::string> before = values(wipe);
    // Mask 0x10 limits the recall to the group's first part; the mask 0 used further down recalls
    // the path groups and the remaining wipe parameters as well.
    const uint16_t firstOnly = 0x10;
    wipe.recallWipeGroup(kReg5, &firstOnly);
    const std::vector<std::string> after = values(wipe);
    // The same eleven parameters, in the same order, make up the first line of the wipe group's
    // copy/swap text.
    const W::eParam firstPart[] = {W::kAspectOn, W::kAspectRatio, W::kRotationOn, W::kRotationMode,
                                   W::kRotationAngle, W::kRotationMagnitude, W::kRotationSpeed, W::kPositionerMode,
                                   W::kPositionerHoriz, W::kPositionerVert, W::kPattern};
    for (int p = 0; p < W::kNumParams; ++p) {
        const bool recalled = std::find(std::begin(firstPart), std::end(firstPart), W::eParam(p)) != std::end(firstPart);
        // Each parameter is checked one way or the other: those in the list must have the learned
        // value and the rest the value from just before, so a recall that reaches too far fails as
        // well.
        EXPECT_EQ(after[size_t(p)], recalled ? learned[size_t(p)] : before[size_t(p)]) << p;
    }
    // The positioner's values belong to the first part, but its path type does not and needs the
    // full mask.
    EXPECT_EQ(positionerType->get(), changedType);
    const uint16_t all = 0;
    wipe.recallWipeGroup(kReg5, &all);
    EXPECT_EQ(positionerType->get(), learnedType);
    // values() holds text, so the learned modulation type is turned back into a number; eParam
    // serves as the index.
    EXPECT_EQ(wipe.shortParam(W::kModulationType)->get(), std::stoi(learned[W::kModulationType]));

    // The texture group from 1003 counts one set; from register 7 it clears
    // the changed flags.
    auto* stretch = wipe.shortParam(W::kTextureHStretch);
    const uint32_t sets = stretch->getSetCount();
    wipe.recallTextureGroup(kScratch);
    // Recalling from scratch counts as one more set, where the recall from register 7 below takes
    // the count back to 0 and clears the changed flag.
    EXPECT_EQ(stretch->getSetCount(), sets + 1);
    stretch->set(9);
    wipe.recallTextureGroup(kReg7);
    EXPECT_FALSE(stretch->isChanged());
    EXPECT_EQ(stretch->getSetCount(), 0u);
    // The copy/swap completion hook recalls it from 1003.
    stretch->setRegisterValue(kScratch, 11);
    wipe.recallFromScratch();
    EXPECT_EQ(stretch->get(), 11);

    // A scratch recall of the assignments counts; another clears.
    wipe.getSplitAssign().setRegisterValue(kScratch, 1);
    const uint32_t assignSets = wipe.getSplitAssign().getSetCount();
    wipe.splitAssignOps().recallRegister(kScratch);
    EXPECT_EQ(wipe.getSplitAssign().get(), 1);
    EXPECT_EQ(wipe.getSplitAssign().getSetCount(), assignSets + 1);
    wipe.splitAssignOps().recallRegister(kReg7);
    EXPECT_EQ(wipe.getSplitAssign().getSetCount(), 0u);

    // Working-buffer modes through the generator: 3 and 4 change nothing,
    // 5 reaches the wipe.
    wipe.shortParam(W::kPattern)->set(33);
    // Mode 1 puts pattern 33 into the working buffer. The 34 that follows must survive modes 3, 4
    // and -1, and mode 5 then brings the 33 back.
    emem.workingBuffer(1);
    wipe.shortParam(W::kPattern)->set(34);
    emem.workingBuffer(3);
    emem.workingBuffer(4);
    emem.workingBuffer(-1);
    EXPECT_EQ(wipe.shortParam(W::kPattern)->get(), 34);
    emem.workingBuffer(5);
    EXPECT_EQ(wipe.shortParam(W::kPattern)->get(), 33);
}

// The element names of a node's children, in order.
std::vector<std::string> childNames(CNVXmlNodeRef node)
{
    std::vector<std::string> names;
    for (pugi::xml_node child : node.node().children()) names.push_back(child.name());
    return names;
}

TEST(ComplexWipe, RegisterXmlAndHeader)
{
    Fixture f;
    W& wipe = f.wipe();
    changeAll(wipe, 1);
    f.gen().getEMemPart().learnRegister(CEMemLearnRequest::learn(kReg7, false));
    const std::vector<std::string> learned = values(wipe);
    {
        teregtest::Document doc;
        // writeRegisterXml() takes no register argument: the one to write is named by this object
        // for as long as it lives. The document must therefore be written within its scope.
        teregtest::TargetRegister target(7);
        wipe.writeRegisterXml(doc.element());
        // Two path groups come first and four follow the parameters, the same six that the
        // copy/swap text writes.
        std::vector<std::string> expected = {"KF_PathGrp", "KF_PathGrp"};
        for (int i = 0; i < W::kNumParams; ++i) {
            const uint16_t pid = W::registrationOrder()[size_t(i)];
            const bool position = pid == kPIDWipePositionerHoriz || pid == kPIDWipePositionerVert;
            bool intrp = false;
            // The registration order holds PIDs, not eParam numbers, so the parameter is searched
            // by its PID to learn whether it is a float.
            for (int p = 0; p < W::kNumParams; ++p)
                if (wipe.param(W::eParam(p)).getPID() == pid) intrp = wipe.floatParam(W::eParam(p)) != nullptr;
            // The position test comes first because the two positioner values have an element name
            // of their own, DRegIntrp, which must win over the one for floats. Bools and shorts
            // both give RegParam.
            expected.push_back(position ? "DRegIntrp" : intrp ? "RegIntrp" : "RegParam");
        }
        for (int i = 0; i < 4; ++i) expected.push_back("KF_PathGrp");
        EXPECT_EQ(childNames(doc.element()), expected);

        // Read back into register 8.
        teregtest::TargetRegister other(8);
        wipe.readRegisterXml(doc.element());
        changeAll(wipe, 2);
        wipe.recallRegister(kReg8);
        EXPECT_EQ(values(wipe), learned);
    }
    {
        // Out-of-range text loads the default.
        teregtest::Document doc;
        teregtest::TargetRegister target(8);
        // 42 is legal and kept. 999 is above the maximum of 255 and gives the default 179, not the
        // 255 that set() would clamp it to. "x" is no number and gives the default 1.
        doc.append("<RegParam name=\"WipePattern\" datatype=\"State\">42</RegParam>"
                   "<RegParam name=\"WipeTextureSource\" datatype=\"State\">999</RegParam>"
                   "<RegParam name=\"WipeRepeatsVertical\" datatype=\"Int16\">x</RegParam>");
        const std::string printed = captureCout([&] { wipe.readRegisterXml(doc.element()); });
        wipe.recallRegister(kReg8);
        EXPECT_EQ(wipe.shortParam(W::kPattern)->get(), 42);
        EXPECT_EQ(wipe.shortParam(W::kTextureSource)->get(), 179);
        EXPECT_EQ(wipe.shortParam(W::kRepeatsVertical)->get(), 1);
        EXPECT_NE(printed.find("Outranger"), std::string::npos);
    }
    {
        // The header: an empty section at defaults, an element for a set
        // assignment, and a missing section resets.
        teregtest::Document doc;
        teregtest::TargetRegister target(7);
        wipe.saveRegisterHeader(doc.element());
        // The section is written even when there is nothing to put in it, which the next check
        // confirms by finding no children.
        ASSERT_EQ(childNames(doc.element()), std::vector<std::string>{"ComplexWipe"});
        EXPECT_TRUE(doc.element().node().first_child().children().begin() ==
                    doc.element().node().first_child().children().end());
        wipe.getLayeredSplitAssign().setRegisterValue(kReg7, 1);
        teregtest::Document doc2;
        wipe.saveRegisterHeader(doc2.element());
        EXPECT_NE(doc2.text().find("MESplitLayeredAssign"), std::string::npos);
        // Back to 0 first, so that the 1 found after loading can come only from the document.
        wipe.getLayeredSplitAssign().setRegisterValue(kReg7, 0);
        wipe.loadRegisterHeader(doc2.element());
        EXPECT_EQ(wipe.getLayeredSplitAssign().registerValue(kReg7), 1);
        teregtest::Document empty;
        // A document without the section sets the assignment back to 0 instead of leaving the 1
        // that was just loaded.
        wipe.loadRegisterHeader(empty.element());
        EXPECT_EQ(wipe.getLayeredSplitAssign().registerValue(kReg7), 0);
    }
    {
        // Through the generator: one "obj" node of the wipe.
        teregtest::Document doc;
        teregtest::TargetRegister target(7);
        f.gen().getEMemPart().writeRegisterXml(doc.element());
        EXPECT_EQ(childNames(doc.element()), std::vector<std::string>{"ComplexWipe"});
    }
}

// Mask 1 selects the wipe group and 2 the texture group; 0 writes nothing unless the mode is 16,
// which writes the whole wipe. Both are members of the wipe and stay set after the call, so a
// readText() that follows must set its own.
std::string writeText(W& wipe, uint16_t mask, uint32_t mode)
{
    std::ostringstream out;
    wipe.mValueA = mask;
    wipe.mValueB = mode;
    wipe.writeText(out);
    return out.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline() drops the line ends, and a final newline adds no empty line, so back() is the last
    // real line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ComplexWipe, CopySwapText)
{
    Fixture f;
    W& wipe = f.wipe();
    {
        // With a live stream the text holds the current values; the block with register 7 further
        // down shows what happens without it.
        teregtest::LiveStream live;
        const std::vector<std::string> wipeGroup = lines(writeText(wipe, 1, 0));
        ASSERT_FALSE(wipeGroup.empty());
        // Eleven fields from aspect on to pattern. The 2 in eighth place is the positioner mode's
        // default.
        EXPECT_EQ(wipeGroup[0], "false\t0\tfalse\t0\t0\t0\t0\t2\t0\t0\t0");
        size_t sections = 0;
        // rfind() with position 0 tests only the start of the line, and the bool it gives adds 1
        // or 0.
        for (const std::string& line : wipeGroup) sections += line.rfind("SECTION", 0) == 0;
        EXPECT_EQ(sections, 12u);  // six path groups and their curves

        const std::vector<std::string> texture = lines(writeText(wipe, 2, 0));
        ASSERT_FALSE(texture.empty());
        EXPECT_EQ(texture.front().rfind("SECTION\tKF_PathGrp", 0), 0u);
        EXPECT_EQ(texture.back(), "false\t0\tfalse\t6\t3\t0\t5\t0\t0.2\t179");
        EXPECT_EQ(writeText(wipe, 0, 0), "");

        // Written with 16, read back whole with 17.
        changeAll(wipe, 1);
        wipe.getLayeredSplitAssign().set(1);
        const std::vector<std::string> changed = values(wipe);
        const std::string text = writeText(wipe, 0, 16);
        // Moves everything, the assignment included, away from the text just written, so equal
        // values afterwards must have been read from it.
        changeAll(wipe, 2);
        wipe.getLayeredSplitAssign().set(0);
        std::istringstream in(text);
        wipe.mValueA = 0;
        wipe.mValueB = 17;
        EXPECT_TRUE(wipe.readText(in));
        // The texture group's own members other than rotation are not in
        // the wipe group.
        std::vector<std::string> now = values(wipe);
        // These eight are not restored by the read, so their expected values are filled in by hand
        // before the whole lists are compared.
        for (W::eParam p : {W::kTextureOn, W::kTextureHStretch, W::kTextureVMode, W::kTextureFilterMode,
                            W::kTextureLengthA, W::kTextureLengthB, W::kTextureMixRatio, W::kTextureSource})
            now[p] = changed[p];
        EXPECT_EQ(now, changed);
        EXPECT_EQ(wipe.getLayeredSplitAssign().get(), 1);

        // A malformed value: false.
        std::istringstream bad("false\tnope\n");
        wipe.mValueA = 1;
        wipe.mValueB = 0;
        EXPECT_FALSE(wipe.readText(bad));
    }
    {
        // Register 7 named, not live: register values from 7, AspectRatio
        // current.
        Fixture g;
        W& w = g.wipe();
        w.shortParam(W::kPattern)->setRegisterValue(kReg7, 42);
        w.floatParam(W::kAspectRatio)->set(0.5f);
        // gRegStreamContext is global, so it is saved and put back; left pointing at register 7 it
        // would change what later text is written from.
        const CRegisterTarget saved = gRegStreamContext;
        gRegStreamContext = CRegisterTarget();
        gRegStreamContext.set(7, 0, 0);
        const std::vector<std::string> text = lines(writeText(w, 1, 0));
        gRegStreamContext = saved;
        ASSERT_FALSE(text.empty());
        // The 42 at the end comes from register 7, while 0.5 is the current aspect ratio, for
        // which nothing was stored in the register.
        EXPECT_EQ(text[0], "false\t0.5\tfalse\t0\t0\t0\t0\t2\t0\t0\t42");
    }
    {
        // By message: the mask, mode 0, the answer and the return fields.
        std::stringstream stream;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 1;
        msg.mArg[3] = 2;
        msg.mCustomDataType = kMsgCustomTextStream;
        // The cast stores the address of the iostream base, which need not be the same as that of
        // the stringstream object.
        msg.mCustomData = static_cast<std::iostream*>(&stream);
        EXPECT_EQ(wipe.processMsg(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(msg.mReturnType, kMsgReturnFeature);
        // By message the text is wrapped in a section named ComplexWipe, which a direct
        // writeText() call does not add.
        EXPECT_NE(stream.str().find("SECTION\tComplexWipe"), std::string::npos);
        CFrameMsg noStream;
        noStream.mOpType = kIOCOpTypeOpActionCustom;
        noStream.mCustomAction = 2;
        EXPECT_EQ(wipe.processMsg(noStream), uint32_t(kIOCFail));
        CFrameMsg code3 = noStream;
        code3.mCustomAction = 3;
        EXPECT_EQ(wipe.processMsg(code3), uint32_t(kIOCFail));
        CFrameMsg op4;
        op4.mOpType = 4;
        const std::string printed = captureCout([&] { EXPECT_EQ(wipe.processMsg(op4), 7u); });
        EXPECT_EQ(printed, "ERROR: CFrFeatureComplexWipe::processMsg() called with un-supported optype.\n");
    }
}

TEST(ComplexWipe, PathSummary)
{
    Fixture f;
    W& wipe = f.wipe();
    for (int g = 0; g < W::kNumValueGroups; ++g) wipe.getValuePathGroup(W::eGroup(g)).getPathType()->set(1);
    // One group that differs makes the summary 4, which stands for mixed types. Once all five
    // agree again on type 1, the summary takes that type.
    wipe.getValuePathGroup(W::kGroupMix).getPathType()->set(2);
    // The flag behind the pointer selects what is summed up: false the path types, true the path
    // holds.
    const bool types = false;
    wipe.syncPathGroup(&types);
    EXPECT_EQ(wipe.getPathGroup().getPathType()->get(), 4);
    // The M/E's own path group must not be set again when the summary has not changed, so a second
    // sync leaves its set count alone.
    const uint32_t sets = f.me->getPathGroup().getPathType()->getSetCount();
    wipe.syncPathGroup(&types);
    EXPECT_EQ(f.me->getPathGroup().getPathType()->getSetCount(), sets);
    wipe.getValuePathGroup(W::kGroupMix).getPathType()->set(1);
    wipe.syncPathGroup(&types);
    EXPECT_EQ(wipe.getPathGroup().getPathType()->get(), 1);

    const bool holds = true;
    for (int g = 0; g < W::kNumValueGroups; ++g) wipe.getValuePathGroup(W::eGroup(g)).getPathHold()->set(true);
    wipe.syncPathGroup(&holds);
    EXPECT_TRUE(wipe.getPathGroup().getPathHold()->get());
    // Hold is summed up as true only when all groups hold, so releasing one is enough to clear it.
    wipe.getValuePathGroup(W::kGroupSplitOffset).getPathHold()->set(false);
    wipe.pathChange(1);
    EXPECT_FALSE(wipe.getPathGroup().getPathHold()->get());
}

TEST(ComplexWipeGen, WorkBufferTable)
{
    struct Row {
        uint32_t me;
        int instance;
        uint16_t type;
        const char* label;
    };
    // In the rows for M/E 0 to 4 the type rises by 16 for each M/E, from 132 to 196, and the
    // wipe's number shows only in the label. M/E 7 has no type and answers 255. M/E 10 breaks the
    // pattern with 216 and a label of its own.
    const Row rows[] = {
        {0, 1, 132, "MEwb:1 log:1 Wipe2"}, {1, 0, 148, "MEwb:2 log:2 Wipe1"}, {2, 3, 164, "MEwb:3 log:3 Wipe4"},
        {3, 2, 180, "MEwb:4 log:4 Wipe3"}, {4, 0, 196, "MEwb:5 log:5 Wipe1"}, {7, 0, 255, "MEwb:8 log:8 Wipe1"},
        {10, 0, 216, "EDPM1 Wipe1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.me);
        Fixture f(kME1 | row.me);
        CFrFeatureComplexWipeGen& gen = f.gen(row.instance);
        EXPECT_EQ(gen.getSublevelId(), row.type);
        EXPECT_EQ(gen.getSublevel().getSublevelType(), row.type);
        // Starts with other text to show that getLabel() replaces the string and does not append
        // to it.
        std::string label = "old";
        gen.getEMemPart().getLabel(label);
        EXPECT_EQ(label, row.label);
        EXPECT_EQ(gen.getPairIndex(), uint32_t(row.instance));
        EXPECT_EQ(gen.getEMemPart().isVisible(), row.me != 4);
        // Suite assign and release answer 255 exactly when the generator has no sublevel type,
        // here for M/E 7.
        EXPECT_EQ(gen.suiteAssign(0) == 255, row.type == 255);
        EXPECT_EQ(gen.suiteRelease(0) == 255, row.type == 255);
    }
}

TEST(ComplexWipeGen, MessagesAndTheLevel)
{
    Fixture f;
    CFrFeatureComplexWipeGen& gen = f.gen(2);
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    EXPECT_EQ(gen.processMsg(ready), uint32_t(kIOCSuccess));
    CFrameMsg other;
    // The generator itself does not take aspect changes, though its wipe does: it prints the
    // message and answers 7.
    other.mOpType = kIOCOpTypeAspectRatioChange;
    const std::string printed = captureCout([&] { EXPECT_EQ(gen.processMsg(other), 7u); });
    EXPECT_EQ(printed, "ERROR: CFrFeatureComplexWipeGen::processMsg() called with un-supported optype.\n");
    // No suite map read: the partition names no level yet.
    EXPECT_EQ(gen.getLevel(), nullptr);
    // The sublevel points back to the generator's E-MEM part, not to the generator.
    EXPECT_EQ(gen.getSublevel().getOwner(), &gen.getEMemPart());
}

}  // namespace

