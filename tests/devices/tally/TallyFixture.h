// A scripted frame for the tally manager: M/E views whose buses, tallies
// and keyer state the test sets, mapped outputs and their sources, and a
// record of what the manager publishes.
#pragma once

#include <deque>
#include <memory>
#include <ostream>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "config/MappedOutput.h"
#include "devices/tally/FrameTallyMgr.h"
#include "devices/tally/TallyHost.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "nv/PISetData.h"

namespace tallytest {

// Arguments index these arrays directly with no range check, so the code under test must keep
// buses within 0 to 15, keyers within 0 to 5 and outputs within 0 to 3.
struct FakeME : CTallyMEView {
    bool active = true;
    uint16_t source[16] = {};
    bool assigned[6] = {}, visible[6] = {}, fullRaster[6] = {};
    uint16_t keyerTally[6][4] = {}, keyerLook[6][4] = {}, bkgdTally[4][4] = {}, bkgdLook[4][4] = {};
    int16_t secondPreview = 2;
    KeyerUse use[6];
    bool onAir[16] = {};
    // Counts each setBusOnAir call, even one that repeats the stored value, so a test can tell
    // redundant writes from none.
    int onAirWrites = 0;

    bool isActive() const override { return active; }
    uint16_t getBusSource(int bus) override { return source[bus]; }
    bool isTransformAssigned(int k) override { return assigned[k]; }
    bool isTransformVisible(int k) override { return visible[k]; }
    bool isFullRaster(int k) override { return fullRaster[k]; }
    uint16_t getKeyerTally(int k, int o) override { return keyerTally[k][o]; }
    uint16_t getKeyerLookAhead(int k, int o) override { return keyerLook[k][o]; }
    uint16_t getBkgdTally(int b, int o) override { return bkgdTally[b][o]; }
    uint16_t getBkgdLookAhead(int b, int o) override { return bkgdLook[b][o]; }
    int16_t getSecondPreview() override { return secondPreview; }
    void getKeyerUse(int k, KeyerUse& u) override { u = use[k]; }
    bool getBusOnAir(int bus) override { return onAir[bus]; }
    void setBusOnAir(int bus, bool on) override {
        onAir[bus] = on;
        ++onAirWrites;
    }
};

// The suite is zero-based here: suite 2 is recorded as 1. Equality lets a test compare a whole
// list of calls, and the stream operator makes a mismatch readable.
struct OnAirCall {
    uint16_t source;
    bool onAir;
    int suite;
    bool operator==(const OnAirCall& o) const { return source == o.source && onAir == o.onAir && suite == o.suite; }
};
inline std::ostream& operator<<(std::ostream& out, const OnAirCall& c) {
    return out << "{" << c.source << ", " << c.onAir << ", " << c.suite << "}";
}

struct FakeHost : CTallyHost {
    FakeME mes[6];  // 0 to 4, 5 the external DPM
    uint16_t outputSource[49] = {};
    // Declared before the outputs, which are built on it, so it is destroyed after them.
    ObjMap registry;
    // Built in place: an output is neither copied nor moved.
    std::deque<CMappedOutput> outputs;
    bool videoKey[46] = {};
    int extDpmChannel[46];
    bool auxOnAir[2][46] = {};
    bool multi = true;
    // Calls are kept in the order they arrive until a test clears the list, so comparisons check
    // order as well as content.
    std::vector<OnAirCall> published;

