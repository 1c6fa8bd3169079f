/*
 * Once a field, reads the M/E banks, external DPM, mapped outputs and still-store pairs through
 * CTallyHost and packs their state into serial records. What the first three show also becomes
 * graph edges or source lists. Edges run from what shows a picture to what feeds it, so a walk
 * from an M/E output passes through its buses to their sources. assignBusNodes must run before an
 * M/E's first field, because its node numbers start at 0, which the graph drops. applyBusOnAir
 * later writes a graph result back to the bank.
 */
#include "devices/tally/TallyContribs.h"

#include "config/MappedOutput.h"
#include "devices/tally/FrameTallyMgr.h"
#include "devices/tally/TallyHost.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"

using namespace tally;

namespace {

constexpr int kExtDpmInputType = 6;
constexpr uint16_t kVisible = 2;

// Record bytes of the bus sources: keyer buses 0 to 11, then backgrounds.
constexpr int kBusSourceByte[CTallyMEContrib::kNumBuses] = {12, 15, 18, 21, 24, 27, 30, 33,
                                                            36, 37, 38, 39, 2,  4,  6,  9};

// The caller passes the two values that mean U1 and U2, because the settings number them
// differently: 1 and 2 in some, 5 and 6 in others. With 5 and 6, a value of 6 gives kU2 and a
// value of 2 gives 0.
uint8_t utilityOf(int16_t value, int16_t u1, int16_t u2) {
    return value == u1 ? CTallyMEContrib::kU1 : value == u2 ? CTallyMEContrib::kU2 : 0;
}

// Sources 127 to 134: a fill and a key number for each of the four outputs.
bool isExtDpmOutput(uint16_t source) {
    return source >= kExtDpmOutputBase && source < kExtDpmOutputBase + 2 * CTallyExtDpmContrib::kNumOutputs;
}

}  // namespace

// ---- M/E ----

CTallyMEContrib::CTallyMEContrib(uint16_t me, CFrameTallyMgr* mgr)
    : mME(me), mMgr(mgr), mRecord(0xF8, uint8_t(0xF0 + me + 1)) {}

// Gives each M/E its own stretch of the node space. M/E 1 gets outputs 103 to 108, look-ahead 297
// to 300 and buses 163 to 178. Look-ahead has nodes for outputs A to D only; entries 4 and 5 stay
// 0 and are not used, since the preview rows are kept in mOnAir.
void CTallyMEContrib::assignBusNodes() {
    for (int r = 0; r < kNumRows; ++r) mOutputNodes[r] = kMEOutputBase + kMEOutputsPerME * mME + uint32_t(r);
    for (int r = 0; r < kNumOutputs; ++r) mLookAheadNodes[r] = kLookAheadBase + kLookAheadPerME * mME + uint32_t(r);
    for (int b = 0; b < kNumBuses; ++b) mBusNodes[b] = kMEBusBase + kMEBusesPerME * mME + uint32_t(b);
}

CTallyMEView* CTallyMEContrib::view() const {
    CTallyHost* host = mMgr->getHost();
    return host ? host->getME(mME) : nullptr;
}

bool CTallyMEContrib::isMEActive() const {
    CTallyMEView* me = view();
    return me && me->isActive();
}

int CTallyMEContrib::secondPreviewOutput(int16_t value) { return value >= 0 && value <= 3 ? value : 2; }

