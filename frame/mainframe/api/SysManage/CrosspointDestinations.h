// The process-wide table of the 144 crosspoint destinations: for each
// destination the object that decides its source and whether the
// destination takes its fill (side A) or its key (side B). The HAL
// calculation builds it from the resource manager at its set-up and again
// after each routing change; it and tally read it every field.
//
// A rebuild fills the table that readers are not using and then publishes
// it in one step, under a sequence count that readers check: a lookup, and
// a pass (CDestinationTablePass), reads one whole published table whatever
// thread rebuilds meanwhile. Lookups take no lock and allocate nothing.
#pragma once

#include <cstdint>

class CSysResourceMgr;
class CSystemConfig;
class CXptBus;

constexpr uint16_t kNumCrosspointDestinations = 144;

// Fills all 144 entries (CSysResourceMgr::getDestinationObject and
// isSideB) and stores the configuration that the lookups hand on.
void initDestinationTable(CSysResourceMgr* resourceMgr, CSystemConfig* config);
// Empties the table when it was built from that resource manager (before
// the manager goes), so no lookup reaches its objects.
void releaseDestinationTable(const CSysResourceMgr* resourceMgr);
// The crosspoint input of destination 1 to 144: the entry's video or key
// input by its side. Any other destination, and an entry without an
// object, gives source 136's.
uint16_t getDestinationSource(uint16_t destination);
// The source that tally counts on the destination, by its side.
uint16_t getDestinationTallySource(uint16_t destination);

// One reader's pass: the entries of one published table, copied at
// construction, answering as the two lookups above. For the HAL's and
// tally's walks over all destinations, which must not mix two tables.
class CDestinationTablePass {
public:
    CDestinationTablePass();
    uint16_t getSource(uint16_t destination) const;
    uint16_t getTallySource(uint16_t destination) const;

private:
    CXptBus* entry(uint16_t destination, bool& sideB) const;

    uintptr_t mWords[kNumCrosspointDestinations + 1] = {};
    CSystemConfig* mConfig = nullptr;
};
