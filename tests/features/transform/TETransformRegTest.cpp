// The transform's E-MEM side: the order of its register members, the
// working-buffer modes, swaps, the rotation's dissolve, its register XML and
// its copy/swap text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/FrFeatureTETransform.h"
#include "emem/Quaternion.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "tests/features/transform/TERegTestSupport.h"

namespace {

// Checks how the transform's values move between the current state, numbered registers, the user
// default, register XML and copy text. Every test builds its own Fixture, sets values that differ
// from the defaults, runs an operation and reads the result back with get() for current values or
// registerValue() for a register. The XML tests also depend on globals: Document opens the
// program's one document and TargetRegister points gRegisterTarget at a register until its scope
// ends, so both must exist before writeRegisterXml or readRegisterXml runs. The text test makes
// gRegStreamContext live instead.
const CDeviceID kPartitionDID(0x03000010u);

// The M/E (some 2 MB) lives on the heap: tests hold several fixtures.
struct Fixture {
    // Member order matters: te is built from the registry, the M/E and the sublevel's lookup, so
    // these are declared before it. Destruction runs in reverse, so te goes while they still
    // exist.
    ObjMap registry;
    std::unique_ptr<CFrFeatureME> mePtr = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID());
    CFrFeatureME& me = *mePtr;
    // Carries the same identifier as kPartitionDID, which te receives as its partition.
    CEMemSublevelKfsByMap ownerSublevel{CDeviceID(0x03000010u), CFrameID(), registry, nullptr};
    CFrFeatureTETransform te{CDeviceID(), kPartitionDID, CFrameID(), nullptr, registry, &me,
                             &ownerSublevel.getLookup()};
};

// A quarter turn about z as x, y, z, w: the half angle is 45 degrees, so z = sin 45 = 0.707107 and
// w = cos 45 = 0.707107.
const CVector4 kQuarterZ(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
// The default value is the identity rotation 0, 0, 0, 1.
const CVector4 kId;

// Compares component by component, so q and -q count as different although they turn the picture
// alike. A NaN component makes its comparison false, so a NaN result fails the check.
bool sameRotation(const CVector4& a, const CVector4& b)
{
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f &&
           std::fabs(a.w - b.w) < 1e-5f;
}

TEST(TETransformReg, MembersInTheirOrder)
{
    Fixture f;
    const auto& m = f.te.regMembers();
    // Groups are numbered from 1 and members from 0, so group 12 sits at index 11 and the first
    // locate follows at 12. The cast to CRegOpsIface gives the address of that base, which is what
    // the member table holds.
    for (int g = 1; g <= 12; ++g) {
        EXPECT_EQ(m[g - 1], static_cast<CRegOpsIface*>(&f.te.getPathGroup(g))) << g;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m[12 + i], static_cast<CRegOpsIface*>(&f.te.getInternalLocate(i)));
    }
    EXPECT_EQ(m[20], static_cast<CRegOpsIface*>(&f.te.getPerspective()));
    EXPECT_EQ(m[21], static_cast<CRegOpsIface*>(&f.te.getSize()));
    EXPECT_EQ(m[34], static_cast<CRegOpsIface*>(&f.te.getRotate()));
    // Each member once.
    for (int i = 0; i < CFrFeatureTETransform::kNumRegMembers; ++i) {
        for (int j = i + 1; j < CFrFeatureTETransform::kNumRegMembers; ++j) {
            EXPECT_NE(m[i], m[j]);
        }
    }
}

