/*
 * Checks a CFrFeatureTETransform from construction through registration, value fills, path
 * summaries, panel input and sublevel messages. One expectation table drives the construction
 * check, which looks parameters up through an ObjMap by PID and partition identifier, or through
 * the feature's own getters where no PID exists. Most tests build a new Fixture and then compare
 * state the feature shares with others: the registry, the transform values and state, the named
 * mutex, and the summary counters of the M/E. Several expectations are cumulative or depend on an
 * earlier step, so the order of statements inside a test matters.
 */
#include "features/transform/FrFeatureTETransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureME.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PISetData.h"
#include "emem/FrFeatureMasterEMem.h"
#include "tests/features/transform/TETestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The Fixture's owner sublevel is built with this same identifier value, and registry lookups use
// it as the second key beside the PID.
const CDeviceID kPartitionDID(0x03000010u);
// Used as -kMax for the lower limit too, because numeric_limits<float>::min() is the smallest
// positive normal value and not the most negative one.
constexpr float kMax = std::numeric_limits<float>::max();

// Declaration order matters: members are built top to bottom and destroyed in reverse. The
// registry, M/E and owner sublevel must exist before te receives references and pointers to them,
// and te must be gone before they are.
struct Fixture {
    ObjMap registry;
    CFrFeatureME me{CDeviceID(0x02000000u), CFrameID()};
    CEMemSublevelKfsByMap ownerSublevel{CDeviceID(0x03000010u), CFrameID(), registry, nullptr};
    CFrFeatureTETransform te{CDeviceID(), kPartitionDID, CFrameID(), nullptr, registry, &me,
                             &ownerSublevel.getLookup()};
};

// Selects the checks for a row. kDisplay parameters must not offer CRegOpsIface, kInterp ones must
// be CTEIntrpParam and sit in their path group, and kDual is read through getPerspective() because
// it has a second set of defaults.
enum Kind { kDisplay, kInterp, kDual };
// Says what registry.find() returns for the PID: the feature itself for kFeature, the parameter
// for kDirect. kNone marks rows without a PID, which are never looked up.
enum Registry { kNone, kFeature, kDirect };

// One expected parameter. A row has either a nonzero pid with internalIndex -1, or pid 0 with an
// index from 0 to 5 into the internal locates and kLocateNames.
struct Row {
    uint16_t pid;
    int internalIndex;  // PID 0: the internal locate index
    Kind kind;
    uint32_t type;
    float def, min, max, detent;
    // Path group index, used for kInterp and kDual rows. Display rows carry 0, which is not
    // checked.
    int group;
    Registry registry;
};

