// Parameter identifiers (PIDs), their names and the value type codes.
//
// All of it is constant data. The lookups never change anything and take no
// lock: the one index built at run time (PID to dictionary row) is built once
// on first use under the language's thread-safe static initialisation.
#pragma once

#include <cstdint>

#include "api/cpi/PIDs.h"

// Value type codes of parameters. There is no code 10.
enum eParamType : uint32_t {
    kParamTypeInt16 = 0,
    kParamTypeInt32 = 1,
    kParamTypeUInt16 = 2,
    kParamTypeUInt32 = 3,
    kParamTypeBool = 4,
    kParamTypeFloat = 5,
    kParamTypeInt64 = 6,
    kParamTypeString = 7,
    kParamTypeDouble = 8,
    kParamTypeBitMask = 9,
    kParamTypeClock = 11,
    kParamTypeDegree = 12,
    kParamTypeIRE = 13,
    kParamTypePercent = 14,
    kParamTypeRevolution = 15,
    kParamTypeScreenUnit = 16,
    kParamTypeSPercent = 17,
    kParamTypeState = 18,
    kParamTypeUndefined = 19,
    kParamTypeByteArray = 20,
};

// Lowest and highest PID of the dictionary.
constexpr uint32_t kPIDFirst = 4000;
constexpr uint32_t kPIDLast = 9012;

// One row of the PID dictionary.
struct CPIDDictEntry {
    const char* identifier;  // "kPID" + name ("KPIDTovelBackAuxBus" for 9003)
    uint32_t pid;
    // The value type as the dictionary writes it, resolved through
    // kDeclaredParamTypes; null where it was not recorded with the row.
    const char* declaredType;
    // The factory default as text; nothing reads it. Null where not recorded.
    const char* defaultText;
};

constexpr unsigned kPIDDictionaryRows = 1324;
// Every PID, then the end row {"", 0, "", ""}.
extern const CPIDDictEntry kPIDDictionary[kPIDDictionaryRows + 1];

// One pair of the declared-type table.
struct CDeclaredParamType {
    const char* declaredType;
    uint32_t code;
};

constexpr unsigned kDeclaredParamTypeCount = 194;
// The pairs in table order, then the end pair {"", 19}.
extern const CDeclaredParamType kDeclaredParamTypes[kDeclaredParamTypeCount + 1];

// The type code of a declared type: the first pair whose text equals it
// exactly (case-sensitive); 19 (Undefined) when none does or for null.
// The empty text gives 3.
uint32_t getDeclaredParamType(const char* declaredType);

// The name of a PID, its identifier without "kPID" ("BorderlineSize" for
// 4000); "" for a PID that is not in the dictionary. The text lives for the
// program's life.
const char* getPIDName(uint32_t pid);

// The identifier of a PID ("kPIDBorderlineSize"); "kPIDUnknown" for a PID
// that is not in the dictionary.
const char* getPIDIdentifier(uint32_t pid);

// The dictionary row of a PID, or null.
const CPIDDictEntry* findPIDEntry(uint32_t pid);

// The name of each value type code ("Int16" ... "ByteArray"), the text that
// stored files use. A code without a name (10, above 20) answers "" and adds
// nothing.
class CParamTypeNames {
public:
    const char* operator[](uint32_t code) const;
    // True when the code has a name.
    bool contains(uint32_t code) const;
};

extern const CParamTypeNames gParamTypeNames;
