// The frame both programs run: the generic frame with the services of the
// processing frame's platform (console capture, FTP, HTTP, telnet and the
// network configuration client) and their orderly stop.
#pragma once

#include "frame/VirtualFrame.h"

class CConsoleToLogTask;
class CTelnetServer;

class CServicesFrame : public CVirtualFrame {
public:
    CServicesFrame();
    ~CServicesFrame() override;
    // The screen driver's address from the environment, then the console
    // capture (once for the program).
    void startErrorLoggingSubsystem() override;
    // Ethernet "ether0", FTP, HTTP and telnet, then the network
    // configuration client whatever happened before.
    void startNetServices() override;
    // The services' stop: no new requests, the open ones ended with
    // bounded waits; false when one had not ended in time (it is reported).
    bool stopForExit() override { return stopServices(); }

    static CConsoleToLogTask* sConsoleToLogTask;

protected:
    bool stopServices();

    CTelnetServer* mTelnetServer = nullptr;
};