// Works bus by bus, then adds what the keyers' generators use, and packs the flags last. An absent
// or inactive M/E returns before anything is touched, so it adds no edges and its record and flag
// arrays stay as they were.
void CTallyMEContrib::fieldUpdate() {
    CTallyMEView* me = view();
    if (!me || !me->isActive()) return;
    CTallyMEHold hold(*me);
    // view() answers null without a host, so the host exists once there is a view.
    CTallyHost& host = *mMgr->getHost();
    // Keeps the two leading bytes set by the constructor. Bytes 3 and 5 are only ever ORed into,
    // so without this they would keep the bits of earlier fields.
    mRecord.clearFrom(2);
    const int q = secondPreviewOutput(me->getSecondPreview());
    // A keyer's fill and key bus share its transform's state and its
    // tallies: asked once, at the fill bus, for both.
    bool fillInhibited = false, keyInhibited = false;
    // Declared outside the bus loop so that the odd key bus can reuse what its fill bus asked one
    // pass earlier.
    bool tally[kNumOutputs] = {}, lookAhead[kNumOutputs] = {};
    for (int b = 0; b < kNumBuses; ++b) {
        const uint16_t source = me->getBusSource(b);
        mBusSource[b] = source;
        // The record carries only the low byte of the source; the edge below takes the whole
        // number.
        mRecord.bytes()[kBusSourceByte[b]] = uint8_t(source);
        mMgr->addTallyEdge(mBusNodes[b], source);
        if (source != 0 && host.getSourceInputType(source) == kExtDpmInputType &&
            !mMgr->isExternalDpmListEmpty(source))
            mMgr->addExternalDpmEdges(source);

        const bool keyer = b < 12;
        const int k = b / 2;
        if (!keyer || b % 2 == 0) {
            // Backgrounds and keyers without an assigned transform are not inhibited, so the
            // previous keyer's state must be dropped here.
            fillInhibited = keyInhibited = false;
            if (keyer && me->isTransformAssigned(k)) {
                const bool visible = me->isTransformVisible(k);
                fillInhibited = !visible;
                // A visible full-raster transform silences the key bus alone. For keyer 2, bus 4
                // can still tally while bus 5 cannot.
                keyInhibited = me->isFullRaster(k) || !visible;
            }
            // A key bus is inhibited whenever its fill bus is: neither asks.
            for (int r = 0; r < kNumOutputs; ++r) {
                tally[r] = !fillInhibited &&
                           (keyer ? me->getKeyerTally(k, r) : me->getBkgdTally(b - 12, r)) == kVisible;
                lookAhead[r] = !fillInhibited &&
                               (keyer ? me->getKeyerLookAhead(k, r) : me->getBkgdLookAhead(b - 12, r)) == kVisible;
            }
        }
        const bool inhibited = keyer && (b % 2 == 0 ? fillInhibited : keyInhibited);
        for (int r = 0; r < kNumOutputs; ++r) {
            mOnAir[r][b] = !inhibited && tally[r];
            mLookAhead[r][b] = !inhibited && lookAhead[r];
            if (mOnAir[r][b]) mMgr->addTallyEdge(mOutputNodes[r], mBusNodes[b]);
            if (mLookAhead[r][b]) mMgr->addTallyEdge(mLookAheadNodes[r], mBusNodes[b]);
        }
        // The preview rows show look-ahead state: row 4 that of output A, row 5 that of output q.
        // They are stored in mOnAir with output nodes of their own, so addUtilityUse can treat
        // them like the other rows.
        mOnAir[4][b] = !inhibited && lookAhead[0];
        mOnAir[5][b] = !inhibited && lookAhead[q];
        if (mOnAir[4][b]) mMgr->addTallyEdge(mOutputNodes[4], mBusNodes[b]);
        if (mOnAir[5][b]) mMgr->addTallyEdge(mOutputNodes[5], mBusNodes[b]);
    }
    // Both uses read the six keyers' settings: read once for both.
    CTallyMEView::KeyerUse uses[kNumKeyers];
    for (int k = 0; k < kNumKeyers; ++k) me->getKeyerUse(k, uses[k]);
    addKeyerUse(uses);
    addUtilityUse(uses);
    // Must come after addUtilityUse, which still sets U1 and U2 in the arrays that are packed
    // here.
    writeRecordFlags(q);
}

// Sets bit k of record bytes 3 and 5 from keyer k's fill and key settings. Here u is 0 for
// neither, 1 for matte fill, 2 for video key and 3 for both. Keyer 2 in mode 0 with matte fill
// alone has u = 1, so only byte 5 gets 0x04; with neither setting both bytes get it. Mode 4 marks
// byte 3 alone, and only when u is 0.
void CTallyMEContrib::addKeyerUse(const CTallyMEView::KeyerUse* uses) {
    uint8_t* record = mRecord.bytes();
    for (int k = 0; k < kNumKeyers; ++k) {
        const CTallyMEView::KeyerUse& use = uses[k];
        // Written as a negated test so that a NaN opacity is skipped along with zero and negative
        // ones.
        if (!(use.opacity > 0.0f)) continue;
        const int u = (use.matteFillOn ? 1 : 0) + (use.videoKey ? 2 : 0);
        const uint8_t bit = uint8_t(1u << k);
        if (use.mode >= 0 && use.mode <= 3) {
            if (u != 1) record[3] |= bit;
            if (u == 0 || u == 1) record[5] |= bit;
        } else if (use.mode == 4) {
            if (u == 0) record[3] |= bit;
        }
    }
}

