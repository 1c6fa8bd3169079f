// The format-conversion channels: the scaler's conversion table, the
// channel's mode, crop ranges and sets, its register operations and XML, and
// the channels in the resource manager's tree with their pairing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "emem/EMemReg.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Channel numbers are zero-based here, while labels and log lines count from one: channel 2
// reports itself as "SetDef 3".
CDeviceID setDefID(uint32_t channel) { return CDeviceID(kDIDSetDef, channel, 0); }

// Sends the value through the channel's object map as a set message, so the channel's own handling
// runs with it: a Format set this way also updates the mode, centre cut and crops. Tests that only
// need a stored value call set() on the parameter directly instead.
void setValue(CFrFeatureSetDef& setDef, uint16_t pid, int16_t value, uint8_t cmd = kSetCmdAbs)
{
    CPISetData set(pid, setDef.getDID().getIDValue(), cmd, true);
    set.setInt16(value);
    setDef.getObjMap().processSetMessage(&set);
}

TEST(SetDefScaler, ConversionTable)
{
    // The first four members are the inputs of a row and the last four the expected results.
    // Format appears on both sides because computeScalerMode takes it by reference and may replace
    // it.
    struct Row {
        int16_t lineRate, format;
        uint16_t detected;
        uint32_t frameRate;
        uint32_t mode;
        int16_t formatOut;
        uint32_t centerCut;
        bool input16x9;
    };
    // At line rate 0, Format 4 stands with detected mode 0 and gives centre cut 2, but detected
    // mode 7 turns it into 0 with a 16:9 input. At line rate 2 a detected mode of 5 turns Format 0
    // into 1 instead. The frame rate picks between two modes: line rate 4 gives 2 at 60 and 4 at
    // 50, line rate 2 gives 1 at 60 and 3 at 50. Line rates 3 and 7 give mode 0 and leave Format
    // alone.
    const Row rows[] = {
        {0, 0, 0, 60, 5, 0, 0, true},   {0, 2, 0, 60, 5, 2, 0, false}, {0, 2, 5, 60, 5, 0, 0, true},
        {0, 4, 0, 60, 5, 4, 2, false},  {0, 4, 7, 60, 5, 0, 0, true},  {0, 1, 0, 60, 5, 0, 0, true},
        {0, 3, 0, 60, 5, 0, 0, true},   {1, 2, 0, 50, 6, 2, 0, false}, {4, 0, 0, 50, 4, 0, 0, true},
        {4, 0, 0, 60, 2, 0, 0, true},   {2, 0, 0, 50, 3, 0, 0, false}, {2, 0, 0, 60, 1, 0, 0, false},
        {2, 0, 5, 60, 1, 1, 0, true},   {2, 1, 0, 60, 1, 1, 0, true},  {2, 3, 0, 60, 1, 3, 1, true},
        {2, 2, 0, 60, 1, 0, 0, false},  {2, 4, 9, 50, 3, 0, 0, false}, {3, 2, 0, 60, 0, 2, 0, false},
        {7, 4, 0, 50, 0, 4, 0, false},
    };
    for (const Row& r : rows) {
        ObjMap registry;
        CSetDefScaler scaler(CDeviceID(kDIDSetDefConfig, 0), CFrameID(), registry, nullptr);
        scaler.setDetectedMode(r.detected);
        int16_t format = r.format;
        // No row expects 9, so a row passes only if the call really writes the centre cut.
        uint32_t centerCut = 9;
        bool input16x9 = false;
        const uint32_t mode = scaler.computeScalerMode(r.lineRate, format, centerCut, input16x9, r.frameRate);
        // Names the failing row by its four inputs, since the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(std::to_string(r.lineRate) + "/" + std::to_string(r.format) + "/" +
                     std::to_string(r.detected) + "/" + std::to_string(r.frameRate));
        EXPECT_EQ(mode, r.mode);
        EXPECT_EQ(format, r.formatOut);
        EXPECT_EQ(centerCut, r.centerCut);
        EXPECT_EQ(input16x9, r.input16x9);
    }
}

