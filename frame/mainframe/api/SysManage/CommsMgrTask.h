// The comms manager: one per program, holding the two suites'
// communications hubs. It turns each panel's connect request into a panel
// link of its own: a port pair, a CPID and suite from the resource manager,
// a pooled connection on the suite's scheduler, and the reply naming the
// port. It has no thread: makeConnection runs on the connection monitor's.
#pragma once

#include <cstdint>

class CPanelCPIDSource;
class CRDPRequestConn;
class CSuiteComm;
class CpiConnectData;

class CCommsMgrTask {
public:
    // Largest connect reply, header included.
    static constexpr uint32_t kMaxReply = 1024;
    // The last even port whose pair (it and the next) fits 16 bits.
    static constexpr uint16_t kLastPanelPort = 65534;

    // Creates the singleton; false (nothing made) without a resource
    // manager, when it exists already or cannot be allocated. The ports come
    // from the settings panel_connect_port_1, panel_connect_port_2 and
    // panel_first_port.
    static bool createInstance(CPanelCPIDSource* resourceMgr);
    static CCommsMgrTask* instance();
    // Stops the servers and deletes the singleton (its owner's teardown).
    static void destroyInstance();

    virtual ~CCommsMgrTask();
    virtual void disconnect();

    // Suite index 0 or 1, a hub that exists; others are refused with a line.
    void setSuiteComm(int suite, CSuiteComm* hub);
    CSuiteComm* getSuiteComm(int suite) const { return suite == 0 || suite == 1 ? mHubs[suite] : nullptr; }

    // The connect servers on both connect ports; the result of the second.
    // The sockets layer is started for them (and ended with the manager).
    bool startServers();
    bool areServersStarted() const { return mServersStarted; }

    // A panel's request, on the monitor's thread: true when the panel got
    // its reply and the monitor should wait for its acknowledgement.
    bool makeConnection(CpiConnectData* request, CRDPRequestConn* connection);

    // The next panel port; counted for every request, whatever becomes of
    // it. 0 when no pair is free.
    uint16_t takePanelPort();
    // The port rule: from next on, in steps of 2 up to kLastPanelPort and
    // then from first again, the first even port whose pair is none of the
    // connect ports' pairs and not live; next moves past it. 0 (next
    // unchanged) when every pair is taken.
    static uint16_t nextFreePort(uint16_t& next, uint16_t first, const uint16_t connectPorts[2],
                                 bool (*live)(uint16_t port));

    uint16_t getConnectPort(int index) const { return mConnectPorts[index == 1 ? 1 : 0]; }
    uint16_t getFirstPanelPort() const { return mFirstPort; }

    CCommsMgrTask(const CCommsMgrTask&) = delete;
    CCommsMgrTask& operator=(const CCommsMgrTask&) = delete;

private:
    explicit CCommsMgrTask(CPanelCPIDSource* resourceMgr);
    // Gives the CPID back (0xFFFF: none yet) and reports why the request
    // stops here (null: reported already); false.
    bool refuse(uint16_t cpid, const char* why);

    CPanelCPIDSource* mResourceMgr;
    uint16_t mConnectPorts[2];
    uint16_t mFirstPort;
    uint16_t mNextPort;  // only the monitor's thread
    CSuiteComm* mHubs[2] = {nullptr, nullptr};
    bool mServersStarted = false;
    bool mWinsockStarted = false;  // its own use of the sockets layer
};
