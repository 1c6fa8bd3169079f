// A suite's source remapping: the physical source behind each of the
// logical sources 201 to 250 under which the suite's panels select the
// internal sources (M/E groups, background generators, image-store
// outputs). The resource manager holds one per suite and changes it from
// its message processing; it takes no lock.
#pragma once

#include <cstdint>

class CSuiteProfile;

class CSuiteSourceRemapping {
public:
    static constexpr uint32_t kFirstLogical = 201;
    static constexpr uint32_t kLastLogical = 250;
    static constexpr int kNumEntries = 50;
    // Physical source "none": every cleared entry takes it.
    static constexpr uint32_t kNoSource = 136;
    // Image-store output "none".
    static constexpr int kNoImageStoreOutput = 11;

    // M/E groups 0 to 4 on M/Es 1 to 5, then 127 to 146 for 231 to 250.
    CSuiteSourceRemapping();

    void setSuiteProfile(CSuiteProfile* profile) { mProfile = profile; }
    CSuiteProfile* getSuiteProfile() const { return mProfile; }

    // 1 to 200 the suite's source aliases' mapping (low 16 bits; 0 while
    // there is no profile); 201 to 250 the table; 0 and 251 and above 0.
    uint32_t getSource(uint32_t logical) const;

    // The six entries of logical group g (0: 201, 1: 207, 2: 213, 3: 225,
    // 4: 219) take the six sources of work-buffer M/E w (0 to 4), or no
    // source for -1. Group or M/E 10 does nothing; other values are
    // printed and change nothing.
    void forceWBSourceForLogicalSourceTable(int group, int wbME);
    // Every entry of 201 to 230 that holds a source of M/E 0 to 4 is
    // cleared; 10 does nothing; other values are printed.
    void removeMappingToWBME(int me);
    // Slot 0 or 1 (logical 242, 243) := 138 + generator 0 or 1, or no
    // source for -1. False, and nothing changed, for another slot or
    // generator.
    bool setBkgdGenSource(int slot, int generator);
    // The first of 242 and 243 that holds generator 0 or 1 is cleared;
    // false when none did.
    bool clearBkgdGenSource(int generator);
    // Slot 1 to 6 (logical 245 to 250) := 140 + output 0 to 6, or no
    // source for output 11. False, and nothing changed, otherwise.
    bool setImageStoreOutputSource(int slot, int output);
    // The first of 245 to 250 that holds output 0 to 6 is cleared; false
    // when none did.
    bool clearImageStoreOutputSource(int output);

private:
    // Index of a group's first entry; -1 for no group.
    static int groupBase(int group);
    uint32_t& entry(uint32_t logical) { return mTable[logical - kFirstLogical]; }
    bool clearFirst(uint32_t firstLogical, uint32_t lastLogical, uint32_t physical);

    uint32_t mTable[kNumEntries] = {};
    CSuiteProfile* mProfile = nullptr;
};
