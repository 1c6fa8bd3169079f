// The M/E hardware model: the register blocks of every M/E and the field
// routine that turns the M/E features' current values into their register
// words, tracks which boards are fitted and routes the outputs. The
// start-up object makes it with the application's destinations and the
// HAL; the field task runs its field routine under the M/E mutexes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/BkgdGenRegisterBlock.h"
#include "hal/CrosspointInputs.h"
#include "hal/KeyerRegisterBlock.h"
#include "hal/MainHal.h"
#include "hal/MeBkgdRegisterBlock.h"
#include "hal/MeMixerRegisterBlock.h"
#include "hal/MeRegisterBlock.h"
#include "hal/MeTimingRegisterBlock.h"
#include "hal/ReferenceStatus.h"
#include "hal/VpWipesRegisterBlock.h"
#include "hal/XptMapper.h"

class CFrFeatureKeyer;
class CFrFeatureVideoProc;
class CFrFeatureMaskGen;
class CFrFeatureME;
class CFrFeatureTransWipe;
class CSystemConfig;
class CFrFMatteGen;
class CMainRamp;

// Which boards the chassis has configured, as the board state machines ask
// each field. The model asks the chassis unless a test installs another.
class IMEBoardConfig {
public:
    virtual ~IMEBoardConfig() = default;
    virtual bool isMEBoardConfigured(int16_t meId) = 0;
    virtual bool isInputExpanderConfigured(int16_t meId) = 0;
    virtual bool isOptionSlotMEBoardConfigured() = 0;
    // A field starts: the answers after this may differ from those before.
    virtual void newField() {}
};

// Told of each step of a keyer's calculation before it runs (tests, the
// benchmark); the field routine calls none while nothing is installed.
class IKeyerStepObserver {
public:
    virtual ~IKeyerStepObserver() = default;
    virtual void keyerStep(uint32_t meId, int position, int step) = 0;
};

class HalCalc {
public:
    static constexpr int kNumMEIndexes = 6;
    static constexpr int kNumKeyers = 6;
    static constexpr int kNumBkgds = 4;
    static constexpr int kNumWipes = 4;
    static constexpr int kNumOutputs = 4;
    // The eDPM's array index and identifier.
    static constexpr int kEDPMIndex = 5;
    static constexpr uint32_t kEDPMId = 10;

    // 0 to 4 unchanged, 10 gives 5, anything else -1.
    static int meIdToIndex(int32_t meId);
    static uint32_t indexToMEId(int index) { return index == kEDPMIndex ? kEDPMId : uint32_t(index); }

    // The application's destinations and per-field services (none: the
    // model calls nothing back) and the HAL (none: its own crosspoint
    // mapper, its own frame rate). Reports every board absent and routes
    // every output once.
    explicit HalCalc(ICrosspointDestinations* destinations = nullptr, CMainHal* hal = nullptr);
    virtual ~HalCalc();
    HalCalc(const HalCalc&) = delete;
    HalCalc& operator=(const HalCalc&) = delete;

    // Clears the M/E's rotation accumulators and cached keyer state, its
    // feature's usable flag and its board state, and saves its keyers'
    // chroma parameters.
    virtual void resetMe(uint32_t meId);

    // The field routine: the application's per-field M/E steps, the
    // routing, the cascade depths, then each present M/E's register
    // calculation and board state machine, the eDPM's, and the background
    // generators and test pattern. Counts the fields it ran.
    void doField();
    // Read from any thread.
    uint32_t fieldRoutines() const { return mFieldRoutines.load(std::memory_order_relaxed); }

    // The logical source routed to destination 1 to 142 in the last field,
    // or at construction before the first (0 without destinations, for 143,
    // 144 and outside).
    uint16_t getCrosspoint(uint16_t destination) const
    {
        return destination >= 1 && destination <= kLastDestination ? mMapper->routedSource(destination) : 0;
    }
    CXptMapper& getXptMapper() { return *mMapper; }
    CMainHal* getHal() const { return mHal; }

