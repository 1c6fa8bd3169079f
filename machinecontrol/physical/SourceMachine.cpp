#include "machinecontrol/physical/SourceMachine.h"

CSourceMachine::CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& deviceName,
                               uint32_t protocolType)
    : CClosedSourceMachine(owner, protocolType), mMachineNumber(machineNumber), mDeviceName(deviceName) {}

CSourceMachine::CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& deviceName,
                               const std::string& channelName, const std::string& folder, uint32_t serverAddress,
                               uint32_t timecodeMode, uint32_t protocolType)
    : CClosedSourceMachine(owner, protocolType),
      mMachineNumber(machineNumber),
      mDeviceName(deviceName),
      mChannelName(channelName),
      mFolder(folder),
      mServerAddress(serverAddress),
      mTimecodeMode(timecodeMode),
      mChannelForm(true) {}
