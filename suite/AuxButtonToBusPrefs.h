// The aux bus that each button of one crossbar size selects while the
// crossbar is delegated to aux bus selection. Each panel profile owns one
// per crossbar type; panels set the buttons as ordinary parameters through
// the profile's registry, and nothing else in the frame reads them.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamStateCounted.h"

class ObjMap;

class CAuxButtonToBusPrefs : public CFrFeatureXmlBase {
public:
    static constexpr int kButtons = 35;
    static constexpr int16_t kMaxBus = 56;

    // Registers "ButtonAuxBusID_<i>" (i from 0, default i, wrapping into
    // 0 to 56) under each button's own identifier.
    CAuxButtonToBusPrefs(const CDeviceID& did, ObjMap& registry);
    ~CAuxButtonToBusPrefs() override;
    CAuxButtonToBusPrefs(const CAuxButtonToBusPrefs&) = delete;
    CAuxButtonToBusPrefs& operator=(const CAuxButtonToBusPrefs&) = delete;

    // Buttons 0 to 34 in order; nothing for a button at its default.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // Button 0 to 34, else null.
    CParamState* getButton(int button) const {
        return button >= 0 && button < kButtons ? mButtons[button].get() : nullptr;
    }

private:
    std::unique_ptr<CParamStateWrapped> mButtons[kButtons];
};
