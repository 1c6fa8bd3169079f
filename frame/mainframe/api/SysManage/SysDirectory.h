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
    // Control units in first-to-last order, each with the suite that holds
    // it (0 none, 1, 2).
    void addControlUnit(const CDeviceID& did, int suite) { mUnits.push_back({did, suite}); }
    size_t controlUnitCount() const { return mUnits.size(); }
    const CDeviceID& controlUnitDID(size_t index) const { return mUnits.at(index).did; }
    int controlUnitSuite(size_t index) const { return mUnits.at(index).suite; }
    // Records the suite (1 or 2) that a unit took for itself.
    void setControlUnitSuite(size_t index, int suite) { mUnits.at(index).suite = suite; }

    // Builds the control-unit items and access maps from the map; nothing
    // to build yet.
    void initialize() {}

private:
    struct Unit {
        CDeviceID did;
        int suite;
    };
    std::vector<Unit> mUnits;
    std::vector<std::pair<CDeviceID, CFrameID>> mMap;
};
