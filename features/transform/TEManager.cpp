/*
 * Connects controllers to transform engines, fills the engines' channel records and drives the
 * work of each field. requestTE keeps the slots of partitions and copies them into the keyer
 * records, from which attachTE later sets up an engine; a partition therefore has to be requested
 * before its keyers. fieldUpdate calculates the attached engines, writes their records to the
 * hardware and then carries out the queued releases. Attaching, detaching, calculating and
 * queueing all take the mutex from getMutex(), so references do not change during a calculation.
 */
#include "features/transform/TEManager.h"

#include <cmath>
#include <iostream>

#include "features/transform/FrFeatureTETransform.h"
#include "nv/TEImageCalc.h"

// ---- CTECalc ----

void CTECalc::AssignTEtoController(const CTEConnectCode* record) {
    if (!record) {
        // The engine keeps its earlier references in this case.
        std::cout << "ERROR: CTECalc::AssignTEtoController() called with NULL ptr" << std::endl;
    } else {
        // Slots 1 and 2 hold values and state of partition 0, slots 3 and 4 those of partition 1,
        // as requestTE fills them; 5 to 7 belong to the keyer itself.
        mValues = record->mSlot5;
        mWarp = record->mSlot6;
        mState = record->mSlot7;
        mPartitionValues[0] = record->mSlot1;
        mPartitionState[0] = record->mSlot2;
        mPartitionValues[1] = record->mSlot3;
        mPartitionState[1] = record->mSlot4;
        // Until the first calculation selects otherwise.
        mGlobalValues = record->mSlot1;
        mGlobalState = record->mSlot2;
    }
    // The rotation matrix may still be that of the previous controller. The flag makes the next
    // calculation rebuild it even if the quaternion never changes.
    if (mValues) mValues->mRotationChanged = 1;
}

// After this calculate must not run until a new record is assigned, since it dereferences mValues.
// The channel record keeps its last contents.
void CTECalc::detach() {
    mValues = nullptr;
    mGlobalValues = nullptr;
    mWarp = nullptr;
    mState = nullptr;
    mGlobalState = nullptr;
}

void CTECalc::fillFreeze(const CWarpRecord& w, uint32_t scan) {
    bool frozen = w.mFreezeState == 1;
    // A held freeze bypasses the strobe, whose counters stand still meanwhile.
    if (!frozen && w.mStrobeOn) {
        const uint32_t cycle = w.mStrobeCycleTime;
        // Rounds to the nearest field: a cycle of 10 at 0.25 gives 2.5 + 0.5, so 3 on and 7 off.
        int32_t on = static_cast<int32_t>(static_cast<float>(cycle) * w.mStrobeFreezeOnPercent + 0.5f);
        int32_t off = static_cast<int32_t>(cycle) - on;
        // Fields move from on to off while the cycle keeps its length. The 3 and 7 above become 2
        // and 8, or 1 and 9 when scan is 1. The limits on the count ensure that this step never
        // takes the last frozen field.
        if (scan != 1 && on > 1) {
            on -= 1;
            off += 1;
        } else if (scan == 1 && on > 2) {
            on -= 2;
            off += 2;
        }
        // Switching the strobe on begins with a full frozen phase rather than somewhere in an old
        // cycle.
        if (!mStrobeWasOn) mStrobeOnCount = mStrobeOffCount = 0;
        // Both phases are done, so a new cycle begins in this very field. Comparing with >= also
        // ends the cycle when the settings were shortened midway.
        if (mStrobeOnCount >= on && mStrobeOffCount >= off) mStrobeOnCount = mStrobeOffCount = 0;
        // The frozen phase comes first. With 2 on and 8 off, fields 1 and 2 freeze, 3 to 10 run
        // and field 11 freezes again. A cycle of 0 never freezes.
        if (mStrobeOnCount < on) {
            ++mStrobeOnCount;
            frozen = true;
        } else if (mStrobeOffCount < off) {
            ++mStrobeOffCount;
        }
    }
    // Remembered on each call so that the next change from off to on can be noticed.
    mStrobeWasOn = w.mStrobeOn;
    CTEChannelRecord& r = mRecord;
    // Selection 0 freezes both, 1 the first only, any other the second only.
    r.mFreezeFlag1 = frozen && w.mFreezeSelection <= 1 ? 1 : 0;
    r.mFreezeFlag2 = frozen && w.mFreezeSelection != 1 ? 1 : 0;
}

