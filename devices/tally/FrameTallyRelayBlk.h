// One of four tally relay blocks: 24 relays of the frame's relay service,
// each driven by a chosen tally source from the OR of the chosen
// calculations, and one relay that can be blinked for testing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "devices/tally/TallyGraph.h"

class CFrameTallyMgr;
class CTallyRelayServices;
class ObjMap;

class CFrameTallyRelayBlk : public CFrFeatureXmlBase {
public:
    static constexpr int kNumRelays = 24;
    static constexpr int kNumContribs = 6;
    static constexpr uint16_t kEventStartTest = 2, kEventStopTest = 3;

    // did: kDIDRelayBlk with unit b + 1.
    CFrameTallyRelayBlk(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, uint32_t block,
                        CFrameTallyMgr* mgr, CTallyRelayServices& relays);
    ~CFrameTallyRelayBlk() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration only.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Events of this block's identifier: 2 starts the test blink on the
    // relay of the first data byte (0 to 23; no data: 0), 3 stops it.
    void enjoyEvent(CpiEventData* eventData) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // fieldsPerSecond: 50 or 60.
    void fieldUpdate(uint32_t fieldsPerSecond);

    int32_t getTestRelay() const { return mTestRelay.load(std::memory_order_relaxed); }
    bool getTestState() const { return mTestState; }
    uint16_t getFirstRelay() const { return mFirstRelay; }
    CParamBool& contribParam(int k) { return *mContrib[k - 1]; }
    CParamUInt16& relayParam(int k) { return *mRelayNum[k - 1]; }

private:
    std::unique_ptr<CParamBool> mContrib[kNumContribs];
    std::unique_ptr<CParamUInt16> mRelayNum[kNumRelays];
    uint32_t mBlock;
    // Set by panel events, read by the field task.
    std::atomic<int32_t> mTestRelay{-1};
    float mBlinkPhase = 0.0f;
    bool mTestState = false;
    tally::Result mCombined;
    CFrameTallyMgr* mMgr;
    CTallyRelayServices& mRelays;
    uint16_t mFirstRelay;
};