// 18 display rows, 6 internal locates, 10 direct entries and 6 spins. The test adds up the
// registry column, so a new row with a PID also changes the totals of 24 and 10, and the object
// counts built on their sum of 34.
const Row kExpected[] = {
    {kPIDTELocateAxisXSource, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateAxisYSource, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateAxisZSource, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateAxisXTarget, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateAxisYTarget, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateAxisZTarget, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateXSource, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateYSource, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateZSource, -1, kDisplay, 16, 0, -kMax, kMax, 25, 0, kFeature},
    {kPIDTELocateXTarget, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateYTarget, -1, kDisplay, 16, 0, -kMax, kMax, 1, 0, kFeature},
    {kPIDTELocateZTarget, -1, kDisplay, 16, 0, -kMax, kMax, 25, 0, kFeature},
    {kPIDTERotateXSource, -1, kDisplay, 5, 0, -kMax, kMax, 0.125f, 0, kFeature},
    {kPIDTERotateYSource, -1, kDisplay, 5, 0, -kMax, kMax, 0.125f, 0, kFeature},
    {kPIDTERotateZSource, -1, kDisplay, 5, 0, -kMax, kMax, 0.125f, 0, kFeature},
    {kPIDTERotateXTarget, -1, kDisplay, 5, 0, -kMax, kMax, 0.125f, 0, kFeature},
    {kPIDTERotateYTarget, -1, kDisplay, 5, 0, -kMax, kMax, 0.125f, 0, kFeature},
    {kPIDTERotateZTarget, -1, kDisplay, 5, 0, -kMax, kMax, 0.125f, 0, kFeature},
    {0, 0, kInterp, 16, 0, -kMax, kMax, 0, 2, kNone},
    {0, 1, kInterp, 16, 0, -kMax, kMax, 0, 2, kNone},
    {0, 2, kInterp, 16, 0, -kMax, kMax, 0, 2, kNone},
    {0, 3, kInterp, 16, 0, -kMax, kMax, 0, 2, kNone},
    {0, 4, kInterp, 16, 0, -kMax, kMax, 0, 2, kNone},
    {0, 5, kInterp, 16, 0, -kMax, kMax, 0, 2, kNone},
    {kPIDTEVanishingPointX, -1, kInterp, 16, 0, -kMax, kMax, 1, 11, kDirect},
    {kPIDTEVanishingPointY, -1, kInterp, 16, 0, -kMax, kMax, 1, 11, kDirect},
    {kPIDTEPerspective, -1, kDual, 5, 0.0164f, 1e-20f, 100, 0, 11, kDirect},
    {kPIDTESize, -1, kInterp, 5, 1, 0, 100, 0.25f, 2, kDirect},
    {kPIDTEPostLocateX, -1, kInterp, 16, 0, -kMax, kMax, 1, 12, kDirect},
    {kPIDTEPostLocateY, -1, kInterp, 16, 0, -kMax, kMax, 1, 12, kDirect},
    {kPIDTEPostScale, -1, kInterp, 5, 1, 0, 100, 1, 12, kDirect},
    {kPIDTEAspectX, -1, kInterp, 5, 1, 0, 100, 0.25f, 10, kDirect},
    {kPIDTEAspectY, -1, kInterp, 5, 1, 0, 100, 0.25f, 10, kDirect},
    {kPIDTEAspectRatio, -1, kInterp, 5, 1, 0, 100, 1, 10, kDirect},
    {kPIDTESpinXSource, -1, kInterp, 5, 0, -kMax, kMax, 0.125f, 4, kFeature},
    {kPIDTESpinYSource, -1, kInterp, 5, 0, -kMax, kMax, 0.125f, 5, kFeature},
    {kPIDTESpinZSource, -1, kInterp, 5, 0, -kMax, kMax, 0.125f, 6, kFeature},
    {kPIDTESpinXTarget, -1, kInterp, 5, 0, -kMax, kMax, 0.125f, 7, kFeature},
    {kPIDTESpinYTarget, -1, kInterp, 5, 0, -kMax, kMax, 0.125f, 8, kFeature},
    {kPIDTESpinZTarget, -1, kInterp, 5, 0, -kMax, kMax, 0.125f, 9, kFeature},
};

// Indexed by Row::internalIndex: 0 to 2 are the axis components, 3 to 5 the locate components. The
// fill test relies on the same order.
const char* const kLocateNames[6] = {"Locate_X_Axis", "Locate_Y_Axis", "Locate_Z_Axis",
                                     "Locate_X",      "Locate_Y",      "Locate_Z"};

// Compares by address. Arguments convert implicitly to CKfTangentIface*, so both sides point at
// the same base subobject even when the parameter class has several bases.
bool groupHolds(CKfPathGroup& group, CKfTangentIface* param)
{
    const auto& params = group.getParams();
    return std::find(params.begin(), params.end(), param) != params.end();
}

