// Any bytes as the payload of one datagram read on a connect port: the
// receiver's type test and request reader, then the comms manager's
// handling with a resource manager that gives a CPID to every request and
// suites without hubs. Every CPID given must come back.
#include <cstdint>
#include <cstdlib>

#include "fuzz/QuietReports.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/ConnectMonitorTask.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PIConnectData.h"

namespace {

struct StubSource : CPanelCPIDSource {
    long given = 0;
    long back = 0;
    uint16_t getCPID(uint32_t address, uint32_t& suite, const char*) override {
        suite = address & 3;  // 0 and 1 have no hub, 2 and 3 are no suite
        ++given;
        return 10;
    }
    bool connectionClosed(uint16_t) override {
        ++back;
        return true;
    }
};

ws::sockaddr_in address(uint32_t host, uint16_t port) {
    ws::sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    a.sin_addr.s_addr = ws::htonl(host);
    a.sin_port = ws::htons(port);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static StubSource source;
    static CCommsMgrTask* manager = [] {
        CCommsMgrTask::createInstance(&source);
        return CCommsMgrTask::instance();
    }();
    static CRDPRequestConn connection(5000);
    if (size > static_cast<size_t>(CConnectRecvTask::kMaxMessage)) return 0;
    const ws::sockaddr_in sender = address(0x7F000002u + (size & 3), 6000);
    const ws::sockaddr_in local = address(0x7F000001u, 5000);
    CpiConnectData* request = CConnectRecvTask::takeRequest(data, static_cast<int>(size), sender, local);
    if (!request) return 0;
    if (manager->makeConnection(request, &connection)) std::abort();  // no hub: never a connection
    delete request;
    if (source.given != source.back) std::abort();
    return 0;
}