namespace {

void copyLight(CTEChannelLight& out, const CWarpLight& in) {
    out.mType = in.mType;
    out.mPosX = in.mPosX;
    out.mPosY = in.mPosY;
    out.mPosZ = in.mPosZ;
    // The direction for any type other than 2 and 3, whose angles are ignored.
    CVector3 dir(1.0f, 0.0f, 0.0f);
    if (in.mType == 2 || in.mType == 3) {
        CMatrix4 r;
        // The X and Y angles turn the opposite way to those of setSpin, so the two calls are not
        // interchangeable.
        r.setEulerTurns(in.mRotY, -in.mRotX, -in.mRotZ);
        // Type 2 starts along +x and type 3 along -z. With all angles zero, type 3 therefore ends
        // as (0, 0, -1).
        const double v[3] = {in.mType == 2 ? 1.0 : 0.0, 0.0, in.mType == 3 ? -1.0 : 0.0};
        for (int i = 0; i < 3; ++i)
            dir.set(i, static_cast<float>(r.get(i, 0) * v[0] + r.get(i, 1) * v[1] + r.get(i, 2) * v[2]));
    }
    out.mDirX = dir.x;
    out.mDirY = dir.y;
    out.mDirZ = dir.z;
    out.mColour1[0] = in.mMatte1Bright;
    out.mColour1[1] = in.mMatte1Hue;
    out.mColour1[2] = in.mMatte1Sat;
    out.mColour2[0] = in.mMatte2Bright;
    out.mColour2[1] = in.mMatte2Hue;
    out.mColour2[2] = in.mMatte2Sat;
    out.mSpecIntensity = in.mSpecIntensity;
    out.mSpecGloss = in.mSpecGloss;
    out.mFlareIntensity = in.mFlareIntensity;
    out.mFlareSoftness = in.mFlareSoftness;
    out.mFlareGlare = in.mFlareGlare;
    out.mSeparateSpotHalo = in.mSeparateSpotHalo;
}

}  // namespace

