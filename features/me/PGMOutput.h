// One program output's composition record of an M/E (four per M/E, shared
// by its mode objects): its avatar and its two key tables (which key is
// stacked at each place, and whether it is on); the background selects and
// flags come with the program-output modes.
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

    static constexpr int kNumTables = 2;
    static constexpr int kNumEntries = 6;
    struct KeyEntry {
        uint16_t mKey;
        bool mOn;
    };
    // Keys 0 to 3 on, then 4 and 5 off, in both tables.
    void resetKeyTables()
    {
        for (KeyEntry* table : mKeyTables)
            for (int e = 0; e < kNumEntries; ++e) table[e] = KeyEntry{uint16_t(e), e < 4};
    }
    const KeyEntry& getKeyEntry(int table, int entry) const { return mKeyTables[table][entry]; }

private:
    uint32_t mAvatar = 0;
    KeyEntry mKeyTables[kNumTables][kNumEntries] = {};
};
