// The physical machine of a serial or network protocol (BVW, Odetics, AMP
// serial, AMP over TCP). Its protocol clients and send task are not built:
// it keeps what it was made with and never opens, so its logical machine
// stays closed and every command that needs a started machine is skipped.
#pragma once

#include <cstdint>
#include <string>

#include "machinecontrol/SourceMachineBase.h"

class CSourceMachine : public CSourceMachineBase {
public:
    // A serial machine: the interface number and device name.
    CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& deviceName,
                   uint32_t protocolType);
    // An AMP machine: with its server (or device) name, channel, folder,
    // server address and timecode mode.
    CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& deviceName,
                   const std::string& channelName, const std::string& folder, uint32_t serverAddress,
                   uint32_t timecodeMode, uint32_t protocolType);

    // No client to start: -1, and the machine stays closed.
    int32_t open() override { return -1; }
    int32_t close() override { return 0; }
    bool isOpen() override { return false; }
    int32_t refreshStatus() override { return 0; }
    int32_t refresh() override { return 0; }
    int32_t varPlay(float) override { return 0; }
    int32_t play() override { return 0; }
    int32_t shuttle(float) override { return 0; }
    int32_t stop() override { return 0; }
    int32_t rewind() override { return 0; }
    int32_t fastForward() override { return 0; }
    int32_t jogReverse() override { return 0; }
    int32_t jogForward() override { return 0; }
    int32_t record() override { return 0; }
    int32_t loadClip(const char*) override { return 0; }
    int32_t loadClipToTime(const char*, uint32_t) override { return 0; }
    int32_t setFolder(const char*) override { return 0; }
    int32_t cue(uint32_t) override { return 0; }
    int32_t cueToMarkIn(uint32_t) override { return 0; }
    int32_t reserved(uint32_t) override { return 0; }
    int32_t setOutPoint(uint32_t) override { return 0; }
    int32_t setLoopMode(bool) override { return 0; }
    uint32_t getCurrentTimecode() override { return 0; }
    int32_t refreshMachineState() override { return 0; }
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
