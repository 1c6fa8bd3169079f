#include "features/me/KeyerState.h"

#include <istream>
#include <ostream>

using staterecord::Field;

namespace {

// ---- field tables: names in XML order ----

using KM = KeyModeState;
// XML order; the text puts the first five of kKeyModeLine1 on one line and
// kKeyModeLine2 on the next.
const Field<KM> kKeyModeXml[] = {
    {"KeyerMode_ForceMaskSource", &KM::mMaskSource1}, {"KeyerMode_InhibitMaskSource", &KM::mMaskSource2},
    {"KeyerMode_BorderlineType", &KM::mKeyBorderType}, {"KeyerMode_Offset", &KM::mOffset},
    {"KeyerMode_Gain", &KM::mGain},                    {"KeyerMode_InvertOn", &KM::mInvert},
    {"KeyerMode_MatteFillOn", &KM::mMatteFill},        {"KeyerMode_Size", &KM::mKeySize},
    {"KeyerMode_HPos", &KM::mHorzPosition},            {"KeyerMode_VideoKeyOn", &KM::mVideoKey},
};
const Field<KM> kKeyModeLine1[] = {
    {"", &KM::mOffset}, {"", &KM::mGain}, {"", &KM::mInvert}, {"", &KM::mMatteFill}, {"", &KM::mVideoKey}};
const Field<KM> kKeyModeLine2[] = {{"", &KM::mMaskSource1},
                                   {"", &KM::mMaskSource2},
                                   {"", &KM::mKeyBorderType},
                                   {"", &KM::mKeySize},
                                   {"", &KM::mHorzPosition}};

const Field<MaskState> kMask[] = {{"Mask_Clip", &MaskState::mClip},
                                  {"Mask_Gain", &MaskState::mGain},
                                  {"Mask_InvertOn", &MaskState::mInvertOn},
                                  {"Mask_Opacity", &MaskState::mOpacity},
                                  {"Mask_On", &MaskState::mOn}};

using PP = PstPttnState;
const Field<PP> kPstPttn[] = {
    {"PstPttn_Dir", &PP::mDir},           {"PstPttn_SoftOn", &PP::mSoftOn},
    {"PstPttn_Soft", &PP::mSoft},         {"PstPttn_Source", &PP::mSource},
    {"PstPttn_Size", &PP::mSize},         {"PstPttn_B_Soft_Sym", &PP::mBorderSoftSym},
    {"PstPttn_B_Opacity", &PP::mBorderOpacity}, {"PstPttn_B_Width", &PP::mBorderWidth},
    {"PstPttn_B_On", &PP::mBorderOn},     {"PstPttn_B_Offset", &PP::mBorderOffset},
};

using CK = ChromaKeyState;
// "CrKey_CrCoringLevel" is held and reset but in neither form.
const Field<CK> kChromaKey[] = {
    {"CrKey_CoringOn", &CK::mCoringOn},         {"CrKey_CoringLevel", &CK::mCoringLevel},
    {"CrKey_ShadowOn", &CK::mShadowOn},         {"CrKey_ShadowOpacity", &CK::mShadowOpacity},
    {"CrKey_ShadowClip", &CK::mShadowClip},     {"CrKey_ShadowGain", &CK::mShadowGain},
    {"CrKey_FringeOn", &CK::mFringeOn},         {"CrKey_FringeLevel", &CK::mFringeLevel},
    {"CrKey_ReshapeOn", &CK::mReshapeOn},       {"CrKey_SecSupprOn", &CK::mSecSupprOn},
    {"CrKey_FlareSuppr", &CK::mFlareSuppr},     {"CrKey_FlareSupprOn", &CK::mFlareSupprOn},
};

const Field<PriSecState> kPriSec[] = {{"PriSec_SupHue", &PriSecState::mSupHue},
                                      {"PriSec_SupChroma", &PriSecState::mSupChroma},
                                      {"PriSec_SupLuma", &PriSecState::mSupLuma},
                                      {"PriSec_SupSelect", &PriSecState::mSupSelect},
                                      {"PriSec_SupAuxHue", &PriSecState::mSupAuxHue}};

using SW = SmpleWipeState;
const Field<SW> kSimpleWipe[] = {
    {"S_Wipe_Pattern", &SW::mPattern},   {"S_Wipe_PosMode", &SW::mPosMode},     {"S_Wipe_PosVert", &SW::mPosVert},
    {"S_Wipe_PosHoriz", &SW::mPosHoriz}, {"S_Wipe_RotOn", &SW::mRotOn},         {"S_Wipe_RotMode", &SW::mRotMode},
    {"S_Wipe_RotSpeed", &SW::mRotSpeed}, {"S_Wipe_RotMag", &SW::mRotMag},       {"S_Wipe_RotAngle", &SW::mRotAngle},
    {"S_Wipe_AspectOn", &SW::mAspectOn}, {"S_Wipe_AspectRatio", &SW::mAspectRatio},
};

const Field<WashState> kWash[] = {
    {"Wash_Source", &WashState::mSource}, {"Wash_Clip", &WashState::mClip}, {"Wash_Gain", &WashState::mGain}};

const Field<BOX_GEN_STATE> kBox[] = {{"BoxGen_Left", &BOX_GEN_STATE::mLeft},
                                     {"BoxGen_Right", &BOX_GEN_STATE::mRight},
                                     {"BoxGen_Bottom", &BOX_GEN_STATE::mBottom},
                                     {"BoxGen_Top", &BOX_GEN_STATE::mTop}};

const Field<MatteState> kMatte[] = {{"Gen_Wash_On", &MatteState::mGenWashOn}};

using MC = MatteColorState::Values;
const Field<MC> kMatteColor[] = {{"Fill_Source", &MC::mFillSource},
                                 {"Matte_Brightness", &MC::mBrightness},
                                 {"Matte_Saturation", &MC::mSaturation},
                                 {"Matte_Hue", &MC::mHue}};

const Field<BdrLineState> kBorderline[] = {{"Borderline_Size", &BdrLineState::mSize},
                                           {"Borderline_Opacity", &BdrLineState::mOpacity},
                                           {"Borderline_Angle", &BdrLineState::mAngle}};

const Field<KeyerState> kKeyerXml[] = {
    {"Keyer_Opacity", &KeyerState::mOpacity},         {"Keyer_EfxSndOn", &KeyerState::mEfxSendOn},
    {"Keyer_Mode", &KeyerState::mMode},               {"Keyer_ShapingMode", &KeyerState::mShapingMode},
    {"Keyer_ShapingControl", &KeyerState::mForceShaping}, {"Keyer_SLinearShaping", &KeyerState::mSLinearShaping},
};
const Field<KeyerState> kKeyerLine1[] = {{"", &KeyerState::mOpacity},
                                         {"", &KeyerState::mMode},
                                         {"", &KeyerState::mShapingMode},
                                         {"", &KeyerState::mForceShaping},
                                         {"", &KeyerState::mSLinearShaping}};
const Field<KeyerState> kKeyerEfxSend[] = {{"", &KeyerState::mEfxSendOn}};

// Instance names of the keyer's sub-records.
const char* const kModeNames[4] = {"LinKey", "LumKey", "ChromaKey", "PstPttn"};
const char* const kMaskNames[2] = {"Force", "Inhibit"};
const char* const kWashNames[2] = {"FillWash", "PPBLWash"};
const char* const kMatteNames[KeyerState::kNumMattes] = {"PresetPttn", "Fill", "BLine"};
constexpr int kFillMatte = 1;
// Indexes into mModeStates.
constexpr int kLinKey = 0, kLumKey = 1, kChromaKeyMode = 2, kPstPttnMode = 3;
constexpr int kModeXmlOrder[4] = {kLinKey, kLumKey, kPstPttnMode, kChromaKeyMode};

// Operations of the keyer's short copy/swap form.
constexpr uint32_t kShortWrite = 18, kShortRead = 19;

template <class R>
const R& defaults()
{
    static const R record;
    return record;
}

// A record whose fields are one table and one text line.
template <class R, size_t N>
void writeFlat(CNVXmlNodeRef node, const R& values, const Field<R> (&fields)[N])
{
    staterecord::writeFields(node, values, defaults<R>(), fields);
}
template <class R, size_t N>
void readFlat(CNVXmlNodeRef node, R& values, const Field<R> (&fields)[N])
{
    staterecord::readFields(node, values, defaults<R>(), fields);
}
template <class R, size_t N>
bool readFlatText(std::istream& in, R& values, const Field<R> (&fields)[N])
{
    return !staterecord::readLine(in, values, fields).fail();
}

}  // namespace