// A stand-alone channel 2 with its own scaler and no resource tree around it. Member order
// matters: the capture comes first so that it also covers the construction and destruction of the
// others, and the scaler is declared before the channel, which holds a pointer to it.
class SetDefChannel : public ::testing::Test {
protected:
    SetDefChannel() : mSetDef(setDefID(2), CFrameID(), &mScaler) {}
    float crop(int edge) { return mSetDef.getCrop(edge).get(); }
    StdoutCapture mOut;
    ObjMap mRegistry;
    CSetDefScaler mScaler{CDeviceID(kDIDSetDefConfig, 2), CFrameID(), mRegistry, nullptr};
    CFrFeatureSetDef mSetDef;
};

TEST_F(SetDefChannel, NewChannelAndFormatSetsSwitchTheCrops)
{
    EXPECT_EQ(mSetDef.getConversionMode(), 5u);
    EXPECT_TRUE(mSetDef.isInput16x9());
    EXPECT_TRUE(mSetDef.isReady());
    // Edges 0 and 1 are the horizontal pair and 2 and 3 the vertical pair, as signed distances
    // from the centre. An uncropped 16:9 picture therefore reads -16, 16, 9, -9, and a 4:3 one -4,
    // 4, 3, -3.
    EXPECT_EQ(crop(0), -16.0f);
    EXPECT_EQ(crop(1), 16.0f);
    EXPECT_EQ(crop(2), 9.0f);
    EXPECT_EQ(crop(3), -9.0f);
    std::string label;
    mSetDef.getLabel(label);
    EXPECT_EQ(label, "SetDef 3");
    EXPECT_EQ(mSetDef.getSublevelType(), 10);
    EXPECT_EQ(mSetDef.getSublevelInstance(), 2);

    // Moves the edge off its limit first. After the switch to 4:3 it reads -4, the new full range,
    // so a change of ranges discards the old crop and does not scale or clamp it in some other
    // way.
    mSetDef.getCrop(0).set(-10.0f);
    setValue(mSetDef, kPIDSetDefFormat, 2);
    EXPECT_FALSE(mSetDef.isInput16x9());
    EXPECT_EQ(mSetDef.getCenterCut(), 0u);
    EXPECT_EQ(crop(0), -4.0f);
    EXPECT_EQ(crop(1), 4.0f);
    EXPECT_EQ(crop(2), 3.0f);
    EXPECT_EQ(crop(3), -3.0f);
    setValue(mSetDef, kPIDSetDefFormat, 0);
    EXPECT_TRUE(mSetDef.isInput16x9());
    EXPECT_EQ(crop(0), -16.0f);
    // Format 4: centre cut 2 keeps the 16:9 ranges, so the edges stay.
    mSetDef.getCrop(0).set(-12.0f);
    setValue(mSetDef, kPIDSetDefFormat, 4);
    EXPECT_EQ(mSetDef.getCenterCut(), 2u);
    EXPECT_FALSE(mSetDef.isInput16x9());
    EXPECT_EQ(crop(0), -12.0f);
    // An input of 5 or more: Format 0.
    mScaler.setDetectedMode(5);
    setValue(mSetDef, kPIDSetDefFormat, 4);
    EXPECT_EQ(mSetDef.getFormatCode(), 0);
    EXPECT_EQ(mSetDef.getCenterCut(), 0u);
    // A format the line rate does not take becomes 0, counted.
    mScaler.setDetectedMode(0);
    // The set count shows the two steps: 3 is stored first, then the correction to 0 counts as a
    // second set. Hence at least two more than before, although the value ends where it began.
    const uint32_t before = mSetDef.getFormat().getSetCount();
    setValue(mSetDef, kPIDSetDefFormat, 3);
    EXPECT_EQ(mSetDef.getFormatCode(), 0);
    EXPECT_GE(mSetDef.getFormat().getSetCount(), before + 2);
    // Line rate 2 with Format 3: centre cut 1, the 4:3 ranges.
    setValue(mSetDef, kPIDScalerLineRate, 2);
    setValue(mSetDef, kPIDSetDefFormat, 3);
    EXPECT_EQ(mSetDef.getCenterCut(), 1u);
    EXPECT_TRUE(mSetDef.isInput16x9());
    EXPECT_EQ(crop(1), 4.0f);
    // Line rate 3: mode 0, Format and input16x9 kept.
    setValue(mSetDef, kPIDScalerLineRate, 3);
    EXPECT_EQ(mSetDef.getConversionMode(), 0u);
    EXPECT_EQ(mSetDef.getFormatCode(), 3);
    EXPECT_TRUE(mSetDef.isInput16x9());
    EXPECT_EQ(mSetDef.getCenterCut(), 0u);
}

