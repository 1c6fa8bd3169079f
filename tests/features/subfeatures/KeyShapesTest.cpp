// The keyer's key shapes: preset pattern, mask generators, borderline and
// key store. Set rules, the mask's source and switch, copy/swap texts,
// copy/swap recall selections, register XML, routing, and the keyer using
// them.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/KeyerState.h"
#include "features/subfeatures/FrFPresetPattern.h"
#include "features/subfeatures/FrFeatureBorderline.h"
#include "features/subfeatures/FrFeatureKeyStore.h"
#include "features/subfeatures/FrFeatureMaskGen.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/emem/PathGroupXml.h"

namespace {

// The registry IDs, path IDs and section heads in the tests on Shapes are derived from this one
// value, so expected texts are built from it rather than typed out.
const CDeviceID kKeyer(0x08000021u);
const CFrameID kRootFID;
// Registers 5 and 7 take plain learns and recalls. kScratch is the register the copy/swap
// selections are recalled from.
const CEMemReg kReg5{5, 0}, kReg7{7, 0}, kScratch{kRegScratch, 0};

// What a path group writes when nothing in it was changed. The ID between the quotes is empty, so
// the same text fits whichever shape owns the group. The first <END> closes the nested CurvePath,
// the second the group itself. The pattern's long text holds it twice, once for each of its two
// groups.
const std::string kPathSection = "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\nfalse\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n";

// Sends one float set straight to a target and hands back the target's answer. The device ID in
// the message is 0 because the registry lookup is bypassed. The pid matters to a target that
// chooses by it, as a mask does; single parameters are given 0.
uint16_t setValue(CAppObj& target, uint16_t pid, uint32_t command, float value)
{
    // Only kSetCmdRel goes to setRel; another command value ends up in setAbs.
    CPISetData set(pid, 0, command, true);
    set.setFloat(value);
    return command == kSetCmdRel ? target.setRel(&set) : target.setAbs(&set);
}

uint16_t setShort(CAppObj& target, uint16_t pid, uint32_t command, int16_t value)
{
    CPISetData set(pid, 0, command, true);
    set.setInt16(value);
    return command == kSetCmdRel ? target.setRel(&set) : target.setAbs(&set);
}

uint16_t setBool(CAppObj& target, uint16_t pid, uint32_t command, bool value)
{
    CPISetData set(pid, 0, command, true);
    set.setBool(value);
    return command == kSetCmdRel ? target.setRel(&set) : target.setAbs(&set);
}

// The four key shapes of one keyer, on their own registry.
struct Shapes {
    // Declared first because members are built in declaration order and destroyed in reverse: the
    // shapes below are handed this registry in their constructors, so it has to exist before them
    // and outlive them.
    ObjMap registry;
    // Masks get an ID of their own, made from the keyer's and an index, and a frame place (6 and
    // 7). The pattern, borderline and key store below are built with the keyer's ID itself, so
    // sets for them are addressed to the keyer.
    CFrFeatureMaskGen mask0{CDeviceID::makeMaskID(kKeyer, 0), CFrameID(kRootFID, 6), registry};
    CFrFeatureMaskGen mask1{CDeviceID::makeMaskID(kKeyer, 1), CFrameID(kRootFID, 7), registry};
    CFrFPresetPattern pattern{kKeyer, nullptr, registry};
    CFrFeatureBorderline line{kKeyer, nullptr, registry};
    CFrFeatureKeyStore store{kKeyer, CFrameID(kRootFID, 10), registry};
    // One page store shared by all five shapes. The tests that learn or recall registers run on
    // shapes attached to it by this constructor or on a whole M/E; the mask switch test builds
    // bare masks and does neither.
    CEMemPageStore pages;
    Shapes()
    {
        mask0.attachRegisters(pages);
        mask1.attachRegisters(pages);
        pattern.attachRegisters(pages);
        line.attachRegisters(pages);
        store.attachRegisters(pages);
    }
};

// Captures standard output for the length of one test, since several rules here show up only as a
// printed report. Googletest builds a new fixture for each test, so a message found in mOut was
// printed by the test that looks for it.
class KeyShapesTest : public ::testing::Test {
protected:
    // What a failing test printed (its failures among it) goes to stderr.
    void TearDown() override
    {
        // Must happen here: the capture is still alive during TearDown and is gone once the
        // fixture is destroyed.
        if (HasFailure()) std::cerr << mOut.text();
    }
    testsupport::StdoutCapture mOut;
};

// ---- set rules ----

struct SetRuleCase {
    // Printed when the case fails; the loop gives no other hint which row it was.
    const char* name;
    // Makes the change on new shapes and returns the value read back. Integer parameters are cast
    // to float so one table can hold both kinds.
    std::function<float(Shapes&)> run;
    // Compared exactly, with no tolerance, so it has to be the same float literal the parameter
    // ends up holding.
    float expected;
};

// An absolute set beyond the range stops at the nearest end, while relative sets and values from a
// source memory come round to the other end. For the pattern's source, with range 1 to 8, an
// absolute 9 gives 8, but 8 plus 1 gives 1 and a memory's 9 also gives 1.
TEST_F(KeyShapesTest, AbsoluteSetsClampOtherWritesWrap)
{
    // Many rows use the comma operator: the set on its left is finished before the value on its
    // right is read. The rows also pin limits that differ between similar parameters: 2.0 is
    // accepted as the pattern's clip but cut to 1.5 as its border width.
    const std::vector<SetRuleCase> cases = {
        {"pattern source abs 9",
         [](Shapes& s) { return setShort(s.pattern.getSource(), 0, kSetCmdAbs, 9), float(s.pattern.getSource().get()); },
         8},
        {"pattern source 8 rel +1",
         [](Shapes& s) {
             // Puts the source at its top directly, so the relative step of 1 has to cross the end
             // of the range.
             s.pattern.getSource().set(8);
             setShort(s.pattern.getSource(), 0, kSetCmdRel, 1);
             return float(s.pattern.getSource().get());
         },
         1},
        {"pattern source min rel -1",
         [](Shapes& s) {
             // A new pattern starts at 3, so it is first moved to the lowest value; one step down
             // then lands on 8.
             s.pattern.getSource().set(1);
             setShort(s.pattern.getSource(), 0, kSetCmdRel, -1);
             return float(s.pattern.getSource().get());
         },
         8},
        {"pattern source applyState 9 from 3",
         [](Shapes& s) {
             // Same 9 as in the first row, but arriving through a memory: it wraps to 1 where the
             // absolute set stopped at 8.
             PstPttnState state;
             state.mSource = 9;
             s.pattern.applyState(state);
             return float(s.pattern.getSource().get());
         },
         1},
        {"direction abs 2",
         [](Shapes& s) { return setShort(s.pattern.getDirection(), 0, kSetCmdAbs, 2), float(s.pattern.getDirection().get()); },
         1},
        {"direction 1 rel +1",
         [](Shapes& s) {
             // With only 0 and 1 in the range, a step up from 1 works as a toggle.
             s.pattern.getDirection().set(1);
             setShort(s.pattern.getDirection(), 0, kSetCmdRel, 1);
             return float(s.pattern.getDirection().get());
         },
         0},
        {"border opacity abs 0",
         [](Shapes& s) {
             // The opacity's lower limit lies just above zero, so a request for 0 is stored as
             // 0.0001.
             setValue(s.pattern.getBorderOpacity(), 0, kSetCmdAbs, 0.0f);
             return s.pattern.getBorderOpacity().get();
         },
         0.0001f},
        {"pattern clip abs 2", [](Shapes& s) { return setValue(s.pattern.getClipSize(), 0, kSetCmdAbs, 2.0f), s.pattern.getClipSize().get(); }, 2.0f},
        {"border width abs 2", [](Shapes& s) { return setValue(s.pattern.getBorderWidth(), 0, kSetCmdAbs, 2.0f), s.pattern.getBorderWidth().get(); }, 1.5f},
        {"mask source abs 9",
         [](Shapes& s) { return setShort(s.mask0, kPIDMaskGenSource, kSetCmdAbs, 9), float(s.mask0.getSource().get()); },
         8},
        {"mask gain abs 1.5", [](Shapes& s) { return setValue(s.mask0.getGainSoftness(), 0, kSetCmdAbs, 1.5f), s.mask0.getGainSoftness().get(); }, 1.5f},
        {"angle abs 370",
         [](Shapes& s) { return setValue(s.line.getAngle(), 0, kSetCmdAbs, 370.0f), s.line.getAngle().get(); },
         360.0f},
        {"angle 350 rel +20",
         [](Shapes& s) {
             // 350 + 20 = 370, which is past 360, so 360 is taken off and 10 remains. The absolute
             // 370 above stops at 360 instead.
             s.line.getAngle().set(350.0f);
             setValue(s.line.getAngle(), 0, kSetCmdRel, 20.0f);
             return s.line.getAngle().get();
         },
         10.0f},
        {"angle min rel -10",
         [](Shapes& s) { return setValue(s.line.getAngle(), 0, kSetCmdRel, -10.0f), s.line.getAngle().get(); },
         350.0f},
        {"angle applyState -10",
         [](Shapes& s) {
             // A memory's angle wraps like a relative set: -10 + 360 = 350.
             BdrLineState state;
             state.mAngle = -10.0f;
             s.line.applyState(state);
             return s.line.getAngle().get();
         },
         350.0f},
        {"angle applyState 360",
         [](Shapes& s) {
             // 360 itself belongs to the range, so it is kept and not folded to 0, although both
             // stand for the same direction.
             BdrLineState state;
             state.mAngle = 360.0f;
             s.line.applyState(state);
             return s.line.getAngle().get();
         },
         360.0f},
        {"borderline opacity abs 1.2",
         [](Shapes& s) { return setValue(s.line.getOpacity(), 0, kSetCmdAbs, 1.2f), s.line.getOpacity().get(); },
         1.0f},
        {"load mode abs 8",
         [](Shapes& s) { return setShort(s.store.getLoadFill(), 0, kSetCmdAbs, 8), float(s.store.getLoadFill().get()); },
         7},
        {"load mode abs 0",
         [](Shapes& s) { return setShort(s.store.getLoadFill(), 0, kSetCmdAbs, 0), float(s.store.getLoadFill().get()); },
         1},
        {"load mode 7 rel +1",
         [](Shapes& s) { return setShort(s.store.getLoadCut(), 0, kSetCmdRel, 1), float(s.store.getLoadCut().get()); },
         1},
        {"save mode abs 5",
         [](Shapes& s) { return setShort(s.store.getSaveFill(), 0, kSetCmdAbs, 5), float(s.store.getSaveFill().get()); },
         4},
        {"save mode min rel -1",
         [](Shapes& s) { return setShort(s.store.getSaveCut(), 0, kSetCmdRel, -1), float(s.store.getSaveCut().get()); },
         4},
    };
    for (const SetRuleCase& c : cases) {
        // New shapes for each row, because some rows start from a default: the load mode row steps
        // up from 7 and the save mode row steps down from 0 without setting them first.
        Shapes shapes;
        EXPECT_EQ(c.run(shapes), c.expected) << c.name;
    }
}

// Other tests lean on these values: the golden texts spell them out, and the XML tests expect a
// parameter at its default to write no element. A changed default therefore shows up in several
// places.
TEST_F(KeyShapesTest, NewShapesHoldTheirDefaults)
{
    Shapes s;
    EXPECT_EQ(s.pattern.getSource().get(), 3);
    EXPECT_EQ(s.pattern.getClipSize().get(), 0.5f);
    EXPECT_EQ(s.pattern.getBorderOpacity().get(), 1.0f);
    EXPECT_EQ(s.pattern.getBorderWidth().get(), 0.1f);
    // The keyer's path IDs are numbered across its shapes: the pattern's two groups take 1 and 2,
    // the borderline's takes 12.
    EXPECT_EQ(s.pattern.getPathGroup(0).getDID().getIDValue(), CDeviceID::makeKeyerPathID(kKeyer, 1).getIDValue());
    EXPECT_EQ(s.pattern.getPathGroup(1).getDID().getIDValue(), CDeviceID::makeKeyerPathID(kKeyer, 2).getIDValue());
    EXPECT_EQ(s.line.getSize().get(), 0.25f);
    EXPECT_EQ(s.line.getOpacity().get(), 1.0f);
    EXPECT_EQ(s.line.getAngle().get(), 0.0f);
    EXPECT_EQ(s.line.getKeyBorderType().get(), 0);
    EXPECT_EQ(s.line.getPathGroup().getDID().getIDValue(), CDeviceID::makeKeyerPathID(kKeyer, 12).getIDValue());
    EXPECT_EQ(s.mask1.getClipSize().get(), 0.5f);
    EXPECT_EQ(s.mask1.getOpacity().get(), 1.0f);
    // A mask's path group has no number of its own; it shares the mask's ID.
    EXPECT_EQ(s.mask1.getPathGroup().getDID().getIDValue(), s.mask1.getDID().getIDValue());
    EXPECT_EQ(s.store.getLoadFill().get(), 7);
    EXPECT_EQ(s.store.getSaveCut().get(), 0);

    // Panel sets through the registry: the pattern's and borderline's under
    // the keyer's identifier, applied by the parameter.
    CPISetData source(kPIDKeyerPstPttnSource, kKeyer.getIDValue(), kSetCmdAbs, true);
    source.setInt16(5);
    s.registry.processSetMessage(&source);
    EXPECT_EQ(s.pattern.getSource().get(), 5);
    CPISetData size(kPIDBorderlineSize, kKeyer.getIDValue(), kSetCmdAbs, true);
    size.setFloat(0.75f);
    s.registry.processSetMessage(&size);
    EXPECT_EQ(s.line.getSize().get(), 0.75f);
    CPISetData valid(kPIDKeyStorePage2CutValid, kKeyer.getIDValue(), kSetCmdAbs, true);
    valid.setBool(true);
    s.registry.processSetMessage(&valid);
    // The page 2 cut flag is the one at index 3, which ties the pid to the order of the flags in
    // the store.
    EXPECT_TRUE(s.store.getValidFlag(3).get());
}

// ---- the mask's source and switch ----

TEST_F(KeyShapesTest, MaskSourceAndSwitchKeepInStep)
{
    // For absolute sets that arrive as messages, a nonzero source turns the switch on and source 0
    // turns it off. Switching off stores source 0 but remembers the last nonzero one, and
    // switching on brings that back.
    ObjMap registry;
    const CDeviceID did = CDeviceID::makeMaskID(kKeyer, 1);
    CFrFeatureMaskGen mask(did, kRootFID, registry);
    // Sends the set by pid and the mask's ID, so the registry has to find the mask and the mask
    // has to pick the parameter.
    auto viaRegistry = [&](uint16_t pid, uint32_t command, int16_t value) {
        CPISetData set(pid, did.getIDValue(), command, true);
        // The switch is carried as a bool, the source as a 16-bit integer; the payload has to
        // match the pid.
        if (pid == kPIDMaskGenSourceOn) {
            set.setBool(value != 0);
        } else {
            set.setInt16(value);
        }
        registry.processSetMessage(&set);
    };
    // Right after construction the switch brings the remembered 4.
    viaRegistry(kPIDMaskGenSourceOn, kSetCmdAbs, 1);
    EXPECT_EQ(mask.getSource().get(), 4);
    // The switch is already on here, so this checks that a new nonzero source leaves it on; the
    // next set, to 0, is what turns it off.
    viaRegistry(kPIDMaskGenSource, kSetCmdAbs, 3);
    EXPECT_TRUE(mask.getSourceOn().get());
    viaRegistry(kPIDMaskGenSource, kSetCmdAbs, 0);
    EXPECT_FALSE(mask.getSourceOn().get());
    viaRegistry(kPIDMaskGenSource, kSetCmdAbs, 5);
    // Source 5 is in force when the switch goes off: the source becomes 0, 5 is remembered, and
    // the next switch-on restores 5 rather than the initial 4.
    viaRegistry(kPIDMaskGenSourceOn, kSetCmdAbs, 0);
    EXPECT_EQ(mask.getSource().get(), 0);
    EXPECT_EQ(mask.getRememberedSource(), 5);
    viaRegistry(kPIDMaskGenSourceOn, kSetCmdAbs, 1);
    EXPECT_EQ(mask.getSource().get(), 5);

    // On already, a source set directly: switching on again takes the
    // remembered source.
    CFrFeatureMaskGen fresh(CDeviceID::makeMaskID(kKeyer, 0), kRootFID, registry);
    setBool(fresh, kPIDMaskGenSourceOn, kSetCmdAbs, true);
    // set() writes the parameter itself and does not pass through the mask, so the remembered
    // source stays 4 and the 2 is replaced by it on the next switch-on.
    fresh.getSource().set(2);
    setBool(fresh, kPIDMaskGenSourceOn, kSetCmdAbs, true);
    EXPECT_EQ(fresh.getSource().get(), 4);

    // Anything but an absolute set: the default answer, nothing changes.
    const uint32_t sets = mask.getSource().getSetCount();
    // Comparing the set count as well as the value shows that the source is not even rewritten
    // with the 5 it already holds.
    viaRegistry(kPIDMaskGenSource, kSetCmdRel, 1);
    viaRegistry(kPIDMaskGenSourceOn, kSetCmdRel, 1);
    EXPECT_EQ(mask.getSource().get(), 5);
    EXPECT_TRUE(mask.getSourceOn().get());
    EXPECT_EQ(mask.getSource().getSetCount(), sets);
    EXPECT_NE(mOut.sofar().find("Error: CAppObj::setRel called"), std::string::npos);

    // A memory sets the switch alone.
    MaskState state;
    state.mOn = true;
    state.mClip = 3.0f;
    // Built for a different keyer so that its ID does not collide with the two masks already in
    // this registry.
    CFrFeatureMaskGen other(CDeviceID::makeMaskID(CDeviceID(0x08000022u), 0), kRootFID, registry);
    const uint32_t clipSets = other.getClipSize().getSetCount();
    other.applyState(state);
    EXPECT_TRUE(other.getSourceOn().get());
    // applyState skips the coupling that messages go through: the switch is on while the source
    // stays 0, with no remembered source brought in.
    EXPECT_EQ(other.getSource().get(), 0);
    EXPECT_EQ(other.getClipSize().get(), 2.0f);
    // The clip of 3 is limited before it is stored: one store takes place, and it already holds 2.
    EXPECT_EQ(other.getClipSize().getSetCount(), clipSets + 1);
    MaskState back;
    other.captureState(back);
    EXPECT_TRUE(back.mOn);
    EXPECT_EQ(back.mClip, 2.0f);
}

// ---- copy/swap texts ----

std::string head(const char* reg, const CDeviceID& did)
{
    // Hexadecimal with no prefix and no leading zeros, so 0x08000021 becomes 8000021. A 32-bit
    // value needs at most eight digits and the terminator, which fits.
    char id[16];
    std::snprintf(id, sizeof id, "%x", unsigned(did.getIDValue()));
    // Ends right after <BEGIN>; the caller appends the values, any nested sections and the closing
    // <END>.
    return std::string("SECTION\t") + reg + "\t\"" + id + "\"\n1\n<BEGIN>\n";
}

// Pins the exact text of each shape, since a reader takes the values by position, then checks that
// the text reads back. The mode word picks what is written for actions 16 and 17; for the mask,
// action 1 writes everything whatever the mode says.
TEST_F(KeyShapesTest, CopySwapGoldenTextsAndRoundTrips)
{
    teregtest::LiveStream live;
    Shapes s;
    struct Golden {
        CTextStateIface* part;
        // Bits that belong to another shape leave the section empty: 0x0001 with action 16 writes
        // no values for mask 1, while 0x0100 writes all of them.
        uint16_t mode;
        // The saving action, 16 or 1. The loading action that matches it is one higher.
        uint32_t action;
        std::string text;
    };
    const std::string pattern = head("PresetPattern", kKeyer), mask = head("MaskGen", s.mask1.getDID());
    const std::vector<Golden> goldens = {
        {&s.pattern, 0x0003, 16, pattern + "3\t0.5\t0\n<END>\n"},
        {&s.pattern, 0x0081, 16,
         pattern + "3\tfalse\t0.1\t0\t1\tfalse\t0\t0\t0.5\t0\n" + kPathSection + kPathSection + "<END>\n"},
        // A mode word without the pattern's bits: nothing inside.
        {&s.pattern, 0x0100, 16, pattern + "<END>\n"},
        {&s.mask1, 0x0100, 16, mask + "0.5\t0\tfalse\t1\t0\tfalse\n" + kPathSection + "<END>\n"},
        {&s.mask1, 0x0001, 1, mask + "0.5\t0\tfalse\t1\t0\tfalse\n" + kPathSection + "<END>\n"},
        {&s.mask1, 0x0001, 16, mask + "<END>\n"},
        {&s.line, 0, 1, head("BLine", kKeyer) + "0.25\t1\t0\t0\n" + kPathSection + "<END>\n"},
    };
    for (const Golden& g : goldens) {
        std::stringstream text;
        copySwapSave(text, CopySwapItem{g.part, g.mode, g.action, 0, 0});
        EXPECT_EQ(text.str(), g.text) << g.mode << " " << g.action;
        // Read back into the same kind by the matching request.
        copySwapLoad(text, CopySwapItem{g.part, g.mode, g.action + 1, 0, 0});
        // The stream fails if the reader looks for a value the writer did not put there, so the
        // empty sections are checked too: for them the reader must expect nothing between <BEGIN>
        // and <END>.
        EXPECT_FALSE(text.fail()) << g.mode;
    }

    // Round trips with every value changed.
    Shapes from;
    // Each value differs from its default and lies inside its range. A field lost on the way would
    // read as the default, and one out of range would be altered by the range rule instead of by
    // the copy.
    from.pattern.getSource().set(6);
    from.pattern.getBorderOn().set(true);
    from.pattern.getBorderWidth().set(0.75f);
    from.pattern.getDirection().set(1);
    from.pattern.getClipSize().set(1.5f);
    from.mask0.getOpacity().set(0.25f);
    from.mask0.getInvertOn().set(true);
    from.mask0.getSource().set(7);
    from.line.getSize().set(0.5f);
    from.line.getAngle().set(90.0f);
    // Negative on purpose: the type must come back as -3, with its sign.
    from.line.getKeyBorderType().set(-3);
    std::stringstream text;
    // The three sections go into one stream one after another, so they have to be loaded in the
    // same order below. Each load must consume exactly its own section for the next one to begin
    // in the right place.
    copySwapSave(text, CopySwapItem{&from.pattern, 0x0001, 16, 0, 0});
    copySwapSave(text, CopySwapItem{&from.mask0, 0x0004, 16, 0, 0});
    copySwapSave(text, CopySwapItem{&from.line, 0, 1, 0, 0});
    // Shapes still at their defaults, so the values checked below can only have come from the
    // text.
    Shapes to;
    copySwapLoad(text, CopySwapItem{&to.pattern, 0x0001, 17, 0, 0});
    copySwapLoad(text, CopySwapItem{&to.mask0, 0x0004, 17, 0, 0});
    copySwapLoad(text, CopySwapItem{&to.line, 0, 2, 0, 0});
    EXPECT_FALSE(text.fail());
    EXPECT_EQ(to.pattern.getSource().get(), 6);
    EXPECT_TRUE(to.pattern.getBorderOn().get());
    EXPECT_EQ(to.pattern.getBorderWidth().get(), 0.75f);
    EXPECT_EQ(to.pattern.getDirection().get(), 1);
    EXPECT_EQ(to.pattern.getClipSize().get(), 1.5f);
    EXPECT_EQ(to.mask0.getOpacity().get(), 0.25f);
    EXPECT_TRUE(to.mask0.getInvertOn().get());
    EXPECT_EQ(to.mask0.getSource().get(), 7);
    EXPECT_EQ(to.line.getSize().get(), 0.5f);
    EXPECT_EQ(to.line.getAngle().get(), 90.0f);
    EXPECT_EQ(to.line.getKeyBorderType().get(), -3);
}

// A size outside its range in a copy/swap text is taken like the opacity:
// the factory default, reported, not the bare number.
TEST_F(KeyShapesTest, BorderlineSizeTextGoesThroughItsRange)
{
    teregtest::LiveStream live;
    Shapes s;
    // Neither the default 0.25 nor the 1.5 in the text. After the load, 0.25 proves that the
    // default was stored, while 0.5 would mean the size was left alone.
    s.line.getSize().set(0.5f);
    // The four values are size, opacity, angle and border type, in that order; only the size is
    // out of range.
    std::stringstream text(head("BLine", kKeyer) + "1.5\t1\t0\t0\n" + kPathSection + "<END>\n");
    copySwapLoad(text, CopySwapItem{&s.line, 0, 2, 0, 0});
    // A value out of range is not a read error: it is replaced and the stream stays good. Only
    // text that cannot be parsed fails the stream, as the second half shows.
    EXPECT_FALSE(text.fail());
    EXPECT_EQ(s.line.getSize().get(), 0.25f);
    EXPECT_NE(mOut.sofar().find(" Outranger "), std::string::npos);
    // A size that is no number stores nothing and fails the read.
    s.line.getSize().set(0.5f);
    std::stringstream bad(head("BLine", kKeyer) + "x\t1\t0\t0\n" + kPathSection + "<END>\n");
    copySwapLoad(bad, CopySwapItem{&s.line, 0, 2, 0, 0});
    EXPECT_TRUE(bad.fail());
    // The value set just before the load is still there, so a failed read leaves the old size and
    // does not fall back to the default.
    EXPECT_EQ(s.line.getSize().get(), 0.5f);
}

// ---- copy/swap recall selections ----

// After a recall of another register clears every member's mark, a
// selection recalled from 1003 marks exactly its members.
TEST_F(KeyShapesTest, RecallSelectionsMarkTheirMembers)
{
    // Reads a nonzero set count as a mark. The order of this list fixes the meaning of the columns
    // in the table below: both path groups, direction, softness switch, gain, source, clip,
    // symmetry, then the border's opacity, width, switch and offset. A path group is judged by its
    // path type alone.
    auto patternMarks = [](Shapes& s) {
        CFrFPresetPattern& p = s.pattern;
        return std::vector<bool>{p.getPathGroup(0).getPathType()->getSetCount() != 0,
                                 p.getPathGroup(1).getPathType()->getSetCount() != 0,
                                 p.getDirection().getSetCount() != 0,
                                 p.getSoftnessOn().getSetCount() != 0,
                                 p.getGainSoftness().getSetCount() != 0,
                                 p.getSource().getSetCount() != 0,
                                 p.getClipSize().getSetCount() != 0,
                                 p.getBorderSoftnessSymmetry().getSetCount() != 0,
                                 p.getBorderOpacity().getSetCount() != 0,
                                 p.getBorderWidth().getSetCount() != 0,
                                 p.getBorderOn().getSetCount() != 0,
                                 p.getBorderOffset().getSetCount() != 0};
    };
    // The same for the mask, in the order path group, clip, gain, invert, opacity, source, switch.
    auto maskMarks = [](Shapes& s) {
        CFrFeatureMaskGen& m = s.mask1;
        return std::vector<bool>{m.getPathGroup().getPathType()->getSetCount() != 0,
                                 m.getClipSize().getSetCount() != 0,
                                 m.getGainSoftness().getSetCount() != 0,
                                 m.getInvertOn().getSetCount() != 0,
                                 m.getOpacity().getSetCount() != 0,
                                 m.getSource().getSetCount() != 0,
                                 m.getSourceOn().getSetCount() != 0};
    };
    struct Case {
        // Chooses the shape under test and with it the length of marks: 12 entries for the
        // pattern, 7 for the mask.
        bool pattern;
        uint16_t mode;
        std::vector<bool> marks;
    };
    const bool T = true, F = false;
    // The low bits widen or change the selection. For the pattern, 0x0081 takes all members and
    // 0x0082 only gain, source and clip. For the mask, 0x0100 takes gain and source, 0x0101 adds
    // the clip, and 0x0102 takes all seven.
    const std::vector<Case> cases = {
        // Border on/width, softness on, gain, symmetry, source, direction.
        {true, 0x0080, {F, F, T, T, T, T, F, T, F, T, T, F}},
        {true, 0x0081, {T, T, T, T, T, T, T, T, T, T, T, T}},
        {true, 0x0082, {F, F, F, F, T, T, T, F, F, F, F, F}},
        {false, 0x0100, {F, F, T, F, F, T, F}},
        {false, 0x0102, {T, T, T, T, T, T, T}},
        {false, 0x0101, {F, T, T, F, F, T, F}},
    };
    for (const Case& c : cases) {
        // Set counts build up over the life of a parameter, so each case needs shapes of its own.
        Shapes s;
        // Clears the counts that building the shapes may have left, so a mark seen later stems
        // from the selection.
        for (CRegMemberList* f : std::initializer_list<CRegMemberList*>{&s.mask1, &s.pattern}) f->recallRegister(kReg5);
        if (c.pattern) {
            // Without this starting point a true in the result could be a leftover rather than a
            // member of the selection.
            EXPECT_EQ(patternMarks(s), std::vector<bool>(12, false));
            s.pattern.recallSelection(kScratch, c.mode);
            EXPECT_EQ(patternMarks(s), c.marks) << std::hex << c.mode;
        } else {
            s.mask1.recallSelection(kScratch, c.mode);
            EXPECT_EQ(maskMarks(s), c.marks) << std::hex << c.mode;
        }
    }
}

// ---- register operations and XML ----

TEST_F(KeyShapesTest, RegisterOrdersAndXml)
{
    Shapes s;
    // The arrays hold addresses, so the comparison checks both which members take part in register
    // operations and their order. The XML writer's output follows such an order, with path groups
    // ahead of the parameters.
    const std::array<CRegOpsIface*, 5> lineOrder{&s.line.getPathGroup(), &s.line.getSize(), &s.line.getOpacity(),
                                                 &s.line.getAngle(), &s.line.getKeyBorderType()};
    EXPECT_EQ(s.line.regMembers(), lineOrder);
    const std::array<CRegOpsIface*, 7> maskOrder{&s.mask0.getPathGroup(), &s.mask0.getClipSize(),
                                                 &s.mask0.getGainSoftness(), &s.mask0.getInvertOn(),
                                                 &s.mask0.getOpacity(), &s.mask0.getSource(),
                                                 &s.mask0.getSourceOn()};
    EXPECT_EQ(s.mask0.regMembers(), maskOrder);

    // The validity flags survive recalls; the modes come back.
    s.store.getSaveCut().set(3);
    s.store.getLoadFill().set(2);
    // Register 7 now holds save mode 3 and load mode 2. The live values then move to 1 and 5, so
    // getting 3 and 2 back proves the recall. The flag is set after the learn and must still be
    // true, which shows that a recall leaves it alone.
    s.store.learnRegister(CEMemLearnRequest::learn(kReg7, false));
    s.store.getSaveCut().set(1);
    s.store.getLoadFill().set(5);
    s.store.getValidFlag(1).set(true);
    s.store.recallRegister(kReg7);
    EXPECT_EQ(s.store.getSaveCut().get(), 3);
    EXPECT_EQ(s.store.getLoadFill().get(), 2);
    EXPECT_TRUE(s.store.getValidFlag(1).get());

    {
        teregtest::Document doc;
        // The same register number as kReg5: the writer is given no register as an argument, so
        // the target has to name the one that was learned.
        teregtest::TargetRegister target(5);
        Shapes fresh;
        fresh.store.learnRegister(CEMemLearnRequest::learn(kReg5, false));
        fresh.store.writeRegisterXml(doc.element());
        // Parameters at their defaults write nothing, so a new store leaves the parent empty. With
        // the save mode at 3, exactly one element appears.
        EXPECT_EQ(doc.text(), "<TE />\n");
        fresh.store.getSaveCut().set(3);
        fresh.store.learnRegister(CEMemLearnRequest::learn(kReg5, false));
        fresh.store.writeRegisterXml(doc.element());
        EXPECT_EQ(doc.text(), "<TE>\n<RegParam name=\"KeyStoreSaveCut\" datatype=\"State\">3</RegParam>\n</TE>\n");
    }
    {
        // The pattern's path groups come first; a new borderline writes only
        // its path group.
        teregtest::Document doc;
        teregtest::TargetRegister target(5);
        // The one parameter moved off its default, hence the single RegParam after the two path
        // groups.
        s.pattern.getDirection().set(1);
        s.pattern.learnRegister(CEMemLearnRequest::learn(kReg5, false));
        s.pattern.writeRegisterXml(doc.element());
        // Path groups are written even when nothing in them was changed, unlike plain parameters.
        const std::string group1 = "" + defaultPathGroupXml(eMemObjIdText(s.pattern.getPathGroup(0).getDID())) + "";
        const std::string group2 = "" + defaultPathGroupXml(eMemObjIdText(s.pattern.getPathGroup(1).getDID())) + "";
        EXPECT_EQ(doc.text(), "<TE>\n" + group1 + group2 +
                                  "<RegParam name=\"POUDirection\" datatype=\"State\">1</RegParam>\n</TE>\n");
    }
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    s.line.learnRegister(CEMemLearnRequest::learn(kReg5, false));
    s.line.writeRegisterXml(doc.element());
    EXPECT_EQ(doc.text(), "<TE>\n" + defaultPathGroupXml(eMemObjIdText(s.line.getPathGroup().getDID())) + "</TE>\n");
}

TEST_F(KeyShapesTest, BorderlineXmlDefaultsAndSizeRange)
{
    Shapes s;
    // Register 5 is first filled with values that all differ from the defaults. When the recall
    // then gives 0.25, 1, 0 and 0, the read must have replaced what was learned; missing elements
    // do not mean "keep the old value".
    s.line.getSize().set(0.5f);
    s.line.getOpacity().set(0.5f);
    s.line.getAngle().set(45.0f);
    s.line.getKeyBorderType().set(2);
    s.line.learnRegister(CEMemLearnRequest::learn(kReg5, false));
    {
        // An empty parent: the defaults for the register being loaded.
        teregtest::Document doc;
        teregtest::TargetRegister target(5);
        s.line.readRegisterXml(doc.element());
        // The read fills the register, so it is recalled before the live values are checked.
        s.line.recallRegister(kReg5);
        EXPECT_EQ(s.line.getSize().get(), 0.25f);
        EXPECT_EQ(s.line.getOpacity().get(), 1.0f);
        EXPECT_EQ(s.line.getAngle().get(), 0.0f);
        EXPECT_EQ(s.line.getKeyBorderType().get(), 0);
    }
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    // Size 1.5 comes back as the default 0.25, not as the nearest limit. The opacity's 1.0 cannot
    // tell the two apart, being both its default and its upper limit. The angle of 30 is in range
    // and is kept.
    doc.append("<RegIntrp name=\"BorderlineSize\" datatype=\"Percent\">1.5</RegIntrp>"
               "<RegIntrp name=\"BorderlineOpacity\" datatype=\"Percent\">1.5</RegIntrp>"
               "<RegIntrp name=\"BorderlineAngle\" datatype=\"Degree\">30</RegIntrp>");
    s.line.readRegisterXml(doc.element());
    s.line.recallRegister(kReg5);
    EXPECT_EQ(s.line.getSize().get(), 0.25f);
    EXPECT_EQ(s.line.getOpacity().get(), 1.0f);
    EXPECT_EQ(s.line.getAngle().get(), 30.0f);
    EXPECT_NE(mOut.sofar().find(" Outranger "), std::string::npos);
}

// ---- routing ----

TEST_F(KeyShapesTest, RoutingOfTheShapes)
{
    Shapes s;
    // The pattern and borderline have no place of their own: the base's
    // answers.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    EXPECT_EQ(s.pattern.deliver(msg), 5u);
    EXPECT_NE(mOut.sofar().find("ERROR: CFrFPresetPattern::deliver() called with no defined ops"), std::string::npos);
    EXPECT_EQ(s.line.processMsg(msg), 6u);
    // A mask answers registration and refuses a tier below it.
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    // A mask answers registration only when the message names its own place; the answer is its ID,
    // written into mTargetDID.
    reg.mTargetFID = s.mask0.getFrameID();
    EXPECT_EQ(s.mask0.deliver(reg), uint32_t(kIOCSuccess));
    EXPECT_EQ(reg.mTargetDID.getIDValue(), s.mask0.getDID().getIDValue());
    CFrameMsg below;
    below.mOpType = kIOCOpTypeSetParam;
    // One tier under the mask, where it has no children; the answer 4 differs from the 7 it gives
    // below for an operation it does not support at its own place.
    below.mTargetFID = CFrameID(s.mask0.getFrameID(), 1);
    EXPECT_EQ(s.mask0.deliver(below), 4u);
    // Registration is all a mask answers.
    std::stringstream stream;
    CFrameMsg save;
    save.mOpType = kIOCOpTypeOpActionCustom;
    save.mCustomAction = 1;
    save.mTargetFID = s.mask0.getFrameID();
    save.mCustomData = &stream;
    save.mCustomDataType = kMsgCustomTextStream;
    // Unlike the key store in the next test, a mask reports a custom action as unsupported, and it
    // leaves the stream untouched.
    EXPECT_EQ(s.mask0.deliver(save), 7u);
    EXPECT_TRUE(stream.str().empty());
    EXPECT_NE(mOut.sofar().find("ERROR: CFrFeatureMaskGen::processMsg() called with un-supported optype."),
              std::string::npos);
}

// The key store inside a keyer: registration at tier 10 answers the keyer's
// identifier; a custom action answers 0 and writes nothing.
TEST_F(KeyShapesTest, KeyStoreThroughTheME)
{
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    // Refers into the M/E, which owns the keyer, so the M/E has to live to the end of the test.
    CFrFeatureKeyer& keyer = *me->getKeyer(2);
    CFrFeatureKeyStore& store = keyer.getKeyStore();
    EXPECT_EQ(store.getFrameID(), CFrameID(keyer.getFrameID(), 10));
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = store.getFrameID();
    // The M/E notes the place of a child that answered.
    EXPECT_EQ(me->deliver(reg), uint32_t(kIOCRegisterSubMapOnly));
    // The store has a place of its own but no ID of its own, so whoever registers at tier 10 is
    // told the keyer's.
    EXPECT_EQ(reg.mTargetDID.getIDValue(), keyer.getDID().getIDValue());

    std::stringstream stream;
    CFrameMsg save;
    save.mOpType = kIOCOpTypeOpActionCustom;
    save.mCustomAction = 1;
    save.mArgType = kMsgArgTypeRequest;
    save.mTargetFID = store.getFrameID();
    save.mCustomData = &stream;
    save.mCustomDataType = kMsgCustomTextStream;
    EXPECT_EQ(me->deliver(save), uint32_t(kIOCFail));
    EXPECT_TRUE(stream.str().empty());
    // The refusal of the custom action is silent. This check has to stay ahead of the parameter
    // set below, which does print that text into the same capture.
    EXPECT_EQ(mOut.sofar().find("un-supported optype"), std::string::npos);
    // A copy of the registration message keeps the store's place as its target; only the operation
    // changes.
    CFrameMsg event = reg;
    event.mOpType = kIOCOpTypeSetParam;
    EXPECT_EQ(store.deliver(event), 7u);
    EXPECT_NE(mOut.sofar().find("ERROR: CFrFeatureKeyStore::processMsg() called with un-supported optype."),
              std::string::npos);
}

// ---- the keyer using them ----

// Reads go into the scratch register, as a copy/swap load does.
class ScratchTarget {
public:
    // Holds the global register target for one scope. The old target is copied before it is
    // overwritten and put back by the destructor, so later reads and writes in the test do not
    // land in the scratch register.
    ScratchTarget() : mSaved(gRegStreamContext)
    {
        gRegStreamContext = CRegisterTarget();
        gRegStreamContext.set(kRegScratch, 0, 0);
    }
    ~ScratchTarget() { gRegStreamContext = mSaved; }

private:
    CRegisterTarget mSaved;
};

// Builds a copy/swap request as a keyer receives it: action 16 saves and 17 loads. The message
// carries only a pointer to the stream, so the stream must outlive it.
CFrameMsg partsAction(int16_t action, std::iostream* stream, uint32_t part)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mArgType = kMsgArgTypeRequest;
    // The part to copy travels in the fourth argument, using the same mode bits as the selections
    // tested above.
    msg.mArg[3] = part;
    msg.mCustomData = stream;
    msg.mCustomDataType = kMsgCustomTextStream;
    return msg;
}

