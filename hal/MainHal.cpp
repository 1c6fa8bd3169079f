#include "hal/MainHal.h"

#include <new>

#include "frame/ReferenceStatus.h"

namespace {
CMainHal* gHal = nullptr;
}

bool CMainHal::sFailCreate = false;
bool CMainHal::sFailInit = false;

bool CMainHal::createInstance(int value) {
    if (gHal || sFailCreate) return false;
    gHal = new (std::nothrow) CMainHal(value);
    return gHal != nullptr;
}

CMainHal* CMainHal::getInstance() { return gHal; }

void CMainHal::resetInstance() {
    delete gHal;
    gHal = nullptr;
}

int CMainHal::halInit() { return sFailInit ? 0 : 1; }

void HalCalc::referenceChange(const CReferenceStatus* status) {
    if (!status) return;
    bool hd = status->mStandard >= 2;
    if (!mKnown || hd != mHD) {
        mHD = hd;
        mKnown = true;
        ++mReconfigurations;
    }
}
