// The system directory: the control units of the frame and who may reach
// them.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameID.h"

class CSysDirectory {
public:
    // The changed-unit walk: every unit that is not locked. No unit is
    // entered yet, so the walk is empty.
    bool getFirstChangedCU(CDeviceID& unit) { return getNextChangedCU(unit); }
    bool getNextChangedCU(CDeviceID&) { return false; }

    // Records the frame identifier at which a device registered.
    void insertIntoMap(const CDeviceID& did, const CFrameID& fid) { mMap.emplace_back(did, fid); }
    size_t mapSize() const { return mMap.size(); }
    const std::pair<CDeviceID, CFrameID>& mapEntry(size_t index) const { return mMap.at(index); }
    // Builds the control-unit items and access maps from the map; nothing
    // to build yet.
    void initialize() {}

private:
    std::vector<std::pair<CDeviceID, CFrameID>> mMap;
};