TEST(TETransform, ConstructionTable)
{
    {
        ObjMap registry;
        // The counters may already include objects made elsewhere, so only the difference is
        // checked. The registry is built before the snapshot and the feature after it, which
        // leaves the feature's construction as the only thing measured.
        const CMemoryCheck::CStat before = CMemoryCheck::get(CMemoryCheck::kFloat124A);
        const CMemoryCheck::CStat beforeRanged = CMemoryCheck::get(CMemoryCheck::kFloatRanged);
        CFrFeatureTETransform te(CDeviceID(), kPartitionDID, CFrameID(), nullptr, registry, nullptr, nullptr);
        // 21, and the twelve curves' five each as ranged floats.
        EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::kFloat124A).mObjects - before.mObjects, 21u);
        EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::kFloatRanged).mObjects - beforeRanged.mObjects, 12u * 5u);
    }
    // Built only after the counting scope has closed, so that its own curves cannot enter the
    // differences above.
    Fixture f;

    int direct = 0, feature = 0;
    for (const Row& row : kExpected) {
        // Names the row in failure output, since a bare mismatch inside the loop would not say
        // which parameter failed. Rows with PID 0 have no PID name and fall back to the locate
        // name.
        SCOPED_TRACE(row.pid != 0 ? getPIDName(row.pid) : kLocateNames[row.internalIndex]);
        CParamBaseTemplate<float>* param = nullptr;
        if (row.pid == 0) {
            param = &f.te.getInternalLocate(row.internalIndex);
            EXPECT_EQ(param->getParamName(), kLocateNames[row.internalIndex]);
        } else {
            CAppObj* found = f.registry.find(row.pid, kPartitionDID.getIDValue(), 0);
            ASSERT_NE(found, nullptr);
            CParam* entry = f.registry.getAppParamObject(row.pid, kPartitionDID.getIDValue(), 0);
            ASSERT_NE(entry, nullptr);
            // A feature entry yields the feature, a direct one the parameter.
            EXPECT_EQ(found, row.registry == kFeature ? static_cast<CAppObj*>(&f.te) : static_cast<CAppObj*>(entry));
            (row.registry == kFeature ? feature : direct) += 1;
            // For the kDual row param stays null. The kDual branch below ends in continue, so the
            // shared checks that dereference param are never reached with it.
            if (row.kind != kDual) {
                param = dynamic_cast<CParamBaseTemplate<float>*>(entry);
                ASSERT_NE(param, nullptr);
            }
            EXPECT_EQ(entry->isReadOnly(), 0u);
            EXPECT_EQ(entry->getDataType(), row.type);
        }
        if (row.kind == kDual) {
            CTEPerspectiveParam& p = f.te.getPerspective();
            EXPECT_EQ(p.getFactoryDefault(), row.def);
            EXPECT_EQ(p.get(), row.def);
            // The fresh feature has the other range selected, with default 0.0164. Passing false
            // reads the range that is not in use, whose default is 0.06.
            EXPECT_EQ(p.getTriple(false).mDefault, 0.06f);
            EXPECT_EQ(p.getMin(), row.min);
            EXPECT_EQ(p.getMax(), row.max);
            EXPECT_EQ(p.getDetentStep(), row.detent);
            EXPECT_TRUE(groupHolds(f.te.getPathGroup(row.group), &p));
            continue;
        }
        EXPECT_EQ(param->getDataType(), row.type);
        EXPECT_EQ(param->getFactoryDefault(), row.def);
        EXPECT_EQ(param->get(), row.def);
        EXPECT_EQ(param->getMin(), row.min);
        EXPECT_EQ(param->getMax(), row.max);
        EXPECT_EQ(param->getDetentStep(), row.detent);
        if (row.kind == kInterp) {
            auto* intrp = dynamic_cast<CTEIntrpParam*>(param);
            ASSERT_NE(intrp, nullptr);
            EXPECT_TRUE(groupHolds(f.te.getPathGroup(row.group), intrp));
        } else {
            // A display parameter must not be usable as a register member. The cast has to fail
            // here, while kInterp rows must prove the opposite through their type and group.
            EXPECT_EQ(dynamic_cast<CRegOpsIface*>(param), nullptr);
        }
    }
    // 18 display rows plus 6 spins make 24 feature entries, and the direct rows make 10. Together
    // they are the 34 used in the object counts.
    EXPECT_EQ(feature, 24);
    EXPECT_EQ(direct, 10);

    // Rotate has no row of its own because it holds a quaternion, not a float. It has PID 0, is
    // read-only and starts as the identity, with w = 1.
    CTERotateParam& rotate = f.te.getRotate();
    EXPECT_EQ(rotate.getParamName(), "Rotate");
    EXPECT_EQ(rotate.getPID(), 0);
    EXPECT_NE(rotate.isReadOnly(), 0u);
    EXPECT_EQ(rotate.get().w, 1.0f);
    EXPECT_TRUE(groupHolds(f.te.getPathGroup(3), &rotate));

    // Path groups: 1 from the path-group identifier, 2-12 from the indexed
    // ones; each enters its path settings under its identifier.
    EXPECT_EQ(f.te.getPathGroup(1).getDID().getIDValue(), 0x74000020u);
    for (int g = 2; g <= 12; ++g) {
        // The shift binds tighter than the OR, so the group number lands in the second byte: g = 2
        // gives 0x55000010, g = 3 gives 0x55000110 and g = 12 gives 0x55000a10.
        const uint32_t did = 0x55000010u | uint32_t(g - 2) << 8;
        EXPECT_EQ(f.te.getPathGroup(g).getDID().getIDValue(), did);
        EXPECT_NE(f.registry.find(kPIDPathType, did, 0), nullptr);
        EXPECT_NE(f.registry.find(kPIDPathHoldOn, did, 0), nullptr);
    }
    // Group 1 holds no parameters, as it carries the summary of groups 2 to 12. Group 2 holds the
    // six internal locates and Size, which makes seven.
    EXPECT_EQ(f.te.getPathGroup(1).getParams().size(), 0u);
    EXPECT_EQ(f.te.getPathGroup(2).getParams().size(), 7u);
    EXPECT_EQ(f.te.getPathGroup(1).getPathType()->get(), 3);
    // With the owner's sublevel's timeline-delegate flag.
    EXPECT_EQ(f.registry.objectCount(), 34u + 5u * 12u + 1u);

    // The sublevel: the child of the own identifier, the feature's E-MEM part
    // as its owner, the owner's lookup as provider; no sublevel type.
    EXPECT_EQ(f.te.getSublevel()->getOwner(), &f.te.getEMemPart());
    EXPECT_EQ(f.te.getSublevel()->getProvider(), &f.ownerSublevel.getLookup());
    EXPECT_EQ(f.te.getEMemPart().getSublevel(), f.te.getSublevel());
    EXPECT_EQ(f.te.getEMemPart().getSublevelType(), 255);
    EXPECT_EQ(f.te.getEMemPart().getRegName(), "TE_Transform");
    EXPECT_EQ(f.te.getEMemPart().getSecondText(), "ffffffff");
    // The register members keep their values in the sublevel's store.
    EXPECT_EQ(f.te.getSublevel()->getPages().getMemberCount(kMemberKeyframe), 21);
}