    // ---- boards ----
    // Board state of M/E index 0 to 5: 0 none, 1 M/E board, 2 input
    // expander, 3 the eDPM's board.
    uint16_t getBoardState(int index) const { return index >= 0 && index < kNumMEIndexes ? mBoardState[index] : 0; }
    // Test hook: the eDPM's state as a fault could leave it.
    void setBoardState(int index, uint16_t state)
    {
        if (index >= 0 && index < kNumMEIndexes) mBoardState[index] = state;
    }
    // The board configuration asked (null: the chassis's).
    void setBoardConfig(IMEBoardConfig* config) { mBoardConfig = config ? config : &mChassisConfig; }

    // ---- the M/E calculations (field task) ----
    void calcProgramOutputs(uint32_t meId);
    void calcComplexWipe(uint32_t meId, int wipe);
    void calcTransitionMattes(uint32_t meId, int partition);
    // ---- the keyers (field task) ----
    // Every step of one keyer in order; an illegal position is reported
    // once and keyer 0 calculated in its place.
    void calcKeyer(uint32_t meId, int position);
    // The steps of calcKeyer, numbered 1 to 11 as the observer sees them.
    enum eKeyerStep {
        kStepKeySignal = 1, kStepMask, kStepBorder, kStepWipes, kStepChromaKey, kStepMattes, kStepEmpty, kStepHold,
        kStepVideoProcessing, kStepColourCorrector, kStepKeyStore
    };
    void setKeyerStepObserver(IKeyerStepObserver* observer) { mStepObserver = observer; }
    void calcKeySignal(uint32_t meId, int position);
    bool needsKeyReshaping(uint32_t meId, int position);
    void calcKeyerMask(uint32_t meId, int position);
    void calcKeyerBorder(uint32_t meId, int position);
    void calcKeyerWipes(uint32_t meId, int position);
    void calcKeyerMatte(uint32_t meId, int position, int generator);
    void calcKeyerHold(uint32_t meId, int position);
    void calcKeyerColourCorrector(uint32_t meId, int position);
    void calcKeyStore(uint32_t meId, int position);
    // The chroma key with its auto set-up; the saved chroma parameters of a
    // keyer and their return (resetMe saves every keyer's).
    void calcChromaKey(uint32_t meId, int position);
    void saveChromaParams(uint32_t meId, int position);
    void restoreChromaParams(uint32_t meId, int position);
    void calcKeyerVideoProcessing(uint32_t meId, int position);
    // The processing-off sequence; key reshaping on when the keyer asks
    // for an effect (positions 0 to 5).
    void videoProcessingOff(uint32_t meId, int position);
    // (count, step word) of a posterize or solarize level, the level held
    // to its parameter's range 1 to 10.
    struct SLevelSteps {
        uint16_t count;
        uint16_t step;
    };
    static SLevelSteps levelSteps(float levels);
    // ---- the backgrounds (field task) ----
    void calcBackground(uint32_t meId, int b);
    void calcBackgroundEfxSend(uint32_t meId, int b);
    void calcBackgroundVideoProcessing(uint32_t meId, int b);
    void calcBackgroundColourCorrector(uint32_t meId, int b);
    // The source number (keyers 1 to 6, backgrounds 7 to 10) of the first
    // send on the bus with the role opposite to mode's, 0 for none.
    uint16_t findEfxSendPartner(uint32_t meId, uint16_t bus, uint16_t mode);
    // The chroma set-up of a keyer: 0 idle, 1 cursor on with the chroma
    // parameters saved, 2 sample taken.
    struct SChromaParams {
        float hue[2] = {};
        float chroma[2] = {};
        float luma[2] = {};
        float selectivityComplement[2] = {};
        float offset = 0.5f;
        float gain = 1.0f;
    };
    struct SChromaSetup {
        uint32_t state = 0;
        bool cursorWas = false;
        bool active = false;
        float opacity = 1.0f;
        bool opacitySaved = false;
        bool showKey = false, showKeySaved = false;
        bool matteFill = false, matteFillSaved = false;
        bool invert = false, invertSaved = false;
        SChromaParams saved;
    };
    const SChromaSetup& chromaSetup(int index, int position) const { return mChromaSetup[index][position]; }
    // The last measurement under a sample box, shared by every keyer.
    struct SMeasurement {
        float hue = 0.0f;
        float chroma = 0.0f;
        float luma = 0.0f;
        float selectivityComplement = 0.0f;
    };
    const SMeasurement& measurement() const { return mMeasured; }
    // The keyer wipe's rotation accumulator of an M/E index and position.
    float keyerRotationAccumulator(int index, int position) const { return mKeyerRotation[index][position]; }
    // The colour corrector's bypass while a chroma key is set up; the chroma
    // key calculation owns it.
    bool isCorrectorBypassed(int index, int position) const { return mCorrectorBypass[index][position]; }
    // The keyer block of an M/E index and position (null where the M/E has
    // no such keyer).
    CKeyerRegisterBlock* keyerBlock(int index, int position) const
    {
        return index >= 0 && index < kNumMEIndexes && position >= 0 && position < kNumKeyers
                   ? mKeyer[index][position].get()
                   : nullptr;
    }
    CKeyerBorderRegisterBlock* keyerBorderBlock(int index, int position) const
    {
        return index >= 0 && index < kNumMEIndexes && position >= 0 && position < kNumKeyers
                   ? mKeyerBorder[index][position].get()
                   : nullptr;
    }
    // The rotation accumulator of an M/E index and wipe.
    float rotationAccumulator(int index, int wipe) const { return mRotation[index][wipe & 3]; }
    // frac: the fraction in 100000ths, the sign of the dividend kept.
    static float fraction(double x);

