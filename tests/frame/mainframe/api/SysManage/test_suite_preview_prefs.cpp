// A suite's preview, mask dim and GPI output preferences: the aspect-ratio
// conversions of the screen-unit values, the two-range writer and reader,
// their stored form in the profile, the GPI output question, and the
// aspect notices of the running application reaching both suites (at start
// before the stored profiles load).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "suite/SuitePreviewPrefs.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteSwitchPrefs.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// User line horizontal and vertical, area left, right, top, bottom.
struct Six {
    float v[CSuitePreviewPrefs::kNumDuals];
};

Six valuesOf(CSuitePreviewPrefs& prefs) {
    Six six{};
    for (int i = 0; i < CSuitePreviewPrefs::kNumDuals; ++i) six.v[i] = prefs.getDual(i).get();
    return six;
}

void expectNear(const Six& got, const Six& want, const char* what) {
    for (int i = 0; i < CSuitePreviewPrefs::kNumDuals; ++i) EXPECT_NEAR(got.v[i], want.v[i], 1e-5) << what << " " << i;
}

std::unique_ptr<CSuiteProfile> makeProfile(uint32_t suite = 0) {
    StdoutCapture quiet;
    return std::unique_ptr<CSuiteProfile>(new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint,
                                                            suite, 0, 0), CFrameID(CFrameID(), 57 + suite), 2));
}

TEST(SuitePreviewPrefs, AspectChangesConvertResetOrOnlySwitch) {
    const Six defaults43{{0, 0, -3.2f, 3.2f, 2.4f, -2.4f}};
    const Six defaults169{{0, 0, -14.4f, 14.4f, 8.1f, -8.1f}};
    struct Row {
        const char* what;
        bool wideBefore;  // the range in force before, with the values below
        Six before;
        int16_t format, type;
        bool wideAfter;
        Six after;
        const char* text;
    };
    const Row rows[] = {
        {"convert to 16:9", false, {{1, -1.5f, -3.2f, 3.2f, 2.4f, -2.4f}}, 1, 1, true,
         {{4, -4.5f, -12.8f, 12.8f, 7.2f, -7.2f}}, ""},
        {"range ends stay ends", false, {{4, 3, -4, 4, -3, 3}}, 1, 1, true, {{16, 9, -16, 16, -9, 9}}, ""},
        {"convert to 4:3", true, {{16, -9, -12.8f, 14.4f, 8.1f, -7.2f}}, 0, 1, false,
         {{4, -3, -3.2f, 3.6f, 2.7f, -2.4f}}, ""},
        {"converting in force clamps", true, {{8, 6, -14.4f, 14.4f, 8.1f, -8.1f}}, 1, 1, true,
         {{16, 9, -16, 16, 9, -9}}, ""},
        {"reset to 16:9", false, {{1, 1, 1, 1, 1, 1}}, 1, 2, true, defaults169, ""},
        {"reset to 4:3", true, {{5, 5, 5, 5, 5, 5}}, 0, 2, false, defaults43, ""},
        {"only switch", false, {{1, 2, -3, 3, 2, -2}}, 1, 0, true, {{1, 2, -3, 3, 2, -2}}, ""},
        {"type 3", false, {{1, 2, -3, 3, 2, -2}}, 1, 3, true, {{1, 2, -3, 3, 2, -2}},
         "CSuitePreviewPrefs::changeAspectRatio(): illegal aspect ratio change type '3'!\n"},
        {"type -1 in 16:9", true, {{1, 2, -3, 3, 2, -2}}, 0, -1, false, {{1, 2, -3, 3, 2, -2}},
         "CSuitePreviewPrefs::changeAspectRatio(): illegal aspect ratio change type '-1'!\n"},
    };
    auto profile = makeProfile();
    CSuitePreviewPrefs& prefs = *profile->getPreviewPrefs(3);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        prefs.changeAspectRatio(r.wideBefore ? 1 : 0, 0);
        for (int i = 0; i < CSuitePreviewPrefs::kNumDuals; ++i) prefs.getDual(i).set(r.before.v[i]);
        const uint32_t counted = prefs.getAreaLeft().getSetCount();
        StdoutCapture out;
        prefs.changeAspectRatio(r.format, r.type);
        EXPECT_EQ(out.text(), r.text);
        expectNear(valuesOf(prefs), r.after, r.what);
        for (int i = 0; i < CSuitePreviewPrefs::kNumDuals; ++i) EXPECT_EQ(prefs.getDual(i).selectedRange(), r.wideAfter);
        EXPECT_EQ(prefs.getAreaLeft().getSetCount() - counted, r.type == 1 || r.type == 2 ? 1u : 0u);
    }
    // A round trip 4:3 -> 16:9 -> 4:3 gives the values back.
    prefs.changeAspectRatio(0, 2);
    prefs.getUserLineHorizontal().set(1.3f);
    prefs.getUserLineVertical().set(-0.7f);
    const Six start = valuesOf(prefs);
    prefs.changeAspectRatio(1, 1);
    prefs.changeAspectRatio(0, 1);
    expectNear(valuesOf(prefs), start, "round trip");
}

