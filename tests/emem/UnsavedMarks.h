// The registers the master's own level has marked changed since the E-MEM
// file was last saved, read the way the file job's queries read them.
#pragma once

#include <cstdint>
#include <vector>

#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"

struct UnsavedMark {
    uint16_t mRegister;
    bool mMark;
    bool mEdpm;
};

// Every mark in register order (the E-MEM kind before the external DPM's),
// each cleared.
inline std::vector<UnsavedMark> takeUnsavedMarks(CFrFeatureMasterEMem& master)
{
    std::vector<UnsavedMark> marks;
    for (uint16_t r = 0; r < kRegCount; ++r) {
        if (master.takeRegisterUnsaved(CEMemReg(r, 0))) marks.push_back({r, true, false});
        if (master.takeDpmRegisterUnsaved(CEMemReg(r, 0))) marks.push_back({r, true, true});
    }
    return marks;
}

// The same, the marks left as they were.
inline std::vector<UnsavedMark> unsavedMarks(CFrFeatureMasterEMem& master)
{
    std::vector<UnsavedMark> marks = takeUnsavedMarks(master);
    CEMemTimelineLevel& level = master.getMasterTimelineLevel();
    for (const UnsavedMark& m : marks) {
        if (m.mEdpm) {
            level.setDpmRegisterUnsaved(CEMemReg(m.mRegister, 0), 1);
        } else {
            level.setRegisterUnsaved(CEMemReg(m.mRegister, 0), 1);
        }
    }
    return marks;
}
