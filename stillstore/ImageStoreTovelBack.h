// A channel pair's cache-back recorder. A backup shows the record input on
// output 1 (output status 1) and records into a cleared cache; ending it
// tells the input to stop and to store what it captured. A restore puts
// output 1 into the archive cycle (status 2) and gives back the status it
// had when it ends. Panels drive it with the pair's events 1292 (backup on
// or off), 1293 (restore on or off), 1294 and 1295 (toggle the two
// automatic flags) and see its state in three read-only parameters in the
// pair's registry. It stores nothing.
//
// Threads: events on the panel scheduler, as the pair hands them over. The
// recorder has no lock: output 1's status goes through the output's set
// operation (under its item lock), the input's capture request is the
// input's hand-over word.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ParamTypes.h"

class CFrFeatureImageStoreInput;
class CFrFeatureImageStoreOutput;

class CImageStoreTovelBack : public CFrFeatureXmlContainer {
public:
    static constexpr uint16_t kModeOff = 0, kModeRestoring = 1, kModeBackingUp = 2;
    static constexpr uint16_t kEventBackup = 1292, kEventRestore = 1293, kEventBackupAuto = 1294,
                              kEventRestoreAuto = 1295;

    // did and fid: the pair's. registry: the pair's, where the three
    // parameters are registered under did; null registers nothing.
    CImageStoreTovelBack(const CDeviceID& did, const CFrameID& fid, CFrFeatureImageStoreOutput& output1,
                         CFrFeatureImageStoreOutput& output2, CFrFeatureImageStoreInput& input, ObjMap* registry);
    ~CImageStoreTovelBack() override;
    CImageStoreTovelBack(const CImageStoreTovelBack&) = delete;
    CImageStoreTovelBack& operator=(const CImageStoreTovelBack&) = delete;

    // Events 1292 to 1295; any other changes nothing.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;
    // 1, 3 to 8 and 20; any other type "::processMsg() called with
    // un-supported optype." and 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // The pair's registry where there is one.
    ObjMap& getObjMap() override;

    CParamUInt16& getMode() { return mMode; }
    CParamBool& getBackupAuto() { return mBackupAuto; }
    CParamBool& getRestoreAuto() { return mRestoreAuto; }
    uint16_t getSavedStatus() const { return mSavedStatus; }

private:
    void startBackup();
    void stopBackup();
    void startRestore();
    void stopRestore();
    // Output 1's status through its set operation, as a panel's set.
    void setOutputStatus(uint16_t status);
    // The event, without data, to the input.
    void tellInput(uint16_t eventID);

    ObjMap* mOwnerMap;
    CFrFeatureImageStoreOutput& mOutput1;
    CFrFeatureImageStoreOutput& mOutput2;  // kept, not used
    CFrFeatureImageStoreInput& mInput;
    CParamUInt16 mMode;
    CParamBool mBackupAuto;
    CParamBool mRestoreAuto;
    uint16_t mSavedStatus = 0;
};