    FakeHost() {
        // Starts at 0 so that an output's number is also its position in the deque;
        // getMappedOutput still returns null for entry 0.
        for (uint16_t o = 0; o <= 48; ++o) {
            outputs.emplace_back(CDeviceID(kDIDCfgOutputMap, o), registry, o);
            outputs.back().setupOutput(o);
        }
        for (int o = 1; o <= 48; ++o) outputs[o].setOutputOrigin(CMappedOutput::kOutputSource);
        // Zero is itself a channel index, so the array can't be left zero-initialised; -1 keeps
        // aux buses clear of the external DPM unless a test sets a channel.
        for (int& c : extDpmChannel) c = -1;
    }
    // Unit 10 is the external DPM and maps to the last view; 5 to 9 and negative numbers give
    // null.
    CTallyMEView* getME(int me) override { return me >= 0 && me < 5 ? &mes[me] : me == 10 ? &mes[5] : nullptr; }
    void beginField() override {}
    uint16_t getOutputSource(uint32_t o) override { return o <= 48 ? outputSource[o] : 0; }
    const CMappedOutput* getMappedOutput(uint32_t o) override { return o >= 1 && o <= 48 ? &outputs[o] : nullptr; }
    // Sources 127 to 134 are the external DPM's outputs, a fill and a key node for each of A to D:
    // C, output 2, has its fill at 127 + 2 * 2 = 131 and its key at 132.
    int getSourceInputType(uint16_t s) override { return s >= 127 && s <= 134 ? 6 : 3; }
    bool isAuxBusVideoKey(int a) override { return a >= 0 && a < 46 && videoKey[a]; }
    int getAuxBusExtDpmChannel(int a) override { return extDpmChannel[a]; }
    void setAuxBusOnAir(int a, int suite, bool on) override { auxOnAir[suite][a] = on; }
    bool isMultiSuitesOn() override { return multi; }
    void setSourceOnAir(uint16_t s, bool on, int suite) override { published.push_back({s, on, suite}); }
    CFrFeatureImageStoreChannelPair* getChannelPair(int) override { return nullptr; }
};

// The five M/E boards' host-interface images, made once per process before
// the first manager opens the relay service.
inline void makeHostIfImages() {
    // The images belong to the process, not to a fixture, so the static initialiser runs this on
    // the first call and later calls do nothing.
    static const bool made = [] {
        const char* names[] = {"MEA_HostIf", "MEB_HostIf", "MEC_HostIf", "MED_HostIf", "MEE_HostIf"};
        for (uint16_t i = 0; i < 5; ++i) {
            // Twelve bytes hold the six 16-bit words that hostIfWord reads; the loop index becomes
            // the instance number under service 17.
            CFPGA_IOServices::createTransferImage(names[i], 12, 0, kAfterVerticalBlanking);
            CFPGA_IOServices::bindTransferImageToService(names[i], 17, i, 12, 0, 0);
        }
        return true;
    }();
    (void)made;
}

// Word w (0-5) of instance i's window.
inline uint16_t hostIfWord(uint16_t instance, int word) {
    CFPGA_IOServices handle;
    uint8_t* window = nullptr;
    uint16_t size = 0;
    handle.openImagePtr(17, instance, window, size);
    uint16_t value = 0;
    // Words are stored low byte first: word 4 is bytes 8 and 9. A window that is absent or too
    // short reads as 0.
    if (window && size >= 12) value = uint16_t(window[2 * word] | (window[2 * word + 1] << 8));
    handle.close();
    return value;
}

// A panel set of a 16-bit, unsigned or bool parameter.
inline uint32_t panelSet(CFrameTallyMgr& mgr, uint16_t pid, const CDeviceID& did, int32_t value, char kind = 'i') {
    // The message carries only a pointer to this local, which is enough because processMsg is
    // called before it goes out of scope.
    CPISetData data(pid, did.getIDValue(), 0, true);
    if (kind == 'b')
        data.setBool(value != 0);
    else if (kind == 'u')
        data.setUInt16(uint16_t(value));
    else
        data.setInt16(int16_t(value));
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = did;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &data;
    return mgr.processMsg(msg);
}

// Calculations count from 1, and n picks an entry that also counts from 1: calcDID(2, 1) with an
// M/E contribution parameter reaches meTrib(0) of calculation 2.
inline CDeviceID calcDID(int k, int n = 0) { return CDeviceID(kDIDTallyCalc, uint32_t(k), uint32_t(n)); }
// Blocks count from 0 but their identifiers from 1, hence the + 1. Here n is the relay within the
// block, as relayParam takes it.
inline CDeviceID blockDID(int b, int n = 0) { return CDeviceID(kDIDRelayBlk, uint32_t(b + 1), uint32_t(n)); }

}  // namespace tallytest