// The writer skips the default of the pair in force and the reader clamps
// into it, a missing element giving its default; the scalers' form keeps
// comparing with the first pair's.
TEST(SuitePreviewPrefs, TwoRangeWriterAndReaderFollowThePairInForce) {
    testsupport::TempDrive drive;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    struct Row {
        const char* what;
        bool wide;
        float value;
        DualDefault which;
        const char* written;  // "" none
    };
    const Row writes[] = {
        {"4:3 default", false, -3.2f, DualDefault::kInForce, ""},
        {"16:9 default", true, -14.4f, DualDefault::kInForce, ""},
        {"4:3 default in 16:9", true, -3.2f, DualDefault::kInForce,
         "<param name=\"SafeAreaLeft\" datatype=\"ScreenUnit\">-3.2</param>"},
        {"a changed value", false, -0.333333f, DualDefault::kInForce,
         "<param name=\"SafeAreaLeft\" datatype=\"ScreenUnit\">-0.333333</param>"},
        {"the first pair's, 16:9 default", true, -14.4f, DualDefault::kFirst,
         "<param name=\"SafeAreaLeft\" datatype=\"ScreenUnit\">-14.4</param>"},
        {"the first pair's, 4:3 default in 16:9", true, -3.2f, DualDefault::kFirst, ""},
    };
    for (const Row& r : writes) {
        SCOPED_TRACE(r.what);
        CScreenUnitDualParam left(kPIDSafeAreaLeft, -3.2f, 4.0f, -14.4f, 16.0f);
        left.selectRange(r.wide);
        left.set(r.value);
        doc.newDocument("NVData");
        CNVXmlNodeRef root = doc.getRoot();
        writeDualFloatParamXML(root, left, r.which);
        ASSERT_TRUE(doc.save("C:\\left.xml"));
        const std::string text = drive.read("left.xml");
        if (*r.written) EXPECT_NE(text.find(r.written), std::string::npos) << text;
        else EXPECT_EQ(text.find("<param"), std::string::npos) << text;
    }
    struct Load {
        const char* what;
        bool wide;
        const char* stored;  // null: no element
        float value;
        uint32_t counted;
    };
    const Load loads[] = {
        {"16:9 value in 4:3", false, "-14.4", -4.0f, 1},
        {"16:9 value in 16:9", true, "-14.4", -14.4f, 1},
        {"beyond 16:9", true, "-20", -16.0f, 1},
        {"missing in 4:3", false, nullptr, -3.2f, 0},
        {"missing in 16:9", true, nullptr, -14.4f, 0},
        {"not a number", true, "nan", -14.4f, 0},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(l.what);
        doc.newDocument("NVData");
        CNVXmlNodeRef root = doc.getRoot();
        if (l.stored) {
            ParamBasicXML xml("SafeAreaLeft", "ScreenUnit", l.stored);
            xmlWriteParamNode(root, xml);
        }
        CScreenUnitDualParam left(kPIDSafeAreaLeft, -3.2f, 4.0f, -14.4f, 16.0f);
        left.selectRange(l.wide);
        left.set(1.0f);
        const uint32_t before = left.getSetCount();
        readDualFloatParamXML(root, left, DualDefault::kInForce);
        EXPECT_FLOAT_EQ(left.get(), l.value);
        EXPECT_EQ(left.getSetCount() - before, l.counted);
    }
}

