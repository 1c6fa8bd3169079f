/*
 * Turns panel messages into byte copies that outlive them, and later rebuilds set and event
 * objects from those bytes for a sink. A message passes from the slot set to the active slot's
 * capture, which appends it to a singly linked list. Releasing takes the whole capture out of its
 * slot first and replays it afterwards, so the slot needs a new beginCapture before it holds
 * messages again.
 */
#include "transitions/MacroCapture.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

void CMacroCapture::addHeldMessage(const CFrameMsg& msg) {
    CpiData* data = nullptr;
    if (msg.mOpType == kIOCOpTypeSetParam && msg.mDataType == kMsgDataSetData)
        data = msg.mSetData;
    else if ((msg.mOpType == kIOCOpTypeGetEventObject || msg.mOpType == kIOCOpTypeEvent) &&
             msg.mDataType == kMsgDataEventData)
        data = msg.mEventData;
    if (data == nullptr) {
        std::cout << "cannot record\n";
        return;
    }
    const uint32_t length = data->getPayloadSize();
    if (length == 0) return;
    HeldMessage held{msg.mOpType, data->mControlPoint, std::vector<uint8_t>(length)};
    if (data->streamDataOut(held.payload.data(), length) == 0) return;
    // mLast is the tail, or before_begin() while the list is empty, so appending needs no walk and
    // keeps arrival order.
    mLast = mHeld.insert_after(mLast, std::move(held));
    ++mCount;
}

void CMacroCapture::replayHeldMessages(CMacroStepSink& sink) const {
    for (const HeldMessage& held : mHeld) {
        const uint32_t length = uint32_t(held.payload.size());
        if (held.kind == kIOCOpTypeSetParam) {
            CPISetData set;
            set.streamDataIn(held.payload.data(), length);
            set.mControlPoint = held.controlPoint;
            sink.deliverSet(set);
        } else if (held.kind == kIOCOpTypeGetEventObject || held.kind == kIOCOpTypeEvent) {
            CpiEventData event;
            event.streamDataIn(held.payload.data(), length);
            event.mControlPoint = held.controlPoint;
            sink.deliverEvent(event);
        }
    }
}

void CMacroCapture::clearHeldMessages() {
    mHeld.clear();
    // Clearing frees the node mLast pointed to, so it must be reset before the next insert_after.
    mLast = mHeld.before_begin();
    mCount = 0;
}

CMacroCaptureSet::CMacroCaptureSet(int32_t slots) : mSlots(size_t(slots > 0 ? slots : 0)) {}

void CMacroCaptureSet::beginCapture(int32_t slot) {
    if (!inRange(slot)) return;
    mSlots[size_t(slot)].reset(new CMacroCapture());
    mActive.store(slot, std::memory_order_relaxed);
}

void CMacroCaptureSet::endCapture(int32_t slot) {
    if (inRange(slot)) mActive.store(-1, std::memory_order_relaxed);
}

bool CMacroCaptureSet::captureMessage(const CFrameMsg& msg) {
    const int32_t active = getActiveSlot();
    // A slot emptied by takeCapture can still be the active number; its null pointer then lets the
    // message go on to delivery.
    if (!inRange(active) || !mSlots[size_t(active)]) return false;
    mSlots[size_t(active)]->addHeldMessage(msg);
    return true;
}

std::unique_ptr<CMacroCapture> CMacroCaptureSet::takeCapture(int32_t slot) {
    if (!inRange(slot)) return nullptr;
    return std::move(mSlots[size_t(slot)]);
}

void CMacroCaptureSet::resizeSlots(int32_t count) {
    const size_t size = size_t(count > 0 ? count : 0);
    if (size == mSlots.size()) return;
    std::vector<std::unique_ptr<CMacroCapture>> slots(size);
    for (size_t i = 0; i < size && i < mSlots.size(); ++i) slots[i] = std::move(mSlots[i]);
    mSlots.swap(slots);
    // Shrinking from 8 slots to 4 with slot 5 active ends the capture, while active slot 3 carries
    // on.
    if (getActiveSlot() >= int32_t(size)) mActive.store(-1, std::memory_order_relaxed);
}
