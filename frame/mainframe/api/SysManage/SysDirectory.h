// The system directory: the control units of the frame, the control points
// (CPIDs 0 to 99) with the work-buffer designator each works under, and the
// per-designator access maps that decide what a control point may address.
//
// One recursive lock, "SysDirectoryMutex", guards everything here; every
// operation that reads or changes the connections, the maps or the item
// map holds it for its whole duration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/FrameID.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/WorkbufferCUBase.h"

class CSysDirectory final : public CXmlStateIface {
public:
    static constexpr int16_t kNumCPIDs = 100;
    // 0 to 9 are the local connections, fixed at construction.
    static constexpr int16_t kFirstRemoteCPID = 10;
    static constexpr uint32_t kMaxAccessConnections = 100;

    // Results of the access check.
    enum eAccess : uint32_t { kAccessForward = 0, kAccessLocal = 1, kAccessDenied = 2 };

    CSysDirectory();
    ~CSysDirectory();
    CSysDirectory(const CSysDirectory&) = delete;
    CSysDirectory& operator=(const CSysDirectory&) = delete;

    // 0 forward, 1 deliver along the (rewritten) target frame identifier,
    // 2 refuse. May rewrite the target frame identifier, the target device
    // identifier and the logical sender. At most two ordered-map lookups,
    // no allocation.
    uint32_t checkAccess(CFrameMsg& msg);

    // True only when a control-unit item was added.
    bool insertIntoMap(uint32_t did, const CFrameID& fid);
    bool insertIntoMap(const CDeviceID& did, const CFrameID& fid) { return insertIntoMap(did.getIDValue(), fid); }
    // The fixed assignments, then access map 1 and maps 2 to 9.
    void initialize();

    // A remote connection (CPID 10 to 99) for the designator; -1 when the
    // table is full or memory is short.
    int16_t addAccessConnection(uint32_t designator);
    bool removeAccessConnection(int16_t cpid);
    void eicLogin(int16_t cpid, uint32_t designator);
    void eicLogout(int16_t cpid, uint32_t designator);
    // The designator of a control point in use; 2 with an error otherwise.
    uint32_t getSurfaceMapID(int16_t cpid);
    // 0 or 1; 0 in single-suite mode and for a CPID outside 0 to 99.
    uint32_t getSuiteIndex(int16_t cpid);
    static uint32_t getSuiteOfDesignator(uint32_t designator);
    // The suite (0 or 1) whose objects the connection's view reaches: its
    // designator's suite (the base view's is the first); -1 when the view
    // holds no suite (designator 0) or there is no such connection. 0 for
    // any suite in single-suite mode.
    int32_t getViewSuiteIndex(int16_t cpid);
    // True while the connection is in use and works under the designator:
    // a view recorded on a set still holds.
    bool isViewCurrent(int16_t cpid, uint32_t designator);

    void refreshAccessMap(uint32_t designator);
    void refreshAllAccessMaps();

