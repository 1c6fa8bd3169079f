// The chassis service items of the update program on the "CPU" menu: the
// EIC password, the identity EEPROM's dump, the EEPROMs' initialisation and
// their checksums. Each prints and reads through the session it is given
// and returns true: the menu stays open whatever happened.
#pragma once

#include <cstdint>

class CConsoleIO;
class CMenuTree;

namespace serviceitems {

bool getEICPassword(CConsoleIO* io, intptr_t);
bool setEICPassword(CConsoleIO* io, intptr_t);
bool showEEProm(CConsoleIO* io, intptr_t);
bool initEEProms(CConsoleIO* io, intptr_t);
bool fixEEPromChecksum(CConsoleIO* io, intptr_t);

// Adds the five items to the CPU menu (setCpuServiceItems).
void addItems(CMenuTree& tree, unsigned cpu);

}  // namespace serviceitems