TEST_F(KeyShapesTest, KeyerCarriesItsShapes)
{
    teregtest::LiveStream live;
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    CFrFeatureKeyer& keyer = *me->getKeyer(1);
    CFrFeatureKeyer& other = *me->getKeyer(3);

    // Full state: borderline, masks and the whole pattern travel.
    keyer.getBorderline().getAngle().set(30.0f);
    keyer.getMaskGen(0).getOpacity().set(0.5f);
    keyer.getMaskGen(1).getSource().set(6);
    keyer.getPresetPattern().getBorderOffset().set(-0.5f);
    std::stringstream text;
    // writeText and readText take no arguments for the kind of copy; both values have to be set on
    // the keyer beforehand. A load uses the save's number plus one.
    keyer.mValueA = 0;
    keyer.mValueB = CFrFeatureKeyer::kCopyFull;
    keyer.writeText(text);
    EXPECT_NE(text.str().find("SECTION\tBLine"), std::string::npos);
    EXPECT_NE(text.str().find("SECTION\tPresetPattern"), std::string::npos);
    {
        ScratchTarget scratch;
        other.mValueA = 0;
        other.mValueB = CFrFeatureKeyer::kCopyFull + 1;
        EXPECT_TRUE(other.readText(text));
    }
    // After a full load the values are in force at once. The parts copy below behaves differently
    // and needs a completion step.
    EXPECT_EQ(other.getBorderline().getAngle().get(), 30.0f);
    EXPECT_EQ(other.getMaskGen(0).getOpacity().get(), 0.5f);
    EXPECT_EQ(other.getMaskGen(1).getSource().get(), 6);
    EXPECT_EQ(other.getPresetPattern().getBorderOffset().get(), -0.5f);

    // A parts copy of the pattern (0x0080): the pattern's section; the
    // completion recalls the selection from 1003 (the source, not the
    // border offset).
    keyer.getPresetPattern().getSource().set(7);
    // Changed in the sender as well, although 0x0080 does not select it, so that a copy reaching
    // too far would be noticed.
    keyer.getPresetPattern().getBorderOffset().set(0.25f);
    std::stringstream parts, own;
    CFrameMsg save = partsAction(16, &parts, 0x0080);
    keyer.processMsg(save);
    EXPECT_NE(parts.str().find("SECTION\tPresetPattern"), std::string::npos);
    EXPECT_EQ(parts.str().find("SECTION\tMaskGen"), std::string::npos);
    CFrameMsg ownSave = partsAction(16, &own, 0x0080);
    other.processMsg(ownSave);
    {
        ScratchTarget scratch;
        CFrameMsg load = partsAction(17, &parts, 0x0080);
        other.processMsg(load);
    }
    EXPECT_FALSE(parts.fail());
    // The load alone does not touch the live source, which is still the 3 from the full copy; the
    // 7 waits in the scratch register.
    EXPECT_EQ(other.getPresetPattern().getSource().get(), 3);
    // Recalls the selection for the parts loaded before. The source becomes 7, while the offset
    // stays at the -0.5 from the full copy, and the mask of pending parts returns to 0.
    other.copySwapComplete(kScratch);
    EXPECT_EQ(other.getPresetPattern().getSource().get(), 7);
    EXPECT_EQ(other.getPresetPattern().getBorderOffset().get(), -0.5f);
    EXPECT_EQ(other.getPartsMask(), 0);

    // Source memories carry the shapes: a memory applied brings them back.
    KeyerState memory;
    // One value each for the borderline, the second mask and the pattern, so a shape left out of
    // the restore would be noticed.
    memory.mBorderline.mAngle = 120.0f;
    memory.mMasks[1].mOpacity = 0.25f;
    memory.mPresetPattern.mBorderWidth = 0.5f;
    keyer.restoreKeyState(memory, 0);
    EXPECT_EQ(keyer.getBorderline().getAngle().get(), 120.0f);
    EXPECT_EQ(keyer.getMaskGen(1).getOpacity().get(), 0.25f);
    EXPECT_EQ(keyer.getPresetPattern().getBorderWidth().get(), 0.5f);
    KeyerState stored;
    // Storing into a new state checks the opposite direction: the three values must come out of
    // the keyer as they went in.
    keyer.storeKeyState(stored);
    EXPECT_EQ(stored.mBorderline.mAngle, 120.0f);
    EXPECT_EQ(stored.mMasks[1].mOpacity, 0.25f);
    EXPECT_EQ(stored.mPresetPattern.mBorderWidth, 0.5f);

    // Register XML: the shapes' elements in the keyer's.
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    keyer.writeRegisterXml(doc.element());
    const std::string xml = doc.text();
    // The space after each name makes the search match that element only, not one whose name
    // merely begins the same way.
    for (const char* tag : {"<KeyStore ", "<BLine ", "<MaskGen ", "<PresetPattern "})
        EXPECT_NE(xml.find(tag), std::string::npos) << tag;
}

}  // namespace
