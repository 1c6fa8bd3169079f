// The TE manager and its 20 transform engines. The manager keeps the
// keyers' and partitions' connect codes, lets the allocation table attach
// and detach engines, and once per field calculates every attached engine,
// hands each channel record to the TE hardware interface and then carries
// out the effects sends' queued releases and pending requests.
#pragma once

#include <cstdint>

#include "emem/Vector4.h"
#include "features/transform/ConnectCode.h"
#include "features/transform/Matrix.h"
#include "features/transform/TEChannelRecord.h"
#include "features/transform/TEPool.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"

class CTEHardwareIface;

// Where the manager hands the hardware model's effects-send requests: kind
// 1 is a background's send on internal bus engine + 1 of the M/E, active
// unless it sends nothing to the engine.
class CTEEfxSendHandler {
public:
    virtual ~CTEEfxSendHandler() = default;
    virtual void efxSendRequest(uint32_t kind, uint32_t engine, uint32_t meId, bool active) = 0;
};

// One transform engine: the references of its controller, its channel
// record and the state its per-field calculation carries over.
class CTECalc {
public:
    // The reciprocals of the default perspectives, 0.06 and 0.0164.
    static constexpr double kEyeDistance43 = 16.666666666666668;
    static constexpr double kEyeDistance169 = 60.975609756097555;

    CTECalc() = default;

    // Takes over the record's slots; with no record, reports it and keeps
    // the references. Either way the transform values, if any, are told to
    // rebuild their rotation.
    void AssignTEtoController(const CTEConnectCode* record);
    void detach();
    bool isAttached() const { return mValues != nullptr; }

    // The per-field calculation: the video and shadow matrices from the
    // keyer's and its global partition's transform values and the warp
    // record, the facing and mirroring, the channel record, and the
    // rotation and linear parts written back to the state records. scan is
    // the current video scan (0 progressive, 1 interlaced, 2 segmented
    // frame).
    void calculate(uint32_t scan);
    const CTEChannelRecord& getChannelRecord() const { return mRecord; }

    // Whether the picture reaches the screen: its corners through the
    // video matrix against the screen rectangle of the aspect mode. A corner
    // sent to infinity is reported (a few times in the program's life) and
    // taken as very far away.
    bool calcOnScreenTally() const;
    // The screen-rectangle tests of the tally; any aspect mode but 0 is
    // 16:9. Outcode bits: 1 left of, 2 right of, 4 below, 8 above.
    static uint32_t outcode(double x, double y, int32_t aspectMode);
    static bool segmentMeetsScreen(double x1, double y1, double x2, double y2, int32_t aspectMode);
    // The origin lies strictly inside the quadrilateral a, b, c, d.
    static bool quadContainsOrigin(const double* a, const double* b, const double* c, const double* d);

    CTETransformValues* getValues() const { return mValues; }
    CTETransformValues* getGlobalValues() const { return mGlobalValues; }
    CTETransformValues* getPartitionValues(int p) const { return mPartitionValues[p]; }
    CWarpRecord* getWarpRecord() const { return mWarp; }
    CTETransformState* getState() const { return mState; }
    CTETransformState* getGlobalState() const { return mGlobalState; }
    CTETransformState* getPartitionState(int p) const { return mPartitionState[p]; }

    double getEyeDistance() const { return mEyeDistance; }
    bool isFrontFacing() const { return mFrontFacing != 0; }
    bool isGlobalOn() const { return mGlobalOn != 0; }
    bool isGlobalChanged() const { return mGlobalChanged != 0; }
    int32_t getAspectMode() const { return mAspectMode; }
    const CVector4& getLastGlobalRotation() const { return mLastGlobalRotation; }
    bool isCubeFlipped() const { return mCubeFlipped != 0; }
    const CMatrix4& getVideoMatrix() const { return mVideoMatrix; }
    const CMatrix4& getShadowMatrix() const { return mShadowMatrix; }
    const CMatrix4& getPerspectiveMatrix() const { return mPerspectiveMatrix; }
    double getPerspective() const { return mPerspective; }
    const CQuatMatrix& getRotationMatrix() const { return mRotationMatrix; }

private:
    // The steps of the calculation, in their order.
    void takeLocalInputs(CTETransformValues& v);
    void takeGlobalInputs();
    void formLocalMatrices();
    // Video and shadow matrix := the global matrix (when on) times the
    // local matrices.
    void composeWithGlobal();
    void decideFacing();
    void applyPostAndPerspective();
    // The rotation display (once per rebuilt rotation), axis and linear
    // matrices of a state record, rounded to single precision.
    static void writeBack(CTETransformState& s, CQuatMatrix& rotation, const CMatrix4& spinTarget,
                          const CMatrix4& spinSource, const CMatrix4& scale);
    // The channel record from the matrices, the perspective and the warp
    // record.
    void fillChannelRecord(uint32_t scan);
    void fillFreeze(const CWarpRecord& w, uint32_t scan);

    CTETransformValues* mValues = nullptr;
    CTETransformValues* mGlobalValues = nullptr;
    CTETransformValues* mPartitionValues[2] = {nullptr, nullptr};
    CWarpRecord* mWarp = nullptr;
    CTETransformState* mState = nullptr;
    CTETransformState* mGlobalState = nullptr;
    CTETransformState* mPartitionState[2] = {nullptr, nullptr};