// ---- KeyModeState ----

const char* stateTypeName(const KeyModeState*) { return "KeyModeState"; }
void stateWriteXml(CNVXmlNodeRef node, const KeyModeState& values)
{
    staterecord::writeFields(node, values, KeyModeState(values.videoKeyDefault()), kKeyModeXml);
}
void stateReadXml(CNVXmlNodeRef node, KeyModeState& values)
{
    staterecord::readFields(node, values, KeyModeState(values.videoKeyDefault()), kKeyModeXml);
}
void stateWriteText(std::ostream& out, const KeyModeState& values, const CTextStateIface& how)
{
    staterecord::writeLine(out, values, kKeyModeLine1);
    if (how.mValueB != kShortWrite) staterecord::writeLine(out, values, kKeyModeLine2);
}
bool stateReadText(std::istream& in, KeyModeState& values, const CTextStateIface& how)
{
    staterecord::readLine(in, values, kKeyModeLine1);
    if (how.mValueB != kShortRead) staterecord::readLine(in, values, kKeyModeLine2);
    return !in.fail();
}

// ---- the flat records ----

#define FLAT_STATE_RECORD(R, name, table)                                                                   \
    const char* stateTypeName(const R*) { return name; }                                                   \
    void stateWriteXml(CNVXmlNodeRef node, const R& values) { writeFlat(node, values, table); }            \
    void stateReadXml(CNVXmlNodeRef node, R& values) { readFlat(node, values, table); }                    \
    void stateWriteText(std::ostream& out, const R& values, const CTextStateIface&)                        \
    {                                                                                                       \
        staterecord::writeLine(out, values, table);                                                         \
    }                                                                                                       \
    bool stateReadText(std::istream& in, R& values, const CTextStateIface&) { return readFlatText(in, values, table); }