    // ---- video standard, background generators, test pattern ----
    // Hands a new video-standard record over from any thread (start-up, the
    // status monitor): the field routine takes it at its next field, since
    // the field task uses the matte converters the change replaces.
    void setVideoStandard(const CReferenceStatus& record);
    // The record the field routine last took over (at construction 720 at
    // 60), its frame rate and how many records it took.
    CReferenceStatus getVideoStandardRecord() const;
    uint32_t getVideoFrameRate() const { return mVideoFrameRate; }
    uint32_t videoStandardsTaken() const { return mStandardsTaken.load(std::memory_order_relaxed); }
    // The frame rate the calculations use: the HAL's each field, without a
    // HAL the video standard's.
    uint32_t getFrameRate() const { return mFrameRate; }
    // The first and second matte converters: BT.709 limits for 720 and
    // 1080, BT.601 for 525 and 625.
    const CMatteConverter& matteConverter(int which) const { return *mMatte[which != 0 ? 1 : 0]; }
    // Test hook: the converters of the next change cannot be made.
    static bool sFailConverters;
    // The system options' top test signal into the background generators'
    // image.
    void calcTestPatternSignal();
    // Suite g's (0 or 1) background generator: colours, then pattern.
    void calcBackgroundGenerator(int g);
    void calcBackgroundGeneratorColours(int g, const SBackgroundGenValues& v);
    void calcBackgroundGeneratorPattern(int g, const SBackgroundGenValues& v);
    // Clears the keyer hold and effects-send settle state.
    void initCalculationState();

    // ---- format conversion (field task) ----
    // The system picture format of the video standard last taken: 525
    // lines 1 (4:3) or 2 (16:9 by the system options' aspect), 625 lines 3
    // or 4, 720 lines 5, 1080 lines 6; a standard outside these gives 5.
    uint32_t getSystemPictureFormat() const;
    // The sixteen scalers from their match definitions (the override
    // feature while its override is on, else the configured one), then the
    // scalers' format on the first field and on every change.
    void calcMatchDefinitions();
    // The eight set-definition units from their features or configured
    // scalers, each unit's detected input reported to its scaler.
    void calcSetDefinitions();
    // Mapped outputs 1 to 48: the output processing of the preview
    // preferences that feed them, and the colour corrector and video
    // processor of the aux buses they show.
    void calcOutputProcessing(CMeRegisterBlock& block, uint32_t pictureFormat);
    void calcAuxOutputProcessing(CMeRegisterBlock& block);
    // The format last handed to the scalers (0 before the first field).
    uint32_t lastPictureFormat() const { return mLastPictureFormat; }