// ORs together the utility buses named by each generator that is in use, so a bus named twice
// counts once. A matte's second colour is read without its wash; the first colour and the wash
// source count only with the wash on.
uint8_t CTallyMEContrib::keyerUseBits(const CTallyMEView::KeyerUse& use) {
    uint8_t bits = 0;
    for (int i = 0; i < 2; ++i)
        if (use.maskSourceOn[i]) bits |= utilityOf(use.maskSource[i], 5, 6);
    // The border's matte generator: the third for type 1, the second for 2 to 4.
    const int border = use.borderType == 1 ? 2 : use.borderType >= 2 && use.borderType <= 4 ? 1 : -1;
    // Border type 0, or one above 4, leaves the index at -1 and adds nothing.
    if (border >= 0) {
        // Border colours name U1 and U2 as 1 and 2, while masks and washes use 5 and 6. A border
        // colour source of 5 therefore gives no bit.
        bits |= utilityOf(use.matteFillSource[border][1], 1, 2);
        if (use.matteWashOn[border]) {
            bits |= utilityOf(use.matteFillSource[border][0], 1, 2);
            bits |= utilityOf(use.washSource[1], 5, 6);
        }
    }
    // The preset pattern's border takes the second matte generator, the one border types 2 to 4
    // also use.
    if (use.mode == 4) {
        bits |= utilityOf(use.presetPatternSource, 5, 6);
        if (use.presetBorderOn) {
            bits |= utilityOf(use.matteFillSource[1][1], 1, 2);
            if (use.matteWashOn[1]) {
                bits |= utilityOf(use.matteFillSource[1][0], 1, 2);
                bits |= utilityOf(use.washSource[1], 5, 6);
            }
        }
    }
    bits |= utilityOf(use.matteFillSource[0][1], 5, 6);
    if (use.matteWashOn[0]) {
        if (use.matteFillOn) bits |= utilityOf(use.washSource[0], 5, 6);
        bits |= utilityOf(use.matteFillSource[0][0], 5, 6);
    }
    return bits;
}

// A keyer's wipe, matte, wash or mask may show a utility bus wherever the
// keyer is visible. Partitions add none: their main ramp answers no
// transition type to decide it by.
void CTallyMEContrib::addUtilityUse(const CTallyMEView::KeyerUse* uses) {
    uint8_t keyerBits[kNumKeyers];
    // The bits do not depend on the row, so they are worked out once for all six.
    for (int k = 0; k < kNumKeyers; ++k) keyerBits[k] = keyerUseBits(uses[k]);
    for (int r = 0; r < kNumRows; ++r) {
        uint8_t current = 0;
        // Reads buses 0 to 11 and writes only 14 and 15, so nothing set here feeds back into the
        // loop. Take M/E 0 with keyer 3's fill on air on output B and its first mask on with
        // source 6: bus 6 of row 1 gives kU2, mOnAir[1][15] is set, and node 98 gets an edge from
        // node 162. The keyer's key bus may add the same edge again, which the graph enters once.
        for (int b = 0; b < 12; ++b) {
            const bool onAir = mOnAir[r][b] != 0;
            const bool lookAhead = mLookAhead[r][b] != 0;
            if (!onAir && !lookAhead) continue;
            current = keyerBits[b / 2];
            for (int u = 0; u < 2; ++u) {
                if (!(current & (u == 0 ? kU1 : kU2))) continue;
                const int bus = 14 + u;
                if (onAir) {
                    mOnAir[r][bus] = 1;
                    mMgr->addTallyEdge(mOutputNodes[r], mBusNodes[bus]);
                }
                if (lookAhead) {
                    mLookAhead[r][bus] = 1;
                    mMgr->addTallyEdge(mLookAheadNodes[r], mBusNodes[bus]);
                }
            }
        }
    }
}

