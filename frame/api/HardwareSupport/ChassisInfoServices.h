// The chassis information accessor: slots, boot switch functions, reset,
// the frame's stored network settings and its identity texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CChassisInfoServices {
public:
    uint16_t getNumSlots() const;
    // Selector 5: boot switch S2 asks for the factory-default IP settings.
    bool bootSwitchFcnSelected(int selector) const;
    // Writes the reset code to the CPU board; the frame restarts.
    void resetFrame();

    // The main controller's stored settings (network byte order); a failed
    // read prints its message and leaves the value unchanged.
    void getFrameIPAddress(uint32_t& value) const;
    void getFrameSubnetMask(uint32_t& value) const;
    void getFrameGateway(uint32_t& value) const;
    // The frame's gigabit Ethernet MAC address; false after the message.
    bool getMACAddress(uint8_t mac[6]) const;

    // Identity texts; an erased or unreadable field gives "". The buffer
    // forms cut the text to fit and always terminate it.
    std::string getSystemName() const;
    std::string getAssetTag() const;
    std::string getLocation() const;
    void getSystemName(char* out, size_t size) const;
    void getAssetTag(char* out, size_t size) const;
    void getLocation(char* out, size_t size) const;
    // Stored cut to their fields (the asset tag is 16 bytes).
    void setAssetTag(const char* text);
    void setLocation(const char* text);

    static constexpr uint16_t kNumSlots = 6;
};
