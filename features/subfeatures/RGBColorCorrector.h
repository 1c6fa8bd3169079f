// The RGB colour corrector of a keyer, a background or an aux bus: per
// channel (red, green, blue) a hardware enable, a gain, a lift, a gamma and
// a white level that is kept equal to lift plus gain. A panel set also
// moves the channels the sending surface couples with the addressed one;
// the surface's correction mode decides whether a lift change holds the
// gain or the white level. Its owner listens and recomputes its
// uncalibrated flag after every set.
//
// The corrector never touches the hardware: the field's calculation reads
// gain, lift and gamma of each enabled channel without a lock. The white
// levels are the operator's only; they are never stored and are derived
// again after every path that changes a gain or a lift.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "emem/EMemXml.h"
#include "config/ChangeNotifier.h"
#include "features/subfeatures/RgbColorCorrectState.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/NVTextFile.h"

class CEMemPageStore;

// An interpolated float of value type IRE on a path group.
class CRegIntrpParamIRE
    : public CRegIntrpParamLeaf<CRegIntrpParamIRE, kParamTypeIRE, CMemoryCheck::kIntrpIRE, false> {
public:
    using CRegIntrpParamLeaf::CRegIntrpParamLeaf;
};

// A channel enable: a bool register parameter of value type Bool, counted.
class CRGBEnableParam : public CRegParamLinkedTemplate<bool> {
public:
    explicit CRGBEnableParam(uint16_t pid);
};

// Channel indexes; a channel's code (and its bit in a coupling mask) is
// 1 << index: red 1, green 2, blue 4.
enum eRGBChannel : int { kRGBRed = 0, kRGBGreen = 1, kRGBBlue = 2, kRGBChannels = 3 };

// The twelve E-MEM parameters. Gains, gammas and lifts share a private path
// group on the default curve (the group carries no path settings and takes
// no part in the register operations).
class CRGBColorCorrectorParams {
public:
    CRGBColorCorrectorParams();
    CRGBColorCorrectorParams(const CRGBColorCorrectorParams&) = delete;
    CRGBColorCorrectorParams& operator=(const CRGBColorCorrectorParams&) = delete;

    // A channel corrects while its enable is on and its gain, gamma or lift
    // differs from the factory default (compared exactly).
    bool isCorrectionOn(int channel) const;
    bool isRedCorrectionOn() const { return isCorrectionOn(kRGBRed); }
    bool isGreenCorrectionOn() const { return isCorrectionOn(kRGBGreen); }
    bool isBlueCorrectionOn() const { return isCorrectionOn(kRGBBlue); }
    // Blue, then green, then red.
    bool isAnyCorrectionOn() const;

    // Exchanges the twelve current values with the other block's, each
    // through the limit step. Owners swap through the corrector, which
    // derives both sides' white levels afterwards.
    void swapValues(CRGBColorCorrectorParams& other);

    CRGBEnableParam& on(int channel) { return mOn[channel]; }
    CRegIntrpParamPercent& gain(int channel) { return mGain[channel]; }
    CRegIntrpParamPercent& gamma(int channel) { return mGamma[channel]; }
    CRegIntrpParamIRE& lift(int channel) { return mLift[channel]; }
    const CRGBEnableParam& on(int channel) const { return mOn[channel]; }
    const CRegIntrpParamPercent& gain(int channel) const { return mGain[channel]; }
    const CRegIntrpParamPercent& gamma(int channel) const { return mGamma[channel]; }
    const CRegIntrpParamIRE& lift(int channel) const { return mLift[channel]; }

private:
    CKfPathGroup mPathGroup;
    std::array<CRGBEnableParam, kRGBChannels> mOn;
    std::array<CRegIntrpParamPercent, kRGBChannels> mGain;
    std::array<CRegIntrpParamPercent, kRGBChannels> mGamma;
    std::array<CRegIntrpParamIRE, kRGBChannels> mLift;
};

