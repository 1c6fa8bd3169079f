// A still-store output's E-MEM registers: the register operations its
// sublevel hands it and the register XML of one register. The parameters
// take part in register order (the display image first); a load of the
// display image sets the freeze mode, marks, loops and E-MEM play from the
// item, and the register's values of those then apply over it.
#include <mutex>

#include "emem/RegParamXml.h"
#include "stillstore/FrFeatureImageStoreOutput.h"

namespace {

constexpr int kDisplay = 0, kFreeze = 1, kCrops = 3, kColours = 9, kLastColour = 17, kMarks = 18, kEmemPlay = 23;

}  // namespace

template <class Op>
void CFrFeatureImageStoreOutput::forEachRegisterParam(int first, int last, Op&& op) {
    CRegOpsIface* const params[24] = {&mDisplayImage, &mEmemFreeze, &mVideoKeyMode, &mCropRight, &mCropLeft,
                                      &mCropTop,      &mCropBottom, &mPosnVert,     &mPosnHoriz, &mMaskY,
                                      &mMaskCb,       &mMaskCr,     &mKeyY,         &mKeyCb,     &mKeyCr,
                                      &mUnloadedY,    &mUnloadedCb, &mUnloadedCr,   &mMarkBegin, &mMarkEnd,
                                      &mLoopFrom,     &mLoopTo,     &mLoopCount,    &mEmemPlay};
    for (int i = first; i <= last; ++i) op(*params[i]);
}

bool CFrFeatureImageStoreOutput::landsOnKeyframe(const CEMemRecallRequest& request) {
    if (request.mLeave) return false;
    return request.mTransition ? request.mCut1 || request.mCut2 : request.mAtKeyframe;
}

void CFrFeatureImageStoreOutput::reloadIfChanged(uint32_t before) {
    const uint32_t number = mDisplayImage.get();
    if (number == before) return;
    std::lock_guard<std::mutex> lock(mItemLock);
    loadImage(number);
}

// ---- the operations ----

// The step parameters (freeze, key mode, marks, loops, E-MEM play) change
// only at a keyframe; crop and position interpolate. The colours take no
// part in an effect.
void CFrFeatureImageStoreOutput::recallFromRequest(const CEMemRecallRequest& request) {
    const bool keyframe = landsOnKeyframe(request);
    // Off a keyframe nothing is loaded: the field's step takes no lock.
    std::unique_lock<std::mutex> lock(mItemLock, std::defer_lock);
    if (keyframe) lock.lock();
    mDisplayImage.recallFromRequest(request);
    if (keyframe) {
        mOutputStatus.set(kStatusOwn);
        loadImage(mDisplayImage.get());
    }
    auto step = [&](CRegOpsIface& p) { p.recallFromRequest(request); };
    forEachRegisterParam(kFreeze, kColours - 1, step);
    forEachRegisterParam(kMarks, kEmemPlay, step);
    if (!keyframe) return;
    if (mEmemPlay.get()) {
        cueToStart();
        mSpeed.set(100);
        setTransportMode(kModePlay);
    }
    notifyLoopState();
}

void CFrFeatureImageStoreOutput::learnRegister(const CEMemLearnRequest& request) {
    forEachRegisterParam(kDisplay, kEmemPlay, [&](CRegOpsIface& p) { p.learnRegister(request); });
}

void CFrFeatureImageStoreOutput::recallRegister(const CEMemReg& reg) {
    std::lock_guard<std::mutex> lock(mItemLock);
    mOutputStatus.set(kStatusOwn);
    mDisplayImage.recallRegister(reg);
    loadImage(mDisplayImage.get());
    forEachRegisterParam(kFreeze, kEmemPlay, [&](CRegOpsIface& p) { p.recallRegister(reg); });
    cueToStart();
    if (!mEmemPlay.get()) return;
    mSpeed.set(100);
    setTransportMode(kModePlay);
    notifyLoopState();
}

void CFrFeatureImageStoreOutput::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    forEachRegisterParam(kDisplay, kEmemPlay, [&](CRegOpsIface& p) { p.copyRegister(from, to); });
}

void CFrFeatureImageStoreOutput::swapWithUserDefault(const CEMemReg& reg) {
    const uint32_t before = mDisplayImage.get();
    mDisplayImage.swapWithUserDefault(reg);
    reloadIfChanged(before);
    forEachRegisterParam(kFreeze, kEmemPlay, [&](CRegOpsIface& p) { p.swapWithUserDefault(reg); });
}

void CFrFeatureImageStoreOutput::swapCurrentWithUserDefault() {
    const uint32_t before = mDisplayImage.get();
    mDisplayImage.swapCurrentWithUserDefault();
    reloadIfChanged(before);
    forEachRegisterParam(kFreeze, kEmemPlay, [&](CRegOpsIface& p) { p.swapCurrentWithUserDefault(); });
}

void CFrFeatureImageStoreOutput::workingBuffer(int mode) {
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    const uint32_t before = mDisplayImage.get();
    mDisplayImage.workingBuffer(mode);
    reloadIfChanged(before);
    mEmemFreeze.workingBuffer(mode);
    // Cleared to the raster of the standard the frame runs now.
    setCropFactoryDefaults(mLinks.videoStandard(), mLinks.isAspect16x9());
    auto clear = [&](CRegOpsIface& p) { p.workingBuffer(mode); };
    forEachRegisterParam(kCrops, kLastColour, clear);
    forEachRegisterParam(kEmemPlay, kEmemPlay, clear);
}

// ---- register XML ----

void CFrFeatureImageStoreOutput::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegParamTag>(element, mDisplayImage);
    saveRegParam<CRegParamTag>(element, mEmemFreeze);
    saveRegParam<CRegParamTag>(element, mVideoKeyMode);
    for (CStillStoreRegScreenUnit* p : {&mCropRight, &mCropLeft, &mCropTop, &mCropBottom, &mPosnVert, &mPosnHoriz})
        saveRegParam<CRegIntrpTag>(element, *p);
    for (CStillStoreRegInt16* p : {&mMaskY, &mMaskCb, &mMaskCr, &mKeyY, &mKeyCb, &mKeyCr, &mUnloadedY, &mUnloadedCb,
                                   &mUnloadedCr, &mMarkBegin, &mMarkEnd, &mLoopFrom, &mLoopTo, &mLoopCount})
        saveRegParam<CRegParamTag>(element, *p);
    saveRegParam<CRegParamTag>(element, mEmemPlay);
}

void CFrFeatureImageStoreOutput::readRegisterXml(CNVXmlNodeRef element) {
    loadRegParam<CRegParamTag>(element, mDisplayImage);
    loadRegParam<CRegParamTag>(element, mEmemFreeze);
    loadRegParam<CRegParamTag>(element, mVideoKeyMode);
    for (CStillStoreRegScreenUnit* p : {&mCropRight, &mCropLeft, &mCropTop, &mCropBottom, &mPosnVert, &mPosnHoriz})
        loadRegParam<CRegIntrpTag>(element, *p);
    for (CStillStoreRegInt16* p : {&mMaskY, &mMaskCb, &mMaskCr, &mKeyY, &mKeyCb, &mKeyCr, &mUnloadedY, &mUnloadedCb,
                                   &mUnloadedCr, &mMarkBegin, &mMarkEnd, &mLoopFrom, &mLoopTo, &mLoopCount})
        loadRegParam<CRegParamTag>(element, *p);
    loadRegParam<CRegParamTag>(element, mEmemPlay);
}
