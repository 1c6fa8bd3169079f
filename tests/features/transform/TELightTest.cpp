// The transform engine's light: its registry entries, its messages, its
// register members and the type gate, its register XML and copy/swap text.
#include "features/transform/FrFeatureTELight.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/emem/PathGroupXml.h"

namespace {

const CDeviceID kLightDID = CDeviceID::makeTELightID(CDeviceID(0x08000012u), 1);
// Tier 3 under an empty parent frame. MessagesAndRouting puts its own tiers 1 to 3 beneath this
// one.
const CFrameID kLightFID(CFrameID(), 3);

// The parameters registered under the light's own device ID. Those of the two matte colours sit
// under IDs made by makeTELightMatteID, so they need a lookup of their own.
const uint16_t kLightPIDs[] = {kPIDTELightType,      kPIDTELightPosX,         kPIDTELightPosY,
                               kPIDTELightPosZ,      kPIDTELightRotX,         kPIDTELightRotY,
                               kPIDTELightRotZ,      kPIDTELightSpecIntensity, kPIDTELightSpecGloss,
                               kPIDTEFlareIntensity, kPIDTEFlareSoftness,     kPIDTEFlareGlare,
                               kPIDSeperateSpotHalo};

// A light with register storage behind it. The member order matters: the light takes the registry
// by reference and removes its entries on destruction, so the registry has to be built before it
// and outlive it.
struct Fixture {
    Fixture()
    {
        // Register values need pages to live in. The attach request hands the store over before a
        // test calls setRegisterValue or a recall.
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        attach.mStoreArg.mStore = &pages;
        light.learnRegister(attach);
    }
    ObjMap registry;
    CEMemPageStore pages;
    CFrFeatureTELight light{kLightDID, kLightFID, nullptr, registry};
};

// Source and target name the same register, so the recall lands on that register's values with no
// second register to blend in.
CEMemRecallRequest jumpTo(uint16_t reg)
{
    CEMemRecallRequest request;
    request.mSource = CEMemReg(reg, 0);
    request.mTarget = CEMemReg(reg, 0);
    return request;
}

TEST(TELight, ParametersInTheOwnersRegistryUntilDestroyed)
{
    // The registry stands outside the inner scope so that it can still be queried after the
    // light's destructor has run.
    ObjMap registry;
    {
        CFrFeatureTELight light(kLightDID, kLightFID, nullptr, registry);
        for (uint16_t pid : kLightPIDs) {
            EXPECT_NE(registry.getAppParamObject(pid, kLightDID.getIDValue(), 0), nullptr) << pid;
        }
        // Index 2 is the third of the light's floats, the one that also shows as -16 in the text
        // of StateText.
        EXPECT_EQ(light.getFloat(2).getFactoryDefault(), -16.0f);
        EXPECT_EQ(light.getMatte(0).getHue().getFactoryDefault(), 180.0f);
        EXPECT_EQ(light.getMatte(1).getSaturation().getFactoryDefault(), 1.0f);
        EXPECT_NE(registry.getAppParamObject(kPIDMatteColorHue,
                                             CDeviceID::makeTELightMatteID(kLightDID, 1).getIDValue(), 0),
                  nullptr);
    }
    for (uint16_t pid : kLightPIDs) {
        EXPECT_EQ(registry.getAppParamObject(pid, kLightDID.getIDValue(), 0), nullptr) << pid;
    }
}

TEST(TELight, MessagesAndRouting)
{
    Fixture f;
    CFrameMsg msg;
    msg.mTargetFID = kLightFID;
    msg.mOpType = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.light.deliver(msg), kIOCOpTypeNotSupported);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: CFrFeatureTELight::processMsg() called with un-supported '5' optype.\n");

    // The same frame ID with the register operation is accepted, which shows that the refusal
    // above came from the operation type and not from the target.
    msg.mOpType = kIOCOpTypeRegister;
    EXPECT_EQ(f.light.deliver(msg), 1u);

