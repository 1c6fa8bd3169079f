// The serial channel assignment table: which external interface holds
// which of the frame's serial channels (2 to 9 are the UARTs, 0 and 1 the
// HDLC channels), with the channel messages that move an interface.
#pragma once

#include <cstdint>
#include <functional>

#include "api/cpi/FrFeature.h"
#include "platform/win32.h"

class CSerialPortSettings;

class CSerialChannelAssignments : public CFrFeatureContainer {
public:
    static constexpr int kChannels = 10;
    // Custom action codes of the channel messages.
    static constexpr int16_t kActionTake = 0;     // channel in mArg[1], the device's line settings as object
    static constexpr int16_t kActionGiveUp = 1;
    static constexpr int16_t kActionLost = 2;

    CSerialChannelAssignments(const CDeviceID& did, const CFrameID& fid);
    ~CSerialChannelAssignments() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // Assigns the interface to the channel (-1 releases it); false when
    // refused or when the interface did not take the channel.
    bool assignInterface(const CDeviceID& interfaceID, int32_t channel, CSerialPortSettings* settings);
    bool unassignInterface(const CDeviceID& interfaceID) { return assignInterface(interfaceID, -1, nullptr); }
    // The holder of a channel 0 to 9; the default identifier otherwise.
    CDeviceID getChannelInterface(int32_t channel) const;
    // The lowest channel the interface holds, or -1.
    int32_t findInterfaceChannel(const CDeviceID& interfaceID) const;

    // The path the channel messages take; ResourceMgr::deliver by default.
    using Sender = std::function<uint32_t(CFrameMsg&)>;
    void setSender(Sender sender) { mSender = std::move(sender); }

private:
    uint32_t send(CFrameMsg& msg);
    void sendRelease(uint32_t type, uint32_t instance, bool notice);
    void sendLost(uint32_t type, uint32_t instance);

    uint32_t mChannel[kChannels];
    HANDLE mLock = nullptr;  // recursive: the messages may come back here
    Sender mSender;
};
