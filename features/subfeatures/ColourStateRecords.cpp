// The colour-correction and video-processing records: one field table
// each (names in field order; the defaults are a new record's), and the
// record forms made from it.
#include <istream>
#include <ostream>

#include "features/subfeatures/RgbColorCorrectState.h"
#include "features/subfeatures/VidProcState.h"

namespace {

using staterecord::Field;

using RS = RgbColorCorrectState;
// Names in field order; the defaults are a new record's.
const Field<RS> kColourFields[] = {
    {"Red_Gain", &RS::mRedGain},          {"Red_Lift", &RS::mRedLift},
    {"Red_Gamma", &RS::mRedGamma},        {"Green_Gain", &RS::mGreenGain},
    {"Green_Lift", &RS::mGreenLift},      {"Green_Gamma", &RS::mGreenGamma},
    {"Blue_Gain", &RS::mBlueGain},        {"Blue_Lift", &RS::mBlueLift},
    {"Blue_Gamma", &RS::mBlueGamma},      {"Red_HW_Enable", &RS::mRedHWEnable},
    {"Green_HW_Enable", &RS::mGreenHWEnable}, {"Blue_HW_Enable", &RS::mBlueHWEnable},
};

using VS = VidProcState;
// Names in field order; the defaults are a new record's.
const Field<VS> kVideoFields[] = {
    {"Video_Proc_Enable", &VS::mVideoProcEnable},
    {"Pixelator_Enable", &VS::mPixelatorEnable},
    {"Posterize_Enable", &VS::mPosterizeEnable},
    {"Solarize_Enable", &VS::mSolarizeEnable},
    {"Pseudo_Color_Enable", &VS::mPseudoColorEnable},
    {"Hue_Mod_Invert", &VS::mHueModInvert},
    {"Chroma_Gain", &VS::mChromaGain},
    {"Luma_Gain", &VS::mLumaGain},
    {"Luma_Offset", &VS::mLumaOffset},
    {"Cb_Gain", &VS::mCbGain},
    {"Cb_Offset", &VS::mCbOffset},
    {"Cr_Gain", &VS::mCrGain},
    {"Cr_Offset", &VS::mCrOffset},
    {"Hue_Rotate_Angle", &VS::mHueRotateAngle},
    {"Color_Mode", &VS::mColorMode},
    {"Black_Hue", &VS::mBlackHue},
    {"Black_Saturation", &VS::mBlackSaturation},
    {"Black_Luma", &VS::mBlackLuma},
    {"White_Hue", &VS::mWhiteHue},
    {"White_Sat", &VS::mWhiteSat},
    {"White_Luma", &VS::mWhiteLuma},
    {"Color_Mod_Clip", &VS::mColorModClip},
    {"Color_Mod_Gain", &VS::mColorModGain},
    {"Hue_Offset", &VS::mHueOffset},
    {"Chroma_Intensity", &VS::mChromaIntensity},
    {"Pixelator_Size", &VS::mPixelatorSize},
    {"Pixelator_Aspect", &VS::mPixelatorAspect},
    {"Posterize_Levels", &VS::mPosterizeLevels},
    {"Solarize_Levels", &VS::mSolarizeLevels},
};
// Both record forms of the video settings, the XML fields and the text line, are made from this
// table alone, so a setting without a row would be neither saved nor loaded. The assertion stops
// the build when a row is added or dropped without the count being changed here. It counts rows
// but does not compare names with members, so a new row has to be paired by eye. The names are
// what identifies the fields in XML, so changing one changes the stored form.
static_assert(sizeof kVideoFields / sizeof kVideoFields[0] == 29, "one row per setting");

// Gives the XML forms a default record to hold the values against. Writing and reading pass the
// same object, so both sides work from the same defaults as long as these come from the record
// type's own member initialisers.
template <class R>
const R& defaults()
{
    // A function-local static is built once per record type, on the first call, so there is no
    // dependence on the order in which files are initialised.
    static const R record;
    return record;
}

}  // namespace

// The XML fields and the text line of a record with one table.
#define TABLE_STATE_RECORD(R, name, table)                                                                  \
    const char* stateTypeName(const R*) { return name; }                                                   \
    void stateWriteXml(CNVXmlNodeRef node, const R& values)                                                \
    {                                                                                                       \
        staterecord::writeFields(node, values, defaults<R>(), table);                                       \
    }                                                                                                       \
    void stateReadXml(CNVXmlNodeRef node, R& values) { staterecord::readFields(node, values, defaults<R>(), table); } \
    void stateWriteText(std::ostream& out, const R& values, const CTextStateIface&)                        \
    {                                                                                                       \
        staterecord::writeLine(out, values, table);                                                         \
    }                                                                                                       \
    bool stateReadText(std::istream& in, R& values, const CTextStateIface&)                                \
    {                                                                                                       \
        return !staterecord::readLine(in, values, table).fail();                                            \
    }

// Each use defines five free functions for one record type, told apart by overload on that type.
// The pointer given to stateTypeName only selects the overload and is not read, so null will do.
// The tables sit in the unnamed namespace above, so the expansions must stay in this file.
// stateReadText reports success from the stream's state after the line has been read.
TABLE_STATE_RECORD(RgbColorCorrectState, "RgbColorCorrectState", kColourFields)
TABLE_STATE_RECORD(VidProcState, "VidProcState", kVideoFields)
#undef TABLE_STATE_RECORD
