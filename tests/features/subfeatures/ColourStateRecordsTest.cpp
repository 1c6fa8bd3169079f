// The colour-correction and video-processing records: their XML (only the
// fields off their defaults, six significant digits, bad texts give the
// default), their copy/swap line with the stream's own Boolean flag, and
// copy and reset.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "features/subfeatures/RgbColorCorrectState.h"
#include "features/subfeatures/VidProcState.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

namespace {

// The raw format adds no indentation or line breaks, so whole elements can be compared with plain
// strings.
std::string text(CNVXmlNodeRef node)
{
    std::ostringstream out;
    node.node().print(out, "", pugi::format_raw);
    return out.str();
}

// Compares the copy/swap lines of the two records, so each field on that line takes part. Numbers
// are equal when their printed digits are, so a difference past the sixth digit does not count.
bool operator==(const VidProcState& a, const VidProcState& b)
{
    std::ostringstream x, y;
    staterecord::writeInline(x, a);
    staterecord::writeInline(y, b);
    return x.str() == y.str();
}

class ColourStateRecords : public ::testing::Test {
protected:
    // The document is one shared instance, so each test starts a new one and closes it again, and
    // nothing is carried over to the next.
    void SetUp() override { CNVXmlDoc::instance().newDocument("Config"); }
    void TearDown() override { CNVXmlDoc::instance().close(); }
    // Asks for the root on each call, because a new document replaces the old tree and a stored
    // reference would point into the old one.
    CNVXmlNodeRef root() { return CNVXmlDoc::instance().getRoot(); }

