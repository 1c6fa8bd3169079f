// The mapped outputs and aux buses of a configuration on its own: the
// factory mapping of all 54 outputs and what the registry holds for them,
// the side an output shows, the set rules of a lone output, and an aux
// bus's names, DVE routing and messages.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "nv/PISetData.h"
#include "tests/config/MappedOutputGolden.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Checks outputs and aux buses against a complete CSystemConfig that the fixture builds anew for
// each test, so a changed mapping can't leak into the next one. Sets go through set(), which packs
// the value and picks the output's operation by command; the tests then read the result back from
// the output itself. The output generation is static and so isn't tied to one configuration, which
// is why it is compared only with a value taken shortly before.
class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        mConfig.reset(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
    }
    void TearDown() override {
        // Destroying the configuration here, and not in the fixture's destructor, keeps whatever
        // it prints inside the capture.
        StdoutCapture quiet;
        mConfig.reset();
    }
    // The value travels as an int16 even for the side flag, where 1 means true. Commands without a
    // case of their own are sent as an absolute set.
    uint16_t set(CMappedOutput& output, uint16_t pid, uint32_t command, int16_t value) {
        CPISetData data(pid, output.getDID().getIDValue(), command, true);
        data.setInt16(value);
        StdoutCapture quiet;
        switch (command) {
            case kSetCmdRel: return output.setRel(&data);
            case kSetCmdToggle: return output.setToggle(&data);
            case kSetCmdFactoryDefault: return output.setToFactoryDefault(&data);
            default: return output.setAbs(&data);
        }
    }
    std::unique_ptr<CSystemConfig> mConfig;
};

TEST_F(Outputs, FactoryMappingOfAllOutputsAndTheirRegistryEntries) {
    for (uint16_t n = 1; n <= CMappedOutput::kNumOutputs; ++n) {
        SCOPED_TRACE(n);
        const golden::MappedOutputRow& row = golden::kMappedOutputs[n - 1];
        CMappedOutput& output = *mConfig->getMappedOutput(n);
        EXPECT_EQ(output.getOutputNumber(), n);
        EXPECT_EQ(output.getOutputOrigin(), row.origin);
        EXPECT_EQ(output.getOriginValue(), row.value);
        EXPECT_EQ(output.isSideA(), row.sideA);
        EXPECT_EQ(output.getOriginSuite(), 0);
        EXPECT_EQ(output.getOutputName(), row.name);
        EXPECT_EQ(output.isOutputReadOnly(), n >= 49);
        const uint32_t did = CDeviceID(kDIDCfgOutputMap, n).getIDValue();
        // The registry finds a parameter by PID, device ID and a third key, 0 here, so the device
        // ID has to carry the output number.
        CParam* pair = mConfig->getObjMap().getAppParamObject(kPIDOutputIsSideAOfPair, did, 0);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->isReadOnly() != 0, n >= 49);
        CPISetData value(kPIDOutputIsSideAOfPair, did, kSetCmdAbs, true);
        pair->getValue(&value);
        EXPECT_EQ(value.getBool(), row.sideAOfPair);
        // The outputs' names are panel parameters of their own.
        EXPECT_NE(mConfig->getObjMap().getAppParamObject(kPIDOutputName, did, 0), nullptr);
    }
    // Numbers outside 1 to 54 give output 1 and not null, so a caller can't detect a bad number
    // from the pointer.
    EXPECT_EQ(mConfig->getMappedOutput(0), mConfig->getMappedOutput(1));
    EXPECT_EQ(mConfig->getMappedOutput(55), mConfig->getMappedOutput(1));
}

