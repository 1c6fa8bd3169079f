/*
 * Turns a panel's connect request into a running link and a reply that carries its port number.
 * makeConnection gathers what the link needs in a fixed order: port, CPID, suite hub, pooled
 * connection, started link, reply. A failure before the link exists goes through refuse, which
 * returns the CPID; after that the link holds the CPID and is torn down instead. One instance
 * hangs on a file-level pointer, and its destructor undoes things in dependency order: servers,
 * then links, then sockets.
 */
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"

#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "frame/runtime/ReportFacility.h"
#include "frame/mainframe/api/SysManage/CPLConnection.h"
#include "frame/mainframe/api/SysManage/ConnectMonitorTask.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "nv/PIConnectData.h"
#include "platform/settings.h"

namespace {

CCommsMgrTask* sCommsMgr = nullptr;

// An even port whose pair fits 16 bits, from a setting; its default when
// the value is not one.
uint16_t portSetting(const char* key, uint16_t fallback) {
    // The range is checked on the long, before the cast: 70000 would otherwise shrink to 4464 and
    // pass as an even port. 65535 is refused too, since its pair would need port 65536.
    const long value = platform::settings::getInt(key);
    if (value >= 2 && value <= CCommsMgrTask::kLastPanelPort && value % 2 == 0) return static_cast<uint16_t>(value);
    std::printf("CCommsMgrTask: setting %s (%ld) is not an even port from 2 to %d; %d is used\n", key, value,
                CCommsMgrTask::kLastPanelPort, fallback);
    std::fflush(stdout);
    return fallback;
}

}  // namespace

// mNextPort copies mFirstPort, so it must stay declared after it in the class: members are
// initialised in declaration order, not in the order of this list.
CCommsMgrTask::CCommsMgrTask(CPanelCPIDSource* resourceMgr)
    : mResourceMgr(resourceMgr),
      mConnectPorts{portSetting("panel_connect_port_1", 5000), portSetting("panel_connect_port_2", 5002)},
      mFirstPort(portSetting("panel_first_port", 5004)),
      mNextPort(mFirstPort) {}

CCommsMgrTask::~CCommsMgrTask() {
    // The servers go first because the monitor's thread runs makeConnection on this object and
    // could still be adding a link while the links are being torn down.
    if (mServersStarted) CConnectMonitorTask::stopServers();
    // The links it made go before its use of the sockets ends.
    if (mResourceMgr && !CCPLConnection::tearDownAll(mResourceMgr, 2 * CCPLConnection::kBufferWaitMs))
        std::cout << "ERROR: CCommsMgrTask: panel connections still in use at the end" << std::endl;
    // Only a WSAStartup that succeeded is paired with a cleanup, because Winsock counts the two
    // against each other for the whole process.
    if (mWinsockStarted) ws::WSACleanup();
}

bool CCommsMgrTask::createInstance(CPanelCPIDSource* resourceMgr) {
    if (!resourceMgr) {
        std::printf("CCommsMgrTask::createInstance(): sys resource mgr argument is zero!\n");
        std::fflush(stdout);
        return false;
    }
    if (sCommsMgr) return false;
    sCommsMgr = new (std::nothrow) CCommsMgrTask(resourceMgr);
    if (!sCommsMgr) {
        std::printf("CCommsMgrTask::createInstance(): cannot create an instance of this class!\n");
        std::fflush(stdout);
        return false;
    }
    return true;
}

CCommsMgrTask* CCommsMgrTask::instance() { return sCommsMgr; }

void CCommsMgrTask::destroyInstance() {
    // The pointer is cleared only after the destructor has run, so instance() still returns the
    // object while its servers are stopping.
    delete sCommsMgr;
    sCommsMgr = nullptr;
}

void CCommsMgrTask::disconnect() { std::cout << "CCommsMgrTask::disconnect: Should not be called" << std::endl; }

void CCommsMgrTask::setSuiteComm(int suite, CSuiteComm* hub) {
    if (!hub) {
        std::cout << "CCommsMgrTask::setSuiteComm(): suite comm pointer is zero!" << std::endl;
        return;
    }
    if (suite != 0 && suite != 1) {
        std::cout << "CCommsMgrTask::setSuiteComm(): suite ID (" << suite << ") is out-of-range!" << std::endl;
        return;
    }
    // The hub is borrowed: the destructor does not delete it, so it has to outlive the manager. A
    // second call for the same suite replaces the first hub.
    mHubs[suite] = hub;
}

bool CCommsMgrTask::startServers() {
    if (!mWinsockStarted) {
        ws::WSADATA data;
        mWinsockStarted = ws::WSAStartup(ws::MAKEWORD(1, 1), &data) == 0;
        if (!mWinsockStarted) std::cout << "CCommsMgrTask::startServers(): WSAStartup failed" << std::endl;
    }
    // Set before either server is tried, so that the destructor also stops what a partly failed
    // start left behind.
    mServersStarted = true;
    CConnectMonitorTask::startServer(this, mConnectPorts[0]);
    return CConnectMonitorTask::startServer(this, mConnectPorts[1]);
}