    // State kept between fields per M/E index (0 to 4, then 10) and keyer
    // position, and per M/E index and background.
    struct SKeyerHoldState {
        uint16_t lastSource = 0;
        uint16_t lastMode = 0;
        bool effectsActive = false;
        bool counting = false;
        uint16_t counter = 0;
        uint16_t holdCountdown = 0;
        bool lastStateCode = false;
    };
    struct SEfxSettle {
        bool active = false;
        bool pending = false;
        uint16_t counter = 0;
    };
    // The cached state of a keyer that resetMe clears.
    struct SKeyerCache {
        bool flags[4] = {};
        float gain = 1.0f;
    };
    const SKeyerHoldState& keyerHoldState(int me, int keyer) const { return mKeyerHold[me][keyer]; }
    const SEfxSettle& efxSettle(int me, int background) const { return mEfxSettle[me][background]; }

    // The register blocks of M/E index 0 to 5 (M/E 0 to 4, then 10) and the
    // background generators'.
    CMeMixerRegisterBlock& mixerBlock(int index) { return *mMixer[index]; }
    CMeTimingRegisterBlock& timingBlock(int index) { return *mTiming[index]; }
    CEfxSendRegisterBlock& efxSendBlock(int index) { return *mEfxSend[index]; }
    CVpWipesRegisterBlock& wipesBlock(int index) { return *mWipes[index]; }
    CBkgdGenRegisterBlock& bkgdGenBlock() { return *mBkgdGen; }

private:
    class CChassisBoardConfig : public IMEBoardConfig {
    public:
        bool isMEBoardConfigured(int16_t meId) override {
            return CChassisInfoServices::isMEBoardConfigured(slots(), meId);
        }
        bool isInputExpanderConfigured(int16_t meId) override {
            return CChassisInfoServices::isInputExpanderConfigured(slots(), meId);
        }
        bool isOptionSlotMEBoardConfigured() override {
            return CChassisInfoServices::isOptionSlotMEBoardConfigured(slots());
        }
        void newField() override { mRead = false; }

    private:
        // The slots as read at the field's first question: each slot asked
        // alone took the chassis's lock six times a field. A board fitted or
        // pulled during the field is seen at the next, as one a moment after
        // the last question would be. The field thread's own.
        const CSlotInfo (&slots())[CChassisInfoServices::kNumSlots] {
            if (!mRead) mChassis.getAllSlotInfo(mSlots);
            mRead = true;
            return mSlots;
        }

        CChassisInfoServices mChassis;
        CSlotInfo mSlots[CChassisInfoServices::kNumSlots];
        bool mRead = false;
    };

    void makeRegisterBlocks();
    void makeKeyerAndBkgdBlocks();
    void takeVideoStandard();
    void cacheMEs();
    void copyVideoOptions();
    // Each M/E's cascade delay from its depth.
    void writeCascadeDepths();
    void writeOutputFields(int index, bool anc);
    void calcME(int index);
    void boardStateMachine(int index);
    void eDPMStateMachine();
    void reportME(int index, bool present);
    void calcKeyerOpacities(CFrFeatureME& me, CMeMixerRegisterBlock& mixer);
    void calcOutputLayers(CFrFeatureME& me, CMainRamp& ramp, CMeMixerRegisterBlock& mixer, uint32_t output);
    void calcOutputTransition(CFrFeatureME& me, CMainRamp& ramp, uint32_t partition, CVpWipesRegisterBlock& wipes,
                              uint32_t output);
    void calcOutputWipe(CFrFeatureME& me, CFrFeatureTransWipe& wipe, float position, CVpWipesRegisterBlock& wipes,
                        uint32_t output);
    void calcTransitionMatte(int index, CFrFMatteGen& matte, uint32_t k);
    // The keyer of a position, the position checked and said when illegal
    // (keyer 0 stands in); null without the M/E or the block.
    struct SKeyerPlace {
        int index;
        int k;
        CFrFeatureME* me;
        CFrFeatureKeyer* keyer;
        CKeyerRegisterBlock* block;
    };
    bool findKeyer(uint32_t meId, int position, SKeyerPlace& place, bool report = true);
    void keySignal(const SKeyerPlace& p);
    bool needsReshaping(const SKeyerPlace& p);
    void keyerMask(const SKeyerPlace& p);
    void keyerBorder(const SKeyerPlace& p);
    void keyerWipes(const SKeyerPlace& p);
    void keyerMatte(const SKeyerPlace& p, int generator);
    void keyerHold(const SKeyerPlace& p);
    void keyerColourCorrector(const SKeyerPlace& p);
    void keyStore(const SKeyerPlace& p);
    void chromaKey(const SKeyerPlace& p);
    void saveChroma(const SKeyerPlace& p);
    void restoreChroma(const SKeyerPlace& p);
    // offset and gain into the keyer, its clips from what they hold, the
    // words from the values as given.
    void clipFromOffsetAndGain(const SKeyerPlace& p, float offset, float gain);
    bool anySetupCursorOn(const CFrFeatureME& me) const;
    void keyerVideoProcessing(const SKeyerPlace& p);
    void processingOff(const SKeyerPlace& p);
    void loadTwoTone(CFrFeatureVideoProc& vp, uint32_t limiter);
    // The pattern a wash, mask or preset-pattern source names: complex wipe
    // 0 to 3 for 1, 2, 7, 8, the keyer's simple wipe for any other.
    int32_t patternOfSource(const SKeyerPlace& p, int16_t source) const;

