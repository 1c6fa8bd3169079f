/*
 * Checks that a KeyerState survives being stored as XML elements and as tab-separated copy/swap
 * text, and that resets and damaged input give the expected defaults. The fixture holds the way
 * into both formats: save() starts a new document and fills it, while load() reads whatever
 * document root points to at that moment, so a load after a save reads that save. writeText() and
 * readText() carry the state through strings under an operation number, where the reader's number
 * is one above the writer's. gNVLoadMode is global, so the fixture sets it to 0 on both sides of
 * each test.
 */
#include "features/me/KeyerState.h"

#include <gtest/gtest.h>

#include <sstream>

#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "tests/support/TestSupport.h"

namespace {

// Raw format leaves out indentation and line breaks, so a whole document can be compared with one
// string literal.
std::string text(CNVXmlNodeRef node)
{
    std::ostringstream out;
    node.node().print(out, "", pugi::format_raw);
    return out.str();
}

class KeyerStateRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNVLoadMode = 0;
        CNVXmlDoc::instance().newDocument("Config");
        root = CNVXmlDoc::instance().getRoot();
    }
    void TearDown() override { gNVLoadMode = 0; }
    // The document is a singleton: each save replaces what the last one left there, and root has
    // to be fetched again to point into the new tree.
    std::string save(KeyerState& state, const char* id = "7")
    {
        CNVXmlDoc::instance().newDocument("Config");
        root = CNVXmlDoc::instance().getRoot();
        CStateRecordOf<KeyerState> record(state, id);
        xmlBeginObject(root, record);
        return text(root);
    }
    void load(KeyerState& state, const char* id = "7")
    {
        CStateRecordOf<KeyerState> record(state, id);
        xmlFindObject(root, record);
    }
    std::string writeText(KeyerState& state, uint32_t op)
    {
        std::ostringstream out;
        // The reader sets the same flag. Without it on both sides, flags would go out as 1 and 0,
        // or the words true and false would fail to parse.
        out << std::boolalpha;
        staterecord::writeSection(out, state, "7", 0, op);
        return out.str();
    }
    bool readText(KeyerState& state, const std::string& in, uint32_t op)
    {
        std::istringstream is(in);
        is >> std::boolalpha;
        CStateRecordOf<KeyerState> record(state, "7");
        copySwapLoad(is, CopySwapItem{&record, 0, op, 0, 0});
        // Tests fail() and not good(), because a read that runs up to the very end of the text may
        // set eofbit and is still a complete read.
        return !is.fail();
    }
    CNVXmlNodeRef root;
};

