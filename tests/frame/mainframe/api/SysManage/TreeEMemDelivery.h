// The E-MEM's messages (a sublevel's suite assignment at the tree's start)
// through the resource manager, as the frame program installs them before
// it builds its tree. A tree built without the frame program has no way for
// them otherwise: every sublevel's assignment fails at the start.
#pragma once

#include "api/cpi/FrameMsg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace testsupport {

struct TreeEMemDelivery {
    TreeEMemDelivery() {
        setEMemDeliverer([](CFrameMsg& msg) {
            ResourceMgr* resources = ResourceMgr::instance();
            return resources != nullptr ? resources->deliver(msg) : uint32_t(kIOCTargetNotResolved);
        });
    }
    ~TreeEMemDelivery() { setEMemDeliverer(nullptr); }
    TreeEMemDelivery(const TreeEMemDelivery&) = delete;
    TreeEMemDelivery& operator=(const TreeEMemDelivery&) = delete;
};

}  // namespace testsupport