std::string saveProfile(CSuiteProfile& profile, testsupport::TempDrive& drive) {
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    CNVXmlNodeRef root = doc.getRoot();
    CFrameMsg save;
    save.mOpType = kIOCOpTypeNVSave;
    save.mTargetDID = profile.getDID();
    save.mXmlElement = &root;
    EXPECT_EQ(profile.processMsg(save), kIOCSuccess);
    EXPECT_TRUE(doc.save("C:\\suite.xml"));
    return drive.read("suite.xml");
}

void loadProfile(CSuiteProfile& profile, uint32_t opType, uint32_t mask) {
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    ASSERT_TRUE(doc.load("C:\\suite.xml"));
    CNVXmlNodeRef root = doc.getRoot();
    CFrameMsg load;
    load.mOpType = opType;
    load.mTargetDID = profile.getDID();
    load.mXmlElement = &root;
    load.mArg[0] = mask;
    StdoutCapture quiet;  // the source-memory notice finds no resource manager
    ASSERT_EQ(profile.processMsg(load), kIOCSuccess);
}

// The members' part of a saved profile: from the first preview element to
// the key chains.
std::string membersText(const std::string& file) {
    // From the first preview preference to the end of the last GPI output.
    const size_t from = file.find("<PrevPrefs"), last = file.find("<GpiOutput ID=\"31\"");
    if (from == std::string::npos || last == std::string::npos) return "";
    const size_t selfClosed = file.find("/>", last), end = file.find("</GpiOutput>", last);
    const size_t to = std::min(selfClosed, end);
    return to == std::string::npos ? "" : file.substr(from, to - from);
}

// The text of the element of `tag` with the ID, up to its end tag.
std::string elementText(const std::string& file, const std::string& tag, int id) {
    const std::string open = "<" + tag + " ID=\"" + std::to_string(id) + "\" nType=\"obj\"";
    const size_t at = file.find(open);
    if (at == std::string::npos) return "";
    const size_t selfClosed = file.find("/>", at), end = file.find("</" + tag + ">", at);
    const size_t stop = std::min(selfClosed, end);
    return file.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
}

