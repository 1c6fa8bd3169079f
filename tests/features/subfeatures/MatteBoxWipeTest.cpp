// The keyer's matte generators, simple wipe and box generator: aspect
// changes, the box's edge rules, the simple wipe's text forms, the matte's
// copy/swap hub with its partners and pending recalls, register XML, and all
// of it reached through the resource manager's tree.
#include <gtest/gtest.h>

#include <map>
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
#include "features/subfeatures/FrFBoxGen.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"
#include "transitions/CustomActionSender.h"
#include "tests/emem/PathGroupXml.h"

namespace {

using testsupport::StdoutCapture;

// Keyer 2 of M/E 1.
const CDeviceID kKeyer(0x08000021u);
// Register that loads from a text stream fill instead of the live values. Tests either load it
// through a stream or plant values with setRegisterValue, then need a recall to see anything
// change in the live parameters.
const CEMemReg kScratch{kRegScratch, 0};

using teregtest::StreamTarget;

// An effect standing on one register (both keyframes it).
CEMemRecallRequest recallAt(const CEMemReg& reg)
{
    // With the same register at both keyframes there is nothing to interpolate between, so a
    // recall must give back exactly the learned values.
    CEMemRecallRequest request;
    request.setKeyframes(reg, reg);
    return request;
}

// Sends a set the way a control panel does: the registry finds the parameter by pid and device ID,
// and the owning feature applies its own rules, such as the box recomputing its centre. Calling
// set() on the parameter directly skips that recomputation, and several tests rely on the
// difference. The value travels as a float, so an integer parameter such as the wipe pattern needs
// its own message.
uint16_t panelSet(ObjMap& registry, uint16_t pid, const CDeviceID& did, uint8_t cmd, float value)
{
    CPISetData set(pid, did.getIDValue(), cmd, true);
    set.setFloat(value);
    return registry.processSetMessage(&set);
}

// ---- aspect changes ----

struct AspectRow {
    // The second change, the one under test. For the wipe and the box, format 1 selects the wide
    // range and format 0 the narrow one.
    int16_t format, type;
    float horizBefore, vertBefore;  // set in the range of the first format
    // Format selected beforehand with type 0, so that the starting position is set within the
    // right range.
    int16_t firstFormat;
    float horizAfter, vertAfter;
    bool wide;  // ranges in force after
    bool message;
};

// Type 1 rescales the position to the new range, type 2 centres it, type 0 leaves the number
// alone, and an unknown type does the same but prints a message. The range switches in all four
// cases.
TEST(SimpleWipeAspect, ChangeTypesBothDirections)
{
    // Going from wide to narrow, type 1 divides the horizontal by 4 (64 to 16) and the vertical by
    // 3 (36 to 12), so 40, 30 becomes 10, 10; the opposite direction multiplies by the same
    // factors. In the type 0 row 60 stays 60 even though the narrow range ends at 16, so the
    // switch itself does not clamp.
    const AspectRow rows[] = {
        {0, 1, 40.0f, 30.0f, 1, 10.0f, 10.0f, false, false},
        {0, 1, -64.0f, 36.0f, 1, -16.0f, 12.0f, false, false},
        {1, 1, 10.0f, 10.0f, 0, 40.0f, 30.0f, true, false},
        {1, 1, -16.0f, 12.0f, 0, -64.0f, 36.0f, true, false},
        {0, 2, 40.0f, 30.0f, 1, 0.0f, 0.0f, false, false},
        {1, 2, 10.0f, -5.0f, 0, 0.0f, 0.0f, true, false},
        {0, 0, 60.0f, 30.0f, 1, 60.0f, 30.0f, false, false},
        {0, 7, 40.0f, 30.0f, 1, 40.0f, 30.0f, false, true},
        {1, 7, 10.0f, 10.0f, 0, 10.0f, 10.0f, true, true},
    };
    for (const AspectRow& r : rows) {
        ObjMap registry;
        CFrFeatureSimpleWipe wipe(kKeyer, nullptr, registry);
        // Must come before the sets: a position is forced into the range in force at the time, and
        // a value such as 40 fits the wide range but not the narrow one.
        wipe.changeAspectRatio(r.firstFormat, 0);
        wipe.getPositionerHoriz().set(r.horizBefore);
        wipe.getPositionerVert().set(r.vertBefore);
        // A value away from the ends of its range, to show that no change type touches the wipe's
        // own aspect ratio parameter.
        wipe.getAspectRatio().set(0.5f);
        // Capturing starts after the preparing change, so the text examined belongs to the second
        // change alone.
        StdoutCapture out;
        wipe.changeAspectRatio(r.format, r.type);
        const std::string text = out.text();
        SCOPED_TRACE(std::to_string(r.format) + "/" + std::to_string(r.type));
        EXPECT_FLOAT_EQ(wipe.getPositionerHoriz().get(), r.horizAfter);
        EXPECT_FLOAT_EQ(wipe.getPositionerVert().get(), r.vertAfter);
        // The range is checked apart from the value, because types 0 and 7 switch the range while
        // leaving the number as it was.
        EXPECT_EQ(wipe.getPositionerHoriz().selectedRange(), r.wide);
        EXPECT_EQ(wipe.getPositionerVert().workingBufferTable(), r.wide);
        EXPECT_EQ(wipe.getAspectRatio().get(), 0.5f);
        // Compares presence with the expected flag, so the rows with a known type also prove that
        // the message stays away.
        EXPECT_EQ(text.find("CFrFeatureSimpleWipe::changeAspectRatio(): illegal aspect ratio change type '" +
                            std::to_string(r.type) + "'!\n") != std::string::npos,
                  r.message)
            << text;
    }
}

// Same change types as the simple wipe, except that type 2 restores a default box for the new
// format instead of zeroing. The box also reports its format and has to keep its centre and size
// in step with its edges.
TEST(BoxGenAspect, ChangeTypesBothDirections)
{
    struct Row {
        int16_t firstFormat, format, type;
        float left, top;  // set in the first format
        float leftAfter, topAfter;
        int16_t formatAfter;
        bool message;
    };
    // Type 1 again uses factors of 4 and 3: left -60 becomes -15 and top 3 becomes 1. Type 2
    // ignores the old edges and gives a box reaching 1 from the centre in format 0 and 3 in format
    // 1.
    const Row rows[] = {
        {1, 0, 1, -60.0f, 3.0f, -15.0f, 1.0f, 0, false},
        {1, 0, 1, -64.0f, 36.0f, -16.0f, 12.0f, 0, false},
        {0, 1, 1, -16.0f, 12.0f, -64.0f, 36.0f, 1, false},
        {1, 0, 2, -60.0f, 30.0f, -1.0f, 1.0f, 0, false},
        {0, 1, 2, -10.0f, 10.0f, -3.0f, 3.0f, 1, false},
        {1, 0, 0, -60.0f, 30.0f, -60.0f, 30.0f, 0, false},
        {1, 0, 7, -60.0f, 30.0f, -60.0f, 30.0f, 0, true},
    };
    for (const Row& r : rows) {
        ObjMap registry;
        CFrFBoxGen box(kKeyer, nullptr, registry);
        box.changeAspectRatio(r.firstFormat, 0);
        box.getLeft().set(r.left);
        box.getTop().set(r.top);
        StdoutCapture out;
        box.changeAspectRatio(r.format, r.type);
        const std::string text = out.text();
        SCOPED_TRACE(std::to_string(r.format) + "/" + std::to_string(r.type));
        EXPECT_FLOAT_EQ(box.getLeft().get(), r.leftAfter);
        EXPECT_FLOAT_EQ(box.getTop().get(), r.topAfter);
        EXPECT_EQ(box.getFormat(), r.formatAfter);
        // Edges and positioners change range with the format. The size has a single range for both
        // formats, so its flag stays false throughout.
        EXPECT_EQ(box.getLeft().selectedRange(), r.format == 1);
        EXPECT_EQ(box.getHorzPositioner().selectedRange(), r.format == 1);
        EXPECT_FALSE(box.getBoxSize().selectedRange());
        EXPECT_EQ(text.find("CFrFBoxGen::changeAspectRatio(): illegal aspect ratio change type '7'!\n") !=
                      std::string::npos,
                  r.message);
    }
    // Type 2 into 4:3: the 4:3 defaults and their size.
    ObjMap registry;
    CFrFBoxGen box(kKeyer, nullptr, registry);
    // Starting from the wide default, type 2 must replace all four edges and recompute what
    // follows from them: width 2 times height 2 times the 4:3 factor.
    box.changeAspectRatio(0, 2);
    EXPECT_EQ(box.getRight().get(), 1.0f);
    EXPECT_EQ(box.getBottom().get(), -1.0f);
    EXPECT_EQ(box.getHorzPositioner().get(), 0.0f);
    EXPECT_FLOAT_EQ(box.getBoxSize().get(), 2.0f * 2.0f * CFrFBoxGen::kSizeFactor43);
}

// ---- the box generator's sets ----

TEST(BoxGen, NewBoxAndEdgeSetsKeepCentreAndSize)
{
    ObjMap registry;
    CFrFBoxGen box(kKeyer, nullptr, registry);
    EXPECT_EQ(box.getLeft().get(), -3.0f);
    EXPECT_EQ(box.getRight().get(), 3.0f);
    EXPECT_EQ(box.getBottom().get(), -3.0f);
    EXPECT_EQ(box.getTop().get(), 3.0f);
    EXPECT_EQ(box.getHorzPositioner().get(), 0.0f);
    // The default 6 by 6 box has an area of 36 and a size of 0.0625, so the 16:9 factor works out
    // at 1/576 and any area of 576 or more reads as size 1.
    EXPECT_FLOAT_EQ(box.getBoxSize().get(), 0.0625f);

    struct Row {
        uint16_t pid;
        uint8_t cmd;
        float value;
        float left, right, bottom, top;
    };
    // From the previous row's state; crossed edges allowed, edges clamp.
    const Row rows[] = {
        {kPIDMaskGenMaskBoxMaskLeft, kSetCmdAbs, -10.0f, -10.0f, 3.0f, -3.0f, 3.0f},
        {kPIDMaskGenMaskBoxMaskRight, kSetCmdRel, 5.0f, -10.0f, 8.0f, -3.0f, 3.0f},
        {kPIDMaskGenMaskBoxMaskTop, kSetCmdAbs, 40.0f, -10.0f, 8.0f, -3.0f, 36.0f},
        {kPIDMaskGenMaskBoxMaskBottom, kSetCmdAbs, 37.0f, -10.0f, 8.0f, 36.0f, 36.0f},
        {kPIDMaskGenMaskBoxMaskLeft, kSetCmdAbs, 20.0f, 20.0f, 8.0f, 36.0f, 36.0f},
        {kPIDMaskGenMaskBoxSize, kSetCmdAbs, 0.5f, 20.0f, 8.0f, 36.0f, 36.0f},
        {kPIDMaskGenMaskBoxMaskBottom, kSetCmdAbs, -36.0f, 20.0f, 8.0f, -36.0f, 36.0f},
        {kPIDMaskGenMaskBoxMaskLeft, kSetCmdAbs, -64.0f, -64.0f, 8.0f, -36.0f, 36.0f},
    };
    for (const Row& r : rows) {
        panelSet(registry, r.pid, kKeyer, r.cmd, r.value);
        SCOPED_TRACE(r.pid);
        EXPECT_EQ(box.getLeft().get(), r.left);
        EXPECT_EQ(box.getRight().get(), r.right);
        EXPECT_EQ(box.getBottom().get(), r.bottom);
        EXPECT_EQ(box.getTop().get(), r.top);
        EXPECT_EQ(box.getHorzPositioner().get(), (r.left + r.right) * 0.5f);
        EXPECT_EQ(box.getVertPositioner().get(), (r.bottom + r.top) * 0.5f);
        // The absolute values are needed because crossed edges give a negative width or height. In
        // the last row 72 times 72 is 5184, far above 576, so the expected size is held at 1.
        const float size = std::abs(r.top - r.bottom) * std::abs(r.right - r.left) * CFrFBoxGen::kSizeFactor169;
        EXPECT_FLOAT_EQ(box.getBoxSize().get(), size > 1.0f ? 1.0f : size);
    }
}

TEST(BoxGen, PositionerMoveClampsTheEdgesAndTheCentreFollowsThem)
{
    ObjMap registry;
    CFrFBoxGen box(kKeyer, nullptr, registry);
    // Type 2 gives the narrow default box, -1 to 1 on both axes, from which the numbers below
    // follow.
    box.changeAspectRatio(0, 2);
    panelSet(registry, kPIDMaskGenMaskBoxMaskLeft, kKeyer, kSetCmdAbs, -10.0f);
    panelSet(registry, kPIDMaskGenMaskBoxMaskRight, kKeyer, kSetCmdAbs, 14.0f);
    EXPECT_EQ(box.getHorzPositioner().get(), 2.0f);
    // The centre moves from 2 to 12, which would put the edges at 0 and 24. Right stops at 16
    // while left keeps its 0, so the box gets narrower instead of holding its width.
    panelSet(registry, kPIDBoxGenHorzPositioner, kKeyer, kSetCmdRel, 10.0f);
    EXPECT_EQ(box.getRight().get(), 16.0f);
    EXPECT_EQ(box.getLeft().get(), 0.0f);
    // Sound form: the centre of the clamped edges, the size from them.
    EXPECT_EQ(box.getHorzPositioner().get(), 8.0f);
    EXPECT_FLOAT_EQ(box.getBoxSize().get(), 2.0f * 16.0f * CFrFBoxGen::kSizeFactor43);

    // The size grows each side by 1 around the centre; an absolute set is
    // ignored; near a limit the clamped edges move the centre.
    panelSet(registry, kPIDMaskGenMaskBoxMaskLeft, kKeyer, kSetCmdAbs, -4.0f);
    panelSet(registry, kPIDMaskGenMaskBoxMaskRight, kKeyer, kSetCmdAbs, 4.0f);
    // Both axes grow: -4 to 4 becomes -5 to 5 and -1 to 1 becomes -2 to 2, giving height 4 and
    // width 10 for the size.
    panelSet(registry, kPIDMaskGenMaskBoxSize, kKeyer, kSetCmdRel, 1.0f);
    EXPECT_EQ(box.getLeft().get(), -5.0f);
    EXPECT_EQ(box.getRight().get(), 5.0f);
    EXPECT_EQ(box.getBottom().get(), -2.0f);
    EXPECT_EQ(box.getTop().get(), 2.0f);
    EXPECT_EQ(box.getHorzPositioner().get(), 0.0f);
    EXPECT_FLOAT_EQ(box.getBoxSize().get(), 4.0f * 10.0f * CFrFBoxGen::kSizeFactor43);
    panelSet(registry, kPIDMaskGenMaskBoxSize, kKeyer, kSetCmdAbs, 0.9f);
    EXPECT_FLOAT_EQ(box.getBoxSize().get(), 4.0f * 10.0f * CFrFBoxGen::kSizeFactor43);
    // Prepares a box close to the upper limit: adding 3 would take the top from 11 to 14, so it
    // stops at 12, while the bottom goes freely from -2 to -5. The vertical centre is then (12 -
    // 5) / 2 = 3.5.
    panelSet(registry, kPIDMaskGenMaskBoxMaskTop, kKeyer, kSetCmdAbs, 11.0f);
    panelSet(registry, kPIDMaskGenMaskBoxSize, kKeyer, kSetCmdRel, 3.0f);
    EXPECT_EQ(box.getTop().get(), 12.0f);
    EXPECT_EQ(box.getBottom().get(), -5.0f);
    EXPECT_EQ(box.getVertPositioner().get(), 3.5f);
    EXPECT_EQ(box.getLeft().get(), -8.0f);

    // Detent, factory default and toggle: the frame's text, nothing changes.
    for (uint8_t cmd : {kSetCmdDetent, kSetCmdFactoryDefault, kSetCmdToggle}) {
        StdoutCapture out;
        panelSet(registry, kPIDMaskGenMaskBoxMaskLeft, kKeyer, cmd, 0.0f);
        EXPECT_NE(out.text().find("Error: CAppObj::set"), std::string::npos) << int(cmd);
        EXPECT_EQ(box.getLeft().get(), -8.0f);
    }
}

// The centre and size are derived from the edges, so operations that replace the live edges have
// to recompute them, while those that only write registers do not.
TEST(BoxGen, RegisterOperationsRecomputeExceptLearnAndCopy)
{
    ObjMap registry;
    CFrFBoxGen box(kKeyer, nullptr, registry);
    CEMemPageStore pages;
    box.attachRegisters(pages);
    const CEMemReg reg5{5, 0}, reg6{6, 0};
    // Direct sets bypass the recomputation, so the centre stays at 0 although these edges would
    // put it at 5. That stale value is what makes a recomputation visible below.
    box.getLeft().set(-10.0f);
    box.getRight().set(20.0f);
    box.learnRegister(CEMemLearnRequest::learn(reg5, false));
    // Learn and copy leave the (stale) centre.
    EXPECT_EQ(box.getHorzPositioner().get(), 0.0f);
    box.copyRegister(reg5, reg6);
    EXPECT_EQ(box.getHorzPositioner().get(), 0.0f);
    // Puts different edges in place first, so that a right edge of 20 after the recall can only
    // have come from register 6, and through it from the copy of register 5.
    box.getLeft().set(-3.0f);
    box.getRight().set(3.0f);
    box.recallRegister(reg6);
    EXPECT_EQ(box.getRight().get(), 20.0f);
    // (-10 + 20) / 2 = 5, and the size uses width 30 with the untouched height of 6.
    EXPECT_EQ(box.getHorzPositioner().get(), 5.0f);
    EXPECT_FLOAT_EQ(box.getBoxSize().get(), 30.0f * 6.0f * CFrFBoxGen::kSizeFactor169);
    // After this pair of calls the left edge is back at -3, and the centre of 0 shows that the
    // derived values followed it.
    box.workingBuffer(0);
    box.workingBuffer(2);
    EXPECT_EQ(box.getLeft().get(), -3.0f);
    EXPECT_EQ(box.getHorzPositioner().get(), 0.0f);

    // A new state carries the default edges, so only the left and top differ from a new box. Left
    // -70 clamps to -64, and with right at 3 the centre becomes (-64 + 3) / 2 = -30.5.
    BOX_GEN_STATE state;
    state.mLeft = -70.0f;
    state.mTop = 5.0f;
    box.applyState(state);
    EXPECT_EQ(box.getLeft().get(), -64.0f);
    EXPECT_EQ(box.getHorzPositioner().get(), -30.5f);
    BOX_GEN_STATE back;
    // The capture reads the live edge, so it gives the clamped -64 and not the -70 that was
    // applied.
    box.captureState(back);
    EXPECT_EQ(back.mLeft, -64.0f);
    EXPECT_EQ(back.mTop, 5.0f);
}

// ---- the simple wipe ----

TEST(SimpleWipe, ParametersAndSetRules)
{
    ObjMap registry;
    CFrFeatureSimpleWipe wipe(kKeyer, nullptr, registry);
    EXPECT_EQ(wipe.getPattern().get(), 37);
    EXPECT_EQ(wipe.getPositionerMode().get(), 1);
    EXPECT_TRUE(wipe.getPositionerHoriz().selectedRange());
    EXPECT_EQ(wipe.getPositionerHoriz().getDataType(), uint32_t(kParamTypeScreenUnit));
    EXPECT_EQ(wipe.getRotationAngle().getDataType(), uint32_t(kParamTypeRevolution));
    EXPECT_EQ(wipe.getAspectRatio().getDataType(), uint32_t(kParamTypePercent));
    EXPECT_EQ(registry.getAppParamObject(kPIDWipePattern, kKeyer.getIDValue(), 0),
              static_cast<CParam*>(&wipe.getPattern()));
    panelSet(registry, kPIDWipePositionerHoriz, kKeyer, kSetCmdAbs, 60.0f);
    EXPECT_EQ(wipe.getPositionerHoriz().get(), 60.0f);
    // Absolute sets clamp, relative sets and the program's writes wrap.
    panelSet(registry, kPIDWipePositionerHoriz, kKeyer, kSetCmdAbs, 70.0f);
    EXPECT_EQ(wipe.getPositionerHoriz().get(), 64.0f);
    // 60 + 10 = 70 lies past the limit of 64, and taking off the full width of 128 gives -58.
    // Likewise the vertical -40 lies below -36, and adding 72 gives 32.
    wipe.getPositionerHoriz().set(60.0f);
    panelSet(registry, kPIDWipePositionerHoriz, kKeyer, kSetCmdRel, 10.0f);
    EXPECT_EQ(wipe.getPositionerHoriz().get(), -58.0f);
    wipe.getPositionerVert().set(-40.0f);
    EXPECT_EQ(wipe.getPositionerVert().get(), 32.0f);
    // The pattern is an integer, so the message is built here instead of through panelSet. The
    // highest pattern is 60: an absolute 61 from a panel stops there, while the same number
    // written by the program wraps to 0.
    CPISetData pattern(kPIDWipePattern, kKeyer.getIDValue(), kSetCmdAbs, true);
    pattern.setInt16(61);
    registry.processSetMessage(&pattern);
    EXPECT_EQ(wipe.getPattern().get(), 60);
    wipe.getPattern().set(61);
    EXPECT_EQ(wipe.getPattern().get(), 0);
    wipe.getPositionerMode().set(3);
    EXPECT_EQ(wipe.getPositionerMode().get(), 0);
    // Unlike the positioners, the aspect ratio and the rotation angle clamp even when written by
    // the program: -1.5 becomes -1 and 6 becomes 5.
    wipe.getAspectRatio().set(-1.5f);
    EXPECT_EQ(wipe.getAspectRatio().get(), -1.0f);
    wipe.getRotationAngle().set(6.0f);
    EXPECT_EQ(wipe.getRotationAngle().get(), 5.0f);
}

// Writes with (mode, action) and answers the section's body.
std::string writeWipe(CFrFeatureSimpleWipe& wipe, uint16_t mode, uint32_t action, bool* good = nullptr)
{
    StreamTarget live(true);
    std::stringstream text;
    wipe.mValueA = mode;
    wipe.mValueB = action;
    wipe.writeText(text);
    if (good != nullptr) *good = text.good();
    return text.str();
}

TEST(SimpleWipe, TextFormsByModeAndAction)
{
    ObjMap registry;
    CFrFeatureSimpleWipe wipe(kKeyer, nullptr, registry);
    wipe.getRotationOn().set(true);
    wipe.getRotationAngle().set(1.5f);
    wipe.getPattern().set(12);
    wipe.getPositionerHoriz().set(-20.0f);
    const std::string path = "SECTION\tKF_PathGrp\t\"" + wipe.getPathGroup().getSecondText() + "\"";
    // The short form holds the path group section first, then rotation on and the angle. Mode 12
    // with action 16 and mode 0 with action 3 must give identical text.
    const std::string shortForm = writeWipe(wipe, 12, 16);
    EXPECT_EQ(shortForm.find(path), 0u) << shortForm;
    EXPECT_NE(shortForm.find("<END>\ntrue\t1.5\n"), std::string::npos) << shortForm;
    EXPECT_EQ(writeWipe(wipe, 0, 3), shortForm);
    // The long form puts eleven values on one line ahead of the path group. Rotation on is the
    // third, the angle the fifth, the horizontal position the ninth and the pattern the last.
    const std::string longForm = writeWipe(wipe, 5, 16);
    EXPECT_EQ(longForm.find("false\t0\ttrue\t0\t1.5\t0\t0\t1\t-20\t0\t12\n" + path), 0u) << longForm;
    // Mode 5 with action 3 writes nothing, and this must not look like a failed write, so the
    // state of the stream is checked as well as the text.
    bool good = false;
    EXPECT_EQ(writeWipe(wipe, 5, 3, &good), "");
    EXPECT_TRUE(good);

    // The rotation copy carries rotation on, angle and the path group; the
    // other nine values stay.
    ObjMap other;
    CFrFeatureSimpleWipe back(CDeviceID(0x08000031u), nullptr, other);
    CEMemPageStore pages;
    back.attachRegisters(pages);
    // Marker values that differ from both the source and the defaults, so the rotation copy cannot
    // overwrite them unnoticed.
    back.getPattern().set(3);
    back.getPositionerHoriz().set(7.0f);
    {
        StreamTarget scratch(false);
        std::stringstream in(shortForm);
        // The reader needs the same mode as the writer to expect the same form; for reading the
        // action is 17 instead of 16.
        back.mValueA = 12;
        back.mValueB = 17;
        EXPECT_TRUE(back.readText(in));
    }
    // The load above filled the scratch register, and this recall carries just the rotation part
    // of it over to the live values.
    back.recallRotation(kScratch);
    EXPECT_TRUE(back.getRotationOn().get());
    EXPECT_EQ(back.getRotationAngle().get(), 1.5f);
    EXPECT_EQ(back.getPattern().get(), 3);
    EXPECT_EQ(back.getPositionerHoriz().get(), 7.0f);
    // The long form and recallAll take all eleven.
    {
        StreamTarget scratch(false);
        std::stringstream in(longForm);
        back.mValueA = 5;
        back.mValueB = 17;
        EXPECT_TRUE(back.readText(in));
    }
    back.recallAll(kScratch);
    EXPECT_EQ(back.getPattern().get(), 12);
    EXPECT_EQ(back.getPositionerHoriz().get(), -20.0f);
}

// ---- the matte generator ----

// Records what reaches it and answers loads with the feature set for the
// target.
class AnsweringRouter : public CMsgDeliveryIface {
public:
    // One delivered message. The stream member tells whether a stream was attached; its content is
    // not looked at, so loads sent through this router put nothing into the partners.
    struct Sent {
        int16_t action;
        uint32_t target;
        uint32_t mode;
        bool stream;
    };
    uint32_t deliver(CFrameMsg& msg) override
    {
        mSent.push_back({msg.mCustomAction, msg.mTargetDID.getIDValue(), msg.mArg[3], msg.mCustomData != nullptr});
        auto answer = mAnswers.find(msg.mTargetDID.getIDValue());
        // Save and load, actions 1 and 2, get a feature back; the colours' notifications 13 to 15
        // are recorded without an answer. A target missing from the map still gets success but no
        // feature, so the matte finds no partner there.
        if (answer != mAnswers.end() && msg.mCustomAction <= 2) {
            // The pointer is stored as a CFrFeatureBase pointer in an untyped field, so whoever
            // reads it has to cast back to that same type before going to a derived class.
            msg.mReturnData = answer->second;
            msg.mReturnType = kMsgReturnFeature;
            msg.mHandlerStatus = 0;
        }
        return kIOCSuccess;
    }
    std::vector<Sent> mSent;
    // Features by device ID; the pointers are not owned, so the features must outlive the router's
    // use.
    std::map<uint32_t, CFrFeatureBase*> mAnswers;
};

// Builds a custom action for a matte generator. Argument 3 carries the mode bits, the same slot
// the router records. With a null stream the custom data is left unset, which the actions 6 to 11
// answer with a failure.
CFrameMsg matteAction(int16_t action, uint32_t mode, std::iostream* stream)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[3] = mode;
    msg.mCPID = 4;
    if (stream != nullptr) {
        msg.mCustomData = stream;
        msg.mCustomDataType = kMsgCustomTextStream;
    }
    return msg;
}