TEST_F(Outputs, TheSideFollowsTheOriginAndTheSetsKeepTheirRanges) {
    CMappedOutput& eight = *mConfig->getMappedOutput(8);
    // Output 8 starts with origin 1, where its stored pair flag, false, has no effect on the side.
    EXPECT_TRUE(eight.isSideA());
    set(eight, kPIDOutputOrigin, kSetCmdAbs, CMappedOutput::kOutputAuxBusPair);
    EXPECT_FALSE(eight.isSideA()) << "an even output is side B of its pair";
    set(eight, kPIDOutputIsSideAOfPair, kSetCmdAbs, 1);
    // With the pair origin the stored flag decides, so setting it moves the output to side A.
    EXPECT_TRUE(eight.isSideA());
    set(eight, kPIDOutputOrigin, kSetCmdAbs, CMappedOutput::kOutputPreview);
    // The preview origin has no source or bus to select, so its value reads 0.
    EXPECT_EQ(eight.getOriginValue(), 0);
    EXPECT_TRUE(eight.isSideA());
    // From 3, one step on wraps to 0; the aux bus wraps too.
    set(eight, kPIDOutputOrigin, kSetCmdAbs, 3);
    set(eight, kPIDOutputOrigin, kSetCmdRel, 1);
    EXPECT_EQ(eight.getOutputOrigin(), 0);
    set(eight, kPIDOutputAuxBus, kSetCmdAbs, 48);
    set(eight, kPIDOutputAuxBus, kSetCmdRel, 1);
    set(eight, kPIDOutputOrigin, kSetCmdAbs, 1);
    // The bus was stepped from 48 to 0 while the origin was 0; getOriginValue() reports the bus
    // once origin 1 is selected.
    EXPECT_EQ(eight.getOriginValue(), 0);
    // Unhandled PIDs answer 0 and change nothing.
    const uint32_t generation = CMappedOutput::getGeneration();
    EXPECT_EQ(set(eight, kPIDOutputName, kSetCmdAbs, 1), 0);
    EXPECT_EQ(CMappedOutput::getGeneration(), generation);
    // The image-store outputs refuse sets but still count a change.
    CMappedOutput& fifty = *mConfig->getMappedOutput(50);
    set(fifty, kPIDOutputAuxBus, kSetCmdAbs, 3);
    // Still the factory bus 46 and not the 3 that was sent.
    EXPECT_EQ(fifty.getOriginValue(), 46);
    EXPECT_FALSE(fifty.isSideA());
    EXPECT_NE(CMappedOutput::getGeneration(), generation);
}

TEST_F(Outputs, AuxBusNamesDveRoutingAndMessages) {
    // Bus indexes run from 0 to 48, and unlike the outputs an index outside them gives null.
    for (int k : {-1, 49}) EXPECT_EQ(mConfig->getAuxBus(k), nullptr);
    CAuxBus& bus = *mConfig->getAuxBus(48);
    EXPECT_EQ(bus.getDID().getIDValue(), (24u << 24) | 48u);
    // The per-suite ID holds 117 in the top byte, the suite from bit 20 up and the bus number in
    // the low bits.
    EXPECT_EQ(bus.getPerSuite(1)->getDID().getIDValue(), (117u << 24) | (1u << 20) | 48u);
    // The bus keeps no name of its own here: getAuxBusName(1) answers with what the suite 1 object
    // holds.
    bus.getPerSuite(1)->getNameParam().setValueLocked("Booth");
    EXPECT_EQ(bus.getAuxBusName(1), "Booth");
    {
        // The inner scope ends this capture before the later one starts, so each compares only its
        // own text.
        StdoutCapture out;
        EXPECT_EQ(bus.getAuxBusName(2), "");
        EXPECT_EQ(out.text(), "CAuxBus::getAuxBusName(): invalid suite number '2'!\n");
    }
    // The routing counts only while the output type is 1.
    int32_t dve = -1, channel = -1;
    bus.getDveIndexParam().set(1);
    bus.getChannelParam().set(5);
    // On false the arguments stay as they were, so dve keeps its initial -1 although index 1 is
    // already stored.
    EXPECT_FALSE(bus.getDveChannel(dve, channel));
    EXPECT_EQ(dve, -1);
    bus.getOutputTypeParam().set(1);
    EXPECT_TRUE(bus.getDveChannel(dve, channel));
    EXPECT_EQ(dve, 1);
    EXPECT_EQ(channel, 5);

    // A parameter object by the registry; an unregistered PID and another
    // operation answer 0.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDAuxChannel;
    msg.mTargetDID = bus.getDID();
    EXPECT_EQ(bus.processMsg(msg), uint32_t(kIOCSuccess));
    // The result is the bus's own parameter object and not a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(msg.mResultParam, &bus.getChannelParam());
    msg.mPID = kPIDAuxVVKName;
    EXPECT_EQ(bus.processMsg(msg), uint32_t(kIOCFail));
    // The name PID fails on the bus but succeeds here, because it is registered under the
    // per-suite device ID. The message is reused, so only the target changes.
    msg.mTargetDID = bus.getPerSuite(1)->getDID();
    EXPECT_EQ(bus.getPerSuite(1)->processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mResultParam, &bus.getPerSuite(1)->getNameParam());
    msg.mOpType = kIOCOpTypeOpActionCustom;
    StdoutCapture out;
    EXPECT_EQ(bus.getPerSuite(1)->processMsg(msg), uint32_t(kIOCFail));
    EXPECT_EQ(out.text(), "ERROR: CAuxBusPerSuite::processMsg() called with un-supported optype.\n");
}

}  // namespace
