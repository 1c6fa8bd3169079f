// A suite's edit controller interpreter.
#pragma once

#include "api/cpi/FrFeature.h"
#include "devices/serial/SerialChannelHold.h"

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

private:
    bool mStarted = false;
    CSerialChannelHold mChannel;
};