FLAT_STATE_RECORD(MaskState, "MaskState", kMask)
FLAT_STATE_RECORD(PstPttnState, "PstPttnState", kPstPttn)
FLAT_STATE_RECORD(PriSecState, "PriSecState", kPriSec)
FLAT_STATE_RECORD(SmpleWipeState, "SmpleWipeState", kSimpleWipe)
FLAT_STATE_RECORD(WashState, "WashState", kWash)
FLAT_STATE_RECORD(BOX_GEN_STATE, "BOX_GEN_STATE", kBox)
FLAT_STATE_RECORD(BdrLineState, "BdrLineState", kBorderline)
#undef FLAT_STATE_RECORD

// ---- MatteColorState: defaults per instance ----

const char* stateTypeName(const MatteColorState*) { return "MatteColorState"; }
void stateWriteXml(CNVXmlNodeRef node, const MatteColorState& values)
{
    staterecord::writeFields(node, values.mValues, values.getDefaults(), kMatteColor);
}
void stateReadXml(CNVXmlNodeRef node, MatteColorState& values)
{
    staterecord::readFields(node, values.mValues, values.getDefaults(), kMatteColor);
}
void stateWriteText(std::ostream& out, const MatteColorState& values, const CTextStateIface&)
{
    staterecord::writeLine(out, values.mValues, kMatteColor);
}
bool stateReadText(std::istream& in, MatteColorState& values, const CTextStateIface&)
{
    return !staterecord::readLine(in, values.mValues, kMatteColor).fail();
}

// ---- ChromaKeyState ----

