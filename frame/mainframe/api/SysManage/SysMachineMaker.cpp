#include "frame/mainframe/api/SysManage/SysMachineMaker.h"

#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"

namespace {

class CSysMachineMaker : public CSourceMachineMaker {
public:
    CSourceMachineBase* make(const Request& r) override {
        if (r.protocol != COstrelaClient::kProtocolType) return nullptr;
        return new COstrelaClient(r.owner, r.interfaceNumber, r.deviceName, r.serverAddress);
    }
};

CSysMachineMaker sMaker;

}  // namespace

void installSysMachineMaker() { CLogicalSrcMachine::setMachineMaker(&sMaker); }
