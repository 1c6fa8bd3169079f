// The hardware model's video-standard hand-over, its register blocks and
// the calculations of the background generators and the test pattern.
#include <cstdio>
#include <new>

#include "hal/model/HalCalc.h"

namespace {

// A new video standard is left pending under a lock by one method and picked up later by
// takeVideoStandard, which swaps the two matte converters when the colorimetry changes. The
// generator calculations then load those same two converters with a colour and hand them to the
// register block, so they are shared working storage and hold nothing from one calculation to the
// next. The register blocks and converters must be made first, because the calculations use them
// without a null check.
constexpr uint32_t kMEIds[HalCalc::kNumMEIndexes] = {0, 1, 2, 3, 4, 10};

bool isSD(uint32_t standard) { return standard == 0 || standard == 1; }
bool isHD(uint32_t standard) { return standard == 2 || standard == 3; }

// Keeps the low eight bits and reads them as signed: 200 becomes -56, and 300 becomes 44.
int8_t signedByte(int16_t value) { return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)); }

void loadColour(CMatteConverter& converter, float hue, float saturation, float brightness, uint32_t limiter)
{
    // A full turn is the same hue as none, so exactly 360 is folded to 0; other values pass
    // unchanged.
    converter.mHue = hue == 360.0f ? 0.0f : hue;
    converter.mSaturation = saturation;
    converter.mLuminance = brightness;
    converter.mLimitMode = limiter;
}

}  // namespace

// While this is true, takeVideoStandard makes no converters and so takes the same path as a failed
// allocation.
bool HalCalc::sFailConverters = false;

void HalCalc::makeRegisterBlocks() {
    for (int i = 0; i < kNumMEIndexes; ++i) {
        mMixer[i].reset(new CMeMixerRegisterBlock(kMEIds[i]));
        mWipes[i].reset(new CVpWipesRegisterBlock(kMEIds[i]));
        mEfxSend[i].reset(new CEfxSendRegisterBlock(kMEIds[i]));
        mTiming[i].reset(new CMeTimingRegisterBlock(kMEIds[i]));
    }
}

// The eDPM has four keyers.
void HalCalc::makeKeyerAndBkgdBlocks() {
    // Both start as BT.709 whatever the standard; takeVideoStandard replaces them on a move
    // between definitions.
    mMatte[0].reset(new CMatteConverterBT709());
    mMatte[1].reset(new CMatteConverterBT709());
    mBkgdGen.reset(new CBkgdGenRegisterBlock());
    for (int i = 0; i < kNumMEIndexes; ++i) {
        const int keyers = i == kEDPMIndex ? 4 : kNumKeyers;
        for (int k = 0; k < keyers; ++k) {
            mKeyer[i][k].reset(new CKeyerRegisterBlock(kMEIds[i], uint32_t(k)));
            mKeyerBorder[i][k].reset(new CKeyerBorderRegisterBlock(kMEIds[i], uint32_t(k)));
        }
        for (int b = 0; b < kNumBkgds; ++b) mBkgd[i][b].reset(new CMeBkgdRegisterBlock(kMEIds[i], uint32_t(b)));
    }
}

// Only stores the record, so a second call before the next take replaces the first one.
void HalCalc::setVideoStandard(const CReferenceStatus& record) {
    std::lock_guard<std::mutex> guard(mStandardLock);
    mPendingStandard = record;
    // Set while the lock is held, so a taker that sees the flag and then locks finds a complete
    // record.
    mStandardPending.store(true, std::memory_order_release);
}

CReferenceStatus HalCalc::getVideoStandardRecord() const {
    std::lock_guard<std::mutex> guard(mStandardLock);
    return mVideoStandard;
}