// Every field changed, so a round trip shows each name and order.
void changeEverything(KeyerState& s)
{
    s.mMode = 3;
    s.mOpacity = 0.25f;
    s.mShapingMode = 1;
    s.mForceShaping = -2;
    s.mSLinearShaping = true;
    s.mEfxSendOn = true;
    for (int i = 0; i < 4; ++i) {
        KeyModeState& m = s.mModeStates[i];
        // Gives offsets 0.1 to 0.4 and, below, first mask sources -1 to -4, so two key modes that
        // changed places would show.
        m.mOffset = 0.1f * float(i + 1);
        m.mGain = 2.0f;
        m.mInvert = true;
        m.mMatteFill = true;
        m.mMaskSource1 = int16_t(-1 - i);
        m.mMaskSource2 = 5;
        m.mKeyBorderType = 2;
        m.mKeySize = 0.75f;
        m.mHorzPosition = -0.5f;
        // Negates each mode's own default, because the defaults differ: this gives true for LinKey
        // and false for LumKey, as the short text further down shows. One constant for all would
        // leave some mode at its default.
        m.mVideoKey = !m.videoKeyDefault();
    }
    for (MaskState& m : s.mMasks) m = MaskState{0.1f, 0.2f, true, 0.3f, true};
    s.mPresetPattern = PstPttnState{1, true, 0.2f, 4, 0.6f, 0.1f, 0.9f, 0.2f, 0.3f, true};
    s.mChromaKey.mPrimary = PriSecState{10.0f, 0.1f, 0.2f, 0.3f, 11.0f};
    s.mChromaKey.mSecondary = PriSecState{20.0f, 0.4f, 0.3f, 0.2f, 21.0f};
    s.mChromaKey.mCoringOn = true;
    s.mChromaKey.mCoringLevel = 0.1f;
    s.mChromaKey.mShadowOn = true;
    s.mChromaKey.mShadowOpacity = 0.2f;
    s.mChromaKey.mShadowClip = 0.3f;
    s.mChromaKey.mShadowGain = 0.4f;
    s.mChromaKey.mFringeOn = true;
    s.mChromaKey.mFringeLevel = 0.5f;
    s.mChromaKey.mReshapeOn = true;
    s.mChromaKey.mSecSupprOn = true;
    s.mChromaKey.mFlareSuppr = 0.6f;
    s.mChromaKey.mFlareSupprOn = true;
    s.mSimpleWipe = SmpleWipeState{-5, 65535, 0.1f, 0.2f, true, -3, 0.3f, 0.4f, 0.5f, true, 1.5f};
    s.mWashes[0] = WashState{7, 0.1f, 0.2f};
    s.mWashes[1] = WashState{-8, 0.3f, 0.4f};
    s.mBox = BOX_GEN_STATE{-1.0f, 1.0f, -2.0f, 2.0f};
    for (int i = 0; i < KeyerState::kNumMattes; ++i) {
        s.mMattes[i].mGenWashOn = true;
        // The base sources become 1, 2, 3 and the wash sources -1, -2, -3, so each matte and each
        // of its two colours can be told apart.
        s.mMattes[i].mBase.mValues = {int16_t(i + 1), 0.1f, 0.2f, 30.0f};
        s.mMattes[i].mWash.mValues = {int16_t(-i - 1), 0.3f, 0.4f, 40.0f};
    }
    s.mBorderline = BdrLineState{0.5f, 0.5f, 45.0f};
}

// A fresh state has each field at its default, so the elements carry their IDs but not one param.
TEST_F(KeyerStateRecord, NewRecordWritesOnlyItsElements)
{
    KeyerState state;
    EXPECT_EQ(save(state),
              "<Config><KeyerState ID=\"7\" nType=\"obj\">"
              "<KeyModeState ID=\"LinKey\" nType=\"obj\"/><KeyModeState ID=\"LumKey\" nType=\"obj\"/>"
              "<KeyModeState ID=\"PstPttn\" nType=\"obj\"/><KeyModeState ID=\"ChromaKey\" nType=\"obj\"/>"
              "<MaskState ID=\"Force\" nType=\"obj\"/><MaskState ID=\"Inhibit\" nType=\"obj\"/>"
              "<PstPttnState ID=\"1\" nType=\"obj\"/>"
              "<ChromaKeyState ID=\"1\" nType=\"obj\"><PriSecState ID=\"Primary\" nType=\"obj\"/>"
              "<PriSecState ID=\"Secondary\" nType=\"obj\"/></ChromaKeyState>"
              "<SmpleWipeState ID=\"1\" nType=\"obj\"/>"
              "<WashState ID=\"FillWash\" nType=\"obj\"/><WashState ID=\"PPBLWash\" nType=\"obj\"/>"
              "<RgbColorCorrectState ID=\"1\" nType=\"obj\"/><BOX_GEN_STATE ID=\"BoxGen\" nType=\"obj\"/>"
              "<MatteState ID=\"PresetPttn\" nType=\"obj\"><MatteColorState ID=\"Base\" nType=\"obj\"/>"
              "<MatteColorState ID=\"Wash\" nType=\"obj\"/></MatteState>"
              "<MatteState ID=\"Fill\" nType=\"obj\"><MatteColorState ID=\"Base\" nType=\"obj\"/>"
              "<MatteColorState ID=\"Wash\" nType=\"obj\"/></MatteState>"
              "<MatteState ID=\"BLine\" nType=\"obj\"><MatteColorState ID=\"Base\" nType=\"obj\"/>"
              "<MatteColorState ID=\"Wash\" nType=\"obj\"/></MatteState>"
              "<BdrLineState ID=\"1\" nType=\"obj\"/><VidProcState ID=\"VideoProc\" nType=\"obj\"/>"
              "</KeyerState></Config>");
    // 4 finds the last of the four entries, at index 3. 7 lies beyond them and gives the first
    // entry, not memory past the array.
    EXPECT_EQ(&state.getKeyModeState(7), &state.mModeStates[0]);
    EXPECT_EQ(&state.getKeyModeState(4), &state.mModeStates[3]);
}

