// A suite's source rules: ten rule lists (26/1 to 26/10), each holding six
// two-bit rules for every logical source 1 to 250. Panels edit the items of
// the lists; the M/E code asks, on every background source set, for the
// packed rules of one (list, source) through the suite profile. The object
// keeps its own NV file, so it tracks whether it changed since its last NV
// save.
//
// Each item's packed rules are mirrored in a relaxed 16-bit atomic beside
// it, written under the list's mutex with every change and load, so that
// the bus sets read one consistent word without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "nv/ListItem.h"

class CListItemSourceRules;
class ObjMap;

class CSourceRules : public CFrFeatureXmlBase {
public:
    static constexpr uint32_t kLists = 10;
    static constexpr uint32_t kSources = 250;
    static constexpr uint16_t kDefaultRules = 0x0AAA;

    // The lists take the object's device identifier and join the profile's
    // registry with the object as their owner.
    CSourceRules(const CDeviceID& did, const CFrameID& fid, ObjMap& profileMap);
    ~CSourceRules() override;
    CSourceRules(const CSourceRules&) = delete;
    CSourceRules& operator=(const CSourceRules&) = delete;

    // Rule k of item (list, source) in bits 2(k - 1) and 2(k - 1) + 1; the
    // default for a list above 9 or a source outside 1 to 250. No lock.
    uint16_t getSourceRules(uint32_t list, uint32_t source) const;

    // A panel's edit of one item (the registry holds the list's mutex):
    // false, and nothing changed, for a list that is not one of these, an
    // item of another class or a key the list lacks. The item keeps its
    // source number.
    bool setList(CListObj* list, CListChange* listData) override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // Ten "SourceRulesList" elements of 250 items. A load reads what it
    // finds; missing lists and items keep their values, and no change is
    // counted.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // List 0 to 9, else null.
    CKeyedListObj* getList(uint32_t list) const { return list < kLists ? mLists[list].get() : nullptr; }
    bool isNVChanged() const { return mNVChanged.load(); }

private:
    // A rule list: its items are fixed once built, so that the index stays
    // true; a change copies the rules (never the source number) and
    // refreshes the packed mirror.
    class FixedList : public CKeyedListObj {
    public:
        FixedList(uint16_t number, const CDeviceID& did, std::atomic<uint16_t>* packed)
            : CKeyedListObj(kLIDSourceRules, number, did), mPacked(packed) {}
        void seal() { mSealed = true; }
        CListItem* insert(uint32_t key, CListItem* source) override;
        bool modify(uint32_t key, CListItem* source) override;
        void remove(uint32_t key) override;
        void clear() override;

    private:
        std::atomic<uint16_t>* mPacked;
        bool mSealed = false;
    };

    int listIndexOf(const CListObj* list) const;

    ObjMap& mMap;
    std::unique_ptr<FixedList> mLists[kLists];
    CListItemSourceRules* mIndex[kLists][kSources + 1] = {};
    std::atomic<uint16_t> mPacked[kLists][kSources + 1];
    // Set on the panel threads, read and cleared by the file task.
    std::atomic<bool> mNVChanged{false};
};