// Expects mVideoMatrix and mShadowMatrix to be final, with post and perspective applied. It must
// run once per field, because the strobe counters and the moving matte hue advance with each call.
void CTECalc::fillChannelRecord(uint32_t scan) {
    CTEChannelRecord& r = mRecord;
    r.mVideoMatrix = mVideoMatrix;
    // Without a warp record the rest keeps what the last fill wrote.
    if (!mWarp) return;
    const CWarpRecord& w = *mWarp;

    if (w.mCropOn) {
        r.mCropTop = w.mCropTop;
        r.mCropBottom = w.mCropBottom;
        r.mCropLeft = w.mCropLeft;
        r.mCropRight = w.mCropRight;
        r.mCropSoftTop = w.mCropSoftTop;
        r.mCropSoftBottom = w.mCropSoftBottom;
        r.mCropSoftLeft = w.mCropSoftLeft;
        r.mCropSoftRight = w.mCropSoftRight;
    } else {
        // The limits and the aspect are set on panel threads: each read whole.
        const bool wide = __atomic_load_n(&w.mAspectWord, __ATOMIC_RELAXED) != 0;
        // The first four limits are for 4:3 and the next four for wide, each group in the order
        // top, bottom, left, right.
        const float* limits = wide ? &w.mScreenLimits[4] : &w.mScreenLimits[0];
        __atomic_load(&limits[0], &r.mCropTop, __ATOMIC_RELAXED);
        __atomic_load(&limits[1], &r.mCropBottom, __ATOMIC_RELAXED);
        __atomic_load(&limits[2], &r.mCropLeft, __ATOMIC_RELAXED);
        __atomic_load(&limits[3], &r.mCropRight, __ATOMIC_RELAXED);
        r.mCropSoftTop = r.mCropSoftBottom = r.mCropSoftLeft = r.mCropSoftRight = 0.0f;
    }
    // Uses the mode taken at the start of the calculation, so it agrees with the tally and the eye
    // distance.
    r.mAspectWord = static_cast<uint16_t>(mAspectMode);
    r.mKeyMotionThreshold[0] = r.mKeyMotionThreshold[1] = w.mKeyMotionThreshold;
    r.mKeyInterpolationMode = w.mKeyInterpolationMode;
    r.mLumMotionThreshold[0] = r.mLumMotionThreshold[1] = w.mLumMotionThreshold;
    r.mLumInterpolationMode = w.mLumInterpolationMode;
    r.mWarpPresent = 1;
    r.mFullRaster = w.mFullRaster;
    r.mFieldDominance = w.mFieldDominance;
    r.mCubeFlipped = mCubeFlipped;
    r.mShadowOn = w.mShadowOn;
    r.mShadowOpacity = w.mShadowOn ? w.mShadowOpacity : 0.0f;

    // Starts from the picture's crop, which must be filled by now. Crop state 1 widens the
    // softness by the shadow's own, state 2 replaces limits and softness, and any other state
    // follows the picture.
    r.mShadowCropTop = r.mCropTop;
    r.mShadowCropBottom = r.mCropBottom;
    r.mShadowCropLeft = r.mCropLeft;
    r.mShadowCropRight = r.mCropRight;
    r.mShadowCropSoftTop = r.mCropSoftTop;
    r.mShadowCropSoftBottom = r.mCropSoftBottom;
    r.mShadowCropSoftLeft = r.mCropSoftLeft;
    r.mShadowCropSoftRight = r.mCropSoftRight;
    if (w.mShadowOn && w.mShadowCropState == 1) {
        r.mShadowCropSoftTop += w.mShadowCropSoftTop;
        r.mShadowCropSoftBottom += w.mShadowCropSoftBottom;
        r.mShadowCropSoftLeft += w.mShadowCropSoftLeft;
        r.mShadowCropSoftRight += w.mShadowCropSoftRight;
    } else if (w.mShadowOn && w.mShadowCropState == 2) {
        r.mShadowCropTop = w.mShadowCropTop;
        r.mShadowCropBottom = w.mShadowCropBottom;
        r.mShadowCropLeft = w.mShadowCropLeft;
        r.mShadowCropRight = w.mShadowCropRight;
        r.mShadowCropSoftTop = w.mShadowCropSoftTop;
        r.mShadowCropSoftBottom = w.mShadowCropSoftBottom;
        r.mShadowCropSoftLeft = w.mShadowCropSoftLeft;
        r.mShadowCropSoftRight = w.mShadowCropSoftRight;
    }
    // With the shadow on, a hue just short of the full circle or beyond it becomes 0: 360 gives 0,
    // 359.5 stays.
    r.mShadowHue = w.mShadowOn && w.mShadowHue > 359.99f ? 0.0f : w.mShadowHue;
    r.mShadowSat = w.mShadowSat;
    r.mShadowBright = w.mShadowBright;
    r.mShadowSoftness = w.mShadowSoftness;
    r.mShadowBlur = w.mShadowBlur;
    r.mShadowMatrix = w.mShadowOn ? mShadowMatrix : mVideoMatrix;
    r.mVideoBlur = w.mVideoBlur;
    r.mKeyBlur = w.mKeyBlur;
    fillFreeze(w, scan);
    r.mFreezeDisplay = w.mFreezeDisplay;
    r.mWarp = w.mWarp;

    const bool splits = w.mSplitsMode != 0;
    r.mSplitsMode = w.mSplitsMode;
    r.mSplitsDoubleImage = splits ? w.mSplitsDoubleImage : 0;
    const float* s = w.mSplitsSeparation;  // all, horizontal, vertical, left, right, top, bottom
    // Each side adds its own separation, that of its direction and the common one: left 0.3,
    // horizontal 0.2 and all 0.1 give 0.6. With splits off every value is zero, whatever the warp
    // record holds.
    r.mSplitsLeft = splits ? s[3] + s[1] + s[0] : 0.0f;
    r.mSplitsRight = splits ? s[4] + s[1] + s[0] : 0.0f;
    r.mSplitsTop = splits ? s[5] + s[2] + s[0] : 0.0f;
    r.mSplitsBottom = splits ? s[6] + s[2] + s[0] : 0.0f;
    r.mSplitsHorAxis = splits ? w.mSplitsHorAxis : 0.0f;
    r.mSplitsVerAxis = splits ? w.mSplitsVerAxis : 0.0f;
    r.mSplitsMirrorLeft = splits ? w.mSplitsMirrorLeft : 0;
    r.mSplitsMirrorRight = splits ? w.mSplitsMirrorRight : 0;
    r.mSplitsMirrorTop = splits ? w.mSplitsMirrorTop : 0;
    r.mSplitsMirrorBottom = splits ? w.mSplitsMirrorBottom : 0;
    r.mReserved1 = 0;
    // These include the global partition's share and so can differ from the keyer's own settings.
    r.mVanishX = mVanishX;
    r.mVanishY = mVanishY;
    r.mPerspective = mPerspective;

    r.mGlowMode = w.mGlowMode;
    r.mGlowWidth = w.mGlowWidth;
    r.mGlowSoftness = w.mGlowSoftness;
    r.mGlowOpacity = w.mGlowOpacity;
    r.mGlowAspect = w.mGlowAspect;
    r.mGlowHue = w.mGlowHue;
    r.mGlowSat = w.mGlowSat;
    r.mGlowBright = w.mGlowBright;
    r.mDefocusVideoOn = w.mDefocusVideoOn;
    r.mDefocusVideoAmount = w.mDefocusVideoAmount;
    r.mDefocusVideoAspect = w.mDefocusVideoAspect;
    r.mDefocusChromaOn = w.mDefocusChromaOn;
    r.mDefocusChromaAmount = w.mDefocusChromaAmount;
    r.mDefocusChromaAspect = w.mDefocusChromaAspect;
    r.mDefocusKeyOn = w.mDefocusKeyOn;
    r.mDefocusKeyAmount = w.mDefocusKeyAmount;
    r.mDefocusKeyAspect = w.mDefocusKeyAspect;
    r.mReserved2 = r.mReserved3 = r.mReserved4 = 0;
    r.mDefocusMaskEnable = w.mDefocusMaskEnable;
    r.mDefocusMaskInvert = w.mDefocusMaskInvert;
    r.mDefocusMaskOpacity = w.mDefocusMaskOpacity;
    r.mDefocusModeActive = w.mDefocusModeCode != 0;
    r.mDefocusMode2 = w.mDefocusModeCode == 2;
    r.mDefocusNAMMatteEnable = w.mDefocusNAMMatteEnable;
    r.mDefocusNAMHue = w.mDefocusNAMHue;
    r.mDefocusNAMSat = w.mDefocusNAMSat;
    r.mDefocusNAMBright = w.mDefocusNAMBright;
    r.mDefocusNAMRatio = w.mDefocusNAMRatio;

    for (int i = 0; i < CWarpRecord::kNumLights; ++i) copyLight(r.mLights[i], w.mLights[i]);
    r.mLightShadowIntensity = w.mLightShadowIntensity;
    r.mLightBright = w.mLightBright;
    r.mLightHue = w.mLightHue;
    r.mLightSat = w.mLightSat;

    r.mRecursionMode = w.mRecursionMode;
    r.mRecursionPictureDecay = w.mRecursionPictureDecay;
    r.mRecursionStarDecay = w.mRecursionStarDecay;
    r.mRecursionBlur = w.mRecursionBlur;
    r.mRecursionPeriod = w.mRecursionPeriod;
    r.mRecursionOnTime = w.mRecursionOnTime;
    r.mRecursionLoopOn = w.mRecursionLoopOn;
    r.mRecursionKeyframeReset = w.mRecursionKeyframeReset;
    r.mRecursionForceStrobe = w.mRecursionForceStrobe;
    r.mRecursionStrobeType = w.mRecursionStrobeType;
    r.mRecursionStrobeMode = w.mRecursionStrobeMode;
    r.mRecursionShowPicture = w.mRecursionShowPicture;
    // In mode 2 the hue below builds on the value in this record, not on the warp record's hue, so
    // leaving the mode returns to the fixed hue.
    r.mRecursionMatteMode = w.mRecursionMatteMode;
    // fmod keeps the sign of the dividend.
    r.mRecursionMatteHue = w.mRecursionMatteMode == 2
                               ? std::fmod(w.mRecursionMatteHueSpeed + r.mRecursionMatteHue, 360.0f)
                               : w.mRecursionMatteHue;
    r.mRecursionMatteSat = w.mRecursionMatteSat;
    r.mRecursionMatteBright = w.mRecursionMatteBright;
    r.mRecursionWindDirection = w.mRecursionWindDirection;
    r.mRecursionWindSpeed = w.mRecursionWindSpeed;
}