TEST_F(SetDefChannel, OtherCommandsAndAccessors)
{
    {
        StdoutCapture out;
        // Format takes absolute sets only. A relative one is reported on stdout and leaves the
        // value at 0, whereas Saturation below accepts a relative step.
        setValue(mSetDef, kPIDSetDefFormat, 2, kSetCmdRel);
        EXPECT_NE(out.text().find("Error: CAppObj::setRel called"), std::string::npos);
    }
    EXPECT_EQ(mSetDef.getFormatCode(), 0);
    CPISetData saturation(kPIDSetDefSaturation, mSetDef.getDID().getIDValue(), kSetCmdRel, true);
    saturation.setFloat(0.25f);
    mSetDef.getObjMap().processSetMessage(&saturation);
    EXPECT_EQ(mSetDef.getSaturation().get(), 0.75f);
    // Hue wraps round at 360 and is not clamped: 361 is stored as 1.
    mSetDef.getHue().set(361.0f);
    EXPECT_EQ(mSetDef.getHue().get(), 1.0f);

    EXPECT_EQ(mSetDef.getCropFraction(0), 1.0f);
    // A fraction is the edge's distance divided by its full range: 8 of 16 and 4.5 of 9 both give
    // 0.5. Edges 1 and 3 still sit at their limits and stay at 1.
    mSetDef.getCropEnable().set(true);
    mSetDef.getCrop(0).set(-8.0f);
    mSetDef.getCrop(2).set(4.5f);
    EXPECT_EQ(mSetDef.getCropFraction(0), 0.5f);
    EXPECT_EQ(mSetDef.getCropFraction(1), 1.0f);
    EXPECT_EQ(mSetDef.getCropFraction(2), 0.5f);
    EXPECT_EQ(mSetDef.getCropFraction(3), 1.0f);

    // No scaler: one line, mode and crops kept.
    CFrFeatureSetDef bare(setDefID(5), CFrameID(), nullptr);
    // -5 lies outside the 4:3 range of 4, so a switch of ranges by the Format set below could not
    // go unnoticed.
    bare.getCrop(0).set(-5.0f);
    StdoutCapture out;
    setValue(bare, kPIDSetDefFormat, 2);
    EXPECT_NE(out.text().find("SetDef 6 has no scaler"), std::string::npos);
    EXPECT_EQ(bare.getConversionMode(), 5u);
    EXPECT_EQ(bare.getCrop(0).get(), -5.0f);
}

// The status monitor changes the frame rate on its own thread while panel
// sets work out the conversion mode from it: under the race checker the
// read and the write are no data race, and the mode is one of the rate's.
using SetDefFrameRateThreads = SetDefChannel;

TEST_F(SetDefFrameRateThreads, StatusMonitorBesidePanelSets)
{
    // The hardware layer is a process-wide singleton. The result tells whether it was created
    // here, and only then is it reset at the end, so an instance that was already there survives
    // the test.
    const bool owned = CMainHal::createInstance(0);
    CMainHal* hal = CMainHal::getInstance();
    ASSERT_NE(hal, nullptr);
    const uint32_t oldRate = hal->getFrameRate();
    // Line rate 4 makes the two frame rates distinguishable: mode 2 at 60 and mode 4 at 50. Any
    // other mode in the loop would mean that the rate was misread.
    setValue(mSetDef, kPIDScalerLineRate, 4);
    std::atomic<bool> done{false};
    std::thread monitor([&] {
        for (uint32_t i = 0; !done.load(); ++i) hal->setFrameRate(i % 2 ? 50 : 60);
    });
    bool onlyRateModes = true;
    for (int i = 0; i < 2000; ++i) {
        setValue(mSetDef, kPIDSetDefFormat, 0);
        const uint32_t mode = mSetDef.getConversionMode();
        onlyRateModes = onlyRateModes && (mode == 2 || mode == 4);
    }
    // The flag must be set before the join, because the monitor loops until it sees it. Nothing
    // between the start of the thread and the join may leave the test early: destroying a thread
    // that is still joinable terminates the process.
    done = true;
    monitor.join();
    EXPECT_TRUE(onlyRateModes);
    hal->setFrameRate(oldRate);
    if (owned) CMainHal::resetInstance();
}

