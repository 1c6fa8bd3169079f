// The video processing of one keyer, background or aux bus: a luma and
// colour-difference adjustment, a pseudo colour (colour modulation between
// a black and a white colour, hue rotation and offset), a pixelator, a
// posterizer and a solariser. Its 29 settings are entered in the owner's
// registry under the owner's identifier, the feature answering their sets;
// everything else is called by the owner: the register operations, the
// register XML and copy/swap text ("VidProc"), the source-memory record
// (VidProcState) and the effect tests behind its uncalibrated flag.
//
// The chroma gain is the mean of the Cb and Cr gains: a Cb or Cr set moves
// it, a chroma set moves both (the one that meets its bound stays there).
// It is never stored in a register and is derived again after everything
// that changes the gains, except a learn, a copy and a text read.
//
// Sets run on the panel thread without a lock; only the source-memory
// capture and apply take the feature's mutex, so a record moves whole.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "config/ChangeNotifier.h"
#include "features/subfeatures/SubFeature.h"
#include "features/subfeatures/SubFeatureMembers.h"
#include "features/subfeatures/VidProcState.h"
#include "frame/runtime/SyncObjects.h"

class CEMemPageStore;
class ResourceMgr;

class CFrFeatureVideoProc : public CFrSubFeature, public CChangeNotifier {
public:
    static constexpr int kNumParams = 29;
    // The path group and the 28 register parameters (the chroma gain is
    // plain).
    static constexpr int kNumRegMembers = 29;
    static constexpr uint16_t kDefaultMemSource = 136;