// ---- TEManager ----

TEManager::TEManager(CTEHardwareIface* hardware, CResourceAllocator* table, CTEEfxSendHandler* efxSend)
    : mHardware(hardware), mTable(table), mEfxSend(efxSend) {
    // Channel i starts on engine i. Users of the map treat an entry outside the range of engines
    // as no engine.
    for (uint32_t i = 0; i < kNumEngines; ++i) mEngineMap[i] = static_cast<int16_t>(i);
    // An id of 0 marks a free record; requestTE looks for it.
    for (CTEConnectCode& record : mRecords) record.mController.setIDValue(0);
}

uint32_t TEManager::rowOf(uint32_t meIndex, uint32_t partition) {
    // Numbers from 5 up share the rows of those five lower: M/E 7 with partition 1 gives 2 · 2 + 1
    // = row 5.
    const uint32_t m = meIndex >= 5 ? meIndex - 5 : meIndex;
    const uint32_t row = 2 * m + partition;
    // kNumRows itself is the answer for no such row, so callers must compare before using the
    // result as an index.
    return partition <= 1 && row < kNumRows ? row : kNumRows;
}

bool TEManager::requestTE(CConnectCodeRecord& record, uint32_t) {
    CTEConnectCode* code = record.getConnectCode();
    const uint32_t id = code ? code->mController.getIDValue() : 0;
    // The top byte is the kind, the lowest four bits the M/E and the next four the partition. An
    // id ending in 0x13 means M/E 3, partition 1. A missing code gives id 0.
    const uint32_t kind = id >> 24;
    const uint32_t me = id & 0xF;
    const uint32_t sub = (id >> 4) & 0xF;
    // Rows past the table (M/E 11 to 15, a partition above 1) are refused
    // like a wrong kind rather than written past the rows.
    if (code && kind == kDIDMEPartition && rowOf(me, sub) < kNumRows) {
        const uint32_t row = rowOf(me, sub);
        mPartitionSlot1[row] = code->mSlot1;
        mPartitionSlot2[row] = code->mSlot2;
        return true;
    }
    // Testing the row of partition 1 is enough, since that of partition 0 lies directly below it.
    if (code && kind == kDIDMEKeyer && rowOf(me, 1) < kNumRows) {
        const uint32_t row0 = rowOf(me, 0);
        // Copies whatever the rows hold now; a partition requested later does not reach a keyer
        // record that is already stored.
        code->mSlot1 = mPartitionSlot1[row0];
        code->mSlot2 = mPartitionSlot2[row0];
        code->mSlot3 = mPartitionSlot1[row0 + 1];
        code->mSlot4 = mPartitionSlot2[row0 + 1];
        for (CTEConnectCode& stored : mRecords) {
            const uint32_t value = stored.mController.getIDValue();
            // Stops at the record with this id or at the first free one. Records fill from the
            // front, so a repeated request refreshes its own entry instead of taking a second.
            if (value != id && value != 0) continue;
            // The caller's code may itself be the stored record; then it is up to date already.
            if (&stored != code) stored = *code;
            break;
        }
        return true;
    }
    std::cout << "ERROR in requestTE IBC connect code" << std::endl;
    return false;
}