TEST(SuitePreviewPrefs, DefaultsWriteNoParamAndOneChangedValueRoundTripsAlone) {
    testsupport::TempDrive drive;
    auto profile = makeProfile();
    std::string saved = saveProfile(*profile, drive);
    EXPECT_EQ(testsupport::occurrences(saved, "<PrevPrefs ID="), 11u) << saved;
    EXPECT_EQ(testsupport::occurrences(saved, "<MaskDimPrefs ID="), 10u);
    EXPECT_EQ(testsupport::occurrences(saved, "<GpiOutput ID="), 32u);
    EXPECT_EQ(testsupport::occurrences(membersText(saved), "<param"), 0u) << saved;
    EXPECT_NE(elementText(saved, "PrevPrefs", 10), "");
    EXPECT_NE(elementText(saved, "GpiOutput", 31), "");

    profile->getPreviewPrefs(4)->getAreaTop().set(1.5f);
    profile->getMaskDimPrefs(7)->getInhibit().set(true);
    profile->getGpiOutput(5)->getEnable().set(false);
    saved = saveProfile(*profile, drive);
    EXPECT_EQ(testsupport::occurrences(membersText(saved), "<param"), 3u) << saved;
    EXPECT_NE(elementText(saved, "PrevPrefs", 4).find("name=\"SafeAreaTop\" datatype=\"ScreenUnit\">1.5<"),
              std::string::npos) << saved;
    EXPECT_NE(elementText(saved, "MaskDimPrefs", 7).find("name=\"MaskInhibit\" datatype=\"Bool\">true<"),
              std::string::npos) << saved;
    EXPECT_NE(elementText(saved, "GpiOutput", 5).find("name=\"GpiOutEnable\" datatype=\"Bool\">false<"),
              std::string::npos) << saved;

    // A fresh profile loads the three alone; a partial load that leaves out
    // the preview preferences keeps them and still loads the others.
    auto other = makeProfile();
    other->getPreviewPrefs(2)->getPreviewMode().set(3);
    loadProfile(*other, kIOCOpTypeNVLoad, 0);
    EXPECT_FLOAT_EQ(other->getPreviewPrefs(4)->getAreaTop().get(), 1.5f);
    EXPECT_EQ(other->getPreviewPrefs(2)->getPreviewMode().get(), 0);
    EXPECT_FLOAT_EQ(other->getPreviewPrefs(5)->getAreaTop().get(), 2.4f);
    EXPECT_TRUE(other->getMaskDimPrefs(7)->getInhibit().get());
    EXPECT_FALSE(other->getMaskDimPrefs(6)->getInhibit().get());
    EXPECT_FALSE(other->getGpiOutput(5)->getEnable().get());
    EXPECT_TRUE(other->getGpiOutput(4)->getEnable().get());
    EXPECT_EQ(saveProfile(*other, drive), saved);

    auto partial = makeProfile();
    partial->getPreviewPrefs(4)->getAreaTop().set(-1.0f);
    loadProfile(*partial, kIOCOpTypeUserFileLoad, CSuiteProfile::kLoadSkipPreviewPrefs);
    EXPECT_FLOAT_EQ(partial->getPreviewPrefs(4)->getAreaTop().get(), -1.0f);
    EXPECT_TRUE(partial->getMaskDimPrefs(7)->getInhibit().get());
    EXPECT_FALSE(partial->getGpiOutput(5)->getEnable().get());
}

// The profile's members: identifiers, the HAL's lookup, and a member that
// could not be built leaving its slot empty.
TEST(SuitePreviewPrefs, MembersTheirIdentifiersAndTheOutputLookup) {
    auto profile = makeProfile(1);
    EXPECT_EQ(profile->getGpiOutput(5)->getDID().getIDValue(), 0x643D0005u);
    EXPECT_EQ(profile->getGpiOutput(5)->getIDText(), "5");
    EXPECT_EQ(profile->getPreviewPrefs(10)->getDID().getIDValue(),
              CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDSystem, 2, 0, 0)).getIDValue());
    for (int k = 0; k < 10; ++k) {
        const CDeviceID partition(kDIDSuiteProfileForDevice, CDeviceID(kDIDMEPartition, uint32_t(k / 2), uint32_t(k % 2), 0));
        EXPECT_EQ(profile->getPreviewPrefs(k)->getDID().getIDValue(), partition.getIDValue()) << k;
        EXPECT_EQ(profile->getMaskDimPrefs(k)->getDID().getIDValue(), partition.getIDValue()) << k;
    }
    struct Row {
        uint32_t output;
        int element;  // -1 none
    } const rows[] = {{205, 0}, {206, 1}, {211, 2}, {223, 6}, {224, 7}, {230, 9}, {207, -1}, {231, -1}, {204, -1}, {0, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(profile->getPreviewPrefsForOutput(r.output), r.element < 0 ? nullptr : profile->getPreviewPrefs(r.element))
            << r.output;

    CSuiteProfile::sFailMembers = (1u << 10) | (1u << 13) | (1u << 15);
    std::unique_ptr<CSuiteProfile> failed;
    {
        StdoutCapture out;
        failed = makeProfile();
        failed.reset(new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                       CFrameID(CFrameID(), 57), 2));
        EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: failed to init CSuitePreviewPrefs in SuiteProfile.\n"), 10u);
        EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: failed to init CMaskDimPrefs in SuiteProfile.\n"), 10u);
        EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: failed to init mpGPIOutputs in SuiteProfile\n"), 32u);
    }
    CSuiteProfile::sFailMembers = 0;
    EXPECT_EQ(failed->getPreviewPrefsForOutput(205), nullptr);
    CFrameMsg aspect;
    aspect.mOpType = kIOCOpTypeAspectRatioChange;
    aspect.mArg[1] = 1;
    EXPECT_EQ(failed->processMsg(aspect), kIOCSuccess);
}

