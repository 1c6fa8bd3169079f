// What a mapper asks of the E-MEM sublevel that follows its machine: the
// suite's cue attaches one to mapper 7 of its first panel manager. The
// sublevel installs itself by sending a pointer to this interface.
#pragma once

#include <cstdint>
#include <string>

class CMachineControlMapper;

class CMapperSublevel {
public:
    virtual ~CMapperSublevel() = default;
    // The mapper whose machine the sublevel's learns and recalls work on.
    virtual void setMachine(CMachineControlMapper* mapper) = 0;
    // kPIDCurrentSourceMachine: the mapper's device, 0 when none.
    virtual void setCurrentSourceMachine(uint16_t device) = 0;
    virtual void setCurrentFolder(const std::string& folder) = 0;
};