void TEManager::attachTE(CDeviceID controller, uint32_t engine, uint32_t) {
    if (engine >= kNumEngines) return;
    // The caller names a channel; the map gives the engine that serves it.
    const int16_t e = mEngineMap[engine];
    if (e < 0 || e >= static_cast<int16_t>(kNumEngines)) return;
    for (const CTEConnectCode& record : mRecords) {
        // A controller that no record knows attaches nothing, and the engine keeps what it had.
        if (record.mController.getIDValue() != controller.getIDValue()) continue;
        CSyncGuard guard(getMutex(), INFINITE);
        mEngines[e].AssignTEtoController(&record);
        return;
    }
}

// Goes by the channel alone; the controller is not compared with the one attached.
void TEManager::detachTE(CDeviceID, uint32_t engine, uint32_t) {
    if (engine >= kNumEngines) return;
    const int16_t e = mEngineMap[engine];
    if (e < 0 || e >= static_cast<int16_t>(kNumEngines)) return;
    CSyncGuard guard(getMutex(), INFINITE);
    mEngines[e].detach();
}

void TEManager::requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) {
    if (!mTable) return;
    CSyncGuard guard(getMutex(), INFINITE);
    mTable->requestEngine(engine, controller, value);
}

void TEManager::queueRelease(CDeviceID controller, uint32_t value) {
    CSyncGuard guard(getMutex(), INFINITE);
    for (uint32_t i = 0; i < mReleaseCount; ++i) {
        // One entry per controller: a second release before the next field replaces the value and
        // takes no further room.
        if (mReleases[i].controller.getIDValue() == controller.getIDValue()) {
            mReleases[i].value = value;
            return;
        }
    }
    if (mReleaseCount >= kReleaseQueueSize) {
        // The entries already queued are kept and only the new one is lost.
        std::cout << "ERROR: TEManager::queueRelease queue full, release of " << controller << " dropped" << std::endl;
        return;
    }
    mReleases[mReleaseCount].controller = controller;
    mReleases[mReleaseCount].value = value;
    ++mReleaseCount;
}