TEST(TETransformReg, WorkingBufferModes)
{
    Fixture f;
    // These values are stored by mode 1 and are what the restoring modes must bring back; both
    // path holds are still off at that point.
    f.te.getSize().set(3.0f);
    f.te.getRotate().set(kQuarterZ);
    f.te.workingBuffer(1);  // 1001 := current everywhere

    f.te.getSize().set(5.0f);
    f.te.getRotate().set(CVector4());
    f.te.getPathGroup(1).getPathHold()->set(true);
    f.te.getPathGroup(2).getPathHold()->set(true);
    // These modes bring back only group 1's hold out of the values checked: group 2's hold and the
    // size of 5 stay as they are. Group 1's hold is switched on again at the end of each pass so
    // that the next mode has something to undo.
    for (int mode : {3, 4, 6, 7}) {
        f.te.workingBuffer(mode);
        EXPECT_FALSE(f.te.getPathGroup(1).getPathHold()->get()) << mode;
        EXPECT_TRUE(f.te.getPathGroup(2).getPathHold()->get()) << mode;
        EXPECT_EQ(f.te.getSize().get(), 5.0f) << mode;
        f.te.getPathGroup(1).getPathHold()->set(true);
    }

    // These modes bring back the size, the rotation and group 2's hold, and clear the rotation
    // displays and the pending angle.
    for (int mode : {2, 5, 8, 9}) {
        f.te.getSize().set(5.0f);
        f.te.getRotateDisplay(4).set(0.25f);
        // Read before the call, so that counted + 1 proves exactly one set of display 0. The value
        // alone could not show this, because a display already at zero looks the same after being
        // set to zero.
        const uint32_t counted = f.te.getRotateDisplay(0).getSetCount();
        f.te.workingBuffer(mode);
        EXPECT_EQ(f.te.getSize().get(), 3.0f) << mode;
        EXPECT_TRUE(sameRotation(f.te.getRotate().get(), kQuarterZ)) << mode;
        EXPECT_FALSE(f.te.getPathGroup(2).getPathHold()->get()) << mode;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(f.te.getRotateDisplay(i).get(), 0.0f) << mode;
        }
        EXPECT_EQ(f.te.getRotateDisplay(0).getSetCount(), counted + 1) << mode;
        EXPECT_EQ(f.te.getPendingAngle(0), 0.0f);
        // Stores the values just restored, so 1001 holds size 3 and the quarter turn again for the
        // next mode.
        f.te.workingBuffer(1);
    }
}

// Size in register 5 and the user default goes 2 and 4, then 4 and 2, then 2 and 4 again. The
// rotation and path type are checked too, since they are held by other member types than the plain
// size.
TEST(TETransformReg, TwoSwapsRestoreEverything)
{
    Fixture f;
    const CEMemReg r5(5, 0);
    f.te.getSize().setRegisterValue(r5, 2.0f);
    f.te.getRotate().setRegisterValue(r5, kQuarterZ);
    f.te.getPathGroup(4).getPathType()->setRegisterValue(r5, 1);
    f.te.getSize().setRegisterValue(gEMemRegUserDefault, 4.0f);

    f.te.swapWithUserDefault(r5);
    EXPECT_EQ(f.te.getSize().registerValue(r5), 4.0f);
    EXPECT_TRUE(sameRotation(f.te.getRotate().registerValue(gEMemRegUserDefault), kQuarterZ));
    EXPECT_EQ(f.te.getPathGroup(4).getPathType()->registerValue(gEMemRegUserDefault), 1);
    f.te.swapWithUserDefault(r5);
    EXPECT_EQ(f.te.getSize().registerValue(r5), 2.0f);
    EXPECT_EQ(f.te.getSize().registerValue(gEMemRegUserDefault), 4.0f);
    EXPECT_TRUE(sameRotation(f.te.getRotate().registerValue(r5), kQuarterZ));
    EXPECT_EQ(f.te.getPathGroup(4).getPathType()->registerValue(r5), 1);

    // The current rotation is still the identity here, so the two sides differ and the exchange
    // can be seen in both directions.
    f.te.getRotate().setRegisterValue(gEMemRegUserDefault, kQuarterZ);
    f.te.swapCurrentWithUserDefault();
    EXPECT_TRUE(sameRotation(f.te.getRotate().get(), kQuarterZ));
    EXPECT_TRUE(sameRotation(f.te.getRotate().registerValue(gEMemRegUserDefault), CVector4()));
}

