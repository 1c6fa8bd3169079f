// The tally manager: the frame's one tally object. Once per field it
// rebuilds the tally graph from the M/Es, the external DPM, the mapped
// outputs and the still store, lets its six calculations walk it, publishes
// the suites' on-air state and drives the four relay blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "devices/serial/SerialChannelHold.h"
#include "devices/tally/FrameTallySerial.h"
#include "devices/tally/TallyGraph.h"

class CFrameTallyCalc;
class CFrameTallyRelayBlk;
class CTallyExtDpmContrib;
class CTallyHost;
class CTallyMEContrib;
class CTallyOutputGroup;
class CTallyStillStoreContrib;

class CFrameTallyMgr : public CFrFeatureXmlContainer {
public:
    static constexpr int kNumCalcs = 6;
    static constexpr int kNumRelayBlocks = 4;
    static constexpr int kNumOutputGroups = 6;
    static constexpr int kNumChildren = 11;  // tiers 1-6 calculations, 7-10 relay blocks

    // did: kDIDTallyCalc, all fields 0; fid: the resource manager's plus
    // tier 70. The host stays the manager's for its life (may be null: no
    // M/E, output or still store is read then).
    CFrameTallyMgr(const CDeviceID& did, const CFrameID& fid, CTallyHost* host);
    ~CFrameTallyMgr() override;
    CFrameTallyMgr(const CFrameTallyMgr&) = delete;
    CFrameTallyMgr& operator=(const CFrameTallyMgr&) = delete;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // The calculations "1" to "6", then the relay blocks "0" to "3".
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // The field task's step, after the M/E mutexes are released.
    void fieldUpdate();

    // The resource manager's report of a suite's M/E (suite 1 or 2): the
    // physical M/E in bits 0-3 of the first identifier (all ones: none),
    // the logical slot in bits 0-3 of the second.
    void setSuiteMEMapping(const CDeviceID& physical, const CDeviceID& slot, uint32_t suite);
    // Suite 0 or 1, slot 0-4: the physical M/E 0-4, or -1.
    int32_t getPhysicalME(int32_t suite, uint32_t slot) const;

    // ---- nodes ----
    uint32_t getMEOutputNode(int32_t suite, int32_t slot, int32_t j) const;
    uint32_t getMEBusNode(int32_t suite, int32_t slot, int32_t j) const;
    uint32_t getMELookAheadNode(int32_t suite, int32_t slot, int32_t j) const;
    uint32_t getAuxSlotNode(int32_t suite, int32_t slot) const;
    uint32_t getAuxSlotOutputNode(int32_t suite, int32_t slot) const;
    void setAuxSlotOutputNode(int32_t suite, int32_t slot, uint32_t node);
    bool isOnAirRoot(int32_t suite, uint32_t index) const;

    // ---- the graph ----
    CTallyGraph& getGraph() { return *mGraph; }
    void addTallyEdge(uint32_t destination, uint32_t source) { mGraph->addTallyEdge(destination, source); }
    // Each entry of the external-DPM output source's list (127 to 134).
    void addExternalDpmEdges(uint16_t source);
    bool isExternalDpmListEmpty(uint16_t source) const;

    // ---- calculations ----
    void setUpOnAirCalc(int k);
    void computeOnAirRoots();
    // The OR of the results of the calculations whose flag (1-6) is set and
    // which are on.
    void combineCalcResults(tally::Result& target, const bool* flags) const;
    void publishSourceOnAir(const tally::Result& result, int32_t suite);

    // The serial channel of the tally stream and the contact tally line's
    // settings, as the channel table handed them.
    const CSerialChannelHold& getSerialChannel() const { return mSerialChannel; }

    // ---- the serial stream ----
    // False when the port is open already; else whether it opened.
    bool openSerialTally(CSerialPortSettings* settings, int32_t channel);
    // False when the port is not open; else whether it closed.
    bool closeSerialTally();
    CFrameTallySerial& getSerialStream() { return mSerial; }
    // The field's share of the stream, queued for "TallySerial".
    void serialStep();

    CFrameTallyCalc* getCalc(int k) const { return k >= 1 && k <= kNumCalcs ? mCalcs[k - 1] : nullptr; }
    CFrameTallyRelayBlk* getRelayBlock(int b) const { return b >= 0 && b < kNumRelayBlocks ? mBlocks[b] : nullptr; }
    CTallyMEContrib* getMEContrib(int m) const { return m >= 0 && m < tally::kNumMEs ? mME[m] : nullptr; }
    CTallyExtDpmContrib* getExtDpmContrib() const { return mExtDpm; }
    CTallyOutputGroup* getOutputGroup(int g) const { return g >= 0 && g < kNumOutputGroups ? mGroups[g] : nullptr; }
    CTallyStillStoreContrib* getStillStoreContrib() const { return mStillStore; }
    CTallyHost* getHost() const { return mHost; }
    uint8_t getPublished(int32_t suite, uint32_t node) const;

private:
    // Bytes queued; changed tells whether any record had changed (a full
    // queue drops it, but the field still ends with its marker).
    int32_t queueChangedRecords(bool& changed);
    void queueRefreshRecord();
    void queueSourceNameRecord();

    CTallyHost* mHost;
    CSerialChannelHold mSerialChannel;
    CFrameTallySerial mSerial;
    bool mSendStartMarkers = true;
    int32_t mByteBudget = 0;
    int mRefreshIndex = 0;
    uint16_t mNextNameSource = 1;
    uint8_t mNameRecord[21] = {0xFC, 0xF1};
    std::unique_ptr<CTallyGraph> mGraph;
    CTallyMEContrib* mME[tally::kNumMEs] = {};
    CTallyExtDpmContrib* mExtDpm = nullptr;
    CTallyOutputGroup* mGroups[kNumOutputGroups] = {};
    CTallyStillStoreContrib* mStillStore = nullptr;
    uint16_t mSourceMap[tally::kNumSources + 1] = {};
    CFrameTallyRelayBlk* mBlocks[kNumRelayBlocks] = {};
    CFrameTallyCalc* mCalcs[kNumCalcs] = {};
    CIOCMailBox* mChildren[kNumChildren] = {};
    // Written by the resource manager's thread, read by the field task.
    std::atomic<int32_t> mSuiteME[2][tally::kNumMEs];
    uint32_t mAuxSlotMap[2][tally::kNumAuxSlots] = {};
    uint8_t mPublished[2][tally::kNumNodes] = {};
    uint8_t mRoots[2][tally::kNumSources] = {};
};
