#include "frame/ServicesFrame.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame/FtpService.h"
#include "frame/HttpServer.h"
#include "frame/Ravelnet.h"
#include "frame/TelnetServer.h"
#include "frame/WebPages.h"
#include "frame/runtime/ConsoleToLog.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/SystemDump.h"
#include "frame/runtime/Thread.h"
#include "platform/rtos.h"
#include "platform/win32.h"

CConsoleToLogTask* CServicesFrame::sConsoleToLogTask = nullptr;

namespace {
void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Bound of the stop's wait for the web pages; the program's stop deadline
// covers the rest.
constexpr DWORD kWebConnectionsEndMs = 5000;
}  // namespace

CServicesFrame::CServicesFrame() { mTelnetServer = new (std::nothrow) CTelnetServer(); }

// The program never destroys its frame; tests do, and must not leave its
// telnet service running.
CServicesFrame::~CServicesFrame() { delete mTelnetServer; }

void CServicesFrame::startErrorLoggingSubsystem() {
    // Room for 32 characters and the terminator; a longer value answers the
    // size it needs, terminator included.
    char value[33];
    DWORD len = GetEnvironmentVariableA("scWriteConsoleOperation", value, sizeof value);
    if (len > 32) {
        std::printf("Environment variable for scWriteConsoleOperation() too big (%d)\n", static_cast<int>(len - 1));
    } else if (len <= 2) {
        std::printf("Environment variable for scWriteConsoleOperation() not found\n");
    } else {
        // Kept and shown only: what is called is the platform's capture.
        uintptr_t address = static_cast<uintptr_t>(std::strtoul(value, nullptr, 16));
        setScreenDriverRoutine(address);
        std::printf("scWriteConsoleOperation() address for Solvane: 0x%08lx\n", static_cast<unsigned long>(address));
    }
    std::fflush(stdout);
    if (!sConsoleToLogTask) {
        sConsoleToLogTask = new (std::nothrow) CConsoleToLogTask();
        if (sConsoleToLogTask) sConsoleToLogTask->start();
    }
}

void CServicesFrame::startNetServices() {
    ETS_DEVICE_HANDLE dev = EtsTCPGetDeviceHandle("ether0");
    if (dev) {
        ETS_DEVICE_STATUS status{};
        status.size = 16;
        if (EtsTCPGetDeviceStatus(dev, &status) != 0 || status.isUp == 0) {
            say("CCorvantaFrame::startNetServices: Ethernet Interface not started properly");
        } else {
            if (startFtpServer() != 0) say("CCorvantaFrame::startNetServices: Unable to start the FTP server");
            installWebPages();
            if (StartWebServer(0) == 0) say("CCorvantaFrame::startNetServices: Can't initialize the HTTP server");
            if (mTelnetServer) {
                if (mTelnetServer->initialize())
                    mTelnetServer->start();
                else
                    say("CCorvantaFrame::startNetServices: Can't initialize the Telnet server");
            }
        }
    }
    startNetworkConfigClient();
}

bool CServicesFrame::stopServices() {
    bool inOrder = true;
    stopNetworkConfigClient();
    delete mTelnetServer;
    mTelnetServer = nullptr;
    StopWebServer(1);
    // A page being written may still read the application.
    for (DWORD waited = 0; activeWebConnections() > 0; waited += 10) {
        if (waited >= kWebConnectionsEndMs) {
            say("CCorvantaFrame::stopForExit: HTTP connections still open");
            inOrder = false;
            break;
        }
        Sleep(10);
    }
    FtpStopServer();
    // The local console spends its life waiting for input: it is ended at
    // that wait.
    if (CTask* console = getConsoleMenuTask()) console->kill();
    return inOrder;
}
