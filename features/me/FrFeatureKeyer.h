// A keyer of an M/E and a background of an M/E, as far as the frame's
// crosspoints and bus linking reach them: each answers the crosspoint
// interface for its bus (a keyer's fill on side A and its key on side B,
// a background's source on both) and owns its bus-link policy.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "features/me/XptBus.h"
#include "suite/BusLinking.h"

class CFrFeatureKeyer : public CFrFeatureBase, public CXptBus {
public:
    CFrFeatureKeyer(const CDeviceID& did, const CFrameID& fid);

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    CBusLinking& getBusLink() { return mBusLink; }

    uint16_t getVideoInput(CSystemConfig* config) override;
    uint16_t getKeyInput(CSystemConfig* config) override;
    uint16_t getVideoSource() override { return mFillSource; }
    uint16_t getKeySource() override { return mKeySource; }

    // Whether a transform engine is active for this keyer, as the engine
    // allocation tells it (a counted set through the value check).
    void setTEAssigned(bool active) { mTEAssigned.set(active); }
    CParamBool& getTEAssigned() { return mTEAssigned; }

private:
    CParamBool mTEAssigned;
    uint16_t mFillSource = xptbus::kNoSource;
    uint16_t mKeySource = xptbus::kNoSource;
    CBusLinking mBusLink;
};

class CFrFeatureBkgd : public CFrFeatureBase, public CXptBus {
public:
    CFrFeatureBkgd(const CDeviceID& did, const CFrameID& fid);

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    CBusLinking& getBusLink() { return mBusLink; }
    // The bus number that the last resolution of this background's slave
    // gave in physical terms (1000 none).
    void setBusNumber(uint32_t number) { mBusNumber = number; }
    uint32_t getBusNumber() const { return mBusNumber.load(); }

    uint16_t getVideoInput(CSystemConfig* config) override;
    uint16_t getKeyInput(CSystemConfig* config) override;
    uint16_t getVideoSource() override { return mSource; }
    uint16_t getKeySource() override { return mSource; }

private:
    uint16_t mSource = xptbus::kNoSource;
    std::atomic<uint32_t> mBusNumber{1000};
    CBusLinking mBusLink;
};
