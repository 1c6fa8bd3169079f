// The hardware model's background generators read from the resource
// manager's real generators, and the system options' test-pattern signal.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/SystemConfig.h"
#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"

namespace {

// Sets parameters on the resource manager's background generator, runs the hardware calculation
// and checks the 16-bit words read back from a fake board port. The fixture builds the manager
// first because the calculator is constructed on it. The test calculates with wash and texture
// off, again with both on, then runs a whole field.
constexpr int kGen = 12;

class HalCalcInputs : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mCalc.reset(new HalCalc(mRoot.get()));
    }
    void TearDown() override {
        // The calculator holds a raw pointer to the manager, so it goes first.
        mCalc.reset();
        initDestinationTable(nullptr, nullptr);
    }
    uint16_t word(uint16_t key, uint32_t byte) {
        const std::vector<uint16_t> w = mPort.window(kGen, key);
        // Offsets are in bytes but the window holds 16-bit words: byte 26 is element 13. An offset
        // past the end reads as 0.
        return byte / 2 < w.size() ? w[byte / 2] : 0;
    }
    // A colour's three words lie 8 bytes apart: triple(26) reads bytes 26, 34 and 42.
    std::vector<uint16_t> triple(uint32_t at) { return {word(0, at), word(0, at + 8), word(0, at + 16)}; }

    FakeMeBoardPort mPort;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::unique_ptr<HalCalc> mCalc;
};

TEST_F(HalCalcInputs, GeneratorsOnTheRealBackgroundGen) {
    BackgroundGen& gen = *mRoot->getBackgroundGen(1);
    CFrFMatteGen& matte = gen.getMatteGen();
    matte.getWashOn().set(false);
    matte.getColour(0).getHue().set(30.0f);
    matte.getColour(1).getHue().set(250.0f);
    matte.getColour(1).getSaturation().set(0.7f);
    matte.getColour(1).getBrightness().set(0.4f);
    CFrFeatureBkgdWipeGen& wipe = gen.getWipeGen();
    wipe.getRotationOn().set(true);
    wipe.getRotationAngle().set(0.25f);
    wipe.getTextureOn().set(false);
    wipe.getSource().set(2);
    wipe.getHStretch().set(3);
    wipe.getMixRatio().set(0.5f);
    gen.getWashGen().getClipSize().set(1.0f);
    gen.getWashGen().getGainSoftness().set(1.0f);
    mCalc->calcBackgroundGenerator(1);

    // Generator 1: the odd lane of instance 0.
    CMatteConverterBT709 second;
    // The same values as matte colour 1, converted separately, give the expected words.
    second.mHue = 250.0f;
    second.mSaturation = 0.7f;
    second.mLuminance = 0.4f;
    uint16_t v[3];
    ASSERT_TRUE(second.convert(&v[0], &v[1], &v[2], 0, 0));
    const std::vector<uint16_t> want(v, v + 3);
    EXPECT_EQ(triple(26), want);
    EXPECT_EQ(triple(30), want) << "wash off: both triples the second colour";
    EXPECT_EQ(word(0, 74), 16384);
    EXPECT_EQ(word(0, 78), 1024);
    // A quarter turn is 90 degrees.
    EXPECT_LT(word(0, 66), 2);
    // The word is unsigned, so a negative value needs the cast: -16384 is stored as 49152.
    EXPECT_LE(int16_t(word(0, 70)), -16383);
    for (uint32_t at : {2u, 6u, 10u, 14u, 18u, 22u}) EXPECT_EQ(word(0, at), 0) << "texture off: " << at;

    wipe.getTextureOn().set(true);
    matte.getWashOn().set(true);
    mCalc->calcBackgroundGenerator(1);
    // Offsets 2, 6 and 22 read 0 while the texture was off.
    EXPECT_EQ(word(0, 2), 2);
    EXPECT_EQ(word(0, 6), 3);
    EXPECT_EQ(word(0, 22), 64);
    // Colour 0 has hue 30 against 250, so the triples must differ.
    EXPECT_NE(triple(30), want) << "wash on: the first colour in triple B";
    // Generator 0 is written too, and the system options' top signal.
    mRoot->getSystemConfig()->getSystemOptions().setTestPatternSignals(7, 0);
    mCalc->doField();
    EXPECT_EQ(word(1, 96), 386);
    EXPECT_EQ(word(0, 48), 50176);
}

}  // namespace