TEST(TETransformReg, RotationDissolvesAlongTheGreatCircle)
{
    Fixture f;
    const CEMemReg r7(7, 0);
    f.te.getRotate().setRegisterValue(r7, kQuarterZ);
    CEMemRecallRequest request;
    request.mTransition = true;
    request.mTarget = r7;
    request.mFraction = 0.0f;
    float progress = 0.0f;
    for (float t : {0.25f, 0.5f, 0.75f}) {
        request.dissolveStep(t);
        // Applies the step's mix to a plain number that starts at 0 and heads for 1. It carries
        // over from step to step, as the current rotation does, so it tells how far along the arc
        // the rotation should be.
        progress = request.mMix[0] * progress - request.mMix[1] + request.mMix[2];
        f.te.recallFromRequest(request);
        const CVector4 expected = CQuaternion::slerp(CVector4(), kQuarterZ, progress, 0);
        EXPECT_TRUE(sameRotation(f.te.getRotate().get(), expected)) << t;
        const CVector4 q = f.te.getRotate().get();
        // A blend of the separate components would fail here: halfway between the identity and the
        // quarter turn it gives z = 0.354 and w = 0.854, whose squares add up to about 0.854
        // instead of 1.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-5);
    }
    // With the cut flag the same request lands on the target at once, although its last step was
    // for 0.75.
    request.mCut2 = true;
    f.te.recallFromRequest(request);
    EXPECT_TRUE(sameRotation(f.te.getRotate().get(), kQuarterZ));
}

// With everything at its default, only the perspective, the rotation and the path groups are
// written; the other members leave no element.
TEST(TETransformReg, DefaultRegisterXml)
{
    Fixture f;
    teregtest::Document doc;
    teregtest::TargetRegister target(0);
    f.te.writeRegisterXml(doc.element());
    const std::string groups = teregtest::pathGroupElements(f.te);
    // The dual perspective keeps its own rule: a register holds the 4:3
    // value, compared with the selected (16:9) default.
    EXPECT_EQ(doc.text(), "<TE>\n<DRegIntrp name=\"TEPerspective\" datatype=\"Float\">0.06</DRegIntrp>\n"
                          "<RegIntrpQ name=\"Rotate\" datatype=\"Undefined\">0\t0\t0\t1</RegIntrpQ>\n" +
                              groups + "</TE>\n");
}

TEST(TETransformReg, RegisterXmlRoundTrip)
{
    Fixture f;
    const CEMemReg r3(3, 0);
    f.te.getSize().setRegisterValue(r3, 1.0f);  // the default: not written
    // Written with six significant digits, as 1.23457, so the value read back is off by about
    // 0.000003 and is compared with a tolerance.
    f.te.getInternalLocate(0).setRegisterValue(r3, 1.234567f);
    f.te.getPerspective().setRegisterValue(r3, 0.5f);
    f.te.getRotate().setRegisterValue(r3, kQuarterZ);
    f.te.getPathGroup(5).getPathHold()->setRegisterValue(r3, true);
    teregtest::Document doc;
    teregtest::TargetRegister target(3);
    f.te.writeRegisterXml(doc.element());
    const std::string text = doc.text();
    EXPECT_NE(text.find("<RegIntrp name=\"Locate_X_Axis\" datatype=\"ScreenUnit\">1.23457</RegIntrp>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<DRegIntrp name=\"TEPerspective\" datatype=\"Float\">"), std::string::npos) << text;
    EXPECT_EQ(text.find("TESize"), std::string::npos) << text;
    EXPECT_NE(text.find("<RegParam name=\"PathHoldOn\" datatype=\"Bool\">true</RegParam>"), std::string::npos)
        << text;

    Fixture g;
    // The size has no element in the document, so 7 must give way to the default 1: a missing
    // element resets the register instead of leaving its old value.
    g.te.getSize().setRegisterValue(r3, 7.0f);
    g.te.readRegisterXml(doc.element());
    EXPECT_EQ(g.te.getSize().registerValue(r3), 1.0f);
    EXPECT_NEAR(g.te.getInternalLocate(0).registerValue(r3), 1.234567f, 1e-5f);
    EXPECT_TRUE(sameRotation(g.te.getRotate().registerValue(r3), kQuarterZ));
    EXPECT_TRUE(g.te.getPathGroup(5).getPathHold()->registerValue(r3));
    // Group 6 was never set, which shows that the hold went to group 5 alone.
    EXPECT_FALSE(g.te.getPathGroup(6).getPathHold()->registerValue(r3));
}