    // Tiers 1 and 2 below the light lead to its two matte colours. Operation 5 is refused there
    // too, and the class named in the error text proves that the message was passed on rather than
    // answered by the light.
    for (uint16_t tier : {1, 2}) {
        msg.mTargetFID = CFrameID(kLightFID, tier);
        msg.mOpType = 5;
        testing::internal::CaptureStdout();
        EXPECT_EQ(f.light.deliver(msg), kIOCOpTypeNotSupported);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("CFrFeatureMatteColor"), std::string::npos);
    }
    // With two colours, tier 3 is the first one out of bounds. The routing error is returned
    // although the operation type is still the unsupported 5.
    msg.mTargetFID = CFrameID(kLightFID, 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.light.deliver(msg), kIOCTargetTIDOutOfBounds);
    // The text is dropped, but the capture must be ended: GoogleTest allows one stdout capture at
    // a time.
    testing::internal::GetCapturedStdout();
}

TEST(TELight, MembersInTheirOrder)
{
    Fixture f;
    const auto& m = f.light.regMembers();
    // Member positions and float indices part ways after the colours: floats 0 to 7 take positions
    // 2 to 9, the colours 10 and 11, and floats 8 to 10 take 12 to 14, so m[12] is getFloat(8).
    EXPECT_EQ(m[0], static_cast<CRegOpsIface*>(&f.light.getPathGroup()));
    EXPECT_EQ(m[1], static_cast<CRegOpsIface*>(&f.light.getLightType()));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m[2 + i], static_cast<CRegOpsIface*>(&f.light.getFloat(i)));
    EXPECT_EQ(m[10], static_cast<CRegOpsIface*>(&f.light.getMatte(0)));
    EXPECT_EQ(m[11], static_cast<CRegOpsIface*>(&f.light.getMatte(1)));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m[12 + i], static_cast<CRegOpsIface*>(&f.light.getFloat(8 + i)));
    EXPECT_EQ(m[15], static_cast<CRegOpsIface*>(&f.light.getSeparateSpotHalo()));

    // Mode 3 reaches every member, the matte colours too.
    f.light.getFloat(0).set(2.0f);
    // Values other than zero and false go in first, so that the reset of a float, a colour and the
    // path group can be seen.
    f.light.getMatte(1).getHue().set(90.0f);
    f.light.getPathGroup().getPathHold()->set(true);
    f.light.workingBuffer(3);
    EXPECT_EQ(f.light.getFloat(0).get(), 0.0f);
    EXPECT_EQ(f.light.getMatte(1).getHue().get(), 0.0f);
    EXPECT_FALSE(f.light.getPathGroup().getPathHold()->get());
}

TEST(TELight, NoLightNoInterpolation)
{
    Fixture f;
    const CEMemReg r6(6, 0);
    // These calls fill register 6 only. The live values stay as they were until a recall brings
    // them over.
    f.light.getFloat(0).setRegisterValue(r6, 3.0f);
    f.light.getMatte(0).getHue().setRegisterValue(r6, 45.0f);
    f.light.getSeparateSpotHalo().setRegisterValue(r6, true);

    f.light.recallFromRequest(jumpTo(6));  // type 0 stored
    // With type 0 in the register the recall leaves the stored 3, 45 and true behind: the live
    // float stays 0, the hue keeps its default 180 and the halo stays false.
    EXPECT_EQ(f.light.getFloat(0).get(), 0.0f);
    EXPECT_EQ(f.light.getMatte(0).getHue().get(), 180.0f);
    EXPECT_FALSE(f.light.getSeparateSpotHalo().get());

    // The register's type is the one thing changed. The same recall now carries every value set
    // above into the live parameters.
    f.light.getLightType().setRegisterValue(r6, 2);
    f.light.recallFromRequest(jumpTo(6));
    EXPECT_EQ(f.light.getLightType().get(), 2);
    EXPECT_EQ(f.light.getFloat(0).get(), 3.0f);
    EXPECT_EQ(f.light.getMatte(0).getHue().get(), 45.0f);
    EXPECT_TRUE(f.light.getSeparateSpotHalo().get());
}

