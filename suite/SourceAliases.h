// A suite's logical source list: the physical source behind each logical
// source number 1 to 250. The resource manager gives it the same entries as
// the suite's source remapping whenever that changes.
#pragma once

#include <cstdint>

class CSourceAliases {
public:
    static constexpr uint32_t kMaxLogical = 250;
    static constexpr uint32_t kNoSource = 136;

    // The alias of a logical source 1 to 250 (0 clears it); other numbers
    // are ignored.
    void setAlias(uint32_t logical, uint32_t physical);
    // The alias when one is set; otherwise 1 to 96 unchanged, 201 to 250
    // minus 104, anything else no source (136).
    uint32_t mapLogicalToPhysical(uint32_t logical) const;

private:
    uint32_t mAlias[kMaxLogical + 1] = {};  // entry 0 unused; 0 = not set
};
