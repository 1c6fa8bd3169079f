// How often each M/E (1 to 5 and the external DPM) feeds each other one:
// counts[a][b] is the number of source slots of M/E b that hold an output
// of M/E a. A source change that would close a re-entry loop (an M/E
// taking, directly or through others, its own output) is refused.
//
// M/E identifiers are 0 to 4 and 10 (the external DPM); any other value,
// 5 included, is no M/E and never an index. The table is changed by the
// checks of the scheduler, the field task and the E-MEM recall: one short
// lock, "MEFeedCountMutex", makes a search and its count one step, and a
// verify's compare and fix another. It takes nothing while it holds it.
#pragma once

#include <cstdint>

#include "frame/runtime/SyncObjects.h"

class ResourceMgr;

class CMEFeedCountTable {
public:
    static constexpr int kNumMEs = 6;
    // The identifier of no M/E and of the external DPM.
    static constexpr uint32_t kNoME = 5;
    static constexpr uint32_t kExternalDPM = 10;
    // Source slots of one M/E: front and back of its four background buses,
    // the four sources of each of its six keyers' bus groups.
    static constexpr int kNumSlots = 4 * 2 + 6 * 4;
    using Counts = int16_t[kNumMEs][kNumMEs];

    CMEFeedCountTable();

    // The M/E whose output the physical source is (97 to 126 M/E 0 to 4 in
    // groups of six, 127 to 134 the external DPM), else no M/E.
    static uint32_t ownerOf(uint32_t physical);
    // 0 to 4 for M/E 0 to 4, 5 for the external DPM, -1 for no M/E.
    static int indexOf(uint32_t me);

    // Counts are signed and unlimited: a decrement of 0 gives -1, which
    // feeds reads as no feed.
    bool feeds(uint32_t feeder, uint32_t fed) const;
    void increment(uint32_t feeder, uint32_t fed);
    void decrement(uint32_t feeder, uint32_t fed);

    // Whether a bus of the M/E may change from the current to the new
    // physical source; an allowed change is counted. Refused: the M/E's
    // own output, or any chain of feeds (through at most four other M/Es)
    // from the M/E to the new source's owner.
    bool checkReentry(uint32_t me, uint32_t currentSource, uint32_t newSource);
    // The same answer without counting: for a caller that only looks for a
    // source it may take (and then changes through checkReentry).
    bool allowsReentry(uint32_t me, uint32_t currentSource, uint32_t newSource) const;
    // The M/Es' current sources counted afresh into counts (read from the
    // resource manager's M/Es, without the lock).
    static void recount(ResourceMgr& router, Counts& counts);
    // Compares with a recount; where a cell differs the answer is false,
    // report prints "ME i feeds j n times but Merovan thinks m times." and
    // fix takes the recounted value.
    bool verify(ResourceMgr& router, bool fix, bool report);
    // 4 minus the length (at most 4) of the chain of M/Es 0 to 4 that the
    // M/E feeds, each step to the lowest M/E not yet in the chain.
    uint16_t downstreamDepth(uint32_t me) const;
    // The same for count M/Es, all under one hold of the lock.
    void downstreamDepths(const uint32_t* mes, int count, uint16_t* depths) const;

    int16_t getCount(int feeder, int fed) const;
    // All cells at one moment.
    void copyCounts(Counts& out) const;

private:
    // Under the lock: whether the change from an output of fromCur to one
    // of fromNew on a bus of me closes a loop.
    bool closesLoop(uint32_t me, uint32_t fromNew) const;
    bool feedsLocked(uint32_t feeder, uint32_t fed) const;
    uint16_t downstreamDepthLocked(uint32_t me) const;
    void add(uint32_t feeder, uint32_t fed, int delta);
    // A chain of feeds from `from` to `to` through exactly `links` of the
    // candidates not in used (a bit per index).
    bool chainExists(uint32_t from, uint32_t to, int links, const uint32_t* candidates, int count,
                     unsigned used) const;

    Counts mCounts = {};
    mutable CMutex mMutex;
};
