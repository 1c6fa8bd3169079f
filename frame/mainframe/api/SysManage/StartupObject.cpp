#include "frame/mainframe/api/SysManage/StartupObject.h"

#include <iostream>
#include <memory>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/ImageStoreLink.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"

bool CStartupObject::sFailCreate = false;

CStartupObject* CStartupObject::create(int value, CMainHal* hal) {
    if (sFailCreate) return nullptr;
    return new (std::nothrow) CStartupObject(value, hal);
}

CStartupObject::CStartupObject(int, CMainHal* hal)
    : mStartHandshake(60), mReadyHandshake(60), mHal(hal), mResourceMgr(new CSysResourceMgr(&mReadyHandshake)) {
    mHalCalc.reset(new HalCalc(mResourceMgr.get(), mHal));
    std::cout << "creating FieldRateTask.\n" << std::flush;
    mFieldTask.reset(new CFieldRateTask());
    mFieldTask->init(mHal, mHalCalc.get(), mResourceMgr.get());
}

CStartupObject::~CStartupObject() {
    if (mFieldTask && mFieldTask->isRunning()) {
        // The handshake lives on its own: a task that confirms late must find it.
        auto* stop = new CTaskHandshake();
        mFieldTask->stopWithHandshake(stop);
        // The task's thread uses the task, the tree and the model until it
        // leaves run: a stuck one keeps them, and the stop goes on.
        if (mFieldTask->joinOrReport(mFieldTask->getStopTimeout())) {
            delete stop;
        } else {
            // The file tasks end all the same (a last save would meet the
            // stuck task's locks), so nothing runs on into the exit.
            if (CFileOpsManager* files = mResourceMgr ? mResourceMgr->getFileOpsManager() : nullptr)
                files->stopTasks(false);
            keepForStuckThread(std::shared_ptr<CTaskHandshake>(stop));
            keepForStuckThread(std::move(mFieldTask));
            keepForStuckThread(std::move(mHalCalc));
            keepForStuckThread(std::move(mResourceMgr));
            return;
        }
    }
    mFieldTask.reset();
    // The calculation calls the resource manager back: it goes first.
    mHalCalc.reset();
    mResourceMgr.reset();
}

void CStartupObject::startApplication() {
    mReadyHandshake.mTimeout = INFINITE;
    mReadyHandshake.mEvent.wait(INFINITE);
    mResourceMgr->startSystem();
    // The image-store link is made (and set up, when the board was bound)
    // here rather than in the field task's first field.
    CImageStoreLink::instance();
    mStartHandshake.mEvent.reset();
    mStartHandshake.mDone = false;
    mFieldTask->startWithHandshake(&mStartHandshake);
    if (mStartHandshake.mEvent.wait(mStartHandshake.mTimeout))
        std::cout << "Field rate task has started.\n" << std::flush;
    else
        std::cout << "Field rate task could not be started.\n" << std::flush;
}

namespace {

struct ReentrySide {
    const char* heading;
    uint32_t source;
};

const ReentrySide kReentrySides[] = {
    {"M/E 1A:\n", 97},  {"M/E 1B:\n", 99},  {"M/E 2A:\n", 103}, {"M/E 2B:\n", 105},
    {"M/E 3A:\n", 109}, {"M/E 3B:\n", 111}, {"M/E 4A:\n", 115}, {"M/E 4B:\n", 117},
};

}  // namespace

void CStartupObject::dumpMEReentries() {
    ResourceMgr* router = ResourceMgr::instance();
    if (!router) return;
    for (const ReentrySide& side : kReentrySides) {
        std::cout << side.heading << std::flush;
        SourceConfigAccess(router).requestKeyReport(side.source);
    }
    std::cout << std::flush;
}