TEST_F(SetDefChannel, RegisterOperations)
{
    const CEMemReg reg5{5, 0}, reg6{6, 0};
    setValue(mSetDef, kPIDSetDefFormat, 2);
    mSetDef.getCrop(0).set(-2.0f);
    mSetDef.getOverride().set(true);
    // Register 5 now holds Format 2 and a left crop of -2, and register 6 gets its copy. The live
    // values are then changed before register 6 is recalled, so what comes back can only have come
    // through the copy.
    mSetDef.learnRegister(CEMemLearnRequest::learn(reg5, false));
    mSetDef.copyRegister(reg5, reg6);
    // Learn and copy recompute nothing.
    EXPECT_FALSE(mSetDef.isInput16x9());
    setValue(mSetDef, kPIDSetDefFormat, 0);
    mSetDef.getOverride().set(false);
    // A plain register recall brings the crop back even with crop enable off. The request-based
    // recall further down differs: it takes the crop only when the stored event has crop enable
    // on.
    mSetDef.recallRegister(reg6);
    EXPECT_EQ(mSetDef.getFormatCode(), 2);
    EXPECT_FALSE(mSetDef.isInput16x9());
    EXPECT_EQ(crop(0), -2.0f);
    EXPECT_FALSE(mSetDef.getOverride().get()) << "Override is no register member";

    // A recall from an event whose crop enable is off keeps the crops.
    mSetDef.getCrop(0).set(-1.0f);
    CEMemRecallRequest request;
    // Both keyframes are the same register, so there is no second event to blend with and the
    // expected values are exactly the stored ones.
    request.setKeyframes(reg5, reg5);
    mSetDef.recallFromRequest(request);
    EXPECT_EQ(crop(0), -1.0f);
    // Crop enable has to be learned into the register to count, hence the second learn. That learn
    // also stores the crop of -1, which then replaces the live -3 on recall.
    mSetDef.getCropEnable().set(true);
    mSetDef.learnRegister(CEMemLearnRequest::learn(reg5, false));
    mSetDef.getCrop(0).set(-3.0f);
    mSetDef.recallFromRequest(request);
    EXPECT_EQ(crop(0), -1.0f);
}

TEST_F(SetDefChannel, GoldenRegisterXmlAndReload)
{
    const CEMemReg reg5{5, 0};
    setValue(mSetDef, kPIDSetDefFormat, 4);
    mSetDef.getCrop(1).set(12.0f);
    mSetDef.getSaturation().set(0.25f);
    mSetDef.learnRegister(CEMemLearnRequest::learn(reg5, false));
    // Directs register reads to register 5 for as long as it is in scope, so it has to outlive the
    // calls to readRegisterXml.
    teregtest::TargetRegister target(5);
    {
    teregtest::Document doc;
    mSetDef.writeRegisterXml(doc.element());
    // The comparison is exact, so element order and number format are part of what is checked.
    // Values this test left alone, such as hue and the other three crop edges, do not appear,
    // while centerCut and input16x9 are written as plain elements and not as parameters.
    EXPECT_EQ(doc.text(), "<TE>\n<RegParam name=\"SetDefFormat\" datatype=\"State\">4</RegParam>\n"
                          "<centerCut>2</centerCut>\n<input16x9>false</input16x9>\n"
                          "<DRegIntrp name=\"SetDefCropRight\" datatype=\"ScreenUnit\">12</DRegIntrp>\n"
                          "<RegParam name=\"SetDefSaturation\" datatype=\"Percent\">0.25</RegParam>\n</TE>\n");

    // A fresh registry, scaler and channel share no state with the writer, so the values checked
    // below must have come from the document.
    ObjMap registry;
    CSetDefScaler scaler(CDeviceID(kDIDSetDefConfig, 3), CFrameID(), registry, nullptr);
    CFrFeatureSetDef back(setDefID(3), CFrameID(), &scaler);
    back.readRegisterXml(doc.element());
    // Loaded into register 5; the mode was recomputed from the file's
    // current values with the file's texts taken first.
    back.recallRegister(reg5);
    EXPECT_EQ(back.getFormatCode(), 4);
    EXPECT_EQ(back.getCenterCut(), 2u);
    EXPECT_EQ(back.getCrop(1).get(), 12.0f);
    EXPECT_EQ(back.getSaturation().get(), 0.25f);
    }

    // Garbage in the text elements leaves the values.
    teregtest::Document bad;
    bad.append("<centerCut>x7</centerCut><input16x9>yes</input16x9>");
    // Without a scaler no recomputation can overwrite the two values, so the checks see just what
    // the parser left: the initial 0 and true.
    CFrFeatureSetDef noScaler(setDefID(4), CFrameID(), nullptr);
    noScaler.readRegisterXml(bad.element());
    EXPECT_EQ(noScaler.getCenterCut(), 0u);
    EXPECT_TRUE(noScaler.isInput16x9());
}