TEST_F(KeyerStateRecord, ResetWritesExactlyTheFieldsOffTheirDefaults)
{
    KeyerState state;
    changeEverything(state);
    // Replaces the defaults of this one colour before the reset. The reset must then bring 9 and
    // 90, not the 2 and 30 that changeEverything() stored.
    state.mMattes[1].mBase.setDefaults(9, 0.7f, 0.8f, 90.0f);
    state.reset();
    const std::string xml = save(state);
    auto count = [&](const std::string& needle) {
        size_t n = 0;
        for (size_t at = xml.find(needle); at != std::string::npos; at = xml.find(needle, at + 1)) ++n;
        return n;
    };
    // The first five are those checked below: LumKey's video key, two mask clips and two wash
    // gains.
    EXPECT_EQ(count("<param"), 5u + 9u) << xml;  // plus the chroma key's untouched channels
    EXPECT_NE(xml.find("<KeyModeState ID=\"LumKey\" nType=\"obj\"><param name=\"KeyerMode_VideoKeyOn\" "
                       "datatype=\"adtParam\">false</param></KeyModeState>"),
              std::string::npos);
    EXPECT_EQ(count("<param name=\"Mask_Clip\" datatype=\"adtParam\">0</param>"), 2u);
    EXPECT_EQ(count("<param name=\"Wash_Gain\" datatype=\"adtParam\">0.5</param>"), 2u);
    // The suppression channels stay; the matte takes its own new defaults.
    EXPECT_EQ(state.mChromaKey.mPrimary.mSupHue, 10.0f);
    EXPECT_EQ(state.mMattes[1].mBase.mValues.mFillSource, 9);
    EXPECT_EQ(state.mMattes[1].mBase.mValues.mHue, 90.0f);
    EXPECT_EQ(state.mColorCorrect.mRedGain, 1.0f);
}

TEST_F(KeyerStateRecord, XmlRoundTripAndMissingSubRecords)
{
    KeyerState changed;
    changeEverything(changed);
    // This member has no place in the record, so changing it must not add a param.
    changed.mChromaKey.mCrCoringLevel = 0.9f;
    const std::string xml = save(changed);
    EXPECT_EQ(xml.find("CrKey_CrCoringLevel"), std::string::npos);
    // 65535 and -2 show that one field is written as unsigned and the other as signed.
    EXPECT_NE(xml.find("<param name=\"S_Wipe_PosMode\" datatype=\"adtParam\">65535</param>"), std::string::npos);
    EXPECT_NE(xml.find("<param name=\"Keyer_ShapingControl\" datatype=\"adtParam\">-2</param>"), std::string::npos);
    KeyerState loaded;
    load(loaded);
    // Saving the loaded state again and comparing the texts covers each written field without
    // listing them.
    EXPECT_EQ(save(loaded), xml);

    // Without the "Secondary" element the channel keeps its values, unless
    // missing objects return to their defaults.
    for (int mode : {0, 1}) {
        gNVLoadMode = mode;
        // Saved afresh in each pass, because the removal below edits the tree that load() reads.
        save(changed);
        pugi::xml_node chroma = root.node().child("KeyerState").child("ChromaKeyState");
        chroma.remove_child(chroma.find_child_by_attribute("PriSecState", "ID", "Secondary"));
        KeyerState target;
        // 1 is neither the saved hue 20 nor the default 230, so the result tells keeping, reading
        // and defaulting apart.
        target.mChromaKey.mSecondary.mSupHue = 1.0f;
        load(target);
        EXPECT_EQ(target.mChromaKey.mSecondary.mSupHue, mode == 1 ? 230.0f : 1.0f) << mode;
        EXPECT_EQ(target.mChromaKey.mPrimary.mSupHue, 10.0f);
    }
}