class CFrFeatureRGBColorCorrector : public CFrFeatureBase,
                                    public CRegMemberList,
                                    public CChangeNotifier,
                                    public CTextStateIface {
public:
    static constexpr int kNumRegMembers = 12;
    static constexpr uint16_t kEventResetChannel = 1230;

    // did: the identifier the owner gives; the fifteen parameters are
    // entered in the registry under it, with the corrector as their owner.
    CFrFeatureRGBColorCorrector(const CDeviceID& did, ObjMap& registry);
    // Takes its parameters out of the registry.
    ~CFrFeatureRGBColorCorrector() override;

    // "ColorCorrectorMutex" and the identifier in lower-case hex.
    static std::string mutexName(const CDeviceID& did);

    // Panel sets of the fifteen PIDs: the sending surface's coupling and
    // mode are read first; the addressed parameter, its coupled channels
    // and the follow-up are set; the listeners are told once. Always 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    // Event 1230 for this identifier: the channel of the first data byte
    // (1, 2 or 4) and its coupled channels return to gain 1, lift 0, gamma
    // 0, white 1 (the enables stay); the listeners are told once.
    void enjoyEvent(CpiEventData* eventData) override;

    bool isAnyCorrectionOn() const { return mParams.isAnyCorrectionOn(); }
    // Red, green, blue: an enabled channel whose white level is not exactly
    // 1.0.
    bool isWhiteLevelCorrected() const;

    // Source memories, each under the corrector's mutex; nothing moves while
    // state transfer is off. Capture marks the state captured; apply derives
    // the white levels afterwards and tells no listener.
    void captureState(RgbColorCorrectState& state);
    void applyState(const RgbColorCorrectState& state);
    // Exchanges the twelve values with another corrector (keyers trading
    // places); both derive their white levels. No lock, no listener.
    void swapValues(CFrFeatureRGBColorCorrector& other);

    // The register operations go to the twelve parameters in turn (enables,
    // gains, lifts, gammas, each red, green, blue). Those that can change
    // current values derive the white levels afterwards.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // The owner's E-MEM store takes the twelve values (once).
    void attachRegisterParams(CEMemPageStore& pages);

    // "RegParam" of the three enables, then "RegIntrp" of the gains, lifts
    // and gammas; the white levels are neither written nor read.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The twelve values tab-separated in the register order, bools as
    // words, ended by a line feed; through gRegStreamContext. A read of
    // current values derives the white levels.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    CRGBColorCorrectorParams& getParams() { return mParams; }
    const CRGBColorCorrectorParams& getParams() const { return mParams; }
    CParamIRE& white(int channel) { return mWhite[channel]; }
    const CParamIRE& white(int channel) const { return mWhite[channel]; }
    // The coupling mask of a channel and the correction mode, as the
    // sending surface of the last set or reset gave them.
    uint16_t getMask(int channel) const { return mMasks[channel]; }
    uint32_t getMode() const { return mMode.load(std::memory_order_relaxed); }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }
    CMutex& getMutex() { return mMutex; }

    // The owner's source-memory bookkeeping: the source whose record is the
    // live one (136 at first), whether the live values were captured since
    // the owner last saved, and whether capture and apply move values.
    uint16_t mStateIndex = 136;
    // Asked by the background save's task while sets and file jobs set it.
    std::atomic<bool> mStateCaptured{false};
    bool mStateTransferEnabled = true;

private:
    enum eKind : uint8_t { kGain, kLift, kGamma, kOn, kWhite };

    uint16_t applySet(CPISetData* setData, bool relative);
    // The four preference queries of the sending surface: each item the
    // surface answers is taken, the others stay.
    void readPanelPreferences(int16_t surface);
    CAppObj& target(eKind kind, int channel);
    // The channel, then every other channel of its coupling mask.
    template <class F>
    void forCoupled(int channel, F&& f);
    void followUp(eKind kind, int channel);
    void resetChannel(int channel);
    void deriveWhite(int channel);
    void deriveWhites();
    // Gains, lifts, gammas, each red, green, blue.
    std::array<CRegParamBaseTemplate<float>*, 9> levelMembers();

    ObjMap& mRegistry;
    std::array<CParamIRE, kRGBChannels> mWhite;
    std::array<uint16_t, kRGBChannels> mMasks = {0, 0, 0};
    // Set from a panel's preferences on its scheduler, read by the field
    // task's output processing.
    std::atomic<uint32_t> mMode{0};
    CRGBColorCorrectorParams mParams;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
    TextSection mTextSection{"RgbColorCorrect", "", 0};
    CMutex mMutex;
};
