// Console pages of the stored IP settings ("IP Config"), the space of
// drive C ("Disk Status") and the interrupt activity ("Interrupts").
#pragma once

#include <cstdint>
#include <string>

class CConsoleIO;
class CMenuTree;

// Adds the "IP Config" submenu and its pages under the branch (of the
// program's tree, or of the given one).
void addIPConfigMenu(uint32_t parentBranch);
void addIPConfigMenu(CMenuTree& tree, uint32_t parentBranch);

// Address kinds of the entry pages.
enum eAddressKind { kAddressIP = 0, kAddressGateway = 1, kAddressMask = 2 };
// The console's refusal of a dotted address for the kind (its own text, with
// the line end), or null when the value may be stored; *value is set then.
const char* addressRefusal(int kind, const char* text, uint32_t* value);

// 2 for an empty text, 1 for x or X alone, 0 otherwise (null: 0).
int isExitInput(const char* text);

// Space of the drive of the path in bytes; both 0 when the query fails.
void getDiskSpace(const char* path, uint64_t* totalBytes, uint64_t* freeBytes);
// The same as "2,147,483,648 Bytes".
void getDiskSpaceText(const char* path, std::string* totalText, std::string* freeText);

// The pages that the CPU board's menu adds beside "IP Config".
bool diskStatusPage(CConsoleIO* io, intptr_t argument);
bool interruptsPage(CConsoleIO* io, intptr_t argument);
