// The hooks the frame program installs before it builds its tree (the
// E-MEM's message delivery and logical identifiers, the reference override),
// for a test's tree: installed while the object lives, removed at its end.
// Without them a tree's E-MEM sublevels are never assigned to their suites.
// It must outlive the tree, so it is made before it.
#pragma once

#include "frame/mainframe/api/SysManage/ApplicationHooks.h"

namespace testsupport {

struct FrameProgramHooks {
    FrameProgramHooks() { installApplicationHooks(); }
    ~FrameProgramHooks() { removeApplicationHooks(); }
    FrameProgramHooks(const FrameProgramHooks&) = delete;
    FrameProgramHooks& operator=(const FrameProgramHooks&) = delete;
};

}  // namespace testsupport
