#include "frame/CorvantaFrame.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "devices/serial/SerialChannels.h"
#include "frame/runtime/ConsoleToLog.h"
#include "frame/FtpService.h"
#include "frame/HttpServer.h"
#include "frame/runtime/MenuTree.h"
#include "frame/Ravelnet.h"
#include "frame/runtime/SystemDump.h"
#include "frame/TelnetServer.h"
#include "frame/runtime/Thread.h"
#include "frame/WebPages.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/StatusLeds.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/ListItems.h"
#include "nv/NVFile.h"
#include "platform/hwio.h"
#include "platform/rtos.h"
#include "platform/win32.h"

CConsoleToLogTask* CCorvantaFrame::sConsoleToLogTask = nullptr;
CMainHal* CCorvantaFrame::sHal = nullptr;

namespace {
void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}
}  // namespace

CCorvantaFrame::CCorvantaFrame() {
    mTelnetServer = new (std::nothrow) CTelnetServer();
    mStatusMonitor.setup(2050, this, static_cast<CMonitorCallback::Method>(&CCorvantaFrame::statusMonitor));
    addMonitorCallback(&mStatusMonitor);
    mVideoReferenceMonitor.setup(100, this,
                                 static_cast<CMonitorCallback::Method>(&CCorvantaFrame::videoReferenceMonitor));
    addMonitorCallback(&mVideoReferenceMonitor);

    mSlotTable.reset(new (std::nothrow) CSlotStatus[mChassisInfo.getNumSlots()]);

    CListItemFactory::getInstance();
    registerListItemPrototypes();

    mReferenceStatus = CReferenceStatus();
    if (sChassis) sChassis->setVideoStandard(mReferenceStatus);
}

// The program never destroys its frame; tests do, and must not leave its
// telnet service running.
CCorvantaFrame::~CCorvantaFrame() { delete mTelnetServer; }

void CCorvantaFrame::startErrorLoggingSubsystem() {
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

void CCorvantaFrame::startNetServices() {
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

namespace {
// Bounds of the stop's waits; the program's stop deadline covers the rest.
constexpr DWORD kWebConnectionsEndMs = 5000;
constexpr DWORD kSetDefTaskEndMs = 2000;
constexpr DWORD kImageStoreLoadEndMs = 2000;
constexpr DWORD kNvJobEndMs = 10000;
}  // namespace

bool CCorvantaFrame::stopForExit() {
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

    delete mStartupObject;
    mStartupObject = nullptr;
    if (!CFiMeSetDefIO::stopTask(kSetDefTaskEndMs)) {
        say("CCorvantaFrame::stopForExit: the SetDef task did not end");
        inOrder = false;
    }

    if (!CControlProcessorBoard::stopImageStoreLoader(kImageStoreLoadEndMs)) {
        say("CCorvantaFrame::stopForExit: the LoadImageStore task did not end");
        inOrder = false;
    }

    if (!nvFinishFileJobs(kNvJobEndMs)) {
        say("CCorvantaFrame::stopForExit: an NV file job did not end");
        inOrder = false;
    }
    return inOrder;
}

void CCorvantaFrame::startTheApplication() {
    CMainHal::createInstance(3);
    // E-MEM files name objects by their logical identifiers.
    setEMemLogicalDIDMapper([](uint32_t did, uint32_t& logical) {
        const ResourceMgr* resources = ResourceMgr::instance();
        return resources != nullptr && resources->mapToLogicalDID(did, logical);
    });
    // E-MEM messages (sublevel suite assignment) go through the resource manager.
    setEMemDeliverer([](CFrameMsg& msg) {
        ResourceMgr* resources = ResourceMgr::instance();
        return resources != nullptr ? resources->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    });
    // The video-standard tables honour the system's reference override.
    CVideoStandardTable::setOverrideQuery([] {
        const ResourceMgr* resources = ResourceMgr::instance();
        return resources != nullptr && resources->hasSystemFlag();
    });
    sHal = CMainHal::getInstance();
    if (!sHal) {
        say("CCorvantaFrame::startTheApplication: Could not create a Hal instance");
        return;
    }
    if (sHal->halInit() == 0) {
        say("CCorvantaFrame::startTheApplication: Unable to initialize the Hal");
        return;
    }
    hw::write16(cpuboard::kControl, static_cast<uint16_t>(hw::read16(cpuboard::kControl) | 0x0001));
    hw::write16(cpuboard::kControl, static_cast<uint16_t>(hw::read16(cpuboard::kControl) & ~0x0001));
    configureSerialChannels(sHal, cpuboard::kSerialController, cpuboard::kSerialControl, 0);

    mStartupObject = CStartupObject::create(0, sHal);
    if (!mStartupObject) {
        say("CCorvantaFrame::startTheApplication: Could not create the switcher application");
        return;
    }
    CReferenceStatus copy = mReferenceStatus;
    mStartupObject->getHalCalc()->setVideoStandard(copy);
    mStartupObject->startApplication();
    addDebugMenuItems(CMenuTree::instance());
}

CVirtualFrame* createFrameInstance() { return new (std::nothrow) CCorvantaFrame(); }
