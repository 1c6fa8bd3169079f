/*
 * Keeps a directed graph of which M/E feeds which, as a table of counts, and uses it to refuse
 * source changes that would close a loop. A physical source is turned into its owner, the owner
 * into a table index, and the index picks the cell to read or change. The table is read and
 * changed under one mutex, which the public methods take and the private helpers expect to be held
 * already. A recount builds the same table from the buses themselves, and verify compares the two.
 */
#include "features/me/MEFeedCountTable.h"

#include <cstring>
#include <iostream>

#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

// The M/E identifiers in search order.
constexpr uint32_t kMEs[CMEFeedCountTable::kNumMEs] = {0, 1, 2, 3, 4, CMEFeedCountTable::kExternalDPM};
// Five M/Es with six outputs each fill 97 to 126, so the DPM's range must start at 97 + 5 * 6 =
// 127.
constexpr uint32_t kFirstMEOutput = 97, kOutputsPerME = 6, kFirstDPMOutput = 127, kLastDPMOutput = 134;
constexpr int kMaxLinks = 4;

}  // namespace

CMEFeedCountTable::CMEFeedCountTable() : mMutex(false, "MEFeedCountMutex") {}

uint32_t CMEFeedCountTable::ownerOf(uint32_t physical)
{
    // Integer division groups the outputs: 102 gives 5 / 6 = 0, 103 gives 6 / 6 = 1 and 126 gives
    // 29 / 6 = 4.
    if (physical >= kFirstMEOutput && physical < kFirstDPMOutput) return (physical - kFirstMEOutput) / kOutputsPerME;
    if (physical >= kFirstDPMOutput && physical <= kLastDPMOutput) return kExternalDPM;
    return kNoME;
}

int CMEFeedCountTable::indexOf(uint32_t me)
{
    if (me < kNoME) return int(me);
    return me == kExternalDPM ? kNumMEs - 1 : -1;
}

bool CMEFeedCountTable::feedsLocked(uint32_t feeder, uint32_t fed) const
{
    const int a = indexOf(feeder), b = indexOf(fed);
    return a >= 0 && b >= 0 && mCounts[a][b] > 0;
}

// A pair with no M/E on either side is ignored, which lets checkReentry count down a former source
// that belongs to no M/E.
void CMEFeedCountTable::add(uint32_t feeder, uint32_t fed, int delta)
{
    const int a = indexOf(feeder), b = indexOf(fed);
    if (a >= 0 && b >= 0) mCounts[a][b] = int16_t(mCounts[a][b] + delta);
}

bool CMEFeedCountTable::feeds(uint32_t feeder, uint32_t fed) const
{
    CSyncGuard guard(mMutex, INFINITE);
    return feedsLocked(feeder, fed);
}

void CMEFeedCountTable::increment(uint32_t feeder, uint32_t fed)
{
    CSyncGuard guard(mMutex, INFINITE);
    add(feeder, fed, 1);
}

void CMEFeedCountTable::decrement(uint32_t feeder, uint32_t fed)
{
    CSyncGuard guard(mMutex, INFINITE);
    add(feeder, fed, -1);
}

// Takes table indices, not identifiers, and doesn't check them: the external DPM is 5 here, not
// 10.
int16_t CMEFeedCountTable::getCount(int feeder, int fed) const
{
    CSyncGuard guard(mMutex, INFINITE);
    return mCounts[feeder][fed];
}

void CMEFeedCountTable::copyCounts(Counts& out) const
{
    CSyncGuard guard(mMutex, INFINITE);
    std::memcpy(out, mCounts, sizeof(Counts));
}

// Searches depth first. The used bits are passed by value, so a candidate tried on one branch is
// free again for the next.
bool CMEFeedCountTable::chainExists(uint32_t from, uint32_t to, int links, const uint32_t* candidates, int count,
                                    unsigned used) const
{
    if (links == 0) return feedsLocked(from, to);
    for (int c = 0; c < count; ++c) {
        if (used & (1u << c)) continue;
        if (feedsLocked(from, candidates[c]) &&
            chainExists(candidates[c], to, links - 1, candidates, count, used | (1u << c)))
            return true;
    }
    return false;
}

// The new feed would run from fromNew to me, so it closes a loop if me already reaches fromNew.
// With M/E 0 feeding 1 and 1 feeding 2, M/E 0 may not take an output of 2: the chain through 1 is
// found with one link. Of six M/Es, four remain besides these two, so four links cover the longest
// path.
bool CMEFeedCountTable::closesLoop(uint32_t me, uint32_t fromNew) const
{
    if (fromNew == me) return true;
    uint32_t others[kNumMEs];
    int count = 0;
    for (uint32_t x : kMEs) {
        if (x != me && x != fromNew) others[count++] = x;
    }
    // Direct, then through one, two, three and four others.
    for (int links = 0; links <= kMaxLinks; ++links) {
        if (chainExists(me, fromNew, links, others, count, 0)) return true;
    }
    return false;
}