void HalCalc::takeVideoStandard() {
    // Lets the usual call, with nothing pending, return without touching the lock.
    if (!mStandardPending.load(std::memory_order_acquire)) return;
    CReferenceStatus record;
    {
        std::lock_guard<std::mutex> guard(mStandardLock);
        record = mPendingStandard;
        // Cleared under the same lock as the copy. A record stored afterwards raises the flag
        // again and is taken by the next call; clearing it after the unlock could lose that
        // record.
        mStandardPending.store(false, std::memory_order_relaxed);
    }
    // Read without the lock, which relies on mVideoStandard being written by the thread that runs
    // this method.
    const uint32_t from = mVideoStandard.mStandard;
    const uint32_t to = record.mStandard;
    // Only a move between standard and high definition changes the
    // colorimetry; a failed allocation keeps the old converters.
    if ((isSD(from) && isHD(to)) || (isHD(from) && isSD(to))) {
        // Both converters are built before either is installed, so the pair never mixes two
        // colorimetries.
        std::unique_ptr<CMatteConverter> first, second;
        if (!sFailConverters) {
            first.reset(isHD(to) ? static_cast<CMatteConverter*>(new (std::nothrow) CMatteConverterBT709())
                                 : new (std::nothrow) CMatteConverterBT601());
            second.reset(isHD(to) ? static_cast<CMatteConverter*>(new (std::nothrow) CMatteConverterBT709())
                                  : new (std::nothrow) CMatteConverterBT601());
        }
        if (first && second) {
            mMatte[0] = std::move(first);
            mMatte[1] = std::move(second);
        } else {
            std::printf("HalCalc: Error creating new mattes!  Using wrong Colorimetry!\n");
            std::fflush(stdout);
        }
    }
    CBkgdGenRegisterBlock::setStandardCode(to);
    {
        std::lock_guard<std::mutex> guard(mStandardLock);
        // Stored whether or not the converters could be made, and under the lock because
        // getVideoStandardRecord may be copying it.
        mVideoStandard = record;
    }
    mVideoFrameRate = record.mFrameRate;
    mStandardsTaken.fetch_add(1, std::memory_order_relaxed);
}

void HalCalc::writeCascadeDepths() {
    // The five depths come from one hold of the feed table's lock.
    uint16_t depths[5];
    mDestinations->cascadeDepths(kMEIds, 5, depths);
    for (int i = 0; i < 5; ++i) mTiming[i]->setCascadeDepth(depths[i]);
}

void HalCalc::calcTestPatternSignal() {
    if (!mDestinations) return;
    mBkgdGen->setTestPatternSignal(mDestinations->testPatternTopSignal(), mDestinations->testPatternBottomSignal());
}

// The generator's values are read once for both halves.
void HalCalc::calcBackgroundGenerator(int g) {
    SBackgroundGenValues v;
    // If the read fails, nothing is written and the generator's registers keep their earlier
    // values.
    if (!mDestinations || !mDestinations->readBackgroundGenerator(g, v)) return;
    calcBackgroundGeneratorColours(g, v);
    calcBackgroundGeneratorPattern(g, v);
}

void HalCalc::calcBackgroundGeneratorColours(int g, const SBackgroundGenValues& v) {
    const uint32_t limiter = mDestinations->matteGenLimiter();
    CMatteConverter& first = *mMatte[0];
    CMatteConverter& second = *mMatte[1];
    // Entry 1 is the main colour, used with or without a wash; entry 0 matters only when the wash
    // is on.
    loadColour(first, v.hue[1], v.saturation[1], v.brightness[1], limiter);
    if (v.washOn) {
        loadColour(second, v.hue[0], v.saturation[0], v.brightness[0], limiter);
        mBkgdGen->setGeneratorColours(uint32_t(g), &first, &second);
    } else {
        // Without a wash the same converter serves as both ends, which gives one flat colour.
        mBkgdGen->setGeneratorColours(uint32_t(g), &first, &first);
    }
}

void HalCalc::calcBackgroundGeneratorPattern(int g, const SBackgroundGenValues& v) {
    CBkgdGenRegisterBlock::SPattern pattern;
    pattern.p[0] = v.clipSize;
    pattern.p[1] = v.gainSoftness;
    // The angle counts as zero while rotation is off, even though the parameter may still hold
    // one.
    pattern.p[2] = v.rotationOn ? v.rotationDegrees : 0.0f;
    // With the texture off, these fields keep the defaults of a fresh SPattern, so settings from
    // an earlier texture do not linger.
    if (v.textureOn) {
        pattern.b[0] = signedByte(v.textureSource);
        pattern.b[1] = signedByte(v.hStretch);
        pattern.b[2] = signedByte(v.vMode);
        pattern.b[3] = signedByte(v.lengthA);
        pattern.b5 = signedByte(v.filterMode);
        pattern.p[3] = v.mixRatio;
    }
    mBkgdGen->setGeneratorPattern(uint32_t(g), pattern);
}

void HalCalc::initCalculationState() {
    // Assigning fresh structures returns each entry to its default member values.
    for (auto& me : mKeyerHold)
        for (SKeyerHoldState& k : me) k = SKeyerHoldState();
    for (auto& me : mEfxSettle)
        for (SEfxSettle& b : me) b = SEfxSettle();
}
