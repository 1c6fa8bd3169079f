/*
 * Composes per-element parameter names and gives the shared mailbox answer, passing registration
 * to the object itself and reporting other operations under its name.
 */
#include "suite/PreferenceFrame.h"

#include "api/cpi/FrFeature.h"
#include "api/cpi/PIDDictionary.h"

std::string preferences::elementName(uint16_t pid, const std::string& element) {
    return std::string(getPIDName(pid)) + "_" + element;
}

uint32_t preferences::processRegisterOnly(CFrFeatureBase& object, CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return object.processRegister(msg);
    return framemsg::reportUnsupportedOpType(object.getName());
}
