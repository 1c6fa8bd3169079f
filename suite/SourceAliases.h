// A suite's logical source list: the physical source behind each logical
// source number 1 to 250. The resource manager gives it the same entries as
// the suite's source remapping whenever that changes.
//
// Entries are written on the scheduler thread and read by the field task
// (every bus's near source each field), so each is a relaxed atomic: a
// reader sees an entry before or after a change, never a torn one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CSourceAliases {
public:
    static constexpr uint32_t kMaxLogical = 250;
    static constexpr uint32_t kNoSource = 136;
    static constexpr uint32_t kFirstInternal = 201;

    // The first logical source of M/E group 0 to 4 (201, 207, 213, 225,
    // 219: groups 3 and 4 stand the other way round); 0 for another group.
    static uint32_t groupFirstLogical(int group);
    // The default physical source of an internal logical source 201 to 250:
    // group g on the six outputs of M/E g + 1, then 127 to 146 for 231 to
    // 250; 0 outside 201 to 250. The suite's source remapping starts from
    // this table too, so both agree until the first change.
    static uint32_t defaultPhysical(uint32_t logical);

    // The alias of a logical source 1 to 250 (0 clears it); other numbers
    // are ignored.
    void setAlias(uint32_t logical, uint32_t physical);
    // The alias when one is set; otherwise 1 to 96 unchanged, 201 to 250
    // the default table, anything else no source (136).
    uint32_t mapLogicalToPhysical(uint32_t logical) const;
    // The first logical source 1 to 250 that maps to the physical source;
    // 136 when none does.
    uint32_t physicalToLogical(uint32_t physical) const;
    // No entry carries a name of its own yet: the built name is the
    // logical number ("" outside 1 to 250).
    std::string getSourceName(uint32_t logical) const;

    // The changed flag of physical source 1 to 146 in the first suite's
    // table: a source's name, input type or settings changed. No table
    // installed or another number: nothing.
    static constexpr uint32_t kNumSources = 146;
    static void flagSourceChanged(uint32_t source);
    // The table that takes the flags (the first suite's); null none.
    static void installFirstSuite(CSourceAliases* aliases);
    CSourceAliases() = default;
    // Uninstalls itself when it takes the flags.
    ~CSourceAliases();
    CSourceAliases(const CSourceAliases&) = delete;
    CSourceAliases& operator=(const CSourceAliases&) = delete;
    bool isSourceChanged(uint32_t source) const;
    // The flag, cleared.
    bool takeSourceChanged(uint32_t source);

private:
    std::atomic<bool> mSourceChanged[kNumSources + 1] = {};
    static std::atomic<CSourceAliases*> sFirstSuite;
    std::atomic<uint32_t> mAlias[kMaxLogical + 1] = {};  // entry 0 unused; 0 = not set
};
