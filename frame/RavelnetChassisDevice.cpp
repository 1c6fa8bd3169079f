#include "platform/sockets.h"

#include "frame/RavelnetChassisDevice.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/network/IPConfig.h"

namespace {

void realSleep(uint32_t ms) { Sleep(ms); }
std::atomic<CRavelnetChassisDevice::SleepFunction> gSleep{realSleep};

void dotted(char (&out)[ravelnet::kTextSize], uint32_t networkOrder) {
    ws::in_addr a;
    a.s_addr = networkOrder;
    std::snprintf(out, sizeof out, "%s", ws::inet_ntoa(a));
}

uint32_t hostOrder(const char* text) { return text ? ws::ntohl(ws::inet_addr(text)) : 0; }

void copyText(char (&to)[ravelnet::kTextSize], const char* from) {
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

}  // namespace

void CRavelnetChassisDevice::setSleepFunction(SleepFunction f) { gSleep.store(f ? f : realSleep); }

void CRavelnetChassisDevice::pause(uint32_t milliseconds) { gSleep.load()(milliseconds); }

void CRavelnetChassisDevice::refresh() {
    uint8_t mac[6] = {};
    if (CChassisInfoServices().getFrameMacAddress(mac)) {
        std::memcpy(mValues.mac, mac, sizeof mac);
        if (!mMacPrinted) {
            std::printf("The MAC Address is         : %02x-%02x-%02x-%02x-%02x-%02x\n", mac[0], mac[1], mac[2], mac[3],
                        mac[4], mac[5]);
            std::fflush(stdout);
            mMacPrinted = true;
        }
    } else {
        std::printf("Could not find MAC Address\n");
        std::fflush(stdout);
        std::memset(mValues.mac, 0, sizeof mValues.mac);
    }
    mValues.ipAddress = hostOrder(getIPAddressText());
    mValues.subnetMask = hostOrder(getSubnetMaskText());
    mValues.gateway = hostOrder(getGatewayText());
    mValues.value63 = hostOrder(getValue63Text());
    mValues.value64 = hostOrder(getValue64Text());
    copyText(mValues.updateFolder, getUpdateFolder());
    copyText(mValues.systemName, getSystemName());
    copyText(mValues.text13, getText13());
    mValues.deviceTypeCode = getDeviceTypeCode();
    copyText(mValues.deviceType, getDeviceType());
    copyText(mValues.softwareVersion, getSoftwareVersion());
    copyText(mValues.buildDate, getBuildDate());
    copyText(mValues.text28, getText28());
    copyText(mValues.text29, getText29());
    copyText(mValues.text30, getText30());
    copyText(mValues.assetTag, getAssetTag());
    copyText(mValues.location, getLocation());
    mValues.value50 = getValue50();
}

void CRavelnetChassisDevice::reset() { CChassisInfoServices().resetFrame(); }

void CRavelnetChassisDevice::sleep(uint32_t milliseconds) { pause(milliseconds); }

void CRavelnetChassisDevice::setIPAddress(uint32_t address) { CIPConfig(0).saveIPAddress(ws::htonl(address)); }
void CRavelnetChassisDevice::setSubnetMask(uint32_t mask) { CIPConfig(0).saveSubnetMask(ws::htonl(mask)); }
void CRavelnetChassisDevice::setGateway(uint32_t gateway) { CIPConfig(0).saveGateway(ws::htonl(gateway)); }

void CRavelnetChassisDevice::setAssetTag(const char* text) { CChassisInfoServices().setAssetTag(text); }
void CRavelnetChassisDevice::setLocation(const char* text) { CChassisInfoServices().setLocation(text); }

void CRavelnetChassisDevice::identify(uint32_t) {
    std::printf("This is a network device\n");
    std::fflush(stdout);
}

const char* CRavelnetChassisDevice::getIPAddressText() {
    uint32_t v = 0;
    CChassisInfoServices().getFrameIpAddress(v);
    dotted(mTexts[kIPText], v);
    return mTexts[kIPText];
}

const char* CRavelnetChassisDevice::getSubnetMaskText() {
    uint32_t v = 0;
    CChassisInfoServices().getFrameSubnetMask(v);
    dotted(mTexts[kMaskText], v);
    return mTexts[kMaskText];
}

const char* CRavelnetChassisDevice::getGatewayText() {
    uint32_t v = 0;
    CChassisInfoServices().getFrameGateway(v);
    dotted(mTexts[kGatewayText], v);
    return mTexts[kGatewayText];
}

const char* CRavelnetChassisDevice::getAssetTag() {
    CChassisInfoServices().getAssetTag(mTexts[kAssetTag], sizeof mTexts[kAssetTag]);
    return mTexts[kAssetTag];
}

const char* CRavelnetChassisDevice::getLocation() {
    CChassisInfoServices().getLocation(mTexts[kLocation], sizeof mTexts[kLocation]);
    return mTexts[kLocation];
}
