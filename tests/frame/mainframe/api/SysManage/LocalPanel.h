// The frame's own panel: a connection from 127.0.0.1, the node a fresh frame
// knows (suite 1, surface A), logged in as EIC so that configuration sets
// reach the tree. Panel messages are checked against their control point's
// view, so tests that set through the hub send them as this panel.
#pragma once

#include <cstdint>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "tests/support/TestSupport.h"

namespace localpanel {

constexpr uint32_t kAddress = 0x7F000001u;
constexpr uint16_t kEventEICLogin = 1206;

inline int16_t connectAsEIC(CSysResourceMgr& root) {
    testsupport::StdoutCapture quiet;
    uint32_t suite = 0;
    const int16_t cpid = static_cast<int16_t>(root.getCPID(kAddress, suite, "local panel"));
    CpiEventData login(kEventEICLogin, 0u);
    login.mControlPoint = static_cast<uint16_t>(cpid);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mRouteLocal = 1;  // the root's own event handling
    msg.mEventData = &login;
    msg.mDataType = kMsgDataEventData;
    root.deliver(msg);
    return cpid;
}

// A panel at each suite's node: the suite definitions take the two
// addresses (the second on suite 2), multi-suite on, and each panel its
// control point.
inline void connectSuitePanels(CSysResourceMgr& root, uint32_t first, uint32_t second, int16_t& firstCPID,
                               int16_t& secondCPID) {
    CSuiteDefinition* node = root.getSystemConfig()->getSuiteDefinition(1);
    node->getIPAddressParam().set(__builtin_bswap32(first));
    node = root.getSystemConfig()->getSuiteDefinition(2);
    node->getIPAddressParam().set(__builtin_bswap32(second));
    node->getSuiteNumberParam().set(1);
    root.getSysDirectory()->setMultiSuites(true);
    uint32_t suite = 9;
    firstCPID = int16_t(root.getCPID(first, suite, "panel 1"));
    secondCPID = int16_t(root.getCPID(second, suite, "panel 2"));
}

// A panel's event to the root's own handling (unchecked, as the suite
// requests are): the delivery's answer.
inline uint32_t rootEvent(CSysResourceMgr& root, uint16_t id, int16_t cpid, const std::vector<uint8_t>& data) {
    CpiEventData event(id, 0u);
    event.mControlPoint = static_cast<uint16_t>(cpid);
    if (!data.empty()) event.setData(data.data(), data.size());
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mRouteLocal = 1;
    msg.mEventData = &event;
    msg.mDataType = kMsgDataEventData;
    return root.deliver(msg);
}

}  // namespace localpanel
