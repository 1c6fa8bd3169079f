/*
 * Builds the 200 button parameters of one source crossbar, with defaults drawn from each button's
 * place in its bank, and changes them as sets arrive. The constructor fixes the bank size from the
 * crossbar type and registers the buttons; setAbs then writes one button, or one position across
 * several banks, and tells the owner. Loading and saving work on the parameters directly, past
 * setAbs.
 */
#include "suite/CrossbarButtonMappingPrefs.h"

#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"

namespace {

// Logical sources the defaults name: M/E 1 to 3 A, test, black, the two
// backgrounds.
constexpr int16_t kME1A = 201, kME2A = 207, kME3A = 213, kTest = 239, kBlack = 240, kBkgd1 = 242, kBkgd2 = 243;

// Position of a button in its bank: 1 to n.
int positionOf(int button, int count) {
    // With 35 buttons, button 36 gives position 1; button 35 gives remainder 0, which becomes 35,
    // the last place of its bank.
    const int p = button % count;
    return p == 0 ? count : p;
}

}  // namespace

CCrossbarButtonMappingPrefs::CCrossbarButtonMappingPrefs(const CDeviceID& did, ObjMap& registry,
                                                         CPanelPrefsChangeIface& owner, int32_t crossbarType)
    : CFrFeatureXmlBase(did, "CrossbarButtonMap", ""), mOwner(owner), mCount(crossbarButtonCount(crossbarType)) {
    mName = "CCrossbarButtonMappingPrefs";
    for (int b = 1; b <= kButtons; ++b) {
        const std::string name = preferences::elementName(kPIDButtonAssignmentID, std::to_string(b));
        mButtons[b].reset(new CParamInt16(kPIDButtonAssignmentID, false, defaultAssignment(b, mCount), kMinAssignment,
                                          kMaxAssignment, name.c_str()));
        registry.registerFeatureObj(CDeviceID::makeMappingButtonID(did, uint32_t(b)), mButtons[b].get(), this);
    }
}

CCrossbarButtonMappingPrefs::~CCrossbarButtonMappingPrefs() = default;

uint16_t CCrossbarButtonMappingPrefs::crossbarButtonCount(int32_t type) {
    switch (type) {
    case 1:
        return 25;
    case 2:
        return 15;
    default:
        return 35;
    }
}

bool CCrossbarButtonMappingPrefs::isBankWideAssignment(int16_t value) {
    switch (value) {
    case -4: case -3: case -2: case -1:
    case kME1A: case kME2A: case kME3A: case 219: case 225:
        return true;
    default:
        return false;
    }
}

// With n = 35, buttons 28 to 35 get 243, 242, 201, 207, 213, -3, -2 and -1. Button 1 gets 240 and
// button 36 gets 239. In later banks the first position and the two background positions keep
// their own number, so button 64 (position 29) gets 64.
int16_t CCrossbarButtonMappingPrefs::defaultAssignment(int b, int n) {
    const int p = positionOf(b, n);
    if (p == 1) return b == 1 ? kBlack : b == n + 1 ? kTest : int16_t(b);
    if (p == n) return -1;
    if (p == n - 1) return -2;
    if (p == n - 2) return -3;
    if (p == n - 3) return kME3A;
    if (p == n - 4) return kME2A;
    if (p == n - 5) return kME1A;
    if (p == n - 6) return b == n - 6 ? kBkgd1 : int16_t(b);
    if (p == n - 7) return b == n - 7 ? kBkgd2 : int16_t(b);
    return int16_t(b);
}

uint16_t CCrossbarButtonMappingPrefs::setAbs(CPISetData* setData) {
    if (setData == nullptr || setData->mPID != kPIDButtonAssignmentID) return 0;
    const int b = int((setData->getDeviceID().getIDValue() >> 12) & 0xFFu);
    if (b < 1 || b > kButtons) return 0;
    // The value travels unsigned, so the cast is needed to get the negative codes back: 0xFFFF
    // becomes -1, which is bank-wide.
    const int16_t value = int16_t(setData->getUInt16());
    if (isBankWideAssignment(value)) {
        // With 35 buttons per bank, a bank-wide value for button 37 has position 2 and goes to
        // buttons 2, 37, 72 and 107.
        const int p = positionOf(b, mCount);
        for (int bank = 0; bank < 4; ++bank)
            if (CParamInt16* button = getButton(p + bank * mCount)) button->set(value);
    } else {
        mButtons[b]->set(value);
    }
    mOwner.prefsChanged();
    return 0;
}

void CCrossbarButtonMappingPrefs::writeXml(CNVXmlNodeRef element) {
    for (int b = 1; b <= kButtons; ++b) writeInt16ParamXML(element, *mButtons[b]);
}

// Each button takes its own stored value; a bank-wide value is not spread to other banks here.
void CCrossbarButtonMappingPrefs::readXml(CNVXmlNodeRef element) {
    for (int b = 1; b <= kButtons; ++b) readInt16ParamXML(element, *mButtons[b]);
}