TEST(TELight, RegisterXml)
{
    Fixture f;
    const CEMemReg r1(1, 0);
    f.light.getLightType().setRegisterValue(r1, 1);
    f.light.getFloat(9).setRegisterValue(r1, 0.25f);
    f.light.getSeparateSpotHalo().setRegisterValue(r1, true);
    f.light.getMatte(1).getBrightness().setRegisterValue(r1, 0.5f);
    teregtest::Document doc;
    // Neither the write nor the read call takes a register number. This object is built with 1 and
    // stays in scope for both.
    teregtest::TargetRegister target(1);
    f.light.writeRegisterXml(doc.element());
    const std::string pg = eMemObjIdText(f.light.getPathGroup().getDID());
    const std::string m1 = eMemObjIdText(f.light.getMatte(0).getRegDID());
    const std::string m2 = eMemObjIdText(f.light.getMatte(1).getRegDID());
    // Parameters left at their defaults are not written: float 9 appears, while floats 8 and 10
    // and the position and rotation floats are missing. The flare and halo elements come before
    // the path group, and the colours come last.
    EXPECT_EQ(doc.text(),
              "<TE>\n"
              "<RegIntrp name=\"TEFlareSoftness\" datatype=\"Percent\">0.25</RegIntrp>\n"
              "<RegParam name=\"SeperateSpotHalo\" datatype=\"Bool\">true</RegParam>\n"
              "" + defaultPathGroupXml(pg) + ""
              "<RegParam name=\"TELightType\" datatype=\"State\">1</RegParam>\n"
              "<MatteColor ID=\"" + m1 + "\" nType=\"obj\">\n"
              "" + defaultPathGroupXml(m1) + ""
              "</MatteColor>\n"
              "<MatteColor ID=\"" + m2 + "\" nType=\"obj\">\n"
              "<RegIntrp name=\"MatteColorBrightness\" datatype=\"Percent\">0.5</RegIntrp>\n"
              "" + defaultPathGroupXml(m2) + ""
              "</MatteColor>\n"
              "</TE>\n");

    Fixture g;
    // The document has no element for float 0. Presetting 5 shows that reading does not leave such
    // a parameter alone but puts it back to 0.
    g.light.getFloat(0).setRegisterValue(r1, 5.0f);
    g.light.readRegisterXml(doc.element());
    EXPECT_EQ(g.light.getLightType().registerValue(r1), 1);
    EXPECT_EQ(g.light.getFloat(9).registerValue(r1), 0.25f);
    EXPECT_EQ(g.light.getFloat(0).registerValue(r1), 0.0f);
    EXPECT_TRUE(g.light.getSeparateSpotHalo().registerValue(r1));
    EXPECT_EQ(g.light.getMatte(1).getBrightness().registerValue(r1), 0.5f);
}

TEST(TELight, StateText)
{
    Fixture f;
    f.light.getSeparateSpotHalo().set(true);
    f.light.getLightType().set(3);
    teregtest::LiveStream live;
    std::ostringstream out;
    f.light.writeText(out);
    // The colours' sections carry their identifiers in hex.
    const std::string m1 = f.light.getMatte(0).getIdText(), m2 = f.light.getMatte(1).getIdText();
    // The first row holds floats 8 to 10 and the halo. After the path group section, the next row
    // holds the light type followed by floats 0 to 7, and each colour then writes its own section.
    EXPECT_EQ(out.str(),
              "0.5\t1\t0\ttrue\n"
              "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\nfalse\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n"
              "3\t0\t0\t-16\t0\t0\t0\t1\t0.2\n"
              "SECTION\tMatteColor\t\"" + m1 + "\"\n1\n<BEGIN>\n180\t0\t1\n"
              "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\nfalse\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n<END>\n"
              "SECTION\tMatteColor\t\"" + m2 + "\"\n1\n<BEGIN>\n0\t1\t1\n"
              "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\nfalse\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n<END>\n");

    Fixture g;
    std::istringstream in(out.str());
    EXPECT_TRUE(g.light.readText(in));
    EXPECT_TRUE(g.light.getSeparateSpotHalo().get());
    EXPECT_EQ(g.light.getLightType().get(), 3);

    Fixture h;
    // Reading stops at "maybe", which stands where float 10 is expected. The 0.1 already read
    // stays in float 8, so a failed read is not rolled back, and the trailing "true" never reaches
    // the halo.
    std::istringstream bad("0.1 0.2 maybe true");
    EXPECT_FALSE(h.light.readText(bad));
    EXPECT_FLOAT_EQ(h.light.getFloat(8).get(), 0.1f);
    EXPECT_FALSE(h.light.getSeparateSpotHalo().get());
}

}  // namespace
