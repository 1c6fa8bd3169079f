// What both programs' Ravelnet devices (index 0) share: the identity the
// chassis holds (MAC, network addresses, asset tag, location), the frame
// reset, the identify answer and the fixed texts. A program's device adds
// its name, update folder, version, build date and its commands.
#pragma once

#include <cstdint>

#include "frame/Ravelnet.h"

class CRavelnetChassisDevice : public CRavelnetDevice {
public:
    explicit CRavelnetChassisDevice(uint32_t index) : CRavelnetDevice(index) {}

    void refresh() override;
    // The frame reset of the chassis: the frame restarts.
    void reset() override;
    void sleep(uint32_t milliseconds) override;
    // Stored for network 0; they take effect at the next start.
    void setIPAddress(uint32_t address) override;
    void setSubnetMask(uint32_t mask) override;
    void setGateway(uint32_t gateway) override;
    void setText13(const char*) override {}
    void setAssetTag(const char* text) override;
    void setLocation(const char* text) override;
    void identify(uint32_t duration) override;
    const char* getIPAddressText() override;
    const char* getSubnetMaskText() override;
    const char* getGatewayText() override;
    const char* getValue63Text() override { return "0.0.0.0"; }
    const char* getValue64Text() override { return "0.0.0.0"; }
    const char* getText13() override { return ""; }
    const char* getDeviceType() override { return "Solvane Frame"; }
    const char* getText30() override { return ""; }
    const char* getText29() override { return ""; }
    const char* getText28() override { return ""; }
    const char* getAssetTag() override;
    const char* getLocation() override;
    uint32_t getDeviceTypeCode() override { return 761024800u; }
    uint16_t getValue50() override { return 7; }

    // What sleep and the devices' waits call (tests pass their own; null:
    // the real wait).
    typedef void (*SleepFunction)(uint32_t milliseconds);
    static void setSleepFunction(SleepFunction f);
    static void pause(uint32_t milliseconds);

private:
    enum eText { kIPText, kMaskText, kGatewayText, kAssetTag, kLocation, kNumTexts };
    bool mMacPrinted = false;
    char mTexts[kNumTexts][ravelnet::kTextSize] = {};
};