    mutable std::mutex mStandardLock;  // the handed-over record
    CReferenceStatus mPendingStandard;
    std::atomic<bool> mStandardPending{false};
    CReferenceStatus mVideoStandard;  // field task's
    uint32_t mVideoFrameRate = 60;
    uint32_t mFrameRate = 60;
    std::atomic<uint32_t> mStandardsTaken{0};

    ICrosspointDestinations* mDestinations;
    CMainHal* mHal;
    CFrFeatureME* mME[kNumMEIndexes] = {};
    std::unique_ptr<CMeMixerRegisterBlock> mMixer[kNumMEIndexes];
    std::unique_ptr<CVpWipesRegisterBlock> mWipes[kNumMEIndexes];
    std::unique_ptr<CEfxSendRegisterBlock> mEfxSend[kNumMEIndexes];
    std::unique_ptr<CMeTimingRegisterBlock> mTiming[kNumMEIndexes];
    std::unique_ptr<CKeyerRegisterBlock> mKeyer[kNumMEIndexes][kNumKeyers];
    std::unique_ptr<CKeyerBorderRegisterBlock> mKeyerBorder[kNumMEIndexes][kNumKeyers];
    std::unique_ptr<CMeBkgdRegisterBlock> mBkgd[kNumMEIndexes][kNumBkgds];
    std::unique_ptr<CBkgdGenRegisterBlock> mBkgdGen;
    std::unique_ptr<CMeRegisterBlock> mRegisterSet;
    std::unique_ptr<CMeRegisterBlock> mOutputSet;  // the outputs' processing
    std::unique_ptr<CMatteConverter> mMatte[2];
    CChassisBoardConfig mChassisConfig;
    IMEBoardConfig* mBoardConfig = &mChassisConfig;
    uint16_t mBoardState[kNumMEIndexes] = {};
    // The system options' video aspect and matte limiter, per M/E.
    uint16_t mAspect[kNumMEIndexes] = {};
    uint32_t mLimiter[kNumMEIndexes] = {};
    SKeyerCache mKeyerCache[kNumMEIndexes][kNumKeyers];
    float mRotation[kNumMEIndexes][kNumWipes] = {};
    SKeyerHoldState mKeyerHold[kNumMEIndexes][6];
    float mKeyerRotation[kNumMEIndexes][kNumKeyers] = {};
    bool mCorrectorBypass[kNumMEIndexes][kNumKeyers] = {};
    CSystemConfig* mConfig = nullptr;
    IKeyerStepObserver* mStepObserver = nullptr;
    SEfxSettle mEfxSettle[kNumMEIndexes][4];
    SChromaSetup mChromaSetup[kNumMEIndexes][kNumKeyers];
    SMeasurement mMeasured;
    uint32_t mLastPictureFormat = 0;

    std::atomic<uint32_t> mFieldRoutines{0};
    static constexpr uint16_t kLastDestination = 142;
    std::unique_ptr<CXptMapper> mOwnMapper;
    CXptMapper* mMapper;
};
