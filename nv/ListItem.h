// List items: the base of every item class, and the factory that makes
// items of a list ID from prototypes registered at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

enum eListID : uint32_t {
    kLIDundefined = 0,
    kLIDNames = 1,
    kLIDPhysicalResources = 2,
    kLIDKFData = 3,
    kLIDProjectedKFData = 4,
    kLIDSuitePhysicalAssignment = 5,
    kLIDExtDevEvent = 6,
    kLIDJobsList = 7,
    kLIDPanelConnections = 8,
    kLIDFrameBoardStatus = 9,
    kLIDUInt32Pair = 10,
    kLIDUInt32 = 11,
    kLIDSourceAliasNames = 12,
    kLIDSourceAliasIcons = 13,
    kLIDSBRegister = 14,
    kLIDButtonSrcMap = 15,
    kLIDEngSource = 16,
    kLIDMacroAttach = 17,
    kLIDRtrSrcAndExtDev = 19,
    kLIDImageList = 20,
    kLIDEMEMNames = 23,
    kLIDSourceAliasSourceColor = 24,
    kLIDBusLinkingList = 25,
    kLIDSourceRules = 26,
    kLIDSublevelData = 27,
    kLIDSuiteResourceAllocation = 28,
    kLIDDefinableSublevelData = 29,
    kLIDFileOpsJobs = 30,
};

class CListItem {
public:
    explicit CListItem(uint32_t listID) : mListID(listID) {}
    virtual ~CListItem() = default;
    // A new item of the same class with this item's contents.
    virtual CListItem* clone() const = 0;
    // Copies another item's contents into this one.
    virtual void copy(const CListItem& other);

    uint32_t getListID() const { return mListID; }
    uint32_t getKey() const { return mKey; }
    // 0 takes the next number of the process-wide counter (from 1).
    void setKey(uint32_t key);

protected:
    uint32_t mListID;
    uint32_t mKey = 0;
};

// Each item class: construction without arguments, clone and copy.
template <typename Derived, uint32_t ListID>
class CListItemOf : public CListItem {
public:
    CListItemOf() : CListItem(ListID) {}
    CListItem* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
};

class CListItemFactory {
public:
    // The singleton, made on first use.
    static CListItemFactory& instance();
    static bool exists();
    // 0 when stored as the prototype of its list ID; 1 when that list ID
    // has one already (the item is not stored; the caller destroys it).
    int registerPrototype(CListItem* item);
    // A new item cloned from the prototype, or null (with a console line)
    // for a list ID without one.
    CListItem* create(uint32_t listID);
    bool hasPrototype(uint32_t listID) const;

private:
    CListItemFactory() = default;
    mutable std::mutex mLock;
    std::map<uint32_t, std::unique_ptr<CListItem>> mPrototypes;
};
