// The physical machine of a serial or network protocol (BVW, Odetics, AMP
// serial, AMP over TCP). Its protocol clients and send task are not built:
// it keeps what it was made with and never opens, so its logical machine
// stays closed and every command that needs a started machine is skipped.
#pragma once

#include <cstdint>
#include <string>

#include "machinecontrol/physical/ClosedSourceMachine.h"

class CSourceMachine : public CClosedSourceMachine {
public:
    // A serial machine: the interface number and device name.
    CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& deviceName,
                   uint32_t protocolType);
    // An AMP machine: with its server (or device) name, channel, folder,
    // server address and timecode mode.
    CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& deviceName,
                   const std::string& channelName, const std::string& folder, uint32_t serverAddress,
                   uint32_t timecodeMode, uint32_t protocolType);

    int32_t isExternal() override { return 1; }

    uint16_t getMachineNumber() const { return mMachineNumber; }
    const std::string& getDeviceName() const { return mDeviceName; }
    const std::string& getChannelName() const { return mChannelName; }
    const std::string& getFolder() const { return mFolder; }
    uint32_t getServerAddress() const { return mServerAddress; }
    uint32_t getTimecodeMode() const { return mTimecodeMode; }
    // True for the AMP form.
    bool isChannelForm() const { return mChannelForm; }

private:
    uint16_t mMachineNumber;
    std::string mDeviceName;
    std::string mChannelName;
    std::string mFolder;
    uint32_t mServerAddress = 0;
    uint32_t mTimecodeMode = 0;
    bool mChannelForm = false;
};
