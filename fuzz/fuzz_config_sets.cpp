// Panel sets and events of the system configuration: any bytes as the
// value of a set of one of its serial settings (the P-Bus II port settings,
// the port number of a device) and as the data of events 117 and 160 for
// the peripheral set-up, which holds its source machines.
#include <cstdint>
#include <cstring>
#include <memory>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SystemConfig.h"
#include "fuzz/QuietReports.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

CSystemConfig& config() {
    static CSystemConfig* made = [] {
        return new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49));
    }();
    return *made;
}

const uint16_t kPIDs[] = {kPIDSerialPortBaudrate, kPIDSerialPortParity, kPIDSerialPortDatabits,
                          kPIDSerialPortStopbits, kPIDSerialPortDirection, kPIDSerialPortNum};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietConsoleLines();
    CSystemConfig& c = config();
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    if (mode & 1) {
        // An event from the panel: the set-up is the configuration's event
        // object.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetEventObject;
        msg.mTargetDID = CSystemConfig::deviceID();
        if (c.processMsg(msg) != kIOCSuccess || !msg.mResultEvent) __builtin_trap();
        CpiEventData event(uint16_t((mode & 2) ? CPeripheralSetup::kEventExtDevEnable
                                               : CPeripheralSetup::kEventAllExtDevEnable),
                           CSystemConfig::deviceID());
        event.setData(rest, restSize);
        event.mControlPoint = mode >> 2;
        msg.mResultEvent->enjoyEvent(&event);
        return 0;
    }
    // A set: PID, target (a P-Bus II port or a source machine), command and
    // the value's bytes.
    const uint16_t pid = kPIDs[(mode >> 1) % (sizeof kPIDs / sizeof kPIDs[0])];
    const uint32_t target = (mode & 0x80) ? ((64u << 24) | (uint32_t(rest[0] % 40) << 4) | 8u)
                                          : ((124u << 24) | uint32_t(rest[0] % 9));
    const uint32_t commands[] = {kSetCmdAbs, kSetCmdRel, kSetCmdDetent, kSetCmdFactoryDefault, kSetCmdToggle};
    CPISetData set(pid, target, commands[(mode >> 4) % 5], true);
    int16_t value = 0;
    std::memcpy(&value, rest, restSize >= 3 ? 2 : 0);
    if (restSize >= 3) set.setInt16(value);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CDeviceID(target);
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    c.processMsg(msg);
    // Whatever came, the settings stay in their ranges.
    for (int channel = 2; channel <= 9; ++channel) {
        const CSerialPortParams& p = *c.getPBus2PortParams(channel);
        if (p.getBaudrate() > 7 || p.getParity() > 2 || p.getDatabits() > 3 || p.getStopbits() > 2 ||
            p.getDirection() > 1)
            __builtin_trap();
    }
    return 0;
}