// Example with first 5004 and connect ports 5000 and 5002: next 5004 returns 5004 and leaves 5006
// in next. When next is 65534 and free, that port is returned and next goes back to 5004.
uint16_t CCommsMgrTask::nextFreePort(uint16_t& next, uint16_t first, const uint16_t connectPorts[2],
                                     bool (*live)(uint16_t)) {
    auto clashes = [&](uint32_t port) {
        // Two pairs overlap when their first ports differ by one at most. With a connect port of
        // 5003, for instance, 5002 clashes through its second port and 5004 through the pair's
        // second port.
        for (int i = 0; i < 2; ++i)
            if (port == connectPorts[i] || port + 1 == connectPorts[i] || port == connectPorts[i] + 1u) return true;
        // Port 0 counts as taken because 0 is the result for no free pair. A null live skips the
        // in-use test.
        return port == 0 || (live && live(static_cast<uint16_t>(port)));
    };
    // Held in 32 bits so that 65534 + 2 gives 65536, which the range check catches; in 16 bits it
    // would wrap to 0.
    uint32_t port = next;
    // Every even port from first to the last is looked at once at most.
    for (uint32_t tries = (kLastPanelPort - first) / 2 + 1; tries > 0; --tries) {
        if (port > kLastPanelPort || port < first) port = first;
        if (!clashes(port)) {
            const uint32_t after = port + 2;
            next = static_cast<uint16_t>(after > kLastPanelPort ? first : after);
            return static_cast<uint16_t>(port);
        }
        port += 2;
    }
    return 0;
}

uint16_t CCommsMgrTask::takePanelPort() {
    return nextFreePort(mNextPort, mFirstPort, mConnectPorts, CCPLConnection::isPortInUse);
}

// Meant for the steps before a link exists. Once createConnection has succeeded the link returns
// the CPID, and calling this as well would return it twice.
bool CCommsMgrTask::refuse(uint16_t cpid, const char* why) {
    if (why) gGlobalReportFacility->report(kReportError, "CCommsMgrTask::makeConnection: %s", why);
    if (cpid != 0xFFFF && mResourceMgr) mResourceMgr->connectionClosed(cpid);
    return false;
}

bool CCommsMgrTask::makeConnection(CpiConnectData* request, CRDPRequestConn* connection) {
    if (!request) return refuse(0xFFFF, "connect msg pointer is zero!");
    if (!connection) return refuse(0xFFFF, "connection monitor pointer is zero!");
    const std::string name = request->getName();
    const ws::sockaddr_in peer = request->mSender;
    char dotted[16];
    gGlobalReportFacility->report(kReportInfo, ">>> Connect request received from %s (IP:%s Port:%d)", name.c_str(),
                                  rdpDotted(peer, dotted), ws::ntohs(peer.sin_port));
    // Counted before any check: a refused request uses up its port too.
    const uint16_t port = takePanelPort();
    if (port == 0) return refuse(0xFFFF, "No free panel port");
    uint32_t suite = 0;
    const uint16_t cpid =
        mResourceMgr ? mResourceMgr->getCPID(ws::ntohl(peer.sin_addr.s_addr), suite, name.c_str()) : uint16_t(0xFFFF);
    if (cpid == 0xFFFF) return refuse(0xFFFF, "Can't retrieve a CPID");
    // The index test comes before the array access, as mHubs has two entries; a larger suite ends
    // in the same refusal as a hub that was not set.
    CSuiteComm* hub = suite <= 1 ? mHubs[suite] : nullptr;
    if (!hub) return refuse(cpid, "SuiteComm instance unassigned");
    // From here on the connection gives the CPID back when it goes.
    CCPLConnection* link = CCPLConnection::createConnection(mResourceMgr, hub->getScheduler(), cpid, name.c_str());
    if (!link) return refuse(cpid, nullptr);  // the pool has said why
    // Named before the link starts, because an acknowledgement that arrives while no CPID is
    // awaited is dropped and the monitor would then sit out its whole wait.
    CConnectMonitorTask::expectConnectAck(cpid);
    if (!link->startConnection(&peer, port)) {
        // A start that failed returns the connection itself, but not on
        // every path.
        if (link->isInUse()) link->tearDownConnection();
        return false;
    }
    gGlobalReportFacility->report(kReportInfo, "New connection for %s is assigned port %d", name.c_str(), port);
    CpiConnectData reply(CpiConnectData::kRequestReply, port);
    // The extra byte sends the name's terminating zero with it.
    reply.setBlock(reinterpret_cast<const uint8_t*>(name.c_str()), static_cast<uint32_t>(name.size() + 1));
    // Checked before streaming, as the reply goes into a fixed buffer of kMaxReply bytes on the
    // stack.
    if (reply.getTotalSize() > kMaxReply) {
        link->tearDownConnection();
        return false;
    }
    uint8_t wire[kMaxReply];
    const uint32_t size = reply.streamOut(wire, sizeof wire);
    connection->setDestinationInetAddr(&peer);
    // An empty stream or a failed write leaves the panel without its port number, so the link is
    // dropped. The false result also lets the monitor go on without waiting for an
    // acknowledgement.
    if (size > 0 && connection->write(wire, static_cast<int>(size)) > 0) return true;
    gGlobalReportFacility->report(kReportError, "Error sending the connect reply to %s", name.c_str());
    link->tearDownConnection();
    return false;
}