// The application object: a suite-1 panel disables GPI output 5 of its
// suite; the value question of each suite's profile answers its own. Its
// preview values are clamped or wrapped.
TEST(SuitePreviewPrefsInApp, GpiOutputQuestionAnswersEachSuitesOwn) {
    testsupport::TempDrive drive;
    testsupport::FrameProgramHooks hooks;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    const CDeviceID output5(kDIDSuiteProfileForDevice, CDeviceID(kDIDGPIOut, 5, 0));
    CPISetData set(kPIDGpiOutEnable, output5.getIDValue(), kSetCmdAbs, true);
    set.setBool(false);
    set.mControlPoint = uint16_t(localpanel::connectAsEIC(*root));
    {
        StdoutCapture out;
        EXPECT_EQ(root->getSuiteComm(0)->processSetMessage(&set), kIOCSuccess) << out.text();
    }
    struct Row {
        int suite;
        CDeviceID target;
        uint32_t status, value;
    };
    const Row rows[] = {{0, output5, 0, 0},
                        {1, output5, 0, 1},
                        {0, CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDGPIOut, 4, 0)), 0, 1},
                        {0, CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDGPIOut, 40, 0)), 1, 9}};
    for (const Row& r : rows) {
        CSuiteProfile& profile = *root->getSuiteProfile(r.suite);
        CFrameMsg question;
        question.mOpType = kIOCOpTypeGetParamValue;
        question.mPID = kPIDGpiOutEnable;
        question.mTargetDID = r.target;
        question.mTargetFID = profile.getFrameID();
        question.mArg[0] = 9;
        question.mArgType = 0;
        EXPECT_EQ(profile.deliver(question), kIOCSuccess);
        EXPECT_EQ(question.mHandlerStatus, r.status) << r.suite;
        EXPECT_EQ(question.mArg[0], r.value) << r.suite;
        if (r.status == 0) {
            EXPECT_EQ(question.mArgType, kMsgArgTypeBool);
        }
    }

    // Panel values of the preview preferences: a screen unit clamps into
    // the range in force (4:3 until a notice), the preview mode wraps.
    const CDeviceID partition(kDIDSuiteProfileForDevice, CDeviceID(kDIDMEPartition, 1, 1, 0));
    CPISetData area(kPIDSafeAreaLeft, partition.getIDValue(), kSetCmdAbs, true);
    area.setFloat(-20.0f);
    area.mControlPoint = set.mControlPoint;
    // Absolute 3, then one step on: it wraps to 0.
    CPISetData mode(kPIDMePreviewMode, partition.getIDValue(), kSetCmdAbs, true);
    mode.setInt16(3);
    mode.mControlPoint = set.mControlPoint;
    CPISetData step(kPIDMePreviewMode, partition.getIDValue(), kSetCmdRel, true);
    step.setInt16(1);
    step.mControlPoint = set.mControlPoint;
    {
        StdoutCapture out;
        EXPECT_EQ(root->getSuiteComm(0)->processSetMessage(&area), kIOCSuccess) << out.text();
        EXPECT_EQ(root->getSuiteComm(0)->processSetMessage(&mode), kIOCSuccess) << out.text();
        EXPECT_EQ(root->getSuiteComm(0)->processSetMessage(&step), kIOCSuccess) << out.text();
    }
    CSuitePreviewPrefs& prefs = *root->getSuiteProfile(0)->getPreviewPrefs(3);
    EXPECT_FLOAT_EQ(prefs.getAreaLeft().get(), -4.0f);
    EXPECT_EQ(prefs.getPreviewMode().get(), 0);
    EXPECT_FLOAT_EQ(root->getSuiteProfile(1)->getPreviewPrefs(3)->getAreaLeft().get(), -3.2f);
    StdoutCapture teardown;
    root.reset();
}