// Matte 0 uses the keyer's wash generator 0, while mattes 1 and 2 share wash generator 1. The wipe
// generators belong to the M/E and not to the keyer, hence the M/E device ID in the expectation.
TEST(MatteGen, PartnersOfTheKeyersThreeMattes)
{
    for (uint32_t g = 0; g < 3; ++g) {
        const CDeviceID matte = CDeviceID::makeMatteID(kKeyer, g);
        EXPECT_EQ(CFrFMatteGen::washPartnerOf(matte).getIDValue(),
                  CDeviceID::makeWashGenID(kKeyer, g == 0 ? 0 : 1).getIDValue());
        EXPECT_EQ(CFrFMatteGen::keyerOf(matte).getIDValue(), kKeyer.getIDValue());
        EXPECT_EQ(CFrFMatteGen::wipeGenOf(matte, 1).getIDValue(),
                  CDeviceID::makeWipeGenID(CDeviceID(0x02000001u), 1).getIDValue());
    }
}

// Bit 1 adds the wash-on value, the colours and the wash partner; bit 2 adds both wipe generators
// and the keyer; bits 4 and 8 bring just the colours. Mode 3 is therefore the sum of modes 1 and
// 2, with the wash sent first and the keyer last.
TEST(MatteGen, ModeBitsBySaveAndLoad)
{
    const CDeviceID did = CDeviceID::makeMatteID(kKeyer, 1);
    const uint32_t wash = CDeviceID::makeWashGenID(kKeyer, 1).getIDValue();
    const uint32_t wipe0 = CFrFMatteGen::wipeGenOf(did, 0).getIDValue();
    const uint32_t wipe1 = CFrFMatteGen::wipeGenOf(did, 1).getIDValue();
    const uint32_t keyer = kKeyer.getIDValue();
    struct Row {
        uint32_t mode;
        bool washOnLine, colours;
        std::vector<uint32_t> targets;  // of the sends after the own state
    };
    const Row rows[] = {
        {0, false, false, {}},
        {1, true, true, {wash}},
        {2, false, false, {wipe0, wipe1, keyer}},
        {3, true, true, {wash, wipe0, wipe1, keyer}},
        {4, false, true, {}},
        {8, false, true, {}},
    };
    for (const Row& r : rows) {
        // The load pass also saves first, since it needs a stream with matching text to read. The
        // recorded sends are cleared in between so that the targets counted belong to the load.
        for (bool load : {false, true}) {
            SCOPED_TRACE(std::to_string(r.mode) + (load ? " load" : " save"));
            ObjMap registry;
            AnsweringRouter router;
            CFrFMatteGen gen(did, CFrameID(), registry, &router);
            gen.getWashOn().set(true);
            std::stringstream stream;
            {
                StreamTarget live(true);
                CFrameMsg save = matteAction(1, r.mode, &stream);
                EXPECT_EQ(gen.processMsg(save), uint32_t(kIOCSuccess));
                // The matte returns itself as a CFrFeatureBase pointer, so the comparison goes
                // through that type before the untyped one; casting directly could give a
                // different address.
                EXPECT_EQ(save.mReturnData, static_cast<void*>(static_cast<CFrFeatureBase*>(&gen)));
            }
            const std::string text = stream.str();
            EXPECT_EQ(text.find("<BEGIN>\ntrue\n") != std::string::npos, r.washOnLine) << text;
            EXPECT_EQ(text.find("SECTION\tMatteColor") != std::string::npos, r.colours) << text;
            if (load) {
                router.mSent.clear();
                StreamTarget scratch(false);
                CFrameMsg msg = matteAction(2, r.mode, &stream);
                EXPECT_EQ(gen.processMsg(msg), uint32_t(kIOCSuccess));
                // A load marks what it has read as pending, to be taken by a later recall. The
                // flags must also stay false for parts the mode left out.
                EXPECT_EQ(gen.isWashOnPending(), r.washOnLine);
                EXPECT_EQ(gen.areColoursPending(), r.colours);
            }
            std::vector<uint32_t> targets;
            for (const AnsweringRouter::Sent& s : router.mSent) {
                targets.push_back(s.target);
                EXPECT_EQ(s.action, load ? 2 : 1);
                // The keyer gets mode 12, which makes its simple wipe use the short rotation form,
                // while the wash and wipe generators get mode 0.
                EXPECT_EQ(s.mode, s.target == keyer ? 12u : 0u);
                EXPECT_TRUE(s.stream);
            }
            EXPECT_EQ(targets, r.targets);
        }
    }
}

