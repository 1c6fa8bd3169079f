// The panel managers' view of the sources their machines feed, over the
// system configuration: the gang selection status and the machine status
// symbol of sources 1 to 146.
#pragma once

#include <cstdint>

#include "machinecontrol/MachineControlPanelManager.h"

class CSystemConfig;

class CConfigMachineSourceStatus : public CMachineSourceStatus {
public:
    explicit CConfigMachineSourceStatus(CSystemConfig* config) : mConfig(config) {}
    void setGangSelectStatus(uint16_t source, uint16_t status) override;
    void setDeviceStatus(uint16_t source, const char* symbol) override;
    uint16_t getGangSelectStatus(uint16_t source) override;
    uint16_t findSourceOfMachine(uint16_t machine) override;

private:
    CSystemConfig* mConfig;
};
