/*
 * Stores and restores a 29-setting video-processing record as XML and as one text line. A table
 * pairs each setting's name with its member, and both directions of both formats hand that table
 * to the staterecord helpers, so a setting added there takes part in all four. Nothing is kept
 * between calls beyond the constant table and the defaults.
 */
#include "features/subfeatures/VidProcState.h"

#include <istream>
#include <ostream>

namespace {

using VS = VidProcState;
using staterecord::Field;

// Names in field order; the defaults are a new record's.
const Field<VS> kFields[] = {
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
// Counts the rows of the table only: a member added to the struct without a row still compiles,
// but the functions below would not know it.
static_assert(sizeof kFields / sizeof kFields[0] == 29, "one row per setting");
// Follows the struct's member initialisers, so a luma gain of 1 and 10 posterize levels are among
// the defaults given to the XML functions.
const VS kDefaults;

}  // namespace

const char* stateTypeName(const VidProcState*) { return "VidProcState"; }

void stateWriteXml(CNVXmlNodeRef node, const VidProcState& values)
{
    staterecord::writeFields(node, values, kDefaults, kFields);
}

void stateReadXml(CNVXmlNodeRef node, VidProcState& values)
{
    staterecord::readFields(node, values, kDefaults, kFields);
}

void stateWriteText(std::ostream& out, const VidProcState& values, const CTextStateIface&)
{
    staterecord::writeLine(out, values, kFields);
}

bool stateReadText(std::istream& in, VidProcState& values, const CTextStateIface&)
{
    return !staterecord::readLine(in, values, kFields).fail();
}
