/*
 * Reads and writes per-source state in the system configuration for machine panels. Source 0
 * stands for none: the lookup answers it when there is no configuration or the number is out of
 * range, and the other calls ignore it.
 */
#include "frame/mainframe/api/SysManage/MachineSourceStatus.h"

#include <string>

#include "config/Sources.h"
#include "config/SystemConfig.h"

namespace {

constexpr uint16_t kHighestSource = 146;

}  // namespace

void CConfigMachineSourceStatus::setGangSelectStatus(uint16_t source, uint16_t status) {
    if (!mConfig || source < 1 || source > kHighestSource) return;
    CParamUInt16& gang = mConfig->getSource(source)->getGangSelectParam();
    gang.set(status);
    // Counted on every call, even when the status equals the previous one.
    gang.countChange();
}

uint16_t CConfigMachineSourceStatus::getGangSelectStatus(uint16_t source) {
    if (!mConfig || source < 1 || source > kHighestSource) return 0;
    return mConfig->getSource(source)->getGangSelectParam().get();
}

void CConfigMachineSourceStatus::setDeviceStatus(uint16_t source, const char* symbol) {
    if (!mConfig || !symbol || source < 1 || source > kHighestSource) return;
    // One character: the text stays in the string's own buffer.
    mConfig->setSourceMachineDeviceStatus(source, std::string(symbol));
}

uint16_t CConfigMachineSourceStatus::findSourceOfMachine(uint16_t machine) {
    const uint16_t source = mConfig ? mConfig->findSourceOfMachine(machine) : 0;
    // A source of 147 becomes 0, which the other methods reject.
    return source <= kHighestSource ? source : 0;
}