// The registry sits outside the inner scope so that it outlives the feature and can be counted
// after destruction: 94 entries before, 34 after, a difference of 5 * 12.
TEST(TETransform, PathGroupsTakeTheirEntriesOut)
{
    ObjMap registry;
    {
        CFrFeatureTETransform te(CDeviceID(), kPartitionDID, CFrameID(), nullptr, registry, nullptr, nullptr);
        EXPECT_EQ(registry.objectCount(), 94u);
    }
    // The feature's own 34 stay; the groups' 60 are gone.
    EXPECT_EQ(registry.objectCount(), 34u);
}

// The mutex follows the first identifier alone. p1 and p2 share it despite different partitions
// and registries, while keyer, with another first identifier, gets its own. The name is "TEMutex_"
// plus the identifier as eight hex digits, ffffffff for a default one.
TEST(TETransform, FeaturesWithOneIdentifierShareTheirMutex)
{
    ObjMap a, b, c;
    CFrFeatureTETransform p1(CDeviceID(), kPartitionDID, CFrameID(), nullptr, a, nullptr, nullptr);
    CFrFeatureTETransform p2(CDeviceID(), CDeviceID(0x03000011u), CFrameID(), nullptr, b, nullptr, nullptr);
    CFrFeatureTETransform keyer(CDeviceID(0x90000012u), CDeviceID(0x08000012u), CFrameID(), nullptr, c, nullptr,
                                nullptr);
    EXPECT_EQ(CFrFeatureTETransform::mutexName(CDeviceID()), "TEMutex_ffffffff");
    EXPECT_EQ(CFrFeatureTETransform::mutexName(CDeviceID(0x90000012u)), "TEMutex_90000012");
    ASSERT_NE(p1.getTEMutex(), nullptr);
    EXPECT_EQ(p1.getTEMutex(), p2.getTEMutex());
    EXPECT_NE(p1.getTEMutex(), keyer.getTEMutex());
    EXPECT_STREQ(p1.getTEMutex()->getName(), "TEMutex_ffffffff");

    // Held by one partition's field fill, the other partition waits.
    ASSERT_TRUE(p1.getTEMutex()->wait(INFINITE));
    std::atomic<int> taken{-1};
    // The attempt must come from a second thread, because a mutex that its owner may re-enter
    // would grant the wait on this one. Zero timeouts keep the thread from blocking, so join()
    // returns while p1's mutex is still held.
    std::thread other([&] {
        taken = p2.getTEMutex()->wait(0) ? 1 : 0;
        if (taken == 1) p2.getTEMutex()->unlock();
        // Packs both results into one number: bit 0 for the partition's mutex, bit 1 for the
        // keyer's. Refused and taken gives 0 + 2 * 1 = 2, whereas 3 would mean that the partitions
        // do not exclude each other.
        taken = taken + 2 * (keyer.getTEMutex()->wait(0) ? 1 : 0);
        keyer.getTEMutex()->unlock();
    });
    other.join();
    EXPECT_EQ(taken, 2);  // the partition's refused, the keyer's taken
    p1.getTEMutex()->unlock();
}

