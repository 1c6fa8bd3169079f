#include "frame/CorvantaFrame.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "devices/serial/SerialChannels.h"
#include "frame/DebugMenus.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/SystemDump.h"
#include "frame/runtime/Thread.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/StatusLeds.h"
#include "frame/mainframe/api/SysManage/ApplicationHooks.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/ListItems.h"
#include "nv/NVFile.h"
#include "platform/hwio.h"
#include "platform/rtos.h"
#include "platform/win32.h"

CMainHal* CCorvantaFrame::sHal = nullptr;

namespace {
void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}
}  // namespace

CCorvantaFrame::CCorvantaFrame() {
    // The chassis's Debug pages reach this program's application.
    installChassisPageLinks();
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

CCorvantaFrame::~CCorvantaFrame() {}

namespace {
// Bounds of the stop's waits; the program's stop deadline covers the rest.
constexpr DWORD kSetDefTaskEndMs = 2000;
constexpr DWORD kImageStoreLoadEndMs = 2000;
constexpr DWORD kNvJobEndMs = 10000;
}  // namespace

bool CCorvantaFrame::stopForExit() {
    bool inOrder = stopServices();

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
    installApplicationHooks();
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

CVirtualFrame* createCorvantaFrame() { return new (std::nothrow) CCorvantaFrame(); }
