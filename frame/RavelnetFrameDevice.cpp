#include "frame/RavelnetFrameDevice.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/settings.h"

namespace {

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

void copyText(char (&to)[ravelnet::kTextSize], const char* from) {
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// Update folder codes of the frame sizes 1 to 4; "000" for anything else.
const char* const kFrameSizeCodes[] = {"000", "150", "250", "350", "450"};

constexpr uint16_t kNVDrainEvent = 600;

}  // namespace

CRavelnetFrameDevice::CRavelnetFrameDevice(uint32_t index) : CRavelnetChassisDevice(index) {}

CRavelnetDevice* makeRavelnetFrameDevice(uint32_t index) { return new (std::nothrow) CRavelnetFrameDevice(index); }

uint32_t setFrameName(ResourceMgr& mgr, const char* name) {
    CDeviceID target(kDIDSystemConfig, 0, 0);
    CPISetData setData;
    setData.mPID = kPIDFrameName;
    setData.mDeviceID = target;
    setData.mSetCommand = kSetCmdAbs;
    setData.setString(name ? name : "");
    setData.mValueType = kParamTypeString;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mPID = kPIDFrameName;
    msg.mTargetDID = target;
    msg.mResolveTarget = 1;
    msg.mSetData = &setData;
    msg.mDataType = kMsgDataSetData;
    // The system configuration keeps the name in the chassis's EEPROM.
    return mgr.deliver(msg);
}

void CRavelnetFrameDevice::setSystemName(const char* name) {
    ResourceMgr* mgr = ResourceMgr::instance();
    if (!mgr) {
        say("CRavelnetFrameDevice::setSystemName: no application, frame name not changed\n");
        return;
    }
    uint32_t result = setFrameName(*mgr, name);
    if (result != kIOCSuccess) {
        std::printf("CRavelnetFrameDevice::setSystemName: frame name not changed (%s)\n", getIOCResultName(result));
        std::fflush(stdout);
    }
}

void CRavelnetFrameDevice::drainNV() {
    say(" Draining NV files.");
    ResourceMgr* mgr = ResourceMgr::instance();
    if (!mgr) {
        say("\nCRavelnetFrameDevice::drainNV: no application, nothing drained\n");
        return;
    }
    static const uint8_t kEventBytes[2] = {0xFF, 0xFF};
    CpiEventData event;
    event.mEventID = kNVDrainEvent;
    event.setData(kEventBytes, sizeof kEventBytes);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mPID = kNVDrainEvent;
    msg.mTargetFID = CFrameID();  // the root
    // The frame's own maintenance message: not subject to the access check.
    msg.mRouteLocal = 1;
    msg.mEventData = &event;
    msg.mDataType = kMsgDataEventData;
    uint32_t result = mgr->deliver(msg);
    if (result != kIOCSuccess && result != kIOCEventSuccess) {
        std::printf("\nCRavelnetFrameDevice::drainNV: drain not started (%s)\n", getIOCResultName(result));
        std::fflush(stdout);
        return;
    }
    // The application may never answer: the wait is bounded.
    long seconds = platform::settings::getInt("ravelnet_drain_timeout");
    for (long waited = 0; !mgr->isNVDrained(); ++waited) {
        if (waited >= seconds) {
            say("\nCRavelnetFrameDevice::drainNV: NV drain not confirmed in time\n");
            return;
        }
        say(".");
        pause(1000);
    }
    say("\n");
}

const char* CRavelnetFrameDevice::getSystemName() {
    CChassisInfoServices().getSystemName(mTexts[kSystemName], sizeof mTexts[kSystemName]);
    return mTexts[kSystemName];
}

const char* CRavelnetFrameDevice::getUpdateFolder() {
    char name[ravelnet::kTextSize - 32];  // room for the folder's fixed parts
    CChassisInfoServices().getSystemName(name, sizeof name);
    ResourceMgr* mgr = ResourceMgr::instance();
    int size = mgr ? mgr->getFrameSize() : 0;
    const char* code = size >= 1 && size <= 4 ? kFrameSizeCodes[size] : kFrameSizeCodes[0];
    std::snprintf(mTexts[kUpdateFolder], sizeof mTexts[kUpdateFolder], "Switcher\\Solvane\\%s\\Frame\\%s", name, code);
    return mTexts[kUpdateFolder];
}

const char* CRavelnetFrameDevice::getSoftwareVersion() {
    ResourceMgr* mgr = ResourceMgr::instance();
    copyText(mTexts[kVersion], mgr ? mgr->getSoftwareVersion().c_str() : "");
    return mTexts[kVersion];
}

void CRavelnetFrameDevice::loadSoftware(uint32_t senderAddress, const char* fileName, uint32_t) {
    mUpdate.reset(new SoftwareUpdate());
    mUpdate->LoadSoftware(senderAddress, fileName);
}

int CRavelnetFrameDevice::softwareStatus() {
    if (!mUpdate) return 0;
    int progress = mUpdate->getProgress();
    if (progress >= 100) mUpdate.reset();
    return progress;
}
