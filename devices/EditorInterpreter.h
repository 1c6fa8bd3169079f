// A suite's edit controller interpreter.
#pragma once

#include <atomic>

#include "api/cpi/FrFeature.h"
#include "devices/serial/SerialChannelHold.h"

class CEditorSrcMappingPrefs;
class CFrFeatureMasterEMem;

class CEditorInterpreter : public CFrFeatureBase {
public:
    CEditorInterpreter(CFrFeatureMasterEMem* masterEMem, const CDeviceID& did, const CFrameID& fid,
                       ObjMapBase* hubAccess, int suiteMask);
    ~CEditorInterpreter() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration and the channel table's take, give-up and lost actions.
    uint32_t processMsg(CFrameMsg& msg) override;

    void setStarted(bool started) { mStarted = started; }
    bool isStarted() const { return mStarted; }
    // The serial channel the edit controller's line holds, for its protocol.
    const CSerialChannelHold& getChannelHold() const { return mChannel; }

    // The suite's editor source map the protocol turns an editor's source
    // numbers with; null until the resource manager hands it over.
    void setSourceMap(const CEditorSrcMappingPrefs* map) { mSourceMap.store(map, std::memory_order_release); }
    const CEditorSrcMappingPrefs* getSourceMap() const { return mSourceMap.load(std::memory_order_acquire); }

private:
    bool mStarted = false;
    std::atomic<const CEditorSrcMappingPrefs*> mSourceMap{nullptr};
    CSerialChannelHold mChannel;
};
