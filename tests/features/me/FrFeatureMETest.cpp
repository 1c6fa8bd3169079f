#include "features/me/FrFeatureME.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "features/transform/ConnectCode.h"
#include "tests/support/TestSupport.h"

namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

CFrameMsg keyerFloatMsg(uint16_t pid, float value)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeKeyerFloat;
    msg.mArg[0] = pid;
    std::memcpy(&msg.mArg[1], &value, sizeof value);
    return msg;
}

// The keyer float operation reaches the keyer transforms of all six keyers
// for the eight production-crop PIDs, and nothing else.
TEST(FrFeatureMEKeyerFloat, ProductionCropsReachEveryKeyerTransform)
{
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    const struct {
        uint16_t pid;
        int index;
        float value;
    } rows[] = {
        {kPIDTEProductionCropLeftPos, 0, 1.5f},   {kPIDTEProductionCropBottomPos, 3, -2.0f},
        {kPIDTEProductionCropLeftPos16by9, 4, -12.0f}, {kPIDTEProductionCropBottomPos16by9, 7, 7.25f},
    };
    for (const auto& row : rows) {
        CFrameMsg msg = keyerFloatMsg(row.pid, row.value);
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(msg), uint32_t(kIOCSuccess)) << row.pid;
        EXPECT_EQ(out.text(), "") << row.pid;
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
            EXPECT_EQ(me.getKeyer(k)->getTEChannel().getProductionCrop(row.index), row.value) << row.pid << " " << k;
    }
}

// PIDs between and beside the two crop ranges are reported by every keyer
// and change no crop; a record of another type stops at the M/E.
TEST(FrFeatureMEKeyerFloat, OtherPIDsAndTypesAreReported)
{
    CFrFeatureME me(CDeviceID(0x02000002u), CFrameID());
    for (uint16_t pid : {uint16_t(kPIDTEProductionCropBottomPos + 1), uint16_t(kPIDTEProductionCropLeftPos16by9 - 1),
                         uint16_t(kPIDTEProductionCropLeftPos - 1), uint16_t(kPIDTEProductionCropBottomPos16by9 + 1)}) {
        CFrameMsg msg = keyerFloatMsg(pid, 9.0f);
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.processMsg(msg), uint32_t(kIOCSuccess));
        const std::string text = out.text();
        EXPECT_EQ(countOf(text, "CFrFeatureKeyer::doOp - kSetKeyerFloatPID called with unknown PID\n"), 6u) << pid;
        EXPECT_EQ(countOf(text, "\n"), 6u) << text;
    }

    CConnectCodeRecord record;  // type 0 after construction
    record.mPID = kPIDTEProductionCropLeftPos;
    record.mValue = 3.0f;
    testsupport::StdoutCapture out;
    me.doOp(record);
    EXPECT_EQ(out.text(), "CFrFeatureME::doOp called with unknown operation type\n");

    // A keyer ignores other types silently.
    record.mOpType = 3;
    testsupport::StdoutCapture keyerOut;
    me.getKeyer(0)->doOp(record);
    EXPECT_EQ(keyerOut.text(), "");

    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
        for (int i = 0; i < CFrFeatureTEKeyerTransform::kNumProductionCrops; ++i)
            EXPECT_EQ(me.getKeyer(k)->getTEChannel().getProductionCrop(i), 0.0f) << k << " " << i;
}

}  // namespace
