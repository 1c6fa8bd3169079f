// The start-up tells the directory the multi-suite switch, which is true at
// every start. Tests of single-suite behaviour first put the directory back
// where it stood before (single-suite mode, the switch itself left on) and
// read the root's change flags once, so that nothing of the switch shows.
#pragma once

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace singlesuite {

// The switch's set through the root; what it printed goes to out.
inline uint32_t setSwitch(CSysResourceMgr& root, bool on, std::string& out) {
    CPISetData set(kPIDSuiteMultisuitesOn, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setBool(on);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CSystemConfig::deviceID();
    msg.mResolveTarget = 1;
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    testsupport::StdoutCapture capture;
    const uint32_t result = root.deliver(msg);
    out = capture.text();
    return result;
}

inline void switchOff(CSysResourceMgr& root) {
    {
        testsupport::StdoutCapture quiet;
        root.getSysDirectory()->setMultiSuites(false);
    }
    ASSERT_FALSE(root.getSysDirectory()->isMultiSuites());
    CFrameMsg query;
    query.mOpType = kIOCOpTypeNVDirtyQuery;
    query.mRouteLocal = 1;
    ASSERT_EQ(root.deliver(query), uint32_t(kIOCSuccess));
}

}  // namespace singlesuite