// ---- in the tree ----

class SetDefTree : public ::testing::Test {
protected:
    // The simulated hardware is installed before the root is built, which is why the root is
    // created in the body and not in the initializer list. The capture keeps the start-up output
    // out of the test log.
    SetDefTree()
    {
        mHardware.install();
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    // The root would be destroyed before the hardware and drive in any case, being the last
    // member. It is reset by hand so that its shutdown output falls inside the capture.
    ~SetDefTree() override
    {
        StdoutCapture out;
        mRoot.reset();
    }
    // The reference points into the tree and is valid only while mRoot is alive.
    CFrFeatureSetDef& channel(int i) { return *mRoot->getSystemConfig()->getSetDef(i); }
    CSetDefScaler& scaler(int i) { return *mRoot->getSystemConfig()->getSetDefScaler(i); }
    // A panel set through the root: op 3 to the channel's frame identifier.
    uint32_t panelSet(int i, uint16_t pid, bool value)
    {
        CPISetData set(pid, channel(i).getDID().getIDValue(), kSetCmdAbs, true);
        set.setBool(value);
        // The set is written to bytes and read back, so the channel receives a decoded message as
        // it would from a panel and the stream format is exercised too.
        std::vector<uint8_t> bytes(set.getTotalSize());
        set.streamOut(bytes.data(), uint32_t(bytes.size()));
        CPISetData decoded;
        decoded.streamIn(bytes.data(), uint32_t(bytes.size()));
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mDataType = kMsgDataSetData;
        // Points at a local object, so it is valid only until this function returns; the delivery
        // has to be finished with it by then.
        msg.mSetData = &decoded;
        msg.mTargetDID = channel(i).getDID();
        msg.mTargetFID = channel(i).getFrameID();
        msg.mRouteLocal = 1;
        return mRoot->deliver(msg);
    }
    sim::FrameHardware mHardware;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

// The configured scalers drive their channels: a start without a pairing
// line, and a scaler's enable (with its partner's) turns the channels'
// overrides off.
TEST(SetDefInTheTree, ScalersDriveTheirChannelsFromTheStart)
{
    // Builds its own tree instead of using the fixture, because it needs the text printed during
    // the start, which the fixture's constructor throws away.
    sim::FrameHardware hardware;
    hardware.install();
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    std::string started;
    {
        StdoutCapture out;
        root.reset(new CSysResourceMgr());
        root->initNotifyIOCReadyAndSetSuiteAssignments();
        started = out.text();
    }
    EXPECT_EQ(started.find("has no partner channel"), std::string::npos) << started;
    CSystemConfig& config = *root->getSystemConfig();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(config.getSetDef(i)->isOverride()) << i;
    // Scaler 5 is the odd member of the pair 4 and 5, so the checks show that pairing also works
    // from the odd side down to the even one, and that channel 6 in the next pair keeps its
    // override.
    CPISetData set(kPIDSetDefEnable, config.getSetDefScaler(5)->getDID().getIDValue(), kSetCmdAbs, false);
    set.setBool(true);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    // No frame identifier is filled in here, unlike in panelSet: the root finds the scaler from
    // its device identifier.
    msg.mResolveTarget = 1;
    msg.mTargetDID = config.getSetDefScaler(5)->getDID();
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    EXPECT_EQ(root->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_FALSE(config.getSetDef(5)->isOverride());
    EXPECT_FALSE(config.getSetDef(4)->isOverride()) << "the partner follows";
    EXPECT_TRUE(config.getSetDef(6)->isOverride());

    // Output 11 showing a source of suite 2: scaler 0 takes that source's
    // name and the suite.
    config.getSourceNameParam(5).setValueLocked("Cam 5");
    CMappedOutput& output = *config.getMappedOutput(11);
    // Origin, source and suite are set before the notification, so that it sees a complete
    // description of what the output shows. The suite index is zero-based: 1 stands for suite 2,
    // and the scaler's parameter holds the same 1.
    output.setOutputOrigin(CMappedOutput::kOutputSource);
    output.setOutputSource(5);
    output.setOutputOriginSuite(1);
    {
        StdoutCapture quiet;
        output.notifyOutputChanged();
    }
    EXPECT_EQ(config.getSetDefSourceName(0), "Cam 5");
    EXPECT_EQ(config.getSetDefScaler(0)->getSuiteNumberParam().get(), 1);
    // Declared before the reset so that the shutdown output is captured. The drive and hardware
    // are still alive at that point.
    StdoutCapture out;
    root.reset();
}

TEST_F(SetDefTree, PanelSetsAndPairing)
{
    EXPECT_EQ(channel(0).getFrameID().mTier[channel(0).getFrameID().mDepth], 88);
    {
        StdoutCapture out;
        EXPECT_EQ(panelSet(0, kPIDSetDefEnable, true), uint32_t(kIOCSuccess));
        EXPECT_EQ(out.text().find("no partner"), std::string::npos);
    }
    EXPECT_TRUE(channel(0).isEnabled());
    EXPECT_TRUE(channel(1).isEnabled());
    // The line rate follows without pairing back.
    CPISetData rate(kPIDScalerLineRate, channel(0).getDID().getIDValue(), kSetCmdAbs, true);
    rate.setInt16(2);
    channel(0).setAbs(&rate);
    EXPECT_EQ(channel(1).getLineRate().get(), 2);
    EXPECT_EQ(channel(1).getConversionMode(), 1u);
    // Enable set to its own value still aligns the partner.
    channel(1).getEnable().set(false);
    panelSet(0, kPIDSetDefEnable, true);
    EXPECT_TRUE(channel(1).isEnabled());

    // Every channel has its scaler's partner: 2 pairs with 3.
    {
        StdoutCapture out;
        panelSet(2, kPIDSetDefEnable, true);
        EXPECT_EQ(out.text().find("no partner"), std::string::npos) << out.text();
    }
    EXPECT_TRUE(channel(2).isEnabled());
    EXPECT_TRUE(channel(3).isEnabled());
    // Channel 4 belongs to the next pair and must not be touched by a set on channel 2.
    EXPECT_FALSE(channel(4).isEnabled());
    // A channel outside 0 to 7 has none: one line naming it, nothing paired.
    for (int bad : {8, -1}) {
        StdoutCapture out;
        mRoot->syncSetDefPair(bad);
        EXPECT_NE(out.text().find("SetDef " + std::to_string(bad + 1) + " has no partner channel (-1)"),
                  std::string::npos)
            << bad;
    }

    // Op 5 answers the parameter; op 20 reaches the sublevel.
    CFrameMsg get;
    get.mOpType = kIOCOpTypeGetParamObject;
    get.mPID = kPIDSetDefSaturation;
    get.mTargetDID = channel(4).getDID();
    get.mTargetFID = channel(4).getFrameID();
    get.mRouteLocal = 1;
    EXPECT_EQ(mRoot->deliver(get), uint32_t(kIOCSuccess));
    // Compares addresses: the answer is the channel's own parameter object, not a copy with an
    // equal value.
    EXPECT_EQ(get.mResultParam, static_cast<CParam*>(&channel(4).getSaturation()));
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    ready.mTargetFID = channel(4).getFrameID();
    ready.mRouteLocal = 1;
    StdoutCapture out;
    // The expected result comes from asking the sublevel directly, so the check is on the
    // forwarding and does not depend on which code the sublevel returns.
    EXPECT_EQ(channel(4).deliver(ready), channel(4).getSetDefSublevel().processMsg(ready));
}

}  // namespace
