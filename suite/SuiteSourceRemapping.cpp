/*
 * Answers lookups from a flat table indexed by the logical number less 201, and passes lower
 * numbers to the profile's aliases. The setters store a physical number made of a base and an
 * offset, and the clearing calls search for that same number, so a setter and its clearing call
 * must keep the same base. Range checks belong to the public methods, because entry() indexes the
 * table unchecked.
 */
#include "suite/SuiteSourceRemapping.h"

#include <iostream>

#include "suite/SourceAliases.h"
#include "suite/SuiteProfile.h"

namespace {

// The six internal sources of M/E m + 1 start here.
uint32_t firstMESource(int me) { return uint32_t(97 + 6 * me); }

}  // namespace

// The source aliases' default table: both start alike.
CSuiteSourceRemapping::CSuiteSourceRemapping() {
    for (uint32_t logical = kFirstLogical; logical <= kLastLogical; ++logical)
        entry(logical) = CSourceAliases::defaultPhysical(logical);
}

uint32_t CSuiteSourceRemapping::getSource(uint32_t logical) const {
    // Must come before the table read: for a smaller number the unsigned subtraction of 201 would
    // wrap round to a huge index.
    if (logical < kFirstLogical) {
        if (logical == 0 || !mProfile) return 0;
        return mProfile->getSourceAliases().mapLogicalToPhysical(logical) & 0xFFFF;
    }
    if (logical <= kLastLogical) return mTable[logical - kFirstLogical];
    return 0;
}

// M/E groups 3 and 4 cover their logical numbers the other way round.
int CSuiteSourceRemapping::groupBase(int group) {
    // A first logical number of 0 stands for no such group. Group 3 gives 225 - 201 = 24, group 4
    // gives 219 - 201 = 18.
    const uint32_t first = CSourceAliases::groupFirstLogical(group);
    return first ? int(first - kFirstLogical) : -1;
}

void CSuiteSourceRemapping::forceWBSourceForLogicalSourceTable(int group, int wbME) {
    if (group == 10) return;
    const int base = groupBase(group);
    if (base < 0) {
        std::cout << "ERR: CSuiteSourceRemapping::forceWBSourceForLogicalSourceTable logical " << group << std::endl;
        return;
    }
    if (wbME == 10) return;
    if (wbME < -1 || wbME > 4) {
        std::cout << "ERR: CSuiteSourceRemapping::forceWBSourceForLogicalSourceTable wb " << wbME << std::endl;
        return;
    }
    // Group 3 with M/E 1 puts 103 to 108 into logical 225 to 230.
    for (int i = 0; i < 6; ++i) mTable[base + i] = wbME < 0 ? kNoSource : firstMESource(wbME) + uint32_t(i);
}

void CSuiteSourceRemapping::removeMappingToWBME(int me) {
    if (me == 10) return;
    if (me < 0 || me > 4) {
        std::cout << "ERR: CSuiteSourceRemapping::removeMappingToWBME " << me << std::endl;
        return;
    }
    // The search goes by stored value, not by group, and does not stop at a hit, so two groups on
    // one M/E are both cleared. M/E 1 covers 103 to 108.
    const uint32_t first = firstMESource(me);
    for (uint32_t logical = kFirstLogical; logical <= 230; ++logical) {
        uint32_t& value = entry(logical);
        if (value >= first && value < first + 6) value = kNoSource;
    }
}

bool CSuiteSourceRemapping::setBkgdGenSource(int slot, int generator) {
    if (slot < 0 || slot > 1 || generator < -1 || generator > 1) return false;
    entry(242 + uint32_t(slot)) = generator < 0 ? kNoSource : uint32_t(138 + generator);
    return true;
}

bool CSuiteSourceRemapping::clearBkgdGenSource(int generator) {
    if (generator < 0 || generator > 1) return false;
    // If both slots hold the generator, 243 keeps it until a second call.
    return clearFirst(242, 243, uint32_t(138 + generator));
}

bool CSuiteSourceRemapping::setImageStoreOutputSource(int slot, int output) {
    if (slot < 1 || slot > 6) return false;
    // Tested ahead of the range check, which would refuse 11.
    if (output == kNoImageStoreOutput) {
        entry(244 + uint32_t(slot)) = kNoSource;
        return true;
    }
    if (output < 0 || output > 6) return false;
    // Slots count from 1, so slot 6 with output 2 stores 142 at logical 250.
    entry(244 + uint32_t(slot)) = uint32_t(140 + output);
    return true;
}

bool CSuiteSourceRemapping::clearImageStoreOutputSource(int output) {
    if (output < 0 || output > 6) return false;
    return clearFirst(245, 250, uint32_t(140 + output));
}

bool CSuiteSourceRemapping::clearFirst(uint32_t firstLogical, uint32_t lastLogical, uint32_t physical) {
    for (uint32_t logical = firstLogical; logical <= lastLogical; ++logical) {
        if (entry(logical) == physical) {
            entry(logical) = kNoSource;
            return true;
        }
    }
    return false;
}
