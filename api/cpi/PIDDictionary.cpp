/*
 * Answers lookups by PID and by value type. PID lookups share one index, filled from the
 * dictionary on first use, so each costs a range check and an array read; declared type texts are
 * compared pair by pair. Unknown input gets a fixed fallback text or code, and only findPIDEntry
 * can answer null.
 */
#include "api/cpi/PIDDictionary.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kTypeCodeCount = 21;

// Indexed by type code, so the order must follow eParamType. The empty text holds the place of
// code 10; without it "Clock" and every later name would answer for the wrong code.
constexpr const char* kTypeNames[kTypeCodeCount] = {
    "Int16",   "Int32",      "UInt16",     "UInt32",   "Bool",  "Float",     "Int64",
    "String",  "Double",     "BitMask",    "",         "Clock", "Degree",    "IRE",
    "Percent", "Revolution", "ScreenUnit", "SPercent", "State", "Undefined", "ByteArray",
};

// Cannot be mistaken for a row, since the dictionary has only 1324.
constexpr uint16_t kNoRow = 0xFFFF;
constexpr uint32_t kPIDSpan = kPIDLast - kPIDFirst + 1;

// Row index of every PID in the range, kNoRow where there is none; the first
// row wins should a PID stand twice.
using PIDIndex = std::array<uint16_t, kPIDSpan>;

PIDIndex buildPIDIndex()
{
    PIDIndex index;
    index.fill(kNoRow);
    // The end row's PID 0 stops the loop. PID 9003 goes to slot 9003 - 4000 = 5003.
    for (unsigned row = 0; kPIDDictionary[row].pid != 0; ++row) {
        uint32_t pid = kPIDDictionary[row].pid;
        if (pid >= kPIDFirst && pid <= kPIDLast && index[pid - kPIDFirst] == kNoRow) {
            index[pid - kPIDFirst] = static_cast<uint16_t>(row);
        }
    }
    return index;
}

const PIDIndex& pidIndex()
{
    static const PIDIndex index = buildPIDIndex();
    return index;
}

}  // namespace

const CParamTypeNames gParamTypeNames;

const char* CParamTypeNames::operator[](uint32_t code) const
{
    return code < kTypeCodeCount ? kTypeNames[code] : "";
}

bool CParamTypeNames::contains(uint32_t code) const
{
    return code < kTypeCodeCount && kTypeNames[code][0] != '\0';
}

uint32_t getDeclaredParamType(const char* declaredType)
{
    if (declaredType == nullptr) {
        return kParamTypeUndefined;
    }
    // The end pair is left out of the search; its 19 is also the fallback below.
    for (unsigned i = 0; i < kDeclaredParamTypeCount; ++i) {
        if (std::strcmp(kDeclaredParamTypes[i].declaredType, declaredType) == 0) {
            return kDeclaredParamTypes[i].code;
        }
    }
    return kParamTypeUndefined;
}

const CPIDDictEntry* findPIDEntry(uint32_t pid)
{
    // Must come before the subtraction, which would wrap for a PID below 4000 and index far
    // outside the array.
    if (pid < kPIDFirst || pid > kPIDLast) {
        return nullptr;
    }
    uint16_t row = pidIndex()[pid - kPIDFirst];
    return row == kNoRow ? nullptr : &kPIDDictionary[row];
}

const char* getPIDName(uint32_t pid)
{
    const CPIDDictEntry* entry = findPIDEntry(pid);
    // Every identifier starts with its four-character prefix.
    return entry != nullptr ? entry->identifier + 4 : "";
}

const char* getPIDIdentifier(uint32_t pid)
{
    const CPIDDictEntry* entry = findPIDEntry(pid);
    return entry != nullptr ? entry->identifier : "kPIDUnknown";
}
