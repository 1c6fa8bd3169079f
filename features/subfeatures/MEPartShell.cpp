#include "features/subfeatures/MEPartShell.h"

uint32_t CMEPartShell::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeIOCReadySet:
    case kIOCOpTypeAspectRatioChange:
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}
