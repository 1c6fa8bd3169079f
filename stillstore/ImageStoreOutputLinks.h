// What a still-store output reaches outside itself: its suite's cache, the
// frame's video standard, scan, field identity and aspect, the on-air state
// of its source, the logical store number of its pair, the resource
// manager's record of which suite holds a channel, and the machine control
// object; and what it tells an attached channel machine.
// The tree's links by default, a test's own otherwise.
#pragma once

#include <cstdint>
#include <string>

class CacheManager;
class CFrameMsg;

// The label an output sends its attached machine: a status text (flags 0,
// zero numbers) or an item's label with the transport mode, the position
// and the display image.
struct CImageStoreMachineLabel {
    std::string text;
    bool flagA = false;
    bool flagB = false;
    uint16_t transportMode = 0;
    int32_t position = 0;
    uint32_t displayImage = 0;
};

// The calls an output makes to the channel machine attached to it.
class CImageStoreOutputMachine {
public:
    virtual ~CImageStoreOutputMachine() = default;
    // Every transport code, as given.
    virtual void reportTransportStatus(uint16_t code) = 0;
    virtual void reportLoopIndicator(bool looping) = 0;
    virtual void showClipText(const CImageStoreMachineLabel& label) = 0;
    // The machine's transport refresh (request 3).
    virtual void refreshTransport(uint16_t request) = 0;
    // The output's channel was assigned to a suite, or released.
    virtual void reportSuiteAssignment(bool assigned) = 0;
};

// The video of the current field as an output places and steps its layer.
struct CImageStoreFieldVideo {
    int32_t standard = 2;  // 0 525, 1 625, 2 720, 3 1080
    uint32_t scan = 0;     // 0 progressive, 1 interlaced, 2 segmented frame
    bool fieldIdentity = false;  // the genlock's field-identity bit
    bool interlaced() const { return scan == 1; }
    // The taller 525 picture: interlaced and the bit set.
    bool fieldFlag() const { return scan == 1 && fieldIdentity; }
};

class CImageStoreOutputLinks {
public:
    virtual ~CImageStoreOutputLinks() = default;
    // The suite's cache manager (suite 0 or 1); none for any other.
    virtual CacheManager* cacheManager(uint32_t suite) = 0;
    // 0 525, 1 625, 2 720, 3 1080.
    virtual int32_t videoStandard() = 0;
    virtual bool isAspect16x9() = 0;
    // Asked on the field task and on the panel scheduler.
    virtual CImageStoreFieldVideo fieldVideo() = 0;
    // The on-air flag of switcher source 1 to 146 (false without one).
    virtual bool sourceOnAir(uint16_t source) = 0;
    // The logical (suite) store number of store 1 to 3: the low nibble of the
    // control unit its still-store identifier maps to; the store itself when
    // it maps to none.
    virtual uint32_t logicalStore(uint32_t store) = 0;
    // Channel 1 to 6 belongs to the suite as its logical channel 1 to 6.
    virtual void channelAssigned(uint32_t suite, int logicalChannel, int channel) = 0;
    // Channel 1 to 6 belongs to neither suite.
    virtual void channelReleased(int channel) = 0;
    // Delivery from the root of the tree.
    virtual uint32_t deliver(CFrameMsg& msg) = 0;

    static CImageStoreOutputLinks& resources();
};
