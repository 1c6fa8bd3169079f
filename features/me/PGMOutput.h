// One program output's composition record of an M/E (four per M/E, shared
// by its mode objects): here its avatar; the key stacks, background selects
// and flags come with the program-output modes.
#pragma once

#include <cstdint>
#include <iostream>

class ResourceMgr;

class CPGMOutput {
public:
    explicit CPGMOutput(ResourceMgr*) {}
    virtual ~CPGMOutput() = default;

    // 0 or 1; 2 or more is reported and the old avatar kept.
    void setAvatar(uint32_t avatar)
    {
        if (avatar >= 2) {
            std::cout << "Unknown CPGMOutput avatar (" << avatar << ")" << std::endl;
            return;
        }
        mAvatar = avatar;
    }
    uint32_t getAvatar() const { return mAvatar; }

private:
    uint32_t mAvatar = 0;
};
