// A suite's edit controller interpreter.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureMasterEMem;

class CEditorInterpreter : public CFrFeatureBase {
public:
    CEditorInterpreter(CFrFeatureMasterEMem* masterEMem, const CDeviceID& did, const CFrameID& fid,
                       ObjMapBase* hubAccess, int suiteMask);
    ~CEditorInterpreter() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    void setStarted(bool started) { mStarted = started; }
    bool isStarted() const { return mStarted; }

private:
    bool mStarted = false;
};