TEST(TETransform, FreshFeatureAndVisibility)
{
    Fixture f;
    for (const Row& row : kExpected) {
        if (row.kind == kDisplay) {
            auto* p = dynamic_cast<CParamBaseTemplate<float>*>(
                f.registry.getAppParamObject(row.pid, kPartitionDID.getIDValue(), 0));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->get(), 0.0f);
        }
    }
    CTEPerspectiveParam& perspective = f.te.getPerspective();
    EXPECT_EQ(perspective.get(), 0.0164f);
    EXPECT_TRUE(perspective.selectedRange());
    EXPECT_TRUE(perspective.workingBufferTable());
    const CTETransformValues& v = *f.te.getTransformValues();
    EXPECT_EQ(v.mSize.x, 1.0f);
    EXPECT_EQ(v.mRotation.w, 1.0f);
    EXPECT_EQ(v.mRotationChanged, 0);
    const CTETransformState& s = *f.te.getTransformState();
    EXPECT_EQ(s.mOnScreen, 1);
    EXPECT_FALSE(s.mTargetToSource.isSingular());
    EXPECT_FALSE(f.te.isLocatePending());
    EXPECT_FALSE(f.te.isRotationPending());

    // Visibility needs a size strictly above 0.0001 and the on-screen flag. The value 0.0001
    // itself is hidden, 0.00011 is visible, and clearing the flag hides that same size again.
    const struct {
        float size;
        uint8_t onScreen;
        bool visible;
    } cases[] = {{1.0f, 1, true}, {0.0001f, 1, false}, {0.00011f, 1, true}, {0.00011f, 0, false}, {0.0f, 1, false}};
    for (const auto& c : cases) {
        f.te.getSize().set(c.size);
        f.te.getTransformState()->mOnScreen = c.onScreen;
        EXPECT_EQ(f.te.isVisible(), c.visible) << c.size << " " << int(c.onScreen);
    }
}