struct HostileCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* body;
    // The size and rotation expected in register 2 after the load.
    float size;
    CVector4 rotation;
};

class TETransformHostileXml : public ::testing::TestWithParam<HostileCase> {
};

TEST_P(TETransformHostileXml, LoadsSafely)
{
    const HostileCase& c = GetParam();
    Fixture f;
    const CEMemReg r2(2, 0);
    // Neither 9 nor the quarter turn is an expected result in any case, so a value left over from
    // before the load cannot pass for a loaded or default one.
    f.te.getSize().setRegisterValue(r2, 9.0f);
    f.te.getRotate().setRegisterValue(r2, kQuarterZ);
    f.te.getRotate().set(kQuarterZ);
    teregtest::Document doc;
    doc.append(c.body);
    teregtest::TargetRegister target(2);
    f.te.readRegisterXml(doc.element());
    EXPECT_EQ(f.te.getSize().registerValue(r2), c.size);
    EXPECT_TRUE(sameRotation(f.te.getRotate().registerValue(r2), c.rotation));
    // The picture on air does not move with a file load.
    EXPECT_TRUE(sameRotation(f.te.getRotate().get(), kQuarterZ));
}

// Of duplicate elements the first counts, giving 2 and not 3, and the datatype attribute does not
// stop a number from being read. Absent, empty and NaN values give the defaults, and an all-zero
// rotation gives the identity. A short rotation takes its missing components from the identity:
// 0.5 0.5 becomes 0.5, 0.5, 0, 1, without being scaled to unit length.
INSTANTIATE_TEST_SUITE_P(
    Files, TETransformHostileXml,
    ::testing::Values(
        HostileCase{"missing", "", 1.0f, kId},
        HostileCase{"duplicate",
                    "<RegIntrp name=\"TESize\" datatype=\"Float\">2</RegIntrp>"
                    "<RegIntrp name=\"TESize\" datatype=\"Float\">3</RegIntrp>",
                    2.0f, kId},
        HostileCase{"wrongDatatype", "<RegIntrp name=\"TESize\" datatype=\"Bool\">4</RegIntrp>", 4.0f, kId},
        HostileCase{"nan",
                    "<RegIntrp name=\"TESize\" datatype=\"Float\">nan</RegIntrp>"
                    "<RegIntrpQ name=\"Rotate\" datatype=\"Undefined\">nan\tnan\tnan\tnan</RegIntrpQ>",
                    1.0f, kId},
        HostileCase{"zeroQuaternion", "<RegIntrpQ name=\"Rotate\" datatype=\"Undefined\">0 0 0 0</RegIntrpQ>",
                    1.0f, kId},
        HostileCase{"shortQuaternion", "<RegIntrpQ name=\"Rotate\" datatype=\"Undefined\">0.5\t0.5</RegIntrpQ>",
                    1.0f, CVector4(0.5f, 0.5f, 0.0f, 1.0f)},
        HostileCase{"emptyNode", "<RegIntrp name=\"TESize\" datatype=\"Float\"></RegIntrp><RegIntrpQ "
                                 "name=\"Rotate\" datatype=\"Undefined\"/>",
                    1.0f, kId}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(TETransformReg, MissingRotationInTheLiveTargetResetsTheCurrentValue)
{
    Fixture f;
    f.te.getRotate().set(kQuarterZ);
    teregtest::Document doc;
    teregtest::TargetRegister target(0);
    // Set after TargetRegister is built, because its constructor replaces the whole record. With
    // the live flag on, the reset for a missing element reaches the current value, which a load
    // into a register leaves alone.
    gRegisterTarget.mLive = 1;
    f.te.readRegisterXml(doc.element());
    gRegisterTarget.mLive = 0;
    EXPECT_TRUE(sameRotation(f.te.getRotate().get(), kId));
}

TEST(TETransformReg, PathGroupsLoadByNameAndIdWithTheLoadMode)
{
    Fixture f;
    const CEMemReg r4(4, 0);
    for (int mode : {0, 1}) {
        // Set anew in each pass. Load mode 0 keeps this value when the group has no element of its
        // own, while mode 1 resets it to off.
        f.te.getPathGroup(3).getPathHold()->setRegisterValue(r4, true);
        teregtest::Document doc;
        // Group 3's element under another identifier does not count.
        doc.append("<KF_PathGrp ID=\"1\" nType=\"obj\"><RegParam name=\"PathHoldOn\" "
                   "datatype=\"Bool\">true</RegParam></KF_PathGrp>");
        teregtest::TargetRegister target(4);
        gNVLoadMode = mode;
        f.te.readRegisterXml(doc.element());
        // The load mode is a global with no guard object, so it is put back by hand before the
        // check.
        gNVLoadMode = 0;
        EXPECT_EQ(f.te.getPathGroup(3).getPathHold()->registerValue(r4), mode != 1) << mode;
    }
}

TEST(TETransformReg, StateText)
{
    Fixture f;
    f.te.getSize().set(2.5f);
    f.te.getRotate().set(kQuarterZ);
    f.te.getPathGroup(1).getPathHold()->set(true);
    // Stays in force to the end of the test, so the reads below are also checked through current
    // values.
    teregtest::LiveStream live;
    std::ostringstream out;
    f.te.writeText(out);
    const std::string text = out.str();
    const std::string firstLine = text.substr(0, text.find('\n'));
    // Holds 26 numbers: members 12 to 33 give one each and the rotation, member 34, gives the last
    // four. The ninth is the perspective and the tenth the size.
    EXPECT_EQ(firstLine,
              "0\t0\t0\t0\t0\t0\t0\t0\t0.0164\t2.5\t0\t0\t1\t1\t1\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0.707107\t0.707107");
    // Groups 2 to 12, then 1 (whose hold is on).
    const std::string group = "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\nfalse\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n";
    std::string groups;
    for (int i = 0; i < 11; ++i) groups += group;
    groups += "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\ntrue\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n";
    EXPECT_EQ(text.substr(firstLine.size() + 1), groups);

    // Read back with other white space.
    std::string spaced = text;
    // Only tabs change; line breaks stay, so the reader has to accept any white space between
    // values.
    for (char& ch : spaced) {
        if (ch == '\t') ch = ' ';
    }
    Fixture g;
    std::istringstream in(spaced);
    EXPECT_TRUE(g.te.readText(in));
    EXPECT_EQ(g.te.getSize().get(), 2.5f);
    EXPECT_TRUE(sameRotation(g.te.getRotate().get(), kQuarterZ));
    EXPECT_TRUE(g.te.getPathGroup(1).getPathHold()->get());

    // A rotation without a direction reads as the identity.
    Fixture z;
    // Has the 26 numbers but no path group sections; only the rotation is checked.
    std::istringstream zero("0 0 0 0 0 0 0 0 0.02 1 0 0 1 1 1 1 0 0 0 0 0 0 0 0 0 0");
    z.te.getRotate().set(kQuarterZ);
    z.te.readText(zero);
    EXPECT_TRUE(sameRotation(z.te.getRotate().get(), kId));

    // A malformed value stops the read: those before it are kept.
    Fixture h;
    // The bad value stands tenth, in the place of the size, which therefore keeps its default 1,
    // while the first locate has already taken its 1.
    std::istringstream bad("1 2 3 4 5 6 7 8 0.02 x 9 9");
    EXPECT_FALSE(h.te.readText(bad));
    EXPECT_EQ(h.te.getInternalLocate(0).get(), 1.0f);
    EXPECT_EQ(h.te.getSize().get(), 1.0f);
}

}  // namespace