const char* stateTypeName(const ChromaKeyState*) { return "ChromaKeyState"; }
void stateWriteXml(CNVXmlNodeRef node, const ChromaKeyState& values)
{
    writeFlat(node, values, kChromaKey);
    staterecord::writeObject(node, values.mPrimary, "Primary");
    staterecord::writeObject(node, values.mSecondary, "Secondary");
}
void stateReadXml(CNVXmlNodeRef node, ChromaKeyState& values)
{
    readFlat(node, values, kChromaKey);
    staterecord::readObject(node, values.mPrimary, "Primary");
    staterecord::readObject(node, values.mSecondary, "Secondary");
}
void stateWriteText(std::ostream& out, const ChromaKeyState& values, const CTextStateIface&)
{
    staterecord::writeLine(out, values, kChromaKey);
    staterecord::writeInline(out, values.mPrimary);
    staterecord::writeInline(out, values.mSecondary);
}
bool stateReadText(std::istream& in, ChromaKeyState& values, const CTextStateIface&)
{
    staterecord::readLine(in, values, kChromaKey);
    staterecord::readInline(in, values.mPrimary);
    staterecord::readInline(in, values.mSecondary);
    return !in.fail();
}

// ---- MatteState ----

const char* stateTypeName(const MatteState*) { return "MatteState"; }
void stateWriteXml(CNVXmlNodeRef node, const MatteState& values)
{
    writeFlat(node, values, kMatte);
    staterecord::writeObject(node, values.mBase, "Base");
    staterecord::writeObject(node, values.mWash, "Wash");
}
void stateReadXml(CNVXmlNodeRef node, MatteState& values)
{
    readFlat(node, values, kMatte);
    staterecord::readObject(node, values.mBase, "Base");
    staterecord::readObject(node, values.mWash, "Wash");
}
void stateWriteText(std::ostream& out, const MatteState& values, const CTextStateIface&)
{
    out << values.mGenWashOn << '\t';
    staterecord::writeInline(out, values.mBase);
    staterecord::writeInline(out, values.mWash);
}
bool stateReadText(std::istream& in, MatteState& values, const CTextStateIface&)
{
    in >> values.mGenWashOn >> std::ws;
    staterecord::readInline(in, values.mBase);
    staterecord::readInline(in, values.mWash);
    return !in.fail();
}

// ---- KeyerState ----

void KeyerState::reset()
{
    mOpacity = 1.0f;
    mEfxSendOn = false;
    mMode = 0;
    mShapingMode = 2;
    mForceShaping = 0;
    mSLinearShaping = false;
    for (KeyModeState& mode : mModeStates) {
        mode = KeyModeState(0);
    }
    for (MaskState& mask : mMasks) {
        mask = MaskState();
        mask.mClip = 0.0f;
    }
    mPresetPattern = PstPttnState();
    const PriSecState primary = mChromaKey.mPrimary;
    const PriSecState secondary = mChromaKey.mSecondary;
    mChromaKey = ChromaKeyState();
    mChromaKey.mPrimary = primary;
    mChromaKey.mSecondary = secondary;
    mSimpleWipe = SmpleWipeState();
    for (WashState& wash : mWashes) {
        wash = WashState();
        wash.mGain = 0.5f;
    }
    mColorCorrect.resetToDefaults();
    mBox = BOX_GEN_STATE();
    for (MatteState& matte : mMattes) {
        matte.reset();
    }
    mBorderline = BdrLineState();
    mVideoProc.resetToDefaults();
}

const char* stateTypeName(const KeyerState*) { return "KeyerState"; }

void stateWriteXml(CNVXmlNodeRef node, const KeyerState& values)
{
    using namespace staterecord;
    writeFlat(node, values, kKeyerXml);
    for (int i : kModeXmlOrder) writeObject(node, values.mModeStates[i], kModeNames[i]);
    for (int i = 0; i < 2; ++i) writeObject(node, values.mMasks[i], kMaskNames[i]);
    writeObject(node, values.mPresetPattern, "1");
    writeObject(node, values.mChromaKey, "1");
    writeObject(node, values.mSimpleWipe, "1");
    for (int i = 0; i < 2; ++i) writeObject(node, values.mWashes[i], kWashNames[i]);
    writeObject(node, values.mColorCorrect, "1");
    writeObject(node, values.mBox, "BoxGen");
    for (int i = 0; i < KeyerState::kNumMattes; ++i) writeObject(node, values.mMattes[i], kMatteNames[i]);
    writeObject(node, values.mBorderline, "1");
    writeObject(node, values.mVideoProc, "VideoProc");
}