TEST(TETransform, FillCopiesTheValuesAndTheChangedRotation)
{
    Fixture f;
    const float locate[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) f.te.getInternalLocate(i).set(locate[i]);
    f.te.getSize().set(2.5f);
    f.te.fillTransformValues();
    // A reference to the live values, not a copy, so later fills show up through v and the test
    // can play the consumer by clearing mRotationChanged.
    CTETransformValues& v = *f.te.getTransformValues();
    EXPECT_EQ(v.mAxis.x, 1.0f);
    // The fill negates Z for both the axis and the locate: 3 becomes -3 and 6 becomes -6, while X
    // and Y keep their sign. The one Size value goes to several components.
    EXPECT_EQ(v.mAxis.z, -3.0f);
    EXPECT_EQ(v.mLocate.y, 5.0f);
    EXPECT_EQ(v.mLocate.z, -6.0f);
    EXPECT_EQ(v.mPerspective.z, 0.0164f);
    EXPECT_EQ(v.mSize.y, 2.5f);
    EXPECT_EQ(v.mSize.z, 2.5f);
    EXPECT_EQ(v.mPost.z, 1.0f);
    EXPECT_EQ(v.mAspect.x, 1.0f);
    // The identity unchanged: the flag stays as it was, clear or set.
    EXPECT_EQ(v.mRotationChanged, 0);
    v.mRotationChanged = 1;
    f.te.fillTransformValues();
    EXPECT_EQ(v.mRotationChanged, 1);

    // A new rotation is copied and flagged once.
    v.mRotationChanged = 0;
    // A unit quaternion, as 0.6² + 0.8² = 1. The check below compares with what the parameter
    // returns and not with 0.6, so it does not depend on how set() stores the value.
    f.te.getRotate().set(CVector4(0.0f, 0.6f, 0.0f, 0.8f));
    f.te.fillTransformValues();
    EXPECT_EQ(v.mRotationChanged, 1);
    EXPECT_EQ(v.mRotation.y, f.te.getRotate().get().y);
    v.mRotationChanged = 0;  // the engine took it
    f.te.fillTransformValues();
    EXPECT_EQ(v.mRotationChanged, 0);

    // The neutral fill: the identity transform, the rotation flagged at most
    // once.
    f.te.fillNeutralTransformValues();
    EXPECT_EQ(v.mRotationChanged, 1);
    EXPECT_EQ(v.mRotation.w, 1.0f);
    EXPECT_EQ(v.mSize.x, 1.0f);
    EXPECT_EQ(v.mPerspective.z, 1.0f);
    EXPECT_EQ(v.mPost.z, 1.0f);
    EXPECT_EQ(v.mLocate.x, 0.0f);
    v.mRotationChanged = 0;
    f.te.fillNeutralTransformValues();
    EXPECT_EQ(v.mRotationChanged, 0);
}