class PreviewPrefsAspect : public ::testing::Test {
protected:
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void build() {
        StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mPanel = uint16_t(localpanel::connectAsEIC(*mRoot));
    }
    void start() {
        CSysResourceMgr::sConnectionWaitMs = 0;
        StdoutCapture out;
        mRoot->startSystem();
    }
    void panelSet(uint16_t pid, int16_t value) {
        CPISetData set(pid, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
        set.setInt16(value);
        set.mControlPoint = mPanel;
        StdoutCapture out;
        EXPECT_EQ(mRoot->getSuiteComm(0)->processSetMessage(&set), kIOCSuccess) << out.text();
    }
    CScreenUnitDualParam& left(int suite, int element = 0) {
        return mRoot->getSuiteProfile(suite)->getPreviewPrefs(element)->getAreaLeft();
    }
    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    uint16_t mPanel = 0;
};

// Started in 4:3, a panel's set of the 16:9 aspect converts every preview
// preference of both suites; setting it again changes nothing.
TEST_F(PreviewPrefsAspect, APanelsAspectSetConvertsBothSuites) {
    build();
    panelSet(kPIDDefinition, 0);
    panelSet(kPIDVideoAspect, 0);
    start();
    ASSERT_EQ(mRoot->getSystemConfig()->getSystemOptions().getVideoAspect(), 0);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < CSuiteProfile::kNumPreviewPrefs; ++k) {
            ASSERT_FLOAT_EQ(left(s, k).get(), -3.2f) << s << " " << k;
            ASSERT_FALSE(left(s, k).selectedRange());
        }
    panelSet(kPIDVideoAspect, 1);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < CSuiteProfile::kNumPreviewPrefs; ++k) {
            EXPECT_NEAR(left(s, k).get(), -12.8f, 1e-5) << s << " " << k;
            EXPECT_TRUE(left(s, k).selectedRange());
        }
    const uint32_t counted = left(1, 10).getSetCount();
    panelSet(kPIDVideoAspect, 1);
    for (int s = 0; s < 2; ++s) EXPECT_NEAR(left(s).get(), -12.8f, 1e-5) << s;
    EXPECT_EQ(left(1, 10).getSetCount(), counted);
}

// The start-up's aspect notice comes before the stored profiles load: a
// 16:9 value stored for suite 1 is loaded in the 16:9 range and kept.
TEST_F(PreviewPrefsAspect, StoredValuesLoadInTheRangeOfTheStartupAspect) {
    mDrive.write("NV/SuitePrf.nva",
                 "<?xml version=\"1.0\"?>\n<SuiteProfile>\n<SuiteProfileSettings ID=\"1\" nType=\"obj\">\n"
                 "<PrevPrefs ID=\"3\" nType=\"obj\">\n"
                 "<param name=\"SafeAreaLeft\" datatype=\"ScreenUnit\">-12</param>\n"
                 "</PrevPrefs>\n</SuiteProfileSettings>\n</SuiteProfile>\n");
    build();
    ASSERT_EQ(mRoot->getSystemConfig()->getSystemOptions().getVideoAspect(), 1);
    start();
    EXPECT_TRUE(testsupport::waitUntil([&] { return left(0, 3).getSetCount() >= 2; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return left(0, 3).get() == -12.0f; })) << left(0, 3).get();
    EXPECT_TRUE(left(0, 3).selectedRange());
    EXPECT_FLOAT_EQ(left(0, 2).get(), -14.4f);
    EXPECT_FLOAT_EQ(left(1, 3).get(), -14.4f);
}

}  // namespace
