#include "features/me/MEFeedCountTable.h"

bool CMEFeedCountTable::checkReentry(uint32_t, uint32_t, uint32_t) const { return true; }