TEST(TETransform, ChangeAspectRatioOverFormatAndType)
{
    for (int format : {0, 1}) {
        // Covers the legal types 0 to 2 and one step past each end. Format selects the range and
        // table for every type, even an illegal one, but only type 2 resets the value.
        for (int type = -1; type <= 3; ++type) {
            SCOPED_TRACE(testing::Message() << "format " << format << " type " << type);
            Fixture f;
            CTEPerspectiveParam& p = f.te.getPerspective();
            // 0.5 differs from both defaults, 0.0164 and 0.06, so a reset cannot be mistaken for
            // an untouched value. The set count is read afterwards so that this call is not
            // included.
            p.set(0.5f);
            const uint32_t sets = p.getSetCount();
            testsupport::StdoutCapture capture;
            f.te.changeAspectRatio(format, type);
            const std::string printed = capture.text();
            EXPECT_EQ(p.selectedRange(), format == 1);
            EXPECT_EQ(p.workingBufferTable(), format == 1);
            if (type == 2) {
                // The reset takes the default of the format just chosen, so the range has to be
                // switched before the value is set: 0.0164 for format 1 and 0.06 for format 0.
                EXPECT_EQ(p.get(), format == 1 ? 0.0164f : 0.06f);
                EXPECT_EQ(p.getSetCount(), sets + 1);
            } else {
                EXPECT_EQ(p.get(), 0.5f);
                EXPECT_EQ(p.getSetCount(), sets);
            }
            const bool illegal = type < 0 || type > 2;
            EXPECT_EQ(printed, illegal ? "CFrFeatureTETransform::changeAspectRatio(): illegal aspect ratio change "
                                         "type '" + std::to_string(type) + "'!\n"
                                       : "");
        }
    }
}

TEST(TETransform, PathSummaries)
{
    Fixture f;
    // Group 2 is the odd one out and groups 3 to 12 take rest. Group 1 is left alone because
    // summarizePaths() writes the result there.
    auto setTypes = [&](int16_t first, int16_t rest) {
        for (int g = 2; g <= 12; ++g) f.te.getPathGroup(g).getPathType()->set(g == 2 ? first : rest);
    };
    CRegRangeParamTemplate<int16_t>& summary = *f.te.getPathGroup(1).getPathType();
    const struct {
        int16_t first, rest, summary;
        // Running total of M/E notifications, not a count per row. The rows therefore depend on
        // their order and on the same Fixture.
        uint32_t told;
    } types[] = {
        {2, 1, 4, 1},  // ten of 1, one of 2: mixed; was 3
        {2, 2, 2, 2},  // all 2
        {2, 2, 2, 2},  // unchanged: the M/E is not told again
        {3, 3, 3, 3},
    };
    for (const auto& c : types) {
        setTypes(c.first, c.rest);
        const uint32_t sets = summary.getSetCount();
        f.te.summarizePaths(false);
        EXPECT_EQ(summary.get(), c.summary);
        // The summary parameter is set on every call, even when the value stays the same. Only the
        // notification to the M/E depends on a change, as the third row shows: one more set, but
        // still 2 notifications.
        EXPECT_EQ(summary.getSetCount(), sets + 1);
        EXPECT_EQ(f.me.getPathTypeSummaryCount(), c.told);
    }
    // summarizePaths(false) handles types only. The matching check at the end shows that the hold
    // passes leave the type count at 3.
    EXPECT_EQ(f.me.getPathHoldSummaryCount(), 0u);

    auto setHolds = [&](bool first, bool rest) {
        // Here group 12 takes the value named first, so between them the two helpers put the odd
        // one at either end of the range 2 to 12.
        for (int g = 2; g <= 12; ++g) f.te.getPathGroup(g).getPathHold()->set(g == 12 ? first : rest);
    };
    const struct {
        bool first, rest, summary;
        // The hold summary is the logical AND of groups 2 to 12: one false group, wherever it
        // sits, makes it false. The total rises to 2 when the summary turns false and stays there,
        // because the last three rows all give false.
        uint32_t told;
    } holds[] = {{true, true, true, 1}, {false, true, false, 2}, {true, false, false, 2}, {false, false, false, 2}};
    for (const auto& c : holds) {
        setHolds(c.first, c.rest);
        f.te.summarizePaths(true);
        EXPECT_EQ(f.te.getPathGroup(1).getPathHold()->get(), c.summary);
        EXPECT_EQ(f.me.getPathHoldSummaryCount(), c.told);
    }
    EXPECT_EQ(f.me.getPathTypeSummaryCount(), 3u);
}

