// What each part of the frame adds to the tally graph every field, and the
// serial tally record each builds: the M/E banks, the external DPM, the
// mapped outputs (eight to a group) and the still-store channel pairs.
#pragma once

#include <cstdint>
#include <cstring>

#include "devices/tally/TallyGraph.h"
#include "devices/tally/TallyHost.h"

class CFrameTallyMgr;

// A contribution's record for the serial stream and the copy last queued.
template <int N>
class CTallyRecord {
public:
    static constexpr int kSize = N;
    CTallyRecord(uint8_t first, uint8_t second) {
        mBytes[0] = first;
        mBytes[1] = second;
    }
    uint8_t* bytes() { return mBytes; }
    const uint8_t* bytes() const { return mBytes; }
    bool isRecordChanged() const { return std::memcmp(mBytes, mLastQueued, N) != 0; }
    // Copies the record to the last-queued copy and answers the copy.
    const uint8_t* getRecordToQueue() {
        std::memcpy(mLastQueued, mBytes, N);
        return mLastQueued;
    }
    void clearFrom(int first) { std::memset(mBytes + first, 0, size_t(N - first)); }

private:
    uint8_t mBytes[N] = {};
    uint8_t mLastQueued[N] = {};
};

// One of M/Es 1 to 5. Buses 2k, 2k + 1: fill and key of keyer k; 12 to 15
// backgrounds A, B, U1, U2. Rows 0 to 3 outputs A to D, 4 preview A, 5
// preview 2.
class CTallyMEContrib {
public:
    static constexpr int kNumBuses = 16, kNumRows = 6, kNumOutputs = 4, kNumKeyers = 6;
    static constexpr uint8_t kU1 = 1, kU2 = 2;

    CTallyMEContrib(uint16_t me, CFrameTallyMgr* mgr);
    void assignBusNodes();
    void fieldUpdate();
    bool isMEActive() const;
    // The on-air flag of each bus from the result at its node (0 with clear).
    void applyBusOnAir(const tally::Result& result, bool clear);

    uint8_t getOnAir(int row, int bus) const { return mOnAir[row][bus]; }
    uint8_t getLookAhead(int row, int bus) const { return mLookAhead[row][bus]; }
    uint16_t getBusSource(int bus) const { return mBusSource[bus]; }
    uint32_t getOutputNode(int row) const { return mOutputNodes[row]; }
    uint32_t getBusNode(int bus) const { return mBusNodes[bus]; }
    uint32_t getLookAheadNode(int row) const { return mLookAheadNodes[row]; }
    CTallyRecord<40>& record() { return mRecord; }
    // The output (0 to 3) that preview 2 shows: the M/E's second preview
    // value itself, C for a value outside 0 to 3.
    static int secondPreviewOutput(int16_t value);
    // The utility buses (kU1, kU2) a keyer's generators read.
    static uint8_t keyerUseBits(const CTallyMEView::KeyerUse& use);

private:
    CTallyMEView* view() const;
    // uses: the six keyers' settings, read once in the field.
    void addUtilityUse(const CTallyMEView::KeyerUse* uses);
    void addKeyerUse(const CTallyMEView::KeyerUse* uses);
    void writeRecordFlags(int q);

    uint16_t mME;
    CFrameTallyMgr* mMgr;
    uint8_t mOnAir[kNumRows][kNumBuses] = {};
    uint8_t mLookAhead[kNumRows][kNumBuses] = {};
    uint16_t mBusSource[kNumBuses] = {};
    uint32_t mOutputNodes[kNumRows] = {};
    uint32_t mLookAheadNodes[kNumRows] = {};
    uint32_t mBusNodes[kNumBuses] = {};
    CTallyRecord<40> mRecord;
};

// The external DPM's four keyers on its outputs A to D.
class CTallyExtDpmContrib {
public:
    static constexpr int kNumOutputs = 4, kListSize = 8;

    explicit CTallyExtDpmContrib(CFrameTallyMgr* mgr);
    void fieldUpdate();
    // Entry k (0-7) of the list of external-DPM output source 127 to 134.
    uint16_t getListEntry(uint16_t source, int k) const;
    int32_t getListCount(uint16_t source) const;
    // Output o (0-3) shows a visible fill or key.
    bool getOutputOnAir(int o) const;
    CTallyRecord<14>& record() { return mRecord; }

private:
    uint16_t mFill[kNumOutputs][kListSize] = {};
    uint16_t mKey[kNumOutputs][kListSize] = {};
    int32_t mFillCount[kNumOutputs] = {};
    int32_t mKeyCount[kNumOutputs] = {};
    CTallyRecord<14> mRecord;
    CFrameTallyMgr* mMgr;
};

// Mapped outputs 8g + 1 to 8g + 8.
class CTallyOutputGroup {
public:
    CTallyOutputGroup(uint32_t group, CFrameTallyMgr* mgr);
    void fieldUpdate();
    CTallyRecord<12>& record() { return mRecord; }

private:
    uint32_t mGroup;
    CTallyRecord<12> mRecord;
    CFrameTallyMgr* mMgr;
};

// The three still-store channel pairs: sources and record state; no edges.
class CTallyStillStoreContrib {
public:
    explicit CTallyStillStoreContrib(CFrameTallyMgr* mgr);
    void fieldUpdate();
    CTallyRecord<10>& record() { return mRecord; }

private:
    CTallyRecord<10> mRecord;
    CFrameTallyMgr* mMgr;
};
