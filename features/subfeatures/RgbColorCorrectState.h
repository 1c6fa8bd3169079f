// The RGB colour corrector's source-memory record: the twelve values that
// a keyer or a background keeps per source (the white levels are derived
// and never stored). Values only: the names and defaults are one static
// table (ColourStateRecords.cpp), bound through CStateRecordOf for the
// XML ("param" elements of the fields that differ from their default) and
// the copy/swap line. The record stores what it is handed; the corrector's
// applyState limits the values.
#pragma once

#include <iosfwd>

#include "emem/StateRecord.h"

struct RgbColorCorrectState {
    // Every value from the other record; the defaults are the table's.
    RgbColorCorrectState& copyValues(const RgbColorCorrectState& other)
    {
        *this = other;
        return *this;
    }
    void resetToDefaults() { *this = RgbColorCorrectState(); }

    float mRedGain = 1.0f, mRedLift = 0.0f, mRedGamma = 0.0f;
    float mGreenGain = 1.0f, mGreenLift = 0.0f, mGreenGamma = 0.0f;
    float mBlueGain = 1.0f, mBlueLift = 0.0f, mBlueGamma = 0.0f;
    bool mRedHWEnable = false, mGreenHWEnable = false, mBlueHWEnable = false;
};

// "RgbColorCorrectState"; the XML fields and the text line in table order,
// bools by the stream's own flag.
const char* stateTypeName(const RgbColorCorrectState*);
void stateWriteXml(CNVXmlNodeRef node, const RgbColorCorrectState& values);
void stateReadXml(CNVXmlNodeRef node, RgbColorCorrectState& values);
void stateWriteText(std::ostream& out, const RgbColorCorrectState& values, const CTextStateIface& how);
bool stateReadText(std::istream& in, RgbColorCorrectState& values, const CTextStateIface& how);