// A load records the partners and the pending parts, the first recall takes them all and forgets
// them, and the second must do nothing. Without the forgetting, old register contents would
// overwrite later changes.
TEST(MatteGen, LoadWithModeThreeThenTwoScratchRecalls)
{
    ObjMap registry;
    const CDeviceID did = CDeviceID::makeMatteID(kKeyer, 0);
    CFrFWashGen wash(CDeviceID::makeWashGenID(kKeyer, 0), CFrameID(), registry, 3, 8);
    CFrFeatureSimpleWipe simpleWipe(kKeyer, nullptr, registry);
    CEMemPageStore pages;
    wash.attachRegisters(pages);
    simpleWipe.attachRegisters(pages);
    AnsweringRouter router;
    // The wipe generators answer with a wash generator: not a complex wipe,
    // so no partner (its recall would be the wrong one).
    router.mAnswers[CFrFMatteGen::washPartnerOf(did).getIDValue()] = &wash;
    router.mAnswers[CFrFMatteGen::wipeGenOf(did, 0).getIDValue()] = &wash;
    router.mAnswers[kKeyer.getIDValue()] = &simpleWipe;
    CFrFMatteGen gen(did, CFrameID(), registry, &router);
    gen.attachRegisters(pages);

    gen.getWashOn().set(true);
    gen.getColour(0).getHue().set(90.0f);
    gen.getColour(1).getBrightness().set(0.25f);
    std::stringstream stream;
    {
        StreamTarget live(true);
        CFrameMsg save = matteAction(1, 3, &stream);
        gen.processMsg(save);
    }
    // Moves the live values away from the saved ones, so that the recall has something to bring
    // back.
    gen.getWashOn().set(false);
    gen.getColour(0).getHue().set(10.0f);
    gen.getColour(1).getBrightness().set(1.0f);
    // What the partners would have read: their register 1003.
    wash.getClipSize().setRegisterValue(kScratch, 0.75f);
    simpleWipe.getRotationAngle().setRegisterValue(kScratch, 2.5f);
    simpleWipe.getPattern().setRegisterValue(kScratch, 9);
    {
        StreamTarget scratch(false);
        CFrameMsg load = matteAction(2, 3, &stream);
        gen.processMsg(load);
    }
    // A partner is kept when the returned feature has the type expected for that place, so both
    // wipe generator places stay null although an answer came.
    EXPECT_EQ(gen.getWashPartner(), &wash);
    EXPECT_EQ(gen.getWipePartner(0), nullptr);
    EXPECT_EQ(gen.getWipePartner(1), nullptr);
    EXPECT_EQ(gen.getKeyerPartner(), &simpleWipe);
    router.mSent.clear();
    gen.recallFromScratch();
    EXPECT_TRUE(gen.getWashOn().get());
    EXPECT_EQ(gen.getColour(0).getHue().get(), 90.0f);
    EXPECT_EQ(gen.getColour(1).getBrightness().get(), 0.25f);
    EXPECT_EQ(wash.getClipSize().get(), 0.75f);
    EXPECT_EQ(simpleWipe.getRotationAngle().get(), 2.5f);
    // The register holds pattern 9, yet the live pattern stays at its default of 37: the keyer
    // partner is recalled for its rotation alone.
    EXPECT_EQ(simpleWipe.getPattern().get(), 37);
    EXPECT_EQ(gen.getWashPartner(), nullptr);
    EXPECT_EQ(gen.getKeyerPartner(), nullptr);
    // The colours told the generator 13, 14 and 15 each.
    ASSERT_EQ(router.mSent.size(), 6u);
    EXPECT_EQ(router.mSent[0].action, 13);
    EXPECT_EQ(router.mSent[5].action, 15);
    EXPECT_EQ(router.mSent[0].target, did.getIDValue());

    // Nothing is pending any more.
    gen.getWashOn().set(false);
    // The register still holds 0.75 from before, so a partner that had not been released would put
    // that back over 0.1.
    wash.getClipSize().set(0.1f);
    router.mSent.clear();
    gen.recallFromScratch();
    EXPECT_FALSE(gen.getWashOn().get());
    EXPECT_EQ(wash.getClipSize().get(), 0.1f);
    EXPECT_TRUE(router.mSent.empty());
}

