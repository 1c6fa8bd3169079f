/*
 * Converts a record of twelve colour-correction values to and from XML and a text line. One table
 * ties each value to its stored name, and all four conversion functions hand it to the staterecord
 * helpers, so writing and reading agree on the set and order of the fields. Only the XML pair also
 * takes the default record.
 */
#include "features/subfeatures/RgbColorCorrectState.h"

#include <istream>
#include <ostream>

namespace {

using RS = RgbColorCorrectState;
using staterecord::Field;

// Names in field order; the defaults are a new record's.
const Field<RS> kFields[] = {
    {"Red_Gain", &RS::mRedGain},          {"Red_Lift", &RS::mRedLift},
    {"Red_Gamma", &RS::mRedGamma},        {"Green_Gain", &RS::mGreenGain},
    {"Green_Lift", &RS::mGreenLift},      {"Green_Gamma", &RS::mGreenGamma},
    {"Blue_Gain", &RS::mBlueGain},        {"Blue_Lift", &RS::mBlueLift},
    {"Blue_Gamma", &RS::mBlueGamma},      {"Red_HW_Enable", &RS::mRedHWEnable},
    {"Green_HW_Enable", &RS::mGreenHWEnable}, {"Blue_HW_Enable", &RS::mBlueHWEnable},
};
// Takes its values from the struct's member initialisers: gains 1, everything else 0 or off.
const RS kDefaults;

}  // namespace

const char* stateTypeName(const RgbColorCorrectState*) { return "RgbColorCorrectState"; }

void stateWriteXml(CNVXmlNodeRef node, const RgbColorCorrectState& values)
{
    staterecord::writeFields(node, values, kDefaults, kFields);
}

void stateReadXml(CNVXmlNodeRef node, RgbColorCorrectState& values)
{
    staterecord::readFields(node, values, kDefaults, kFields);
}

void stateWriteText(std::ostream& out, const RgbColorCorrectState& values, const CTextStateIface&)
{
    staterecord::writeLine(out, values, kFields);
}

bool stateReadText(std::istream& in, RgbColorCorrectState& values, const CTextStateIface&)
{
    return !staterecord::readLine(in, values, kFields).fail();
}