void stateReadXml(CNVXmlNodeRef node, KeyerState& values)
{
    using namespace staterecord;
    readFlat(node, values, kKeyerXml);
    for (int i : kModeXmlOrder) readObject(node, values.mModeStates[i], kModeNames[i]);
    for (int i = 0; i < 2; ++i) readObject(node, values.mMasks[i], kMaskNames[i]);
    readObject(node, values.mPresetPattern, "1");
    readObject(node, values.mChromaKey, "1");
    readObject(node, values.mSimpleWipe, "1");
    for (int i = 0; i < 2; ++i) readObject(node, values.mWashes[i], kWashNames[i]);
    readObject(node, values.mColorCorrect, "1");
    readObject(node, values.mBox, "BoxGen");
    for (int i = 0; i < KeyerState::kNumMattes; ++i) readObject(node, values.mMattes[i], kMatteNames[i]);
    readObject(node, values.mBorderline, "1");
    readObject(node, values.mVideoProc, "VideoProc");
}

void stateWriteText(std::ostream& out, const KeyerState& values, const CTextStateIface& how)
{
    using namespace staterecord;
    const uint16_t kind = how.mValueA;
    const uint32_t op = how.mValueB;
    writeLine(out, values, kKeyerLine1);
    writeSection(out, values.mModeStates[kLinKey], kModeNames[kLinKey], kind, op);
    writeSection(out, values.mModeStates[kLumKey], kModeNames[kLumKey], kind, op);
    writeInline(out, values.mMattes[kFillMatte]);
    if (op == kShortWrite) return;
    writeLine(out, values, kKeyerEfxSend);
    writeSection(out, values.mModeStates[kPstPttnMode], kModeNames[kPstPttnMode], kind, op);
    writeSection(out, values.mModeStates[kChromaKeyMode], kModeNames[kChromaKeyMode], kind, op);
    for (const MaskState& mask : values.mMasks) writeInline(out, mask);
    writeInline(out, values.mPresetPattern);
    writeInline(out, values.mChromaKey);
    writeInline(out, values.mSimpleWipe);
    for (const WashState& wash : values.mWashes) writeInline(out, wash);
    writeSection(out, values.mColorCorrect, "1", 0, 0);
    writeInline(out, values.mBox);
    writeInline(out, values.mMattes[0]);
    writeInline(out, values.mMattes[2]);
    writeInline(out, values.mBorderline);
    writeSection(out, values.mVideoProc, "VideoProc", 0, 0);
}

bool stateReadText(std::istream& in, KeyerState& values, const CTextStateIface& how)
{
    using namespace staterecord;
    const uint16_t kind = how.mValueA;
    const uint32_t op = how.mValueB;
    readLine(in, values, kKeyerLine1);
    readSection(in, values.mModeStates[kLinKey], kModeNames[kLinKey], kind, op);
    readSection(in, values.mModeStates[kLumKey], kModeNames[kLumKey], kind, op);
    readInline(in, values.mMattes[kFillMatte]);
    if (op == kShortRead) return !in.fail();
    readLine(in, values, kKeyerEfxSend);
    readSection(in, values.mModeStates[kPstPttnMode], kModeNames[kPstPttnMode], kind, op);
    readSection(in, values.mModeStates[kChromaKeyMode], kModeNames[kChromaKeyMode], kind, op);
    for (MaskState& mask : values.mMasks) readInline(in, mask);
    readInline(in, values.mPresetPattern);
    readInline(in, values.mChromaKey);
    readInline(in, values.mSimpleWipe);
    for (WashState& wash : values.mWashes) readInline(in, wash);
    readSection(in, values.mColorCorrect, "1", 0, 0);
    readInline(in, values.mBox);
    readInline(in, values.mMattes[0]);
    readInline(in, values.mMattes[2]);
    readInline(in, values.mBorderline);
    readSection(in, values.mVideoProc, "VideoProc", 0, 0);
    return !in.fail();
}
