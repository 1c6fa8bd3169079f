// List items: the base of every item class, the list identifiers and the
// factory that makes items of a list identifier from prototypes registered
// at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <new>

class CListObj;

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

// The name of a list identifier, "????" for one without a name.
const char* listIDName(uint32_t listID);

class CListItem {
public:
    explicit CListItem(uint32_t listID) : mListID(listID) {}
    virtual ~CListItem() = default;
    // Makes this item's contents those of other (an item of the same class);
    // list identifier, key and owner stay.
    virtual void copyFrom(const CListItem& other) = 0;
    // A new item of the same class in its default state, or null.
    virtual CListItem* create() const = 0;
    // Bytes streamDataOut writes and streamDataIn reads for the contents.
    virtual uint32_t getStreamSize() const = 0;
    // Reads the contents from length bytes; the bytes taken, 0 = refused.
    // A reader never looks past source + length.
    virtual uint32_t streamDataIn(const uint8_t* source, uint32_t length) = 0;
    // Writes the contents into length bytes of room; the bytes written,
    // 0 = refused.
    virtual uint32_t streamDataOut(uint8_t* destination, uint32_t length) = 0;
    // True when the change count differs from lastSeen; lastSeen takes the
    // change count either way.
    virtual bool exchangeChangeCount(uint32_t& lastSeen);

    uint32_t getListID() const { return mListID; }
    uint32_t getKey() const { return mKey; }
    // Stores a non-zero key as it is; 0 takes the next number of the
    // process-wide counter (from 1). Answers the key stored. Safe from any
    // thread: no two callers get the same number.
    uint32_t setKey(uint32_t key);
    // Takes count numbers of that counter at once, for a batch of items;
    // answers the first (the rest follow it).
    static uint32_t takeFreshKeys(uint32_t count);
    uint32_t getChangeCount() const { return mChangeCount; }
    // Raises the change count, and the owner's when tellOwner and there is one.
    void touch(bool tellOwner);
    CListObj* getOwner() const { return mOwner; }
    void setOwner(CListObj* owner) { mOwner = owner; }

protected:
    CListItem(const CListItem&) = default;
    CListItem& operator=(const CListItem&) = default;

    uint32_t mListID;
    uint32_t mKey = 0;
    uint32_t mChangeCount = 0;
    CListObj* mOwner = nullptr;

private:
    friend class CKeyedListObj;
    // The item's place in the keyed list that holds it, kept in the item so
    // that adding, removing and walking need no node of the list's own. A
    // copy or an assignment of the contents leaves them as they were: a
    // copy belongs to no list, and an item keeps its place.
    struct ListLinks {
        const CListObj* list = nullptr;
        CListItem* prev = nullptr;
        CListItem* next = nullptr;
        ListLinks() = default;
        ListLinks(const ListLinks&) {}
        ListLinks& operator=(const ListLinks&) { return *this; }
    };
    ListLinks mListLinks;
};

// The construction each item class needs: its list identifier, and create
// of a default item.
template <typename Derived, uint32_t ListID>
class CListItemOf : public CListItem {
public:
    CListItemOf() : CListItem(ListID) {}
    CListItem* create() const override { return new (std::nothrow) Derived(); }
};

class CListItemFactory {
public:
    // The factory, made with no prototypes on first use.
    static CListItemFactory& getInstance();
    static bool exists();
    // 0 when stored as the prototype of its list identifier; 1 when that
    // identifier has one already (nothing stored; the caller deletes item).
    uint32_t registerPrototype(CListItem* item);
    // A new item from the prototype's create, or null (with a console line)
    // for a list identifier without one.
    CListItem* createItem(uint32_t listID) const;
    bool hasPrototype(uint32_t listID) const;

    // Deletes the prototypes in ascending list identifier order.
    ~CListItemFactory();
    CListItemFactory(const CListItemFactory&) = delete;
    CListItemFactory& operator=(const CListItemFactory&) = delete;

private:
    CListItemFactory() = default;
    // Written at start-up before any panel connects, read-only afterwards.
    std::map<uint32_t, CListItem*> mPrototypes;
};