bool CMEFeedCountTable::checkReentry(uint32_t me, uint32_t currentSource, uint32_t newSource)
{
    if (currentSource == newSource) return true;
    const uint32_t fromCur = ownerOf(currentSource);
    const uint32_t fromNew = ownerOf(newSource);
    // A move between two outputs of one owner, such as 97 to 98, changes no count.
    if (fromCur == fromNew) return true;
    // Searched and counted as one step: two changes checked at once could
    // otherwise each pass before the other is counted and build a loop.
    CSyncGuard guard(mMutex, INFINITE);
    if (fromNew != kNoME) {
        // A refusal returns before either count moves, so the table still describes the source the
        // bus keeps.
        if (closesLoop(me, fromNew)) return false;
        add(fromNew, me, 1);
    }
    add(fromCur, me, -1);
    return true;
}

bool CMEFeedCountTable::allowsReentry(uint32_t me, uint32_t currentSource, uint32_t newSource) const
{
    const uint32_t fromCur = ownerOf(currentSource);
    const uint32_t fromNew = ownerOf(newSource);
    if (currentSource == newSource || fromCur == fromNew || fromNew == kNoME) return true;
    CSyncGuard guard(mMutex, INFINITE);
    return !closesLoop(me, fromNew);
}

// Cell [owner][i] grows by one for each slot of M/E i, after its logical source is remapped to a
// physical one. A keyer with four slots on outputs of one M/E adds 4.
void CMEFeedCountTable::recount(ResourceMgr& router, Counts& counts)
{
    std::memset(counts, 0, sizeof(Counts));
    for (int i = 0; i < kNumMEs; ++i) {
        CFrFeatureME* me = router.getME(int16_t(kMEs[i]));
        if (!me) continue;
        // The source slots of an M/E: its backgrounds' buses and its
        // keyers' bus groups.
        for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b) {
            CFrFeatureBkgd* bkgd = me->getBkgd(b);
            if (!bkgd) continue;
            CFrFeatureBkgdBus& bus = bkgd->getBus();
            for (uint16_t logical : {bus.getFrontSource(), bus.getBackSource()}) {
                const int owner = indexOf(ownerOf(bus.remapSource(logical)));
                if (owner >= 0) ++counts[owner][i];
            }
        }
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
            CFrFeatureKeyer* keyer = me->getKeyer(k);
            if (!keyer) continue;
            CFrFeatureKeyerBusGrp& bus = keyer->getBusGrp();
            for (uint16_t logical : {bus.getFillFront(), bus.getFillBack(), bus.getCutFront(), bus.getCutBack()}) {
                const int owner = indexOf(ownerOf(bus.remapSource(logical)));
                if (owner >= 0) ++counts[owner][i];
            }
        }
    }
}

bool CMEFeedCountTable::verify(ResourceMgr& router, bool fix, bool report)
{
    Counts fresh;
    // Recounted before the lock is taken, because reading the buses runs other code and this mutex
    // must take nothing while held.
    recount(router, fresh);
    bool same = true;
    CSyncGuard guard(mMutex, INFINITE);
    for (int i = 0; i < kNumMEs; ++i) {
        for (int j = 0; j < kNumMEs; ++j) {
            if (fresh[i][j] == mCounts[i][j]) continue;
            same = false;
            if (report) {
                // Printed under the lock: a rare diagnostic, asked for.
                std::cout << "ME " << i << " feeds " << j << " " << fresh[i][j] << " times but Merovan thinks "
                          << mCounts[i][j] << " times." << std::endl;
            }
            if (fix) mCounts[i][j] = fresh[i][j];
        }
    }
    // Still false when fix has just repaired the differences.
    return same;
}

uint16_t CMEFeedCountTable::downstreamDepth(uint32_t me) const
{
    CSyncGuard guard(mMutex, INFINITE);
    return downstreamDepthLocked(me);
}

void CMEFeedCountTable::downstreamDepths(const uint32_t* mes, int count, uint16_t* depths) const
{
    CSyncGuard guard(mMutex, INFINITE);
    for (int i = 0; i < count; ++i) depths[i] = downstreamDepthLocked(mes[i]);
}

uint16_t CMEFeedCountTable::downstreamDepthLocked(uint32_t me) const
{
    // The external DPM starts with no bit, since only M/Es 0 to 4 are followed. If 0 feeds 2, 2
    // feeds 3 and 3 feeds none, two links are found and the answer is 4 - 2 = 2.
    unsigned chain = indexOf(me) >= 0 && me < kNoME ? 1u << me : 0u;
    uint32_t member = me;
    int links = 0;
    while (links < kMaxLinks) {
        uint32_t next = kNoME;
        for (uint32_t x = 0; x < kNoME; ++x) {
            if (!(chain & (1u << x)) && feedsLocked(member, x)) {
                next = x;
                break;
            }
        }
        if (next == kNoME) break;
        chain |= 1u << next;
        member = next;
        ++links;
    }
    return uint16_t(kMaxLinks - links);
}
