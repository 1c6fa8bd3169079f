/*
 * Gives each of 35 buttons a wrapping bus parameter, registers it and saves or loads them all in
 * button order.
 */
#include "suite/AuxButtonToBusPrefs.h"

#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "suite/PreferenceFrame.h"

CAuxButtonToBusPrefs::CAuxButtonToBusPrefs(const CDeviceID& did, ObjMap& registry)
    : CFrFeatureXmlBase(did, "AuxBtnBusPrefs", "") {
    mName = "CAuxButtonToBusPrefs";
    for (int i = 0; i < kButtons; ++i) {
        // The index makes each element name distinct, since all buttons share one PID.
        const std::string name = preferences::elementName(kPIDButtonAuxBusID, std::to_string(i));
        mButtons[i].reset(new CParamStateWrapped(kPIDButtonAuxBusID, false, int16_t(i), 0, kMaxBus, name.c_str()));
        // For the same reason each button needs its own identifier here: PID and profile
        // identifier alone would not tell them apart.
        registry.registerObj(CDeviceID::makeAuxButtonID(did, uint32_t(i)), mButtons[i].get(), this);
    }
}

CAuxButtonToBusPrefs::~CAuxButtonToBusPrefs() = default;

void CAuxButtonToBusPrefs::writeXml(CNVXmlNodeRef element) {
    for (auto& button : mButtons) writeInt16ParamXML(element, *button);
}

void CAuxButtonToBusPrefs::readXml(CNVXmlNodeRef element) {
    for (auto& button : mButtons) readInt16ParamXML(element, *button);
}
