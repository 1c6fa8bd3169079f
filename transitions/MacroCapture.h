// Capture slots: while a slot of a control point group's set is active, that
// group's panel sets and events are held in the slot instead of being
// delivered, and a run request releases them later, in arrival order,
// before its macro plays.
//
// No lock of their own: the macro manager's lock guards the sets, and a
// release takes the slot's list out under it and replays it outside, so
// that no other thread can free the list while it is replayed.
#pragma once

#include <atomic>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <vector>

class CFrameMsg;
class CPISetData;
class CpiEventData;
class CpiListData;

constexpr int32_t kMacroCaptureSlots = 4096;

// Where played steps and released messages go: the suite hub's set, list
// and event entries with the from-macro flag, so that they are neither
// recorded nor held again.
class CMacroStepSink {
public:
    virtual ~CMacroStepSink() = default;
    virtual void deliverSet(CPISetData& set) = 0;
    virtual void deliverList(CpiListData& list) = 0;
    virtual void deliverEvent(CpiEventData& event) = 0;
};

// The held messages of one slot, oldest first.
class CMacroCapture {
public:
    struct HeldMessage {
        uint32_t kind;  // the operation type: 3, 7 or 8
        uint16_t controlPoint;
        std::vector<uint8_t> payload;
    };

    // Holds a set (type 3) or event (7, 8) by its payload; anything else
    // is reported with "cannot record" and dropped.
    void addHeldMessage(const CFrameMsg& msg);
    // Each held message rebuilt from its payload, in its sender's name, to
    // the sink; the list stays as it is.
    void replayHeldMessages(CMacroStepSink& sink) const;
    void clearHeldMessages();
    size_t size() const { return mCount; }
    const std::forward_list<HeldMessage>& held() const { return mHeld; }

private:
    std::forward_list<HeldMessage> mHeld;
    std::forward_list<HeldMessage>::iterator mLast = mHeld.before_begin();
    size_t mCount = 0;
};

class CMacroCaptureSet {
public:
    explicit CMacroCaptureSet(int32_t slots = kMacroCaptureSlots);

    // A slot in range becomes the active one with a new empty capture (the
    // old one and its messages are discarded).
    void beginCapture(int32_t slot);
    // Any slot in range ends whichever slot is active; its messages stay.
    void endCapture(int32_t slot);
    // True when an active slot took the message (also when it could not be
    // held: it is dropped then).
    bool captureMessage(const CFrameMsg& msg);
    // The release's first half: the slot's capture taken out and the slot
    // left empty; null when the slot is out of range or empty.
    std::unique_ptr<CMacroCapture> takeCapture(int32_t slot);
    // New slot count: lower slots keep their captures, dropped ones are
    // discarded, an active slot at or above the count ends.
    void resizeSlots(int32_t count);

    int32_t getSlotCount() const { return int32_t(mSlots.size()); }
    int32_t getActiveSlot() const { return mActive.load(std::memory_order_relaxed); }
    // Read without the manager's lock by the panel path's fast test.
    bool isActive() const { return getActiveSlot() >= 0; }
    const CMacroCapture* getCapture(int32_t slot) const {
        return inRange(slot) ? mSlots[size_t(slot)].get() : nullptr;
    }

private:
    bool inRange(int32_t slot) const { return slot >= 0 && slot < getSlotCount(); }

    std::vector<std::unique_ptr<CMacroCapture>> mSlots;
    std::atomic<int32_t> mActive{-1};
};
