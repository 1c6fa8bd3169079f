// The remote aux mapping pool: one button map set per remote aux panel
// (0 to 39), addressable below the pool and handed to each panel's device
// configuration object.
#pragma once

#include <functional>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ParamTypes.h"
#include "config/RemAuxDevice.h"

class CRemAuxButtonToSourceMappingPrefs;
class CRemAuxJsoToSourceMappingPrefs;
class CRemAuxButtonToBusPrefs;

class CRemAuxMaps : public CFrFeatureXmlContainer, public CRemAuxMapSet {
public:
    static constexpr int kButtons = 35;
    // Custom op type that restores the defaults.
    static constexpr uint32_t kOpTypeReset = 29;

    CRemAuxMaps(const CDeviceID& did, const CFrameID& fid);
    ~CRemAuxMaps() override;

    CRemAuxButtonToSourceMappingPrefs* getButtonToSourceMap() const override { return mpButtonToSource.get(); }
    CRemAuxJsoToSourceMappingPrefs* getJsoToSourceMap() const override { return mpJsoToSource.get(); }
    // Null outside 0 to 34 (or when the map could not be made).
    CRemAuxButtonToBusPrefs* getButtonBusMap(int button) const override;
    // The bus a button selects, for the remote aux service; 0 past the
    // buttons.
    int16_t getButtonBus(int button) const;
    CParamBool& getShiftBusPrefsOn() { return mShiftBusPrefsOn; }
    bool isChanged() const { return mChanged; }

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;  // save
    void readXml(CNVXmlNodeRef element) override;   // load

private:
    void setDefaults();

    std::unique_ptr<CRemAuxButtonToSourceMappingPrefs> mpButtonToSource;
    std::unique_ptr<CRemAuxJsoToSourceMappingPrefs> mpJsoToSource;
    CRemAuxButtonToBusPrefs* mpButtMap[kButtons] = {};
    CParamBool mShiftBusPrefsOn;
    bool mChanged = false;
};

class CRemAuxMappingPool : public CFrFeatureBase {
public:
    static constexpr int kPanels = 40;

    CRemAuxMappingPool(const CDeviceID& did, const CFrameID& fid);
    ~CRemAuxMappingPool() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Hands each remote aux panel's configuration object its map set.
    void connectMaps();
    CRemAuxMaps* getMaps(int panel) const { return panel >= 0 && panel < kPanels ? mpButtMaps[panel] : nullptr; }

    // The path connectMaps delivers through; ResourceMgr::deliver by default.
    using Sender = std::function<uint32_t(CFrameMsg&)>;
    void setSender(Sender sender) { mSender = std::move(sender); }

private:
    CRemAuxMaps* mpButtMaps[kPanels] = {};
    CIOCMailBox* mRoute[kPanels + 1] = {};  // entry 0 unused
    Sender mSender;
};
