// A suite's table of logical sources 1 to 250: for each the names the panels
// show and the physical source 1 to 146 of the configuration it stands for
// (0 none). The entries are the items of the alias list (list 12/1 of the
// object's own device identifier), which panels read and edit like any other
// list; the list's mutex guards entries, index and list.
//
// Every bus set maps a logical source on its own thread: the physical
// sources are mirrored in relaxed 16-bit atomics beside the entries so that
// mapLogicalToPhysical takes no lock. Names are copied under the list's
// mutex, so a reader sees the old name or the new one, never a mixture.
//
// Physical source names reach the table through flags: whoever renames a
// source flags it, and each issue cycle refreshes the flagged sources in
// both suites' tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"

class CListItemSourceAliasNames;
class ObjMap;

class CSourceAliases : public CFrFeatureXmlBase {
public:
    static constexpr uint32_t kMaxLogical = 250;
    static constexpr uint32_t kLastExternal = 96;
    static constexpr uint32_t kLastNamed = 200;
    static constexpr uint32_t kFirstInternal = 201;
    static constexpr uint32_t kNumSources = 146;
    // The black source: what an unknown logical source shows.
    static constexpr uint32_t kNoSource = 136;
    static constexpr uint16_t kListNumber = 1;
    // Operation type of the notice that an entry was edited.
    static constexpr uint32_t kOpSourceAliasChanged = 19;

    // The list takes the object's device identifier; the object takes the
    // registry slot of its suite (0 or 1) and builds the 250 entries with
    // their defaults and the default remapping.
    CSourceAliases(const CDeviceID& did, int suite, const CFrameID& fid, ObjMap& objMap);
    // Leaves the registry slot when it still holds this object.
    ~CSourceAliases() override;
    CSourceAliases(const CSourceAliases&) = delete;
    CSourceAliases& operator=(const CSourceAliases&) = delete;

    // The first logical source of M/E group 0 to 4 (201, 207, 213, 225,
    // 219: groups 3 and 4 stand the other way round); 0 for another group.
    static uint32_t groupFirstLogical(int group);
    // The default physical source of an internal logical source 201 to 250
    // (0 for 244 and outside 201 to 250). The resource manager's remapping
    // starts from this table too.
    static uint32_t defaultPhysical(uint32_t logical);

    // The configured name of physical source 1 to 146 ("---" for 0, the
    // number when the name is empty or there is no configuration).
    static std::string getPhysicalSourceName(uint32_t physical);
    // The first non-empty of nickname, physical name, module name and alias
    // name, else the number; "#" outside 1 to 250.
    std::string getSourceName(uint32_t logical) const;
    // The entry's physical source (0 none); outside 1 to 250: 1 to 96 and
    // 201 to 250 by rule, anything else black. No lock.
    uint32_t mapLogicalToPhysical(uint32_t logical) const;
    // The first logical source showing the physical one; black when none.
    uint32_t findLogicalForPhysical(uint32_t physical) const;

    // Flag physical source 1 to 146 of the first suite's table; other
    // numbers, or no first suite, nothing.
    static void flagSourceChanged(uint32_t physical);
    // refreshPhysicalSource for 1 to 146, once per issue cycle of each
    // suite.
    static void refreshChangedSources();
    // A flagged source's name goes to the entries 1 to 200 of both suites
    // that show it, one list change per entry; the flag is taken by one
    // caller only.
    static void refreshPhysicalSource(uint32_t physical);
    bool isSourceChanged(uint32_t physical) const;
    // The flag, cleared.
    bool takeSourceChanged(uint32_t physical);
    // The registered table of suite 0 or 1; null none.
    static CSourceAliases* forSuite(int suite);

    // A panel's edit of one entry (the registry holds the list's mutex):
    // false, and nothing sent, for another list, another item class or a key
    // the list lacks. The entry keeps its own number, keeps its physical
    // source when the edit names one above 146, and an internal entry keeps
    // its fixed name. Then the edit is announced to the root.
    bool setList(CListObj* list, CListChange* listData) override;

    // The "LogicalSourceList" element; internal entries take only nickname,
    // module name, menu name and DPM source from a file.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // ---- remapping of the internal sources ----
    // Group 0 to 4 onto the six outputs of physical M/E 0 to 4, -1 unmaps;
    // one list change. Other arguments change nothing.
    void setMappingToWBME(int group, int me);
    // Background 0 or 1 onto generator 0 or 1, -1 unmaps.
    void setMappingToBackground(int background, int generator);
    // Channel 1 to 6 onto image-store output 1 to 6, 11 unmaps.
    void setMappingToImageStore(int channel, int output);
    // The group whose lowest match shows M/E 0 to 4 is unmapped when that
    // match is a group's first source; 10 silent, other numbers reported.
    void removeMappingToWBME(int me);
    void removeMappingToBackground(int generator);
    void removeMappingToImageStore(int output);
    // 0 "NotAsgn", 1 "Asgnd", 2 "Defnable", 3 "Part", else "".
    static const char* getAssignmentStateName(int state);

    CKeyedListObj& getList() { return mList; }

private:
    // The alias list: its entries are fixed once built, so that the index
    // stays true; a panel can change an entry, never add or remove one.
    class FixedList : public CKeyedListObj {
    public:
        using CKeyedListObj::CKeyedListObj;
        void seal() { mSealed = true; }
        CListItem* insert(uint32_t key, CListItem* source) override;
        void remove(uint32_t key) override;
        void clear() override;

    private:
        bool mSealed = false;
    };

    void setDefaultEntry(uint32_t logical, CListItemSourceAliasNames& entry);
    // Under the list's mutex: the entry's physical source and its mirror.
    void setPhysical(uint32_t logical, uint16_t physical);
    // The entries of [first, first + count) take physical sources from
    // start on (0: unmapped), one list change.
    void mapRange(uint32_t first, uint32_t count, uint16_t start);
    void notifyEdited();

    const int mSuite;
    FixedList mList;
    ObjMap& mObjMap;
    CListItemSourceAliasNames* mIndex[kMaxLogical + 1] = {};
    std::atomic<uint16_t> mPhysical[kMaxLogical + 1] = {};
    std::atomic<bool> mSourceChanged[kNumSources + 1] = {};
    static std::atomic<CSourceAliases*> sRegistry[2];
};