// Uses mTable without a test, relying on the check at the start of fieldUpdate.
void TEManager::carryOutReleases() {
    CSyncGuard guard(getMutex(), INFINITE);
    for (uint32_t i = 0; i < mReleaseCount; ++i) mTable->deactivateController(mReleases[i].controller, mReleases[i].value);
    mReleaseCount = 0;
    // Comes after the loop, so waiting requests meet the table with this field's releases already
    // made.
    mTable->servicePendingRequests();
}

void TEManager::fieldUpdate() {
    if (!mTable) return;
    // The first field only hands out the default engines; nothing is calculated or written until
    // the second.
    if (!mFirstFieldDone) {
        mFirstFieldDone = true;
        mTable->assignDefaultEngines();
        return;
    }
    {
        // Attach and detach from the table's threads wait for the
        // calculation and the writes, so no reference changes under them.
        CSyncGuard guard(getMutex(), INFINITE);
        // Read once, so every engine and the hardware work with the same format in this field.
        const uint32_t standard = mStandards.getStandard();
        const uint32_t scan = mStandards.getScan();
        const uint32_t rate = mStandards.getFrameRate();
        for (CTECalc& engine : mEngines)
            if (engine.isAttached()) engine.calculate(scan);
        if (mHardware) {
            // The format goes out before the channel records of the same field.
            mHardware->setVideoFormat(standard, scan, rate);
            for (uint32_t i = 0; i < kNumEngines; ++i) {
                // The loop above goes by engine, this one by channel, so the record of a remapped
                // engine reaches the right channel.
                const int16_t e = mEngineMap[i];
                if (e >= 0 && e < static_cast<int16_t>(kNumEngines) && mEngines[e].isAttached())
                    mHardware->writeChannel(mEngines[e].getChannelRecord(), i);
            }
        }
    }
    // Outside the block above, whose guard has been released; the call takes the mutex itself. A
    // controller released now has still had this field calculated and written.
    carryOutReleases();
}

void TEManager::pollEnginePresence() {
    if (!mTable || !mHardware) return;
    for (uint32_t i = 0; i < kNumEngines; ++i) {
        const uint8_t present = mHardware->isEngineAvailable(i) ? 1 : 0;
        // Only changes are passed on, so the table is not told the same thing at each poll.
        if (present == mEnginePresence[i]) continue;
        mEnginePresence[i] = present;
        mTable->setEngineAvailable(i, present != 0);
    }
}

// Without hardware the event is dropped.
void TEManager::hardwareEvent(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (mHardware) mHardware->hardwareEvent(a, b, c, d);
}

void TEManager::requestEfxSend(uint32_t kind, uint32_t engine, uint32_t meId, bool active) {
    // Without a handler the request has no effect, and the caller is not told.
    if (mEfxSend) mEfxSend->efxSendRequest(kind, engine, meId, active);
}
