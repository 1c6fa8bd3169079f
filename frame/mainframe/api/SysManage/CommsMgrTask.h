// The connection manager: one per program, holding the two suites'
// communications hubs.
#pragma once

#include <cstdint>

class CSuiteComm;
class CSysResourceMgr;

class CCommsMgrTask {
public:
    // Creates the singleton on the first call; null when it cannot be
    // allocated.
    static CCommsMgrTask* createInstance(CSysResourceMgr* resourceMgr);
    static CCommsMgrTask* instance();
    // Deletes the singleton (its owner's teardown).
    static void destroyInstance();

    // Suite index 0 or 1; others are ignored.
    void setSuiteComm(int suite, CSuiteComm* hub);
    CSuiteComm* getSuiteComm(int suite) const { return suite == 0 || suite == 1 ? mHubs[suite] : nullptr; }
    // The connection servers on connect ports 5000 and 5002. The panel
    // link is not built yet: nothing listens, and the request is kept.
    void startConnectionServers() { mServersStarted = true; }
    bool areConnectionServersStarted() const { return mServersStarted; }
    static constexpr uint16_t kConnectPorts[2] = {5000, 5002};

private:
    CCommsMgrTask() = default;
    CSuiteComm* mHubs[2] = {nullptr, nullptr};
    bool mServersStarted = false;
};
