// The video processing's source-memory record: the 29 settings of a
// CFrFeatureVideoProc that a keyer (per fill source) or a background (per
// source) keeps. Values only, in the feature's member order; the names and
// defaults are one static table (ColourStateRecords.cpp), bound through
// CStateRecordOf for the XML and the copy/swap line. The record stores what
// it is handed; the feature's applyState limits the values.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "emem/StateRecord.h"

struct VidProcState {
    // Every value from the other record; the defaults are the table's.
    VidProcState& copyValues(const VidProcState& other)
    {
        *this = other;
        return *this;
    }
    void resetToDefaults() { *this = VidProcState(); }

    bool mVideoProcEnable = false;
    bool mPixelatorEnable = false;
    bool mPosterizeEnable = false;
    bool mSolarizeEnable = false;
    bool mPseudoColorEnable = false;
    bool mHueModInvert = false;
    float mChromaGain = 1.0f;
    float mLumaGain = 1.0f;
    float mLumaOffset = 0.0f;
    float mCbGain = 1.0f;
    float mCbOffset = 0.0f;
    float mCrGain = 1.0f;
    float mCrOffset = 0.0f;
    float mHueRotateAngle = 0.0f;
    uint16_t mColorMode = 0;
    float mBlackHue = 0.0f;
    float mBlackSaturation = 0.0f;
    float mBlackLuma = 0.0f;
    float mWhiteHue = 0.0f;
    float mWhiteSat = 0.0f;
    float mWhiteLuma = 1.0f;
    float mColorModClip = 0.5f;
    float mColorModGain = 1.0f;
    float mHueOffset = 0.0f;
    float mChromaIntensity = 1.0f;
    float mPixelatorSize = 0.0f;
    float mPixelatorAspect = 0.0f;
    float mPosterizeLevels = 10.0f;
    float mSolarizeLevels = 10.0f;
};

// "VidProcState"; the XML fields and the text line in table order, bools
// by the stream's own flag.
const char* stateTypeName(const VidProcState*);
void stateWriteXml(CNVXmlNodeRef node, const VidProcState& values);
void stateReadXml(CNVXmlNodeRef node, VidProcState& values);
void stateWriteText(std::ostream& out, const VidProcState& values, const CTextStateIface& how);
bool stateReadText(std::istream& in, VidProcState& values, const CTextStateIface& how);
