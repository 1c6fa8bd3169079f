// Work buffers and control units: the registry of every control unit of the
// object tree, which panel positions (surface designations) may use each
// one, and the per-designation lists that turn the logical identifiers that
// panels use into the physical units of that position.
//
// The registry and the lists have no lock of their own: the system
// directory calls every operation here under its "SysDirectoryMutex".
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameID.h"
#include "api/cpi/KeyIndex.h"
#include "nv/NVXmlDoc.h"

// Surface designations: the positions a panel connection works as.
enum eSurfaceDesignation : uint32_t {
    kSurfaceNonDef = 0,
    kSurfaceWorkBufBase = 1,
    kSurface1A = 2,
    kSurface1B = 3,
    kSurface2A = 4,
    kSurface2B = 5,
    kSurfaceEIC1A = 6,
    kSurfaceEIC1B = 7,
    kSurfaceEIC2A = 8,
    kSurfaceEIC2B = 9,
    kSurfaceAll = 10,
};
constexpr uint32_t kNumSurfaceDesignations = 10;  // 0 to 9 have lists

// "NonDef" ... "EIC2B", "All"; "??" for any other value.
const char* getSurfaceDesignationName(uint32_t designation);

// Which designations may use a unit: a 2-bit permission per designation
// (2 to 9 in bits 0-1 ... 14-15, 0 in bits 16-17; 1 always 3). 3 full use,
// 1 read only, 0 none; 2 grants nothing but counts as control.
class CUAccessState {
public:
    static constexpr uint32_t kSuite1 = 0x0F0F;  // 2, 3, 6, 7
    static constexpr uint32_t kSuite2 = 0xF0F0;  // 4, 5, 8, 9

    explicit CUAccessState(uint32_t state = kSuite1) : mState(state) {}
    uint32_t get() const { return mState; }
    void set(uint32_t state) { mState = state; }

    // The group state of a designation: kSuite1, kSuite2 or 0.
    static uint32_t groupState(uint32_t designation);
    // True when the state was 0 and the designation has a group.
    bool assign(uint32_t designation);
    // 2 to 9: the remote aux state of the designation, whatever it was.
    bool assignRemAux(uint32_t designation);
    // True when the state held a bit of the designation's group; then 0.
    bool release(uint32_t designation);
    // A designation above 9 is reported and answers 0.
    uint32_t getAccessPermissions(uint32_t designation) const;
    // Lock-free and silent form for 0 to 9 (the caller checks the range).
    uint32_t permission(uint32_t designation) const {
        return designation == kSurfaceWorkBufBase ? 3u
               : designation == kSurfaceNonDef    ? (mState >> 16) & 3u
                                                  : (mState >> (2 * (designation - 2))) & 3u;
    }
    // The first of 2, 3, 4, 5, 9, 7, 8, 6 in control (upper permission
    // bit); 0 when none.
    uint32_t controller() const;
    // 1 when any bit of suite 1's group is set, else 2 for suite 2's, else 0.
    uint32_t suite() const { return (mState & kSuite1) ? 1u : (mState & kSuite2) ? 2u : 0u; }

private:
    uint32_t mState;
};

// One control unit of the registry.
struct CWorkBufCU {
    CFrameID mFrameID;
    bool mLocked = false;
    // 0, 1 or 2 from the unit's kind; the directory keeps the assignability
    // of external devices in it.
    uint32_t mUnitClass = 1;
    bool mReserved = false;
    CUAccessState mAccess;
    uint32_t mLogicalDID = kDIDNoneValue;
    bool mChanged = false;

    // 0 done; 2 locked, 3 reserved, 1 refused by the access state.
    int assign(uint32_t designation);
    int assignRemAux(uint32_t designation);
    // 2 locked; otherwise released (logical identifier 0) and 1.
    int release(uint32_t designation);
    void setLogicalDID(uint32_t did);
    void resetAccess();
    uint32_t getAccessPermissions(uint32_t designation) const { return mAccess.getAccessPermissions(designation); }
};

// One designation's view: logical control-unit identifier -> where the
// physical unit sits and its identifier. A frame identifier with flag 1
// grants read-only use.
class CLogicalDIDList {
public:
    struct Element {
        CFrameID mFrameID;
        uint32_t mPhysicalDID;
    };

    explicit CLogicalDIDList(uint32_t designation = 0) : mDesignation(designation) {}
    // The index points into the list's own entries: a copy makes its own.
    CLogicalDIDList(const CLogicalDIDList& other) : mDesignation(other.mDesignation), mMap(other.mMap) { reindex(); }
    CLogicalDIDList& operator=(const CLogicalDIDList& other) {
        if (this != &other) {
            mDesignation = other.mDesignation;
            mMap = other.mMap;
            reindex();
        }
        return *this;
    }
    uint32_t getDesignation() const { return mDesignation; }
    void setDesignation(uint32_t designation) { mDesignation = designation; }

    // False, and the first entry kept, when the logical identifier is listed.
    bool add(uint32_t logicalDID, const CFrameID& fid, uint32_t physicalDID);
    // The lookup of a target: 0 not listed; otherwise the entry's frame
    // identifier and the target moved into the listed unit (its bits outside
    // the unit's field mask kept), and 2 when a set was announced and the
    // entry is read-only, else 1. Allocates nothing.
    uint32_t getCUFrameID(uint32_t target, bool isSet, CFrameID& fidOut, uint32_t& physicalOut) const;
    uint32_t resolveLogicalDID(uint32_t target, CFrameID& fidOut, uint32_t& physicalOut, bool checkReadOnly) const {
        return getCUFrameID(target, checkReadOnly, fidOut, physicalOut);
    }
    // True when an entry with both identifiers was removed.
    bool remove(uint32_t logicalDID, uint32_t physicalDID);
    // True when the logical identifier's entry was removed.
    bool remove(uint32_t logicalDID);
    bool contains(uint32_t logicalDID) const { return mMap.count(logicalDID) != 0; }
    void clear() {
        mMap.clear();
        mIndex.clear();
    }
    size_t size() const { return mMap.size(); }
    // The entry of a logical identifier; null when not listed.
    const Element* find(uint32_t logicalDID) const;

private:
    void reindex();

