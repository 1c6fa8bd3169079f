// What the tally manager reads through the resource manager: its M/Es, aux
// buses, mapped outputs and still-store pairs, and the destination table of
// the field.
#pragma once

#include "devices/tally/TallyFeatureME.h"
#include "devices/tally/TallyHost.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"

class CSysResourceMgr;

class CSysTallyHost : public CTallyHost {
public:
    explicit CSysTallyHost(CSysResourceMgr* resourceMgr);

    CTallyMEView* getME(int me) override;
    // Takes this field's pass over the destination table.
    void beginField() override;
    uint16_t getOutputSource(uint32_t output) override { return mPass.getTallySource(uint16_t(output)); }
    const CMappedOutput* getMappedOutput(uint32_t output) override;
    // The source's input type in the configuration.
    int getSourceInputType(uint16_t source) override;
    bool isAuxBusVideoKey(int auxBus) override;
    // By the aux bus's DVE routing in the configuration; -1 none.
    int getAuxBusExtDpmChannel(int auxBus) override;
    void setAuxBusOnAir(int auxBus, int suite, bool on) override;
    bool isMultiSuitesOn() override;
    void setSourceOnAir(uint16_t source, bool onAir, int suite) override;
    CFrFeatureImageStoreChannelPair* getChannelPair(int pair) override;
    void getSourceNames(uint16_t source, std::string& own, char (&longName)[25], char (&shortName)[20]) override;

private:
    CSysResourceMgr* mResourceMgr;
    CTallyFeatureME mMEs[6];
    CDestinationTablePass mPass;
};