    // The record's element under a fresh root.
    template <class R>
    std::string save(R& values)
    {
        // The new document makes the result hold this record alone, so a test may save several
        // times.
        CNVXmlDoc::instance().newDocument("Config");
        staterecord::writeObject(root(), values, "1");
        return text(root());
    }
    template <class R>
    void load(R& values)
    {
        // Reads from whatever document is open, so a call to save or document must come first.
        staterecord::readObject(root(), values, "1");
    }
    // A record element whose fields are the given children.
    void document(const std::string& body)
    {
        CNVXmlDoc::instance().newDocument("Config");
        const std::string xml = "<VidProcState ID=\"1\" nType=\"obj\">" + body + "</VidProcState>";
        // The assertion leaves only this helper when it fails, and the calling test goes on. It
        // also requires the helper to return void.
        ASSERT_TRUE(root().node().append_buffer(xml.data(), xml.size()));
    }
};

TEST_F(ColourStateRecords, NewRecordsWriteNoFieldsAndReadBackAsNew)
{
    VidProcState video;
    EXPECT_EQ(save(video), "<Config><VidProcState ID=\"1\" nType=\"obj\"/></Config>");
    VidProcState loaded;
    // Two fields are moved off their defaults first. The element has no fields, so the load itself
    // must put the defaults back.
    loaded.mLumaGain = 1.5f;
    loaded.mColorMode = 2;
    load(loaded);
    EXPECT_TRUE(loaded == VidProcState());

    RgbColorCorrectState colour;
    EXPECT_EQ(save(colour), "<Config><RgbColorCorrectState ID=\"1\" nType=\"obj\"/></Config>");
}

TEST_F(ColourStateRecords, GoldenFieldsAndSixSignificantDigits)
{
    VidProcState video;
    video.mPosterizeLevels = 4.0f;
    EXPECT_EQ(save(video),
              "<Config><VidProcState ID=\"1\" nType=\"obj\">"
              "<param name=\"Posterize_Levels\" datatype=\"adtParam\">4</param></VidProcState></Config>");
    // 10 is the default, so this field drops out of the element. 0.1234567 has seven digits and is
    // rounded to 0.123457.
    video.mPosterizeLevels = 10.0f;
    video.mCbGain = 0.1234567f;
    video.mColorMode = 2;
    EXPECT_EQ(save(video),
              "<Config><VidProcState ID=\"1\" nType=\"obj\">"
              "<param name=\"Cb_Gain\" datatype=\"adtParam\">0.123457</param>"
              "<param name=\"Color_Mode\" datatype=\"adtParam\">2</param></VidProcState></Config>");

    RgbColorCorrectState colour;
    // The enable is set first but the gamma is written first: the order in the element belongs to
    // the record and not to the assignments.
    colour.mRedHWEnable = true;
    colour.mBlueGamma = -0.5f;
    EXPECT_EQ(save(colour),
              "<Config><RgbColorCorrectState ID=\"1\" nType=\"obj\">"
              "<param name=\"Blue_Gamma\" datatype=\"adtParam\">-0.5</param>"
              "<param name=\"Red_HW_Enable\" datatype=\"adtParam\">true</param></RgbColorCorrectState></Config>");
    // "false" read back clears the enable.
    CNVXmlNodeRef field = CNVXmlNodeRef(root().node().first_child().find_child_by_attribute("param", "name", "Red_HW_Enable"));
    field.node().text().set("false");
    RgbColorCorrectState loaded;
    // Starts as true, so the false in the edited text must really be read for the check to pass.
    loaded.mRedHWEnable = true;
    load(loaded);
    EXPECT_FALSE(loaded.mRedHWEnable);
    EXPECT_FLOAT_EQ(loaded.mBlueGamma, -0.5f);
}

TEST_F(ColourStateRecords, EveryFieldRoundTrips)
{
    VidProcState video;
    video.mVideoProcEnable = video.mPixelatorEnable = video.mPosterizeEnable = true;
    video.mSolarizeEnable = video.mPseudoColorEnable = video.mHueModInvert = true;
    // The values go up by 0.125 from 0.125 to 2.75 for the 22 floats. Each is different, so two
    // exchanged fields would be noticed, and each has few enough digits to come back exactly from
    // the text.
    float v = 0.0f;
    for (float* f : {&video.mChromaGain, &video.mLumaGain, &video.mLumaOffset, &video.mCbGain, &video.mCbOffset,
                     &video.mCrGain, &video.mCrOffset, &video.mHueRotateAngle, &video.mBlackHue,
                     &video.mBlackSaturation, &video.mBlackLuma, &video.mWhiteHue, &video.mWhiteSat,
                     &video.mWhiteLuma, &video.mColorModClip, &video.mColorModGain, &video.mHueOffset,
                     &video.mChromaIntensity, &video.mPixelatorSize, &video.mPixelatorAspect,
                     &video.mPosterizeLevels, &video.mSolarizeLevels}) {
        v += 0.125f;
        *f = v;
    }
    video.mColorMode = 1;
    const std::string xml = save(video);
    // Looks for some names in the XML itself, because a field missing from both the writing and
    // the reading could otherwise go unseen.
    for (const char* name : {"Video_Proc_Enable", "Hue_Mod_Invert", "Chroma_Gain", "Color_Mode", "White_Sat",
                             "Solarize_Levels"}) {
        EXPECT_NE(xml.find(std::string("\"") + name + "\""), std::string::npos) << name;
    }
    VidProcState loaded;
    load(loaded);
    EXPECT_TRUE(loaded == video);
}

TEST_F(ColourStateRecords, FieldsThatDoNotParseTakeTheirDefaults)
{
    // These texts fail in different ways: no number, not finite, empty, below the range of the
    // mode, and not a Boolean word. The last one, 500, is a good number and only too large.
    document("<param name=\"Luma_Gain\" datatype=\"adtParam\">abc</param>"
             "<param name=\"Cb_Gain\" datatype=\"adtParam\">nan</param>"
             "<param name=\"Cr_Gain\" datatype=\"adtParam\">inf</param>"
             "<param name=\"Hue_Offset\" datatype=\"adtParam\"></param>"
             "<param name=\"Color_Mode\" datatype=\"adtParam\">-1</param>"
             "<param name=\"Pixelator_Enable\" datatype=\"adtParam\">yes</param>"
             "<param name=\"Solarize_Levels\" datatype=\"adtParam\">500</param>");
    VidProcState loaded;
    // The fields start away from their defaults, so one that was merely skipped would keep its old
    // value and be caught.
    loaded.mLumaGain = loaded.mCbGain = loaded.mCrGain = 0.5f;
    loaded.mHueOffset = 3.0f;
    loaded.mColorMode = 2;
    loaded.mPixelatorEnable = true;
    // This field has no element in the document at all.
    loaded.mWhiteLuma = 0.25f;
    load(loaded);
    EXPECT_FLOAT_EQ(loaded.mLumaGain, 1.0f);
    EXPECT_FLOAT_EQ(loaded.mCbGain, 1.0f);
    EXPECT_FLOAT_EQ(loaded.mCrGain, 1.0f);
    EXPECT_FLOAT_EQ(loaded.mHueOffset, 0.0f);
    EXPECT_EQ(loaded.mColorMode, 0);
    EXPECT_FALSE(loaded.mPixelatorEnable);
    // Missing: the default too. Out of range is stored: applyState limits.
    EXPECT_FLOAT_EQ(loaded.mWhiteLuma, 1.0f);
    EXPECT_FLOAT_EQ(loaded.mSolarizeLevels, 500.0f);
}

TEST_F(ColourStateRecords, TextLinesFollowTheStreamsBooleanFlag)
{
    RgbColorCorrectState colour;
    std::ostringstream plain;
    staterecord::writeInline(plain, colour);
    // The line holds gain, lift and gamma for red, green and blue in turn, and then the three
    // enables. Without boolalpha the enables are written as 0.
    EXPECT_EQ(plain.str(), "1\t0\t0\t1\t0\t0\t1\t0\t0\t0\t0\t0\n");
    RgbColorCorrectState back;
    back.mGreenLift = 0.5f;
    back.mBlueHWEnable = true;
    std::istringstream in(plain.str());
    // Reading a line writes each field, defaults included, so the 0.5 and the true set above are
    // gone. The XML differs here, as it leaves defaults out.
    staterecord::readInline(in, back);
    EXPECT_FALSE(in.fail());
    EXPECT_FLOAT_EQ(back.mGreenLift, 0.0f);
    EXPECT_FALSE(back.mBlueHWEnable);

    VidProcState video;
    std::ostringstream words;
    // The caller chooses words or digits for the Booleans by setting the flag on the stream before
    // the record is written.
    words << std::boolalpha;
    staterecord::writeInline(words, video);
    EXPECT_EQ(words.str(),
              "false\tfalse\tfalse\tfalse\tfalse\tfalse\t1\t1\t0\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0.5\t1\t0\t1"
              "\t0\t0\t10\t10\n");
    // The flag is the stream's: the record leaves it as it was.
    EXPECT_TRUE(words.flags() & std::ios::boolalpha);
    video.mSolarizeEnable = true;
    video.mColorMode = 2;
    video.mWhiteLuma = 0.75f;
    std::ostringstream out;
    out << std::boolalpha;
    staterecord::writeInline(out, video);
    VidProcState read;
    std::istringstream is(out.str());
    is >> std::boolalpha;
    // The reading stream needs the same flag as the writing one. Without it the words for the six
    // enables would not parse as Booleans and the read would fail at the first field.
    staterecord::readInline(is, read);
    EXPECT_FALSE(is.fail());
    EXPECT_TRUE(read == video);
}

TEST_F(ColourStateRecords, ShortOrGarbledLinesFailAndKeepTheValuesReadSoFar)
{
    RgbColorCorrectState before;
    before.mGreenLift = 0.5f;
    before.mBlueGamma = 0.25f;
    // The first line ends after four values, the second has letters in the fifth place, and the
    // third has 1e40 there, which is too large for a float. The fifth place is the green lift, so
    // reading stops at the same field each time.
    for (const char* line : {"1.5\t0.1\t0.2\t1.25", "1.5\t0.1\t0.2\t1.25\tabc\t0\t1\t0\t0.25\t0\t0\t0\n",
                             "1.5\t0.1\t0.2\t1.25\t1e40\t0\t1\t0\t0.25\t0\t0\t0\n"}) {
        // A new copy for each line, since a failed read has already changed the first four fields.
        // A caller who needs all or nothing must read into a copy in the same way.
        RgbColorCorrectState colour = before;
        CStateRecordOf<RgbColorCorrectState> record(colour, "1");
        std::istringstream in(line);
        EXPECT_FALSE(record.readText(in)) << line;
        EXPECT_FLOAT_EQ(colour.mRedGain, 1.5f) << line;
        EXPECT_FLOAT_EQ(colour.mGreenGain, 1.25f) << line;
        // The field that did not read and those after it keep their values.
        EXPECT_FLOAT_EQ(colour.mGreenLift, 0.5f) << line;
        EXPECT_FLOAT_EQ(colour.mBlueGamma, 0.25f) << line;
    }
}

TEST_F(ColourStateRecords, CopyKeepsTheDefaultsAndResetReturnsToThem)
{
    VidProcState from;
    from.mLumaGain = 1.5f;
    VidProcState to;
    // The copy returns the target itself, so calls can be chained.
    EXPECT_EQ(&to.copyValues(from), &to);
    EXPECT_FLOAT_EQ(to.mLumaGain, 1.5f);
    // The default stays 1.0: the copy writes the field.
    EXPECT_NE(save(to).find("\"Luma_Gain\""), std::string::npos);

    VidProcState changed;
    changed.mColorModClip = 1.2f;
    changed.mSolarizeLevels = 3.0f;
    // Goes back to the defaults of the record, 0.5 and 10 for these two, which are not zero.
    // Clearing the fields would therefore not be the same.
    changed.resetToDefaults();
    EXPECT_FLOAT_EQ(changed.mColorModClip, 0.5f);
    EXPECT_FLOAT_EQ(changed.mSolarizeLevels, 10.0f);
    EXPECT_TRUE(changed == VidProcState());

    RgbColorCorrectState colour;
    colour.mRedGain = 0.5f;
    colour.mGreenHWEnable = true;
    RgbColorCorrectState copy;
    copy.copyValues(colour);
    EXPECT_FLOAT_EQ(copy.mRedGain, 0.5f);
    EXPECT_TRUE(copy.mGreenHWEnable);
    // The reset works just as well on a record filled by a copy, because copying moved the values
    // and left the defaults of the target alone.
    copy.resetToDefaults();
    EXPECT_FLOAT_EQ(copy.mRedGain, 1.0f);
    EXPECT_FALSE(copy.mGreenHWEnable);
}

}  // namespace
