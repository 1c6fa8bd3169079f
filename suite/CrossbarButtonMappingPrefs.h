// What each button of one source crossbar of a panel is assigned to: a
// logical source (1 to 250) or a code (-4 to 0) the frame only stores. The
// 200 button numbers are read as consecutive banks of the crossbar's button
// count; the bank-wide assignments are kept alike in the first four banks.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;

// What a button map tells its panel profile.
class CPanelPrefsChangeIface {
public:
    virtual void prefsChanged() = 0;

protected:
    CPanelPrefsChangeIface() = default;
    ~CPanelPrefsChangeIface() = default;
};

class CCrossbarButtonMappingPrefs : public CFrFeatureXmlBase {
public:
    static constexpr int kButtons = 200;
    static constexpr int16_t kMinAssignment = -4, kMaxAssignment = 250;

    // Registers "ButtonAssignmentID_<b>" (b from 1) under each button's
    // identifier with the map as its delegate, so panel sets reach setAbs.
    CCrossbarButtonMappingPrefs(const CDeviceID& did, ObjMap& registry, CPanelPrefsChangeIface& owner,
                                int32_t crossbarType);
    ~CCrossbarButtonMappingPrefs() override;
    CCrossbarButtonMappingPrefs(const CCrossbarButtonMappingPrefs&) = delete;
    CCrossbarButtonMappingPrefs& operator=(const CCrossbarButtonMappingPrefs&) = delete;

    // One assignment: the button from bits 12 to 19 of the target; a
    // bank-wide value (tested as received) goes to the same position of
    // the first four banks, any other to that button alone, clamped into
    // -4 to 250. The owner is told. A set for another PID or a button
    // outside 1 to 200 changes nothing. Always 0.
    uint16_t setAbs(CPISetData* setData) override;

    // Buttons 1 to 200 in order; nothing for a button at its default. A
    // load does not tell the owner.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // Button 1 to 200, else null.
    CParamInt16* getButton(int button) const {
        return button >= 1 && button <= kButtons ? mButtons[button].get() : nullptr;
    }
    uint16_t getButtonCount() const { return mCount; }

    // 35, 25 or 15 for types 0, 1 and 2; 35 for any other.
    static uint16_t crossbarButtonCount(int32_t type);
    static bool isBankWideAssignment(int16_t value);
    // The positional default of button b in a crossbar of n buttons.
    static int16_t defaultAssignment(int button, int count);

private:
    CPanelPrefsChangeIface& mOwner;
    const uint16_t mCount;
    // Slot 0 stays empty.
    std::unique_ptr<CParamInt16> mButtons[kButtons + 1];
};
