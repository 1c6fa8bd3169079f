#include "frame/mainframe/api/SysManage/SysMachineMaker.h"

#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"

namespace {

class CSysMachineMaker : public CSourceMachineMaker {
public:
    CSourceMachineBase* make(const Request& r) override {
        if (r.protocol != COstrelaClient::kProtocolType) return nullptr;
        // A client without a channel name is the master, which the
        // application makes once for itself: a device name never makes one.
        if (r.deviceName.empty()) return nullptr;
        return new COstrelaClient(r.owner, r.interfaceNumber, r.deviceName, r.serverAddress);
    }
};

CSysMachineMaker sMaker;

}  // namespace

void installSysMachineMaker() { CLogicalSrcMachine::setMachineMaker(&sMaker); }