    // The designator owning the device's unit (0 none or not found); the
    // unit's logical identifier (all ones when not found).
    uint32_t findCUItem(uint32_t did, uint32_t& logicalOut);
    CDeviceID mapToLogicalDID(const CDeviceID& did);
    // The physical identifier that the control point reaches for the
    // device; the default identifier when it reaches none.
    CDeviceID resolveLogicalDID(int16_t cpid, const CDeviceID& did);
    CDeviceID resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target);

    // Multi-suite mode only; false (0) for a CPID outside 0 to 99.
    bool assignWorkBufferDevice(const CDeviceID& device, int16_t cpid, const CDeviceID& secondDevice);
    // 0 not done, 1 released, 2 connection not in use, 3 not releasable.
    uint32_t releaseWorkBufferDevice(const CDeviceID& device, int16_t cpid);
    bool assignRemAux(uint32_t did, uint32_t designator);
    // A free M/E for the control point: the logical M/E and the M/E that
    // now serves it.
    bool acquireME(int16_t cpid, uint32_t& logicalOut, uint32_t& physicalOut);
    // The first device of the kind (bits 24-31 of kindDID) that the control
    // point does not see.
    bool findFreeDevice(uint32_t kindDID, int16_t cpid, uint32_t& deviceOut);
    // 0 suite 1, 1 suite 2, 2 none, for DVE channel 0 or 1.
    uint32_t getDveSuite(uint32_t channel);

    bool isMultiSuites() const { return mDIDtoCUItemMap.isMultiSuites(); }
    void setMultiSuites(bool on);
    void setMultiSuitesFlag(bool on);
    bool setTDAssignability(const CDeviceID& did, int16_t value);

    // Unlocked units from the first M/E upward; the changed flag is cleared
    // by the walk. next is given the key that the previous call answered.
    bool getFirstChangedCU(uint32_t& key, uint32_t& logical, uint8_t& access, uint32_t& assignability,
                           bool& changed);
    bool getNextChangedCU(uint32_t& key, uint32_t& logical, uint8_t& access, uint32_t& assignability,
                          bool& changed);
    bool getFirstChangedCU(CDeviceID& unit);
    bool getNextChangedCU(CDeviceID& unit);
    bool getFirstSuiteCU(uint32_t& key, uint32_t& suite);
    bool getNextSuiteCU(uint32_t& key, uint32_t& suite);

    // The changed flag of the item map, cleared by the reading.
    bool takeChanged() { return mDIDtoCUItemMap.takeChanged(); }

    // NV state: the "SuiteAssignmentState" record.
    void save(CNVXmlNodeRef parent);
    void load(CNVXmlNodeRef parent);
    void writeXml(CNVXmlNodeRef element) override { save(element); }
    void readXml(CNVXmlNodeRef element) override { load(element); }
    const std::string& getTypeName() const { return mXmlName; }
    const std::string& getIDText() const { return mXmlID; }
    void setIDText(const std::string& id) { mXmlID = id; }

    // Where the available fraction (0 to 1) of E-MEM memory comes from; by
    // default (null) the memory check's (CMemoryCheck::availableFraction).
    using AvailableFraction = double (*)();
    static void setAvailableFractionSource(AvailableFraction source);

    // ---- views, for the resource manager's walks and for checking ----
    bool isConnectionInUse(int16_t cpid);
    // 0 for a CPID outside 0 to 99.
    uint32_t getConnectionDesignator(int16_t cpid);
    uint32_t getNumAccessConnections();
    uint32_t getMaxAccessConnections();
    // Access map 0 to 9 (designator); index-out-of-range beyond.
    const CLogicalDIDList& getAccessMap(uint32_t designator) const;
    CWorkbufferCUBase& getItemMap() { return mDIDtoCUItemMap; }
    CMutex& getMutex() { return mMutex; }

    // The items in first-to-last order, each with its suite (0 none, 1, 2);
    // an index beyond the last gives no device (kDIDNoneValue) and suite 0.
    size_t controlUnitCount();
    CDeviceID controlUnitDID(size_t index);
    int controlUnitSuite(size_t index);
    // All items with their suites, taken in one walk under the lock, for
    // walks that deliver messages (and so may change the map) per item.
    struct ControlUnit {
        CDeviceID did;
        int suite;
    };
    std::vector<ControlUnit> controlUnits();
    // Records the suite (1 or 2) that an unlocked unit took for itself;
    // nothing for an index beyond the last or a unit not in the map.
    void setControlUnitSuite(size_t index, int suite);
    void setControlUnitSuiteOf(const CDeviceID& did, int suite);
    // Enters a unit held by the suite (0 none), whatever its kind.
    void addControlUnit(const CDeviceID& did, int suite);
    size_t mapSize() { return controlUnitCount(); }
    // The unit's identifier and frame identifier (no device beyond the last).
    std::pair<CDeviceID, CFrameID> mapEntry(size_t index);

private:
    struct Connection {
        bool inUse = false;
        uint32_t designator = 0;
    };
    // Under the lock.
    CLogicalDIDList* accessMap(uint32_t designator) {
        return designator < kNumSurfaceDesignations ? &mAccessMap[designator] : nullptr;
    }
    void rebuild(uint32_t designator);
    CDeviceID resolveLocked(int16_t cpid, uint32_t did);
    bool assignLocked(uint32_t device, int16_t cpid, uint32_t second);
    void addToAccessMaps(const CWorkBufCU& unit, uint32_t physical, bool readOnlyToo);
    const CWorkbufferCUBase::ItemMap::value_type* itemAt(size_t index);
    void setUnitSuiteLocked(uint32_t did, int suite);

    std::string mXmlName = "SysDir";
    std::string mXmlID = "1";
    CLogicalDIDList mAccessMap[kNumSurfaceDesignations];
    Connection mAccessConnections[kNumCPIDs];
    uint32_t mMaxAccessConnections = kMaxAccessConnections;
    uint32_t mNumAccessConnections = 0;
    CWorkbufferCUBase mDIDtoCUItemMap;
    CMutex mMutex;
};
