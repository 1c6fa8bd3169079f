#include "features/me/MEFeedCountTable.h"

bool CMEFeedCountTable::checkReentrySource(uint32_t, uint32_t, uint32_t) const { return true; }