// Fixes the partition identifier so that tests pass only the PID, command and value.
int16_t panelSet(ObjMap& registry, uint16_t pid, uint8_t command, float value)
{
    return tetest::panelSet(registry, kPartitionDID.getIDValue(), pid, command, value);
}

TEST(TETransform, NonFiniteDirectSetsFromPanelBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        uint16_t pid;
        // start must lie inside the limits and differ from both, so that ignoring a value and
        // clamping it give different results.
        float start, low, high;
    } params[] = {
        {kPIDTESize, 1.5f, 0.0f, 100.0f},
        {kPIDTEPerspective, 0.5f, 1e-20f, 100.0f},
        {kPIDTEVanishingPointX, 2.0f, -kMax, kMax},
        {kPIDTEVanishingPointY, -2.0f, -kMax, kMax},
    };
    for (const auto& p : params) {
        for (uint8_t command : {uint8_t(kSetCmdAbs), uint8_t(kSetCmdRel)}) {
            SCOPED_TRACE(testing::Message() << getPIDName(p.pid) << " command " << int(command));
            Fixture f;
            auto* param = dynamic_cast<CParamBaseTemplate<float>*>(
                f.registry.getAppParamObject(p.pid, kPartitionDID.getIDValue(), 0));
            ASSERT_NE(param, nullptr);
            param->set(p.start);
            // NaN comes first because it must leave the start value in place, which could no
            // longer be told once an infinity had moved the parameter to a limit. The return value
            // is 0 in all three cases, so only the stored value tells them apart.
            EXPECT_EQ(panelSet(f.registry, p.pid, command, nan), 0);
            EXPECT_EQ(param->get(), p.start);
            EXPECT_EQ(panelSet(f.registry, p.pid, command, inf), 0);
            // Infinities are clamped to the parameter's own limits. For Size that gives 100 and
            // then 0, for the vanishing point the largest finite floats, so no infinity is stored.
            EXPECT_EQ(param->get(), p.high);
            EXPECT_EQ(panelSet(f.registry, p.pid, command, -inf), 0);
            EXPECT_EQ(param->get(), p.low);
            EXPECT_FALSE(std::isnan(param->get()));
            EXPECT_FALSE(f.te.isLocatePending());
            EXPECT_FALSE(f.te.isRotationPending());
            // The next field copies what the parameter holds.
            f.te.fillTransformValues();
            EXPECT_TRUE(std::isfinite(f.te.getTransformValues()->mPerspective.z));
        }
    }
}

TEST(TETransform, SublevelAnswersIOCReady)
{
    Fixture f;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeIOCReadySet;
    msg.mArg[1] = 1;
    msg.mArg[2] = 1;
    // No sublevel type of its own: answered, nothing assigned.
    static std::vector<uint32_t> posted;
    posted.clear();
    setEMemDeliverer([](CFrameMsg& m) {
        // Packs two arguments into one number for a single comparison. Assignment gives 1 << 8 | 1
        // = 0x101 and release gives 0 << 8 | 1 = 0x001, so the first argument tells them apart.
        posted.push_back(m.mArg[0] << 8 | m.mArg[1]);
        return uint32_t(kIOCSuccess);
    });
    EXPECT_EQ(f.te.getSublevel()->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(f.te.getSublevel()->getLevel(), nullptr);
    // Assignment and release are posted to the suite's master E-MEM.
    f.te.getSublevel()->suiteAssign(1);
    f.te.getSublevel()->suiteRelease(1);
    EXPECT_EQ(posted, (std::vector<uint32_t>{0x101u, 0x001u}));
    // The deliverer is not tied to the Fixture, so without this reset, messages from later tests
    // would still be recorded here.
    setEMemDeliverer(nullptr);
    // Without a level there is no enable entry to set.
    f.te.getSublevel()->setEnable(true);
    EXPECT_FALSE(f.te.getSublevel()->isEnabled());
}

}  // namespace
