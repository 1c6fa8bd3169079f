// Any bytes as a subscription or unsubscription payload: read by the panel
// data reader, handed to the issue manager (subscribe, one-shot, cancel,
// unsubscribe by the payload's own action and list selector) over a fake
// object access, one cycle run into a connection that takes everything;
// and the same bytes as an issue message's payload read in.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"
#include "fuzz/QuietReports.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PIIssueData.h"
#include "nv/PISubscriptionData.h"

namespace {

// Parameters for PIDs 1 to 64 on every device whose low byte is below 4.
struct FakeAccess : ObjMapBase {
    std::map<uint32_t, std::unique_ptr<CParamUInt16>> params;
    CParam* getAppParamObject(uint16_t pid, uint32_t did, uint32_t) override {
        if (pid == 0 || pid > 64 || (did & 0xFF) >= 4) return nullptr;
        std::unique_ptr<CParamUInt16>& p = params[uint32_t(pid) << 8 | (did & 0xFF)];
        if (!p) p.reset(new CParamUInt16(pid, false, pid, 0, 65535));
        return p.get();
    }
};

struct TakingConn : CRDPConn {
    TakingConn() : CRDPConn(true) {}
    int write(const void* payload, int length) override {
        if (!payload || length <= 0 || length > CIssueMgr::kPacketSize) std::abort();
        return length;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static FakeAccess access;
    static TakingConn connection;
    if (size > 1500) return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    CIssueMgr manager(0, &access);
    CpiSubscriptionData request;
    request.streamDataIn(data, length);
    CpiUnsubscribeData unsubscribe;
    unsubscribe.streamDataIn(data, length);
    manager.queueSubscribeRequest(&connection, &request);
    manager.queueIssueRequest(&connection, &request);
    manager.HandleSubs();
    manager.GenIssues();
    manager.unsubscribeItems(&connection, &unsubscribe);
    manager.forceIssueAll(&connection);
    manager.GenIssues();
    manager.cancelSubscription(&connection, &unsubscribe);
    manager.cancelAllSubscriptions(&connection);
    if (manager.getActiveCount() != 0 || manager.getParkedCount() != 0) std::abort();
    CpiIssueData issue;
    const uint32_t read = issue.streamDataIn(data, length);
    if (read != 0 && read != issue.getPayloadSize()) std::abort();
    return 0;
}