    CTEChannelRecord mRecord;

    // The matrices of the calculation; all the identity until it runs.
    CMatrix4 mScaleMatrix;
    CMatrix4 mShadowScaleMatrix;
    CMatrix4 mSkewMatrix;
    CMatrix4 mAxisMatrix;
    CMatrix4 mSpinTargetMatrix;
    CMatrix4 mSpinSourceMatrix;
    CQuatMatrix mRotationMatrix;
    CMatrix4 mLocateMatrix;
    CMatrix4 mVideoMatrix;
    CMatrix4 mShadowMatrix;
    CMatrix4 mPerspectiveMatrix;
    double mVanishX = 0.0, mVanishY = 0.0, mPerspective = 0.0;
    double mEyeDistance = kEyeDistance43;
    CMatrix4 mGlobalScaleMatrix;
    CMatrix4 mGlobalAxisMatrix;
    CMatrix4 mGlobalSpinSourceMatrix;
    CMatrix4 mGlobalSpinTargetMatrix;
    CQuatMatrix mGlobalRotationMatrix;
    CMatrix4 mGlobalLocateMatrix;
    CMatrix4 mPostMatrix;
    CMatrix4 mLocalVideoMatrix;
    CMatrix4 mLocalShadowMatrix;
    CMatrix4 mGlobalMatrix;
    uint8_t mShadowOn = 0;
    uint8_t mFrontFacing = 1;
    uint8_t mCubeFlipped = 0;
    uint8_t mGlobalOn = 1;
    uint8_t mGlobalChanged = 1;
    int32_t mAspectMode = 0;
    CVector4 mLastGlobalRotation{0.0f, 0.0f, 0.0f, 1.0f};
    uint16_t mStrobeOnCount = 0;
    uint16_t mStrobeOffCount = 0;
    uint8_t mStrobeWasOn = 0;
};

class TEManager {
public:
    static constexpr uint32_t kNumEngines = 20;
    // Partition rows: two per M/E, M/Es 0 to 4 and the eDPM.
    static constexpr uint32_t kNumRows = 12;
    static constexpr uint32_t kNumRecords = CResourceAllocator::kNumConnections;
    // One release per connection in a field.
    static constexpr uint32_t kReleaseQueueSize = CResourceAllocator::kNumConnections;

    // Both may be null: without a table no engine is ever attached or
    // calculated.
    TEManager(CTEHardwareIface* hardware, CResourceAllocator* table, CTEEfxSendHandler* efxSend = nullptr);

    // Once per field, from the HAL's field routine.
    void fieldUpdate();
    // A keyer's or partition's connect code; false for another kind or a
    // row outside the table.
    bool requestTE(CConnectCodeRecord& record, uint32_t unused = 0);
    void attachTE(CDeviceID controller, uint32_t engine, uint32_t suite);
    void detachTE(CDeviceID controller, uint32_t engine, uint32_t suite);
    // An effects send's request and release; both take effect at the end of
    // the next field, releases first.
    void requestEngine(uint32_t engine, CDeviceID controller, uint32_t value);
    void queueRelease(CDeviceID controller, uint32_t value);
    // Tells the table of every engine whose presence changed.
    void pollEnginePresence();
    void hardwareEvent(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // Passed on to the effects-send handler given at construction (none:
    // dropped).
    void requestEfxSend(uint32_t kind, uint32_t engine, uint32_t meId, bool active);

    const CTECalc& getEngine(uint32_t engine) const { return mEngines[engine]; }
    const CTEConnectCode& getConnectionRecord(uint32_t index) const { return mRecords[index]; }
    CTETransformValues* getPartitionSlot1(uint32_t row) const { return mPartitionSlot1[row]; }
    CTETransformState* getPartitionSlot2(uint32_t row) const { return mPartitionSlot2[row]; }
    uint32_t getReleaseCount() const { return mReleaseCount; }
    CMutex& getMutex() { return mTable ? mTable->getMutex() : mMutex; }

    TEManager(const TEManager&) = delete;
    TEManager& operator=(const TEManager&) = delete;

private:
    struct Release {
        CDeviceID controller;
        uint32_t value = 0;
    };

    // The row of a partition or keyer identifier; kNumRows when outside.
    static uint32_t rowOf(uint32_t meIndex, uint32_t partition);
    void carryOutReleases();

    CTECalc mEngines[kNumEngines];
    int16_t mEngineMap[kNumEngines];
    CTEHardwareIface* mHardware;
    CResourceAllocator* mTable;
    CTEEfxSendHandler* mEfxSend;
    Release mReleases[kReleaseQueueSize];
    uint16_t mReleaseCount = 0;
    // The table's mutex when there is one, so that a request, a release,
    // the table's own work and the calculation never interleave.
    CMutex mMutex;
    CTETransformValues* mPartitionSlot1[kNumRows] = {};
    CTETransformState* mPartitionSlot2[kNumRows] = {};
    CTEConnectCode mRecords[kNumRecords];
    uint8_t mEnginePresence[kNumEngines] = {};
    bool mFirstFieldDone = false;
    CVideoStandardTable mStandards;
};