    uint32_t mDesignation;
    std::map<uint32_t, Element> mMap;
    CKeyIndex<const Element> mIndex;
};

// The registry of all control units, ordered by their own identifier.
class CWorkbufferCUBase {
public:
    using ItemMap = std::map<uint32_t, CWorkBufCU>;

    CWorkbufferCUBase() = default;
    CWorkbufferCUBase(const CWorkbufferCUBase&) = delete;
    CWorkbufferCUBase& operator=(const CWorkbufferCUBase&) = delete;

    // 1 added, 2 already present, 3 not a control unit.
    int addCUElement(uint32_t did, const CFrameID& fid);
    // As addCUElement, without asking whether the identifier names a
    // control unit.
    int addUnchecked(uint32_t did, const CFrameID& fid);
    // Fixes the units of the frame's fixed assignments and locks them;
    // prints the number of those that were not found.
    void initialize();
    // 0 done, 1 no such unit.
    int assignAndLock(uint32_t logicalDID, uint32_t access, uint32_t unitDID);
    // Assigns a unit to the designation: the given unit, or (unit all ones)
    // the unit of the logical identifier or a free one of its kind; the unit
    // identifier answers which. Null when nothing was assigned.
    CWorkBufCU* assign(uint32_t logicalDID, uint32_t designation, uint32_t& unitDID);
    CWorkBufCU* assignRemAux(uint32_t logicalDID, uint32_t designation);
    // result: 1 released, 2 locked, 3 not found. Null unless released.
    CWorkBufCU* release(uint32_t logicalDID, uint32_t designation, uint32_t& unitDID, int& result);
    // Clears the list and fills it from the units.
    void buildLogicalDIDList(uint32_t designation, CLogicalDIDList& list) const;
    // The designation in control of the device's unit (0 none or not
    // found) and the unit's logical identifier (all ones when not found).
    uint32_t lookupControlUnit(uint32_t did, uint32_t& logicalOut) const;
    // The device as the unit's logical identifier names it (all ones when
    // its unit is not registered).
    uint32_t mapToLogicalDID(uint32_t did) const;
    bool setUnitClass(uint32_t did, uint32_t unitClass);

    // Unlocked units from kDIDME 000000 upward: identifier, low byte of the
    // access state, logical identifier, class and changed flag (cleared).
    // next is given the identifier that the previous call answered.
    bool firstUnit(uint32_t& did, uint8_t& access, uint32_t& logical, uint32_t& unitClass, bool& changed);
    bool nextUnit(uint32_t& did, uint8_t& access, uint32_t& logical, uint32_t& unitClass, bool& changed);
    // The same units with their suite (1, 2 or 0).
    bool firstAssignedUnit(uint32_t& did, uint32_t& suite);
    bool nextAssignedUnit(uint32_t& did, uint32_t& suite);

    // Converts the units when the mode changes (every unlocked unit to
    // suite 1) and prints the banner.
    void setMultiSuites(bool on);
    // The flag and its banner only.
    void setMultiSuitesFlag(bool on);
    // The two flags are read without the directory's lock.
    bool isMultiSuites() const { return mMultiSuites.load(std::memory_order_relaxed); }
    bool isChanged() const { return mChanged.load(std::memory_order_relaxed); }
    void setChanged(bool changed) { mChanged.store(changed, std::memory_order_relaxed); }
    // The changed flag, cleared by the reading.
    bool takeChanged() { return mChanged.exchange(false, std::memory_order_relaxed); }

    // The "SuiteAssignmentState" record under the parent.
    void save(CNVXmlNodeRef parent) const;
    void load(CNVXmlNodeRef parent);

    const ItemMap& items() const { return mItems; }
    CWorkBufCU* findUnit(uint32_t did);
    const CWorkBufCU* findUnit(uint32_t did) const;
    // The unit owning the device (through its control unit); null if none.
    const CWorkBufCU* findUnitOf(uint32_t did) const;
    CWorkBufCU* findUnitOf(uint32_t did);

private:
    // The unit of the designation that carries the logical identifier,
    // searched from `start` up and then down while the kind holds.
    ItemMap::iterator findHolder(ItemMap::iterator start, uint32_t logicalDID, uint32_t designation);
    ItemMap::iterator findFree(ItemMap::iterator start);
    void giveAllToSuite1();
    bool advance(ItemMap::iterator& cursor, uint32_t previous);
    static uint32_t unitClassOf(uint32_t did);

    ItemMap mItems;
    // Units are only ever added: the index follows addUnchecked.
    CKeyIndex<CWorkBufCU> mIndex;
    ItemMap::iterator mUnitCursor = mItems.end();
    ItemMap::iterator mAssignedCursor = mItems.end();
    std::atomic<bool> mMultiSuites{false};
    std::atomic<bool> mChanged{false};
};

// The units' assignment state in the system directory's NV file.
namespace SuiteAssignmentState {
void save(CNVXmlNodeRef parent, const CWorkbufferCUBase& registry);
void load(CNVXmlNodeRef parent, CWorkbufferCUBase& registry);
}  // namespace SuiteAssignmentState