    // did: the owner's identifier (a keyer, a background, an aux bus or a
    // still-store input bus), under which the 29 settings are entered.
    CFrFeatureVideoProc(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    // Takes its settings out of the registry.
    ~CFrFeatureVideoProc() override;

    // "VidProcMutex" and the identifier in lower-case hex.
    static std::string mutexName(const CDeviceID& did);
    // The path group's identifier for an owner: a keyer's or a
    // background's kDIDMEVideoProcPath, an aux bus's or still-store input
    // bus's own identifier.
    static CDeviceID pathGroupID(const CDeviceID& owner);

    // No routing target: the base's "no defined ops" answers.
    uint32_t deliver(CFrameMsg& msg) override { return CFrFeatureBase::deliver(msg); }
    uint32_t processMsg(CFrameMsg& msg) override { return CFrFeatureBase::processMsg(msg); }

    // Panel sets of the 29 settings with the chroma coupling; another PID
    // prints its error line and changes nothing. The listeners are told in
    // every case; always 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;

    // The effects: each needs its enable and a setting away from its
    // neutral value (compared exactly).
    bool isVideoProcOn() const;
    bool isPseudoColorOn() const;
    bool isPixelatorOn() const;
    bool isPosterizeOn() const;
    bool isSolarizeOn() const;
    // Video processing, pseudo colour, pixelator, posterize, solarize.
    bool isAnyEffectOn() const;

    // Source memories, each under the mutex and only while mMemEnabled:
    // capture copies the 29 values and marks mMemChanged; apply writes them
    // through each setting's limit rule (the chroma gain as recorded). Both
    // answer true. After an apply the listeners are told (outside the lock).
    bool captureState(VidProcState& state);
    bool applyState(const VidProcState& state);
    // Exchanges the 29 values with another feature (backgrounds trading
    // places); no lock. Both features' listeners are told afterwards.
    void swapParams(CFrFeatureVideoProc& other);

    // The register operations go to the path group and the 28 register
    // parameters. Those that may change current values derive the chroma
    // gain afterwards and tell the listeners; learn and copy do neither.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // The owner's E-MEM store takes the 28 values and the path group's
    // settings (once).
    void attachRegisters(CEMemPageStore& pages);

    // The 28 values ("RegParam" and "RegIntrp"), then the path group's
    // element; a load derives the chroma gain before the path group.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The 28 values on one line (bools as words), then the path group's
    // section with this request's mode word and action. A read leaves the
    // chroma gain; a read of current values tells the listeners.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // Rows: the path group, then the register parameters in register order.
    static const CSubFeatureTable<CFrFeatureVideoProc, kNumRegMembers> kMembers;

    CKfPathGroup* getPathGroup() { return &mPathGroup; }
    CMutex& getMutex() { return mMutex; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

    CRegParamBool& videoProcEnable() { return mVideoProcEnable; }
    CRegParamBool& pixelatorEnable() { return mPixelatorEnable; }
    CRegParamBool& posterizeEnable() { return mPosterizeEnable; }
    CRegParamBool& solarizeEnable() { return mSolarizeEnable; }
    CRegParamBool& pseudoColorEnable() { return mPseudoColorEnable; }
    CRegParamBool& hueModInvert() { return mHueModInvert; }
    CParamPercent& chromaGain() { return mChromaGain; }
    CRegIntrpParamPercent& lumaGain() { return mLumaGain; }
    CRegIntrpParamSPercent& lumaOffset() { return mLumaOffset; }
    CRegIntrpParamPercent& cbGain() { return mCbGain; }
    CRegIntrpParamSPercent& cbOffset() { return mCbOffset; }
    CRegIntrpParamPercent& crGain() { return mCrGain; }
    CRegIntrpParamSPercent& crOffset() { return mCrOffset; }
    CRegIntrpParamDegree& hueRotateAngle() { return mHueRotateAngle; }
    CRegParamShort& pseudoColorMode() { return mPseudoColorMode; }
    CRegIntrpParamDegree& blackHue() { return mBlackHue; }
    CRegIntrpParamPercent& blackSaturation() { return mBlackSaturation; }
    CRegIntrpParamPercent& blackLuma() { return mBlackLuma; }
    CRegIntrpParamDegree& whiteHue() { return mWhiteHue; }
    CRegIntrpParamPercent& whiteSaturation() { return mWhiteSaturation; }
    CRegIntrpParamPercent& whiteLuma() { return mWhiteLuma; }
    CRegIntrpParamPercent& colorModClip() { return mColorModClip; }
    CRegIntrpParamPercent& colorModGain() { return mColorModGain; }
    CRegIntrpParamDegree& hueOffset() { return mHueOffset; }
    CRegIntrpParamPercent& chromaIntensity() { return mChromaIntensity; }
    CRegIntrpParamFloat& pixelatorSize() { return mPixelatorSize; }
    CRegIntrpParamSPercent& pixelatorAspect() { return mPixelatorAspect; }
    CRegIntrpParamFloat& posterizeLevels() { return mPosterizeLevels; }
    CRegIntrpParamFloat& solarizeLevels() { return mSolarizeLevels; }
    // The setting of a PID (one of the 29), or none.
    CParam* findParam(uint16_t pid);

    // The owner's source-memory bookkeeping: the source whose memory it
    // applied last (136 at first), whether a capture happened since it last
    // saved or loaded, and whether capture and apply move values.
    uint16_t mMemSource = kDefaultMemSource;
    std::atomic<bool> mMemChanged{false};  // read by the NV dirty poll on its thread
    bool mMemEnabled = true;

private:
    uint16_t applySet(CPISetData* setData, bool relative);
    // Cb or Cr moved: the chroma gain follows as their mean.
    void deriveChromaGain();
    // The chroma gain moved by delta: Cb and Cr follow.
    void followChromaGain(float delta);
    // The 29 settings with their record fields, in member order.
    template <class State, class F>
    void forEachValue(State& state, F&& f);
    void readValues(VidProcState& state);
    void writeValues(const VidProcState& state);

    ObjMap& mRegistry;
    CKfPathGroup mPathGroup;
    CRegParamBool mVideoProcEnable;
    CRegParamBool mPixelatorEnable;
    CRegParamBool mPosterizeEnable;
    CRegParamBool mSolarizeEnable;
    CRegParamBool mPseudoColorEnable;
    CRegParamBool mHueModInvert;
    CParamPercent mChromaGain;
    CRegIntrpParamPercent mLumaGain;
    CRegIntrpParamSPercent mLumaOffset;
    CRegIntrpParamPercent mCbGain;
    CRegIntrpParamSPercent mCbOffset;
    CRegIntrpParamPercent mCrGain;
    CRegIntrpParamSPercent mCrOffset;
    CRegIntrpParamDegree mHueRotateAngle;
    CRegParamShort mPseudoColorMode;
    CRegIntrpParamDegree mBlackHue;
    CRegIntrpParamPercent mBlackSaturation;
    CRegIntrpParamPercent mBlackLuma;
    CRegIntrpParamDegree mWhiteHue;
    CRegIntrpParamPercent mWhiteSaturation;
    CRegIntrpParamPercent mWhiteLuma;
    CRegIntrpParamPercent mColorModClip;
    CRegIntrpParamPercent mColorModGain;
    CRegIntrpParamDegree mHueOffset;
    CRegIntrpParamPercent mChromaIntensity;
    CRegIntrpParamFloat mPixelatorSize;
    CRegIntrpParamSPercent mPixelatorAspect;
    CRegIntrpParamFloat mPosterizeLevels;
    CRegIntrpParamFloat mSolarizeLevels;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
    CMutex mMutex;
};
