// The file kinds of NV file slots, file jobs and panel file requests, as the
// panels and the stored files number them. Private to the file manager's
// sources.
#pragma once

#include <cstdint>

namespace filekind {

enum : uint32_t {
    kKindSystemConfig = 0,
    kKindUserProfile = 1,
    kKindEmem = 2,
    kKindSuiteProfile = 3,
    kKindKeyerSrcMem = 4,
    kKindRmem = 5,
    kKindExtDevEventList = 6,
    kKindUserTransitions = 7,
    kKindPersistentNodes = 8,
    kKindBkgdSrcMem = 9,
    kKindRemAuxAssign = 10,
    kKindSSInSrcMem = 11,
    kKindUserRemAux = 12,
    kKindMacro = 13,
    kKindPanelProfile = 14,
    kKindCueMem = 15,
    kKindSourceRules = 16,
    kKindEdpm = 17,
    kKindCacheMgr = 18,
};

}  // namespace filekind