// Packs sixteen bus flags into two bytes: one bit per keyer, set by its fill or its key, then one
// bit per background. Bus 5 alone gives 0x04 in the first byte, and bus 14 gives 0x04 in the
// second. The pairs start three bytes apart because the byte between them holds a bus source from
// kBusSourceByte.
void CTallyMEContrib::writeRecordFlags(int q) {
    uint8_t* record = mRecord.bytes();
    auto pair = [&](int at, const uint8_t* flags) {
        uint8_t first = 0, second = 0;
        for (int j = 0; j < 6; ++j)
            if (flags[2 * j] || flags[2 * j + 1]) first |= uint8_t(1u << j);
        for (int b = 12; b < 16; ++b)
            if (flags[b]) second |= uint8_t(1u << (b - 12));
        record[at] = first;
        record[at + 1] = second;
    };
    for (int r = 0; r < kNumOutputs; ++r) pair(7 + 3 * r, mOnAir[r]);
    for (int r = 0; r < kNumOutputs; ++r) pair(19 + 3 * r, mLookAhead[r]);
    // Look-ahead rows 0 and q hold the same flags as mOnAir rows 4 and 5, utility buses included.
    pair(31, mLookAhead[0]);
    pair(34, mLookAhead[q]);
}

// Needs a finished graph result, read at this M/E's bus nodes. With clear the result is not looked
// at and the flags go off. An inactive M/E is still written, since only a missing view stops it.
void CTallyMEContrib::applyBusOnAir(const Result& result, bool clear) {
    CTallyMEView* me = view();
    if (!me) return;
    CTallyMEHold hold(*me);
    for (int b = 0; b < kNumBuses; ++b) {
        const bool on = !clear && result.n[mBusNodes[b]] != 0;
        if (me->getBusOnAir(b) != on) me->setBusOnAir(b, on);
    }
}

// ---- external DPM ----

CTallyExtDpmContrib::CTallyExtDpmContrib(CFrameTallyMgr* mgr) : mRecord(0xF9, 0xF1), mMgr(mgr) {}

// Rebuilds, for each output, the lists of fill and key sources its visible keyers show. Only buses
// 0 to 7 are read, as the external DPM has four keyers, so one field puts at most four sources in
// a list of eight.
void CTallyExtDpmContrib::fieldUpdate() {
    CTallyHost* host = mMgr->getHost();
    CTallyMEView* me = host ? host->getME(10) : nullptr;
    if (!me || !me->isActive()) return;
    CTallyMEHold hold(*me);
    mRecord.clearFrom(2);
    uint8_t* record = mRecord.bytes();
    for (int o = 0; o < kNumOutputs; ++o) {
        // Only the counts are reset; entries past a count still hold sources from earlier fields.
        mFillCount[o] = mKeyCount[o] = 0;
        bool visible = false;
        for (int b = 0; b < 8; ++b) {
            const int keyer = b / 2;
            const bool key = b % 2 != 0;
            // The keyer's fill and key bus share its tally: asked at the fill.
            if (!key) visible = me->getKeyerTally(keyer, o) == kVisible;
            const uint16_t source = me->getBusSource(b);
            if (visible) {
                int32_t& count = key ? mKeyCount[o] : mFillCount[o];
                if (count < kListSize) (key ? mKey : mFill)[o][count++] = source;
                // Fills take bits 0 to 3 and keys bits 4 to 7, so keyer 2's key sets 0x40.
                record[4 + 3 * o] |= uint8_t(1u << (keyer + 4 * (key ? 1 : 0)));
            }
            // Recorded whether or not the keyer is visible. The byte does not depend on o, so each
            // output's pass writes the same places.
            record[2 + 3 * keyer + (key ? 1 : 0)] = uint8_t(source);
        }
    }
}

int32_t CTallyExtDpmContrib::getListCount(uint16_t source) const {
    if (!isExtDpmOutput(source)) return 0;
    const int o = (source - kExtDpmOutputBase) / 2;
    return (source - kExtDpmOutputBase) % 2 ? mKeyCount[o] : mFillCount[o];
}

// Source 130 is 3 past the base, so it reads output 1's key list. k is checked against the list
// size and not the count, so callers must stay below getListCount to get this field's entries.
uint16_t CTallyExtDpmContrib::getListEntry(uint16_t source, int k) const {
    if (!isExtDpmOutput(source) || k < 0 || k >= kListSize) return 0;
    const int o = (source - kExtDpmOutputBase) / 2;
    return (source - kExtDpmOutputBase) % 2 ? mKey[o][k] : mFill[o][k];
}

// From the lists the field built: an output is on air while it shows a
// visible fill or key.
bool CTallyExtDpmContrib::getOutputOnAir(int o) const {
    return o >= 0 && o < kNumOutputs && (mFillCount[o] > 0 || mKeyCount[o] > 0);
}

// ---- mapped outputs ----

