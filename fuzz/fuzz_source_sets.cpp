// Panel sets into the system configuration: any bytes read by the set-data
// reader and delivered as an op-3 message to a built configuration. The
// sources keep their values in their ranges: names of at most 30
// characters, inputs in their source's range, input types 0 to 8, machines
// 0 to 38, machine modes 0 to 6 and printable destination names.
#include <cstdint>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "config/SystemConfig.h"
#include "fuzz/QuietReports.h"
#include "fuzz/TempDrive.h"
#include "nv/PISetData.h"

namespace {

// The tree's answer to whatever the configuration sends.
class CAnsweringRouter : public CMsgDeliveryIface {
public:
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
};

bool iocReady() { return true; }

void check(CSystemConfig& config) {
    for (uint16_t n = 1; n <= CSources::kNumSources; ++n) {
        CSources& source = *config.getSource(n);
        const uint16_t max = source.isExternal() ? 96 : 147;
        const uint16_t video = source.getVideoInput(&config), key = source.getKeyInput(&config);
        CSourceInputType& type = source.getSourceInputType();
        CMachineControlType& machine = type.getMachineControlType();
        bool ok = source.getSourceNameParam().get().size() <= CSources::kMaxNameLength;
        ok = ok && video >= 1 && video <= max && key >= 1 && key <= max;
        ok = ok && type.getInputType() >= 0 && type.getInputType() <= 8;
        ok = ok && machine.getMachineIDParam().get() <= 38;
        ok = ok && machine.getMachineControlParam().get() >= 0 && machine.getMachineControlParam().get() <= 6;
        ok = ok && CRouterType::isPrintableName(type.getRouterType().getDestinationName());
        if (!ok) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string drive = makeTempDrive("source-sets");
    (void)drive;
    quietConsoleLines();
    static CAnsweringRouter router;
    static CSystemConfig* config = [] {
        CSystemConfig* c = new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49));
        c->setRouter(&router);
        c->setIOCReadyQuery(&iocReady);
        return c;
    }();
    CPISetData set;
    set.streamDataIn(data, uint32_t(size));
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = set.getDeviceID();
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    config->processMsg(msg);
    check(*config);
    return 0;
}