TEST_F(KeyerStateRecord, BadFieldTextsGiveTheDefault)
{
    // 70000 is a good float but beyond a 16-bit field, so it is bad for the mode and the position
    // mode and good for the opacity.
    const char* bad[] = {"abc", "70000", "yes", "nan", "inf", ""};
    for (const char* value : bad) {
        CNVXmlDoc::instance().newDocument("Config");
        root = CNVXmlDoc::instance().getRoot();
        pugi::xml_node e = root.node().append_child("KeyerState");
        e.append_attribute("ID") = "7";
        e.append_attribute("nType") = "obj";
        for (const char* name : {"Keyer_Opacity", "Keyer_Mode", "Keyer_SLinearShaping"}) {
            pugi::xml_node p = e.append_child("param");
            p.append_attribute("name") = name;
            p.text() = value;
        }
        pugi::xml_node wipe = e.append_child("SmpleWipeState");
        wipe.append_attribute("ID") = "1";
        wipe.append_attribute("nType") = "obj";
        pugi::xml_node p = wipe.append_child("param");
        p.append_attribute("name") = "S_Wipe_PosMode";
        p.text() = value;
        KeyerState state;
        // Moves the fields off their defaults first (opacity 0.25, mode 3, position mode 65535),
        // so that a default found afterwards was put there by the load.
        changeEverything(state);
        load(state);
        EXPECT_EQ(state.mOpacity, std::string(value) == "70000" ? 70000.0f : 1.0f) << value;
        EXPECT_EQ(state.mMode, 0) << value;
        EXPECT_FALSE(state.mSLinearShaping) << value;
        EXPECT_EQ(state.mSimpleWipe.mPosMode, 1) << value;
    }
}

TEST_F(KeyerStateRecord, TextFullAndShortForms)
{
    KeyerState changed;
    changeEverything(changed);
    // 0.987 is a value no other field has, so searching the text for it shows whether this member
    // was written.
    changed.mChromaKey.mCrCoringLevel = 0.987f;
    const std::string full = writeText(changed, 22);
    EXPECT_EQ(full.find("0.987"), std::string::npos);
    KeyerState copy;
    ASSERT_TRUE(readText(copy, full, 23));
    EXPECT_EQ(writeText(copy, 22), full);
    EXPECT_EQ(copy.mChromaKey.mCrCoringLevel, 0.0f);

    // The short form has the keyer's first line, the first line of two key modes, and the fill
    // matte, which is mMattes[1]. The nested key modes close with an end line, but the matte's two
    // lines have no section of their own.
    const std::string shortForm = writeText(changed, 18);
    EXPECT_EQ(shortForm,
              "SECTION\tKeyerState\t\"7\"\n1\n<BEGIN>\n"
              "0.25\t3\t1\t-2\ttrue\n"
              "SECTION\tKeyModeState\t\"LinKey\"\n1\n<BEGIN>\n0.1\t2\ttrue\ttrue\ttrue\n<END>\n"
              "SECTION\tKeyModeState\t\"LumKey\"\n1\n<BEGIN>\n0.2\t2\ttrue\ttrue\tfalse\n<END>\n"
              "true\t2\t0.1\t0.2\t30\n-2\t0.3\t0.4\t40\n"
              "<END>\n");
    KeyerState target;
    // Differs from the 0.75 in the source, so a short read that touched the key size would show.
    target.mModeStates[0].mKeySize = 0.125f;
    target.mEfxSendOn = false;
    ASSERT_TRUE(readText(target, shortForm, 19));
    EXPECT_EQ(target.mModeStates[0].mOffset, 0.1f);
    // Line 2 and everything after the fill matte keep their values.
    EXPECT_EQ(target.mModeStates[0].mKeySize, 0.125f);
    EXPECT_FALSE(target.mEfxSendOn);
    EXPECT_EQ(target.mMattes[1].mBase.mValues.mHue, 30.0f);
    // Matte 0 is not in the short form and still has the hue it was built with.
    EXPECT_EQ(target.mMattes[0].mBase.mValues.mHue, 120.0f);

    // Cut short in the middle of a record.
    testsupport::StdoutCapture quiet;
    KeyerState cut;
    EXPECT_FALSE(readText(cut, full.substr(0, full.size() / 2), 23));
    // The first two fields are good and the third, the shaping mode, is no number: one bad field
    // fails the whole read.
    EXPECT_FALSE(readText(cut, "SECTION\tKeyerState\t\"7\"\n1\n<BEGIN>\n0.25\t3\tx\n", 23));
}

}  // namespace