CTallyOutputGroup::CTallyOutputGroup(uint32_t group, CFrameTallyMgr* mgr)
    : mGroup(group), mRecord(0xFB, uint8_t(0xF0 + group + 1)), mMgr(mgr) {}

// Ties each output's node to its source, then uses the output's origin to choose its aux slot and
// flag. In group 1, k = 2 is output 11 at node 237.
void CTallyOutputGroup::fieldUpdate() {
    CTallyHost* host = mMgr->getHost();
    if (!host) return;
    uint8_t* record = mRecord.bytes();
    record[2] = record[3] = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t o = 8 * mGroup + k + 1;
        const uint32_t node = o + kMappedOutputBase;
        const uint16_t source = host->getOutputSource(o);
        mMgr->addTallyEdge(node, source);
        record[4 + k] = uint8_t(source);
        const CMappedOutput* output = host->getMappedOutput(o);
        // An output without a mapping still has its edge and source byte; it only goes without
        // slot and flag.
        if (!output) continue;
        const int32_t value = output->getOriginValue();
        const int32_t suite = output->getOriginSuite();
        const bool extDpm = source != 0 && host->getSourceInputType(source) == kExtDpmInputType;
        bool bit = false;
        switch (output->getOutputOrigin()) {
            case CMappedOutput::kOutputAuxBus:
                if (extDpm) mMgr->addExternalDpmEdges(source);
                mMgr->setAuxSlotOutputNode(suite, 2 * value, node);
                break;
            case CMappedOutput::kOutputAuxBusPair: {
                if (host->isAuxBusVideoKey(value)) {
                    static constexpr uint8_t kPairFlag[8][2] = {{0, 0}, {0x10, 0}, {0, 0}, {0x20, 0},
                                                                {0, 0}, {0, 0x10}, {0, 0}, {0, 0x20}};
                    // Only odd k have a flag. It lands in bit 4 or 5, clear of the on-air bits 0
                    // to 3 set below.
                    record[2] |= kPairFlag[k][0];
                    record[3] |= kPairFlag[k][1];
                }
                if (extDpm) mMgr->addExternalDpmEdges(source);
                const int32_t slot = output->isSideA() ? 2 * value : 2 * value + 1;
                mMgr->setAuxSlotOutputNode(suite, slot, node);
                // The sign is tested before the cast, which would turn a negative slot into a huge
                // index. Aux bus 5 on side B is slot 11.
                bit = slot >= 0 && mMgr->isOnAirRoot(suite, uint32_t(slot));
                break;
            }
            default:
                // Here the root is an M/E output node, 97 to 126, which lies above the 92 aux
                // slots used as roots by the pair case.
                bit = isMEOutputNode(source) && mMgr->isOnAirRoot(suite, source);
                break;
        }
        if (bit) record[k < 4 ? 2 : 3] |= uint8_t(1u << (k < 4 ? k : k - 4));
    }
}

// ---- still store ----

CTallyStillStoreContrib::CTallyStillStoreContrib(CFrameTallyMgr* mgr) : mRecord(0xFA, 0xF1), mMgr(mgr) {}

// Pair p fills bytes 2p and 2p + 1 and has its own bits in bytes 8 and 9. Pair 2 uses bytes 4 and
// 5, record bit 0x02 and grab bit 0x20. The bits are cleared before the null test, so a pair that
// is absent reads as zero and idle.
void CTallyStillStoreContrib::fieldUpdate() {
    CTallyHost* host = mMgr->getHost();
    if (!host) return;
    uint8_t* record = mRecord.bytes();
    for (int p = 1; p <= 3; ++p) {
        CFrFeatureImageStoreChannelPair* pair = host->getChannelPair(p - 1);
        const uint8_t recordBit = uint8_t(1u << (p - 1)), grabBit = uint8_t(1u << (p + 3));
        record[2 * p] = pair ? uint8_t(pair->getInputBusFillSource()) : 0;
        record[2 * p + 1] = pair ? uint8_t(pair->getInputBusKeySource()) : 0;
        record[8] = uint8_t(record[8] & ~(recordBit | grabBit));
        record[9] = uint8_t(record[9] & ~recordBit);
        if (!pair) continue;
        if (pair->isRecording() && pair->isCapturingKey()) record[8] |= recordBit;
        if (pair->isGrabbing()) record[8] |= grabBit;
        if (pair->isVideoKeyMode()) record[9] |= recordBit;
    }
}