// Actions 6 and 7 copy the wash-on value alone, without the sections of a full save, and 13 takes
// over what is pending.
TEST(MatteGen, NotificationsAndOtherActions)
{
    ObjMap registry;
    const CDeviceID did = CDeviceID::makeMatteID(kKeyer, 2);
    AnsweringRouter router;
    CFrFMatteGen gen(did, CFrameID(), registry, &router);
    CEMemPageStore pages;
    gen.attachRegisters(pages);
    gen.getWashOn().set(true);
    std::stringstream stream;
    {
        StreamTarget live(true);
        CFrameMsg six = matteAction(6, 0, &stream);
        EXPECT_EQ(gen.processMsg(six), uint32_t(kIOCSuccess));
    }
    EXPECT_EQ(stream.str(), "true\n");
    {
        StreamTarget scratch(false);
        CFrameMsg seven = matteAction(7, 0, &stream);
        EXPECT_EQ(gen.processMsg(seven), uint32_t(kIOCSuccess));
    }
    EXPECT_TRUE(gen.isWashOnPending());
    gen.getWashOn().set(false);
    CFrameMsg thirteen = matteAction(13, 0, nullptr);
    // The answer kIOCFail does not mean that nothing happened: the checks after it show the
    // pending wash-on value recalled and its flag cleared.
    EXPECT_EQ(gen.processMsg(thirteen), uint32_t(kIOCFail));
    EXPECT_TRUE(gen.getWashOn().get());
    EXPECT_FALSE(gen.isWashOnPending());
    // 8 to 11 send; without a stream they and 6, 7 answer 0 and send nothing.
    CFrameMsg eleven = matteAction(11, 0, &stream);
    EXPECT_EQ(gen.processMsg(eleven), uint32_t(kIOCSuccess));
    // All three sends come from action 11; the earlier 6, 7 and 13 sent none. The same count is
    // checked again after the refused actions.
    EXPECT_EQ(router.mSent.size(), 3u);
    for (int16_t code : {6, 7, 8, 9, 10, 11}) {
        CFrameMsg bare = matteAction(code, 0, nullptr);
        EXPECT_EQ(gen.processMsg(bare), uint32_t(kIOCFail)) << code;
    }
    // These codes fail even with a stream attached, so the refusal depends on the code and not on
    // a lack of data.
    for (int16_t code : {3, 4, 5, 12, 16}) {
        CFrameMsg other = matteAction(code, 0, &stream);
        EXPECT_EQ(gen.processMsg(other), uint32_t(kIOCFail)) << code;
    }
    EXPECT_EQ(router.mSent.size(), 3u);
    StdoutCapture out;
    CFrameMsg set = matteAction(0, 0, nullptr);
    set.mOpType = kIOCOpTypeSetParam;
    EXPECT_EQ(gen.processMsg(set), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_NE(out.text().find("ERROR: CFrFMatteGen::processMsg() called with un-supported optype."),
              std::string::npos);
}

TEST(MatteGen, RoutingRegisterOperationsAndState)
{
    ObjMap registry;
    // The matte's own frame ID; the IDs built from it below address its children, which count from
    // 1, so child 1 is colour 0 and child 3 lies past the two colours.
    CFrameID fid(CFrameID(), 1);
    CFrFMatteGen gen(CDeviceID::makeMatteID(kKeyer, 0), fid, registry);
    CEMemPageStore pages;
    gen.attachRegisters(pages);
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = CFrameID(fid, 1);
    EXPECT_EQ(gen.deliver(reg), uint32_t(kIOCSuccess));
    // The register message comes back with the device ID of the child that handled it, which shows
    // that the routing reached colour 0.
    EXPECT_EQ(reg.mTargetDID.getIDValue(), gen.getColour(0).getDID().getIDValue());
    {
        StdoutCapture out;
        CFrameMsg past = reg;
        past.mOpType = kIOCOpTypeSetParam;
        past.mTargetFID = CFrameID(fid, 3);
        EXPECT_EQ(gen.deliver(past), uint32_t(kIOCTargetTIDOutOfBounds));
        EXPECT_NE(out.text().find("TID out of bounds"), std::string::npos);
    }

    // A recall from an event takes colour 1 only with the wash on.
    const CEMemReg reg5{5, 0};
    gen.getColour(0).getHue().set(20.0f);
    gen.getColour(1).getHue().set(30.0f);
    gen.learnRegister(CEMemLearnRequest::learn(reg5, false));
    // Zeroing both hues makes the outcome readable: with the wash off, colour 0 returns to 20
    // while colour 1 stays at 0, although 30 was learned for it.
    gen.getColour(0).getHue().set(0.0f);
    gen.getColour(1).getHue().set(0.0f);
    gen.recallFromRequest(recallAt(reg5));
    EXPECT_EQ(gen.getColour(0).getHue().get(), 20.0f);
    EXPECT_EQ(gen.getColour(1).getHue().get(), 0.0f);
    gen.getWashOn().set(true);
    gen.learnRegister(CEMemLearnRequest::learn(reg5, false));
    gen.getColour(1).getHue().set(0.0f);
    gen.recallFromRequest(recallAt(reg5));
    EXPECT_EQ(gen.getColour(1).getHue().get(), 0.0f);
    gen.recallRegister(reg5);
    EXPECT_EQ(gen.getColour(1).getHue().get(), 0.0f);

    MatteState state;
    // Defaults and live values fill different parts of the state, so storing the defaults and
    // capturing are two calls on the same object.
    gen.storeDefaults(state);
    EXPECT_EQ(state.mWash.getDefaults().mSaturation, 1.0f);
    gen.captureState(state);
    EXPECT_TRUE(state.mGenWashOn);
    // The base colour in the state belongs to colour 0. Changing the state has no effect on the
    // matte until applyState.
    state.mBase.mValues.mHue = 45.0f;
    state.mGenWashOn = false;
    gen.applyState(state);
    EXPECT_EQ(gen.getColour(0).getHue().get(), 45.0f);
    EXPECT_FALSE(gen.getWashOn().get());
}

// ---- register XML ----

TEST(KeyerParts, GoldenRegisterXmlAndReload)
{
    ObjMap registry;
    CFrFMatteGen gen(CDeviceID::makeMatteID(kKeyer, 0), CFrameID(), registry);
    CFrFeatureSimpleWipe wipe(kKeyer, nullptr, registry);
    CFrFBoxGen box(kKeyer, nullptr, registry);
    CEMemPageStore pages;
    gen.attachRegisters(pages);
    wipe.attachRegisters(pages);
    box.attachRegisters(pages);
    const CEMemReg reg5{5, 0};
    gen.getWashOn().set(true);
    wipe.getPattern().set(4);
    wipe.getPositionerHoriz().set(-8.0f);
    wipe.getRotationSpeed().set(2.0f);
    box.getLeft().set(-10.0f);
    box.getTop().set(6.0f);
    // The explicit list type is needed because the three objects have different classes and are
    // learned through their common interface.
    for (CRegOpsIface* ops : std::initializer_list<CRegOpsIface*>{&gen, &wipe, &box}) {
        ops->learnRegister(CEMemLearnRequest::learn(reg5, false));
    }
    // Names the register that the XML calls work on and must match the learned one. It lives to
    // the end of the test, so it also covers the reload.
    teregtest::TargetRegister target(5);
    auto xml = [](CRegXmlNode& node) {
        teregtest::Document doc;
        node.writeRegisterXml(doc.element());
        return doc.text();
    };
    EXPECT_EQ(xml(gen), "<TE>\n<RegParam name=\"MatteGenWashOn\" datatype=\"Bool\">true</RegParam>\n"
                        "<MatteColor ID=\"" + eMemObjIdText(gen.getColour(0).getDID()) + "\" nType=\"obj\">\n" +
                            "" + defaultPathGroupXml(eMemObjIdText(gen.getColour(0).getPathGroup().getDID())) +
                            "</MatteColor>\n<MatteColor ID=\"" + eMemObjIdText(gen.getColour(1).getDID()) +
                            "\" nType=\"obj\">\n" + defaultPathGroupXml(eMemObjIdText(gen.getColour(1).getPathGroup().getDID())) + "</MatteColor>\n</TE>\n");
    const std::string wipeText = xml(wipe);
    EXPECT_EQ(wipeText, "<TE>\n" + defaultPathGroupXml(eMemObjIdText(wipe.getPathGroup().getDID())) +
                            "<RegParam name=\"WipePattern\" datatype=\"State\">4</RegParam>\n"
                            "<DRegIntrp name=\"WipePositionerHoriz\" datatype=\"ScreenUnit\">-8</DRegIntrp>\n"
                            "<RegIntrp name=\"WipeRotationSpeed\" datatype=\"Revolution\">2</RegIntrp>\n</TE>\n");
    const std::string boxText = xml(box);
    // The box writes its path group after its edges, whereas the wipe writes it before its values.
    EXPECT_EQ(boxText, "<TE>\n<DRegIntrp name=\"MaskGenMaskBoxMaskLeft\" datatype=\"ScreenUnit\">-10</DRegIntrp>\n"
                       "<DRegIntrp name=\"MaskGenMaskBoxMaskTop\" datatype=\"ScreenUnit\">6</DRegIntrp>\n"
                       "" + defaultPathGroupXml(eMemObjIdText(box.getPathGroup().getDID())) + "</TE>\n");

    // Reload into another keyer's parts: the box recomputes on the load.
    const CDeviceID other(0x08000031u);
    ObjMap otherRegistry;
    CFrFeatureSimpleWipe wipeBack(other, nullptr, otherRegistry);
    CFrFBoxGen boxBack(other, nullptr, otherRegistry);
    CEMemPageStore otherPages;
    wipeBack.attachRegisters(otherPages);
    boxBack.attachRegisters(otherPages);
    {
        teregtest::Document wipeDoc;
        wipe.writeRegisterXml(wipeDoc.element());
        wipeBack.readRegisterXml(wipeDoc.element());
    }
    {
        teregtest::Document boxDoc;
        box.writeRegisterXml(boxDoc.element());
        boxBack.readRegisterXml(boxDoc.element());
    }
    wipeBack.recallRegister(reg5);
    EXPECT_EQ(wipeBack.getPattern().get(), 4);
    EXPECT_EQ(wipeBack.getPositionerHoriz().get(), -8.0f);
    boxBack.getLeft().set(-10.0f);
    boxBack.getTop().set(6.0f);
    // Centre and size are not in the XML, so they have to come from the edges: (-10 + 3) / 2 =
    // -3.5 and (-3 + 6) / 2 = 1.5, with right and bottom at their defaults.
    boxBack.recallRegister(reg5);
    EXPECT_EQ(boxBack.getLeft().get(), -10.0f);
    EXPECT_EQ(boxBack.getHorzPositioner().get(), -3.5f);
    EXPECT_EQ(boxBack.getVertPositioner().get(), 1.5f);
}

// ---- in the resource manager's tree ----

class KeyerPartsTree : public ::testing::Test {
protected:
    // The simulated hardware is installed before the resource manager is built, and the text
    // printed during the build is swallowed.
    KeyerPartsTree()
    {
        mHardware.install();
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    ~KeyerPartsTree() override
    {
        // The tree is taken down here rather than by the member's own destructor, so that its
        // output is captured and the hardware and drive still exist.
        StdoutCapture out;
        mRoot.reset();
    }
    // Members are destroyed in reverse order, so the root has to stay declared after the hardware
    // and the drive.
    sim::FrameHardware mHardware;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

// A matte's copy with mode 3 through the running tree: the real wash
// generator, both complex wipes and the keyer's simple wipe answer and are
// recalled from register 1003 after the load.
TEST_F(KeyerPartsTree, MatteCopyReachesItsPartnersThroughTheTree)
{
    CFrFeatureME* me = mRoot->getME(1);
    ASSERT_NE(me, nullptr);
    CFrFeatureKeyer& source = *me->getKeyer(0);
    CFrFeatureKeyer& dest = *me->getKeyer(1);
    CFrFMatteGen& from = source.getMatteGen(0);
    CFrFMatteGen& to = dest.getMatteGen(0);
    // Each value set here differs from the default and belongs to another part of the copy: the
    // matte, its second colour, the wash partner and the simple wipe.
    from.getWashOn().set(true);
    from.getColour(1).getHue().set(77.0f);
    source.getWashGen(0).getClipSize().set(0.3f);
    source.getSimpleWipe().getRotationAngle().set(-2.0f);
    source.getSimpleWipe().getPattern().set(5);
    std::stringstream stream;
    {
        StreamTarget live(true);
        CFrameMsg save = matteAction(1, 3, &stream);
        // Addressed by frame ID and handed to the M/E, so the message has to find its way down to
        // the matte by itself.
        save.mTargetFID = from.getFrameID();
        StdoutCapture out;
        EXPECT_EQ(me->deliver(save), uint32_t(kIOCSuccess));
        EXPECT_EQ(out.text().find("ERROR"), std::string::npos);
    }
    const std::string text = stream.str();
    EXPECT_NE(text.find("SECTION\tWashGen"), std::string::npos) << text;
    EXPECT_NE(text.find("SECTION\tComplexWipe"), std::string::npos) << text;
    EXPECT_NE(text.find("SECTION\tSimpleWipe"), std::string::npos) << text;
    // Copy into the other keyer (the wash, wipes and keyer of the same M/E
    // read the sections written for them).
    {
        StreamTarget scratch(false);
        CFrameMsg load = matteAction(2, 3, &stream);
        load.mTargetFID = to.getFrameID();
        StdoutCapture out;
        EXPECT_EQ(me->deliver(load), uint32_t(kIOCSuccess));
    }
    // Wash and simple wipe must be those of the destination keyer, not the source's, since
    // partners are worked out from the ID of the matte being loaded.
    EXPECT_EQ(to.getWashPartner(), &dest.getWashGen(0));
    EXPECT_NE(to.getWipePartner(0), nullptr);
    EXPECT_NE(to.getWipePartner(1), nullptr);
    EXPECT_EQ(to.getKeyerPartner(), &dest.getSimpleWipe());
    {
        StdoutCapture out;
        to.recallFromScratch();
    }
    EXPECT_TRUE(to.getWashOn().get());
    EXPECT_EQ(to.getColour(1).getHue().get(), 77.0f);
    EXPECT_EQ(dest.getWashGen(0).getClipSize().get(), 0.3f);
    EXPECT_EQ(dest.getSimpleWipe().getRotationAngle().get(), -2.0f);
    // The source has pattern 5, but the matte asks the keyer for the rotation form, so the pattern
    // stays at its default here.
    EXPECT_EQ(dest.getSimpleWipe().getPattern().get(), 37);
    EXPECT_EQ(to.getWipePartner(0), nullptr);
}

// The aspect-ratio message reaches the keyer's simple wipe and box
// generator; a box set from a panel goes through the M/E's registry.
TEST_F(KeyerPartsTree, AspectChangeAndPanelSetsReachTheParts)
{
    CFrFeatureME* me = mRoot->getME(0);
    ASSERT_NE(me, nullptr);
    CFrFeatureKeyer& keyer = *me->getKeyer(3);
    keyer.getSimpleWipe().getPositionerHoriz().set(40.0f);
    panelSet(me->getObjMap(), kPIDMaskGenMaskBoxMaskLeft, keyer.getDID(), kSetCmdAbs, -60.0f);
    // The left edge at -60 and the default right edge at 3 give (-60 + 3) / 2 = -28.5, which shows
    // that the set went through the box's own rules.
    EXPECT_EQ(keyer.getBoxGen().getHorzPositioner().get(), -28.5f);
    CFrameMsg aspect;
    aspect.mOpType = kIOCOpTypeAspectRatioChange;
    // The numbering in the message differs from that of the parts: 1 stands for 4:3 here, while
    // the box reports format 0 afterwards.
    aspect.mArg[0] = 1;  // 4:3
    // Change type 1, the rescaling one, so 40 becomes 10 and -60 becomes -15.
    aspect.mArg[1] = 1;
    aspect.mTargetFID = keyer.getFrameID();
    {
        StdoutCapture out;
        me->deliver(aspect);
    }
    EXPECT_EQ(keyer.getSimpleWipe().getPositionerHoriz().get(), 10.0f);
    EXPECT_EQ(keyer.getBoxGen().getLeft().get(), -15.0f);
    EXPECT_EQ(keyer.getBoxGen().getFormat(), 0);
    // The right edge was rescaled too, from 3 to 0.75, so the centre is (-15 + 0.75) / 2 = -7.125.
    EXPECT_EQ(keyer.getBoxGen().getHorzPositioner().get(), -7.125f);
    // Unlike the size, the positioner accepts an absolute set. Moving the centre from -7.125 to 2
    // shifts both edges by 9.125, and since neither reaches a limit the width of 15.75 is kept.
    panelSet(me->getObjMap(), kPIDBoxGenHorzPositioner, keyer.getDID(), kSetCmdAbs, 2.0f);
    EXPECT_EQ(keyer.getBoxGen().getHorzPositioner().get(), 2.0f);
    EXPECT_EQ(keyer.getBoxGen().getRight().get(), 9.875f);
    EXPECT_EQ(keyer.getBoxGen().getLeft().get(), -5.875f);
}

}  // namespace
