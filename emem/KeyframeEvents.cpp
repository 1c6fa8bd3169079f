// The master timeline's keyframe events: a panel moves the cursors, inserts,
// modifies and deletes keyframes, forces the effect's duration, moves a
// keyframe or the effect's start, and cuts, copies and pastes through the
// keyframe clipboard. The edits themselves are the timeline level's.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "emem/EMemLevelOps.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "emem/ProjectedTimeline.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/MsgControl.h"
#include "nv/PIEventData.h"

namespace {

// The values run without gaps: handleKeyframeEvent tests the range from first to last and uses the
// distance from the first as an index into its trace texts, so a new event needs a text there as
// well as a case in the switch.
enum : uint16_t {
    kEIDSetCursorTime = 107,
    kEIDInsertKf = 108,
    kEIDModModAll = 109,
    kEIDDelete = 110,
    kEIDEffectDuration = 111,
    kEIDKeyframeTime = 112,
    kEIDStartTime = 113,
    kEIDClipboard = 114,
};

// What the panel gets back through the result word. handleKeyframeEvent starts it at 0, and
// CKfEvent::fail puts one of these there. kPastNeighbour also answers a clipboard operation that
// the level turns down.
enum : uint32_t {
    kLocked = 1,
    kNoRegister = 4,
    kNoKeyframes = 8,
    kNoSuchKeyframe = 9,
    kNotOnKeyframe = 10,
    kEditingRefused = 11,
    kDiskLoad = 12,
    kBadSubcommand = 13,
    kPastNeighbour = 15,
    kNoStorage = 16,
    kClipboardEmpty = 17,
    kNegativeStart = 20,
    kBadDurationSubcommand = 22,
    kBadDuration = 23,
};

// hasRegister takes the first number as having no current register. The second is the one register
// above 999 into which insert puts keyframes.
constexpr uint16_t kRegNoneNumber = 1023;
constexpr uint16_t kWorkingBuffer = 1001;
constexpr float kTimeLimit = 100000.0f;

// Formats into a fixed buffer, so a text is cut after 255 characters. The va_list is used up by
// the call; the caller still has to end it.
void vprint(bool always, const char* format, va_list args)
{
    if (!always && !isSwitchOn(gEMemMessagesOn)) return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    std::cout << text << std::flush;
}

// Under the "E-MEM Messages" switch.
void message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(false, format, args);
    va_end(args);
}

// For texts that must come out whatever the switch says, such as bad subcommands and limited
// cursor times.
void always(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(true, format, args);
    va_end(args);
}

// The level takes its times and durations as 32-bit words, so the float's bit pattern is carried
// over unchanged: 1.0f becomes 0x3f800000, not 1. The memcpy avoids reading a float through a
// pointer of another type.
uint32_t bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

float fromBits(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Limited to +-100000 s; whether it had to be.
bool clamp(float& t)
{
    // An infinity is brought to the limit as well, but a NaN fails both comparisons and would pass
    // through unchanged, which is why time() refuses it beforehand. 250000 becomes 100000 and the
    // answer is true.
    if (t < -kTimeLimit) {
        t = -kTimeLimit;
        return true;
    }
    if (t > kTimeLimit) {
        t = kTimeLimit;
        return true;
    }
    return false;
}

// The clipboard request of one event; the sublevels make their own
// operation objects from the command word.
struct CClipboardRequest : CEMemKeyframeEditRequest {
    std::unique_ptr<CEMemKeyframeEditRequest> clone() const override
    {
        return std::make_unique<CClipboardRequest>(*this);
    }
};

// The change is counted on each call, even when the new value equals the old one.
template <class Param, typename T>
void put(Param& param, T value)
{
    param.set(value);
    param.countChange();
}

}  // namespace

// The event's data read field by field: nothing past its end is read, and a
// field the data does not hold makes the event one without data.
class CMasterTimeline::CKfEvent {
public:
    // Holds the event's data pointer and the caller's result word without copying either, so both
    // must outlive this object. Nothing is checked here; the handlers call enabledAndIdle first
    // and present before they read.
    CKfEvent(CMasterTimeline& timeline, CpiEventData& event, uint32_t& result)
        : mT(timeline), mData(event.getData()), mSize(event.getDataSize()), mResult(result)
    {
    }

    bool byte(uint8_t& v)
    {
        if (mPos >= mSize) return noData();
        v = mData[mPos++];
        return true;
    }
    bool u16(uint16_t& v)
    {
        // The fields are big-endian: the bytes 0x01 0x2C give 300. mPos advances after a complete
        // read, so a field that is cut short leaves the position where it was.
        if (mSize - mPos < 2 || mPos > mSize) return noData();
        v = uint16_t(mData[mPos] << 8 | mData[mPos + 1]);
        mPos += 2;
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (mPos > mSize || mSize - mPos < 4) return noData();
        // The top byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or
        // more would be shifted into the sign bit.
        v = uint32_t(mData[mPos]) << 24 | uint32_t(mData[mPos + 1]) << 16 | uint32_t(mData[mPos + 2]) << 8 |
            mData[mPos + 3];
        mPos += 4;
        return true;
    }
    // A NaN would make every keyframe time NaN: refused with code.
    bool time(float& v, uint32_t code)
    {
        // The code is the caller's because the commands report a bad number differently:
        // effectDuration passes kBadDuration, the others kBadSubcommand. Infinities get through
        // here and are left to the caller's clamp or range test.
        uint32_t word = 0;
        if (!u32(word)) return false;
        v = fromBits(word);
        if (std::isnan(v)) return fail(code);
        return true;
    }
    // Asked separately from the length tests in the readers, since those compare positions with
    // the size and do not look at the pointer.
    bool present()
    {
        if (mData != nullptr) return true;
        return noData();
    }
    // Leaves mResult alone, so an event without usable data ends with the 0 that
    // handleKeyframeEvent put there, and with this text.
    bool noData()
    {
        always("E-MEM: Invalid data pointer from CpiEventData!\n");
        return false;
    }
    // Returns false so that a check can record its code and refuse in one statement.
    bool fail(uint32_t code)
    {
        mResult = code;
        return false;
    }

    // ---- the checks ----
    bool enabledAndIdle()
    {
        // Has to be the first check of a handler: it proves that the level exists, which reg()
        // relies on, and it sets mMaster, which unlocked() and rebuildAndUpdate() use without a
        // test of their own.
        CFrFeatureMasterEMem* master = mT.mLevel != nullptr ? mT.mLevel->getMaster() : nullptr;
        if (master == nullptr || !mT.mKfEditEnabled.get()) return fail(kEditingRefused);
        if (master->getMasterTimelineLevel().isEffectRunning()) return fail(kEditingRefused);
        // The master's disk-load state follows the switcher's operational
        // state every field.
        if (!master->isNoDiskLoad()) {
            message("E-MEM: NV E-MEM disk load is in process!\n");
            return fail(kDiskLoad);
        }
        // Set after the last check, so mMaster stays null for an event that was refused here.
        mMaster = master;
        return true;
    }
    bool unlocked()
    {
        if (!mMaster->getMasterTimelineLevel().isCurrentRegisterLocked()) return true;
        message("E-MEM: Register is locked.\n");
        return fail(kLocked);
    }
    // The flag decides whether the refusal is also printed; the result code is the same either
    // way.
    bool hasRegister(bool says)
    {
        if (reg() != kRegNoneNumber) return true;
        if (says) message("E-MEM: No current register.\n");
        return fail(kNoRegister);
    }
    bool room(const char* command, bool recompute)
    {
        // The total itself is not used; the call is made for the sake of the canAllocate question
        // that follows. Insert asks for it, modify and paste do not.
        if (recompute) {
            uint64_t total = 0;
            CMemoryCheck::getAvailable(total);
        }
        if (CMemoryCheck::canAllocate(1)) return true;
        const std::string text = std::string("E-Mem: Keyframe storage space is empty. ") + command + " Cancelled.\n";
        // The refusal also goes to the operator's status line when there is a resource manager;
        // the printed message depends on the switch.
        if (ResourceMgr* rm = ResourceMgr::instance()) rm->setStatusMessage(2, text, 60, 0);
        message("%s", text.c_str());
        return fail(kNoStorage);
    }
    uint16_t reg() const { return uint16_t(mT.mLevel->getCurrentRegister().mRegister); }
    CEMemReg edited() const { return CEMemReg(reg(), 0); }

    // ---- the list, under its lock per query ----
    struct Bracket {
        // prev and next tell whether the matching time means anything; without them the times stay
        // 0. The previous keyframe is the one at or before the asked time, so with the cursor on a
        // keyframe prevTime is that keyframe's own time.
        bool prev = false, next = false;
        float prevTime = 0.0f, nextTime = 0.0f;
        uint32_t prevIndex = 0;
    };
    Bracket bracket(float t) const
    {
        Bracket b;
        // One lock covers both lookups, so the time and the index describe the same state of the
        // list. The values are copied out because the keyframe pointers are not to be used once
        // the lock is gone.
        const CListGuard guard = mT.lockList();
        CListItemKeyframe* at = nullptr;
        CListItemKeyframe* next = nullptr;
        mT.tree().findBracket(t, at, next);
        if (at != nullptr) {
            b.prev = true;
            b.prevTime = at->mTime;
            uint32_t index = 0;
            if (mT.tree().findIndexAtOrBefore(t, index) == 0) b.prevIndex = index;
        }
        if (next != nullptr) {
            b.next = true;
            b.nextTime = next->mTime;
        }
        return b;
    }
    eKfCursorPosition position(float t) const
    {
        const CListGuard guard = mT.lockList();
        return mT.tree().getPosition(t);
    }
    bool timeOf(uint32_t number, float& t) const
    {
        const CListGuard guard = mT.lockList();
        // The tree takes a signed number, so anything above the signed range is refused before the
        // cast could make it negative.
        return number <= 0x7fffffffu && mT.tree().getTimeAt(int32_t(number), t) == 0;
    }
    // The last keyframe's number and time; false when the list is empty.
    bool last(uint32_t& number, float& t) const
    {
        const CListGuard guard = mT.lockList();
        CListItemKeyframe* keyframe = nullptr;
        if (mT.tree().getLast(keyframe, number) != 0 || keyframe == nullptr) return false;
        t = keyframe->mTime;
        return true;
    }
    bool first(uint32_t& number, float& t) const
    {
        const CListGuard guard = mT.lockList();
        CListItemKeyframe* keyframe = nullptr;
        if (mT.tree().getFirst(keyframe, number) != 0 || keyframe == nullptr) return false;
        t = keyframe->mTime;
        return true;
    }
    float lastDuration() const
    {
        const CListGuard guard = mT.lockList();
        return mT.tree().mLastDuration;
    }
    float earliestStart() const
    {
        const CListGuard guard = mT.lockList();
        return mT.tree().mEarliestStart;
    }

    // ---- the common moves ----
    void moveTo(float t, bool flag)
    {
        // The caller limits t beforehand. With the time cursor active, moveCursors does the move;
        // otherwise the edit cursor is set alone and the time cursor stays.
        if (mT.mActiveCursor.get() == kTimelineTime) {
            mT.moveCursors(t, flag);
        } else {
            put(mT.mEditCursor, t);
        }
        mT.refreshDerived();
    }
    // The edit cursor to t (clamped, with the always-printed text), the
    // time cursor along when it is the active one.
    void editCursorTo(float t, const char* text, bool flag)
    {
        // The unlimited value is kept for the text, which prints its bit pattern and not the
        // limited one.
        const float shown = t;
        if (clamp(t)) always(text, unsigned(bits(shown)));
        put(mT.mEditCursor, t);
        if (mT.mActiveCursor.get() == kTimelineTime) mT.moveCursors(t, flag);
        mT.refreshDerived();
    }
    // The closing step of an edit, run after the level has made its change. A copy takes just the
    // first half, since it leaves the register as it was.
    void rebuildAndUpdate()
    {
        mMaster->refreshRegisterStatus();
        mT.mLevel->markEditedRegister(edited());
    }
    // The edit cursor onto the keyframe before the deleted or cut last one.
    void ontoPrevious(const char* text)
    {
        uint32_t number = 0;
        float t = 0.0f;
        // Stays 0 when the list has become empty, which puts the cursor at the start of the
        // effect.
        float target = 0.0f;
        if (last(number, t) && number > 0) timeOf(number - 1, target);
        float clamped = target;
        if (clamp(clamped)) always(text, unsigned(bits(target)));
        put(mT.mEditCursor, clamped);
        if (mT.mActiveCursor.get() == kTimelineTime) mT.moveCursors(clamped, true);
        mT.refreshDerived();
    }

    void cursor();
    void insert();
    void modify(bool trace);
    void remove();
    void effectDuration();
    void keyframeTime();
    void startTime();
    void clipboard();

    CMasterTimeline& mT;
    CFrFeatureMasterEMem* mMaster = nullptr;
    const uint8_t* mData;
    size_t mSize;
    // Stays within mSize: each reader checks the remaining length before it advances.
    size_t mPos = 0;
    uint32_t& mResult;
};

// The commands that aim at a numbered keyframe leave the switch and share the limiting and the
// move at the end, since their texts print the keyframe number. Those that aim at a time finish
// inside their own case.
void CMasterTimeline::CKfEvent::cursor()
{
    if (!enabledAndIdle() || !present()) return;
    uint8_t sub = 0;
    if (!byte(sub)) return;
    float target = 0.0f;
    float shown = 0.0f;
    const char* text = nullptr;
    int number = 0;
    switch (sub) {
    case 0: {
        uint16_t n = 0;
        if (!u16(n)) return;
        // Keyframes are numbered from 1, so 0 is refused without a lookup.
        if (n == 0 || !timeOf(n, target)) {
            message("E-MEM: Specified keyframe number does not exist.\n");
            fail(kNoSuchKeyframe);
            return;
        }
        put(mT.mCurrentKeyframe, n);
        number = n;
        text = "Constrained argument for Go To Kf Absolute, Kf=%d, time = %lx!\n";
        break;
    }
    case 1: {
        uint16_t raw = 0;
        if (!u16(raw)) return;
        // The step is signed on the wire: 0xFFFF means one keyframe back.
        int32_t d = int16_t(raw);
        const int16_t p = mT.mCursorPosition.get();
        // Off a keyframe, the current one already lies behind the cursor, so the first step back
        // leads to it. Between keyframes 3 and 4 with current keyframe 3, a step of -1 becomes 0
        // and the target is keyframe 3, not 2.
        if ((p == kBetweenKfs || p == kAfterLastKf) && d < 0) d += 1;
        int32_t n = int32_t(mT.mCurrentKeyframe.get()) + d;
        uint32_t lastNumber = 0;
        float lastTime = 0.0f;
        if (!last(lastNumber, lastTime)) {
            message("E-MEM: register contains no keyframes.\n");
            fail(kNoKeyframes);
            return;
        }
        if (n <= 0) n = 1;
        // A number past the end lands on the last keyframe. With 5 keyframes and current keyframe
        // 4, a step of 3 asks for 7, which is not found; the text would still show 7.
        if (!timeOf(uint32_t(n), target)) target = lastTime;
        number = n;
        text = "Constrained argument for Go To Kf Relative, Kf=%d, time = %lx!\n";
        break;
    }
    case 2:
        if (!time(target, kBadSubcommand)) return;
        shown = target;
        if (clamp(target)) message("Constrained argument for Go To Time Absolute!\n");
        moveTo(target, true);
        return;
    case 3: {
        float d = 0.0f;
        if (!time(d, kBadSubcommand)) return;
        if (clamp(d)) message("Constrained argument for Go To Time Relative!\n");
        // A relative move starts from whichever cursor is active. With the edit cursor active, the
        // time cursor stays where it is.
        if (mT.mActiveCursor.get() == kEditCursorTime) {
            float e = mT.mEditCursor.get() + d;
            shown = e;
            // Limited a second time because the sum of two limited values can be out of range
            // again: 90000 plus 20000 gives 110000 and becomes 100000.
            if (clamp(e)) always("Constrained argument for Go To Time Relative, mEditCursor = %lx!\n", unsigned(bits(shown)));
            put(mT.mEditCursor, e);
            mT.refreshDerived();
            return;
        }
        target = mT.mTimeCursor.get() + d;
        text = "Constrained argument for Go To Time Relative, time = %lx!\n";
        shown = target;
        if (clamp(target)) always(text, unsigned(bits(shown)));
        moveTo(target, true);
        return;
    }
    case 4:
        moveTo(0.0f, true);
        return;
    case 5:
    case 7:
    case 6: {
        // Without keyframes the start.
        uint32_t n = 0;
        // 6 goes to the first keyframe, 5 and 7 to the last. On an empty list the lookup fails and
        // n stays 0.
        if (sub == 6 ? !first(n, target) : !last(n, target)) target = 0.0f;
        number = int(n);
        text = sub == 6 ? "Constrained argument for Go To FirstKf, Kf=%d, time = %lx!\n"
                        : "Constrained argument for Go To EndTimeline, Kf=%d, time = %lx!\n";
        break;
    }
    case 8: {
        const float e = mT.mEditCursor.get();
        const Bracket b = bracket(e);
        if (b.prev && b.next) {
            // A tie goes to the later keyframe: with keyframes at 2 and 6 and the edit cursor at
            // 4, both are 2 away and the target is 6. With no keyframes at all the target stays 0.
            target = b.nextTime - e <= e - b.prevTime ? b.nextTime : b.prevTime;
        } else if (b.prev) {
            target = b.prevTime;
        } else if (b.next) {
            target = b.nextTime;
        }
        shown = target;
        if (clamp(target)) always("Constrained argument for Go To Nearest, time = %lx!\n", unsigned(bits(shown)));
        moveTo(target, true);
        return;
    }
    default:
        fail(kBadSubcommand);
        return;
    }
    shown = target;
    if (clamp(target)) always(text, number, unsigned(bits(shown)));
    moveTo(target, true);
}

void CMasterTimeline::CKfEvent::insert()
{
    // kInsertTotal spans the insertion and kUpdateStatus its closing update; printInsertTiming
    // shows them together with the other stopwatches.
    CStopwatch& total = mT.mStopwatches[kInsertTotal];
    total.start();
    if (!enabledAndIdle() || !unlocked()) return;
    // Takes the place of hasRegister here: registers 0 to 999 and the working buffer can receive a
    // keyframe, so 1023, which stands for no register, is refused by the same test.
    if (reg() > 999 && reg() != kWorkingBuffer) {
        fail(kNoRegister);
        return;
    }
    uint8_t mode = 0;
    if (!present() || !byte(mode) || !room("Insert KF", true)) return;
    // Inserting switches constant duration off, but not before all the checks have passed.
    put(mT.mConstantDuration, false);
    // Cursor, pause and duration are read once, before anything is changed, so the choice of case
    // and the inserted values rest on the same state.
    const float e = mT.mEditCursor.get();
    const int16_t pause = mT.mPauseState.get();
    const float d = mT.mKeyframeDuration.get();
    const eKfCursorPosition p = position(e);
    // Packs the four words the level expects: time, pause state, shift for the later keyframes,
    // and keyframe duration. The level answers 0 for success.
    const auto at = [&](float t, float shift) {
        const uint32_t values[4] = {bits(t), uint32_t(pause), bits(shift), bits(d)};
        return mT.mLevel->insertKeyframe(edited(), values) == 0;
    };
    bool ok = false;
    float after = 0.0f;
    const char* afterText = nullptr;
    if (mode > 1) {
        ok = false;
    } else if (p == kNoKf || p == kBetweenKfs || p == kAfterLastKf) {
        ok = at(e, 0.0f);
    } else if (p == kBeforeFirstKf && e < 0.0f) {
        // The effect starts later by -E so that the new keyframe is at 0.
        mT.mLevel->shiftLevelStarts(-e, true);
        ok = at(0.0f, 0.0f);
        if (ok) moveTo(0.0f, false);
    } else if (p == kBeforeFirstKf || mode == 0) {
        // Mode 0 inserts at the cursor and passes the keyframe duration as the shift. Before the
        // first keyframe, mode 1 passes no shift.
        ok = at(e, p == kBeforeFirstKf && mode == 1 ? 0.0f : d);
    } else if (p == kOnFirstKf || p == kOnMiddleKf) {
        // Insert after, with a keyframe following: the new one takes the time of that next
        // keyframe, which has to make room. With keyframes at 0 and 3, the cursor at 0 and a
        // duration of 2, the level gets time 3 and shift 2.
        after = bracket(e).nextTime;
        afterText = "Constrained argument for first InsertAfter, mEditCursor = %lx!\n";
        ok = at(after, d);
    } else {
        // After the last or the sole keyframe nothing has to move; the new one comes when the last
        // keyframe's duration has run out.
        after = e + lastDuration();
        afterText = "Constrained argument for second InsertAfter, mEditCursor = %lx!\n";
        ok = at(after, 0.0f);
    }
    if (!ok) {
        message("E-MEM: Out of keyframe storage.\n");
        fail(kNoStorage);
        total.stop();
        return;
    }
    // A text is set just for the two insert-after cases, where the new keyframe is not at the
    // cursor, so the cursor has to be brought to it.
    if (afterText != nullptr) {
        float t = after;
        if (clamp(t)) message(afterText, unsigned(bits(after)));
        put(mT.mEditCursor, t);
        if (mT.mActiveCursor.get() == kTimelineTime) mT.moveCursors(t, false);
        mT.refreshDerived();
    }
    CStopwatch& update = mT.mStopwatches[kUpdateStatus];
    update.start();
    rebuildAndUpdate();
    update.stop();
    total.stop();
}

// Subcommand 0 modifies the keyframe at the edit cursor and remembers whether pause and duration
// had been edited; 1 and 2 use up what it remembered. 3 carries its own flags and an optional
// rate.
void CMasterTimeline::CKfEvent::modify(bool trace)
{
    if (!enabledAndIdle() || !unlocked() || !hasRegister(false) || !present()) return;
    uint8_t sub = 0;
    if (!byte(sub) || !room("Modify KF", false)) return;
    const float e = mT.mEditCursor.get();
    const float d = mT.mKeyframeDuration.get();
    const int16_t pauseState = mT.mPauseState.get();
    CEMemKfModifyValues v;
    v.mC = mT.mPartialKeyframe.get() ? 1 : 0;
    switch (sub) {
    case 0: {
        const bool pauseChanged = mT.mPauseState.takeEditMark();
        // The pause state is passed on if it was edited; otherwise 1 goes in its place.
        v.mB = pauseChanged ? uint32_t(pauseState) : 1u;
        mT.mPauseModified = pauseChanged;
        const bool durationChanged = mT.mKeyframeDuration.takeEditMark();
        mT.mModifiedDuration = durationChanged ? d : 0.0f;
        v.mD = durationChanged ? 1 : 0;
        const eKfCursorPosition p = position(e);
        if (p == kBeforeFirstKf) {
            // Before the first keyframe at a negative time, the level starts move before the
            // modification, as in insert. For -2 they move by 2, mA is 0 and the cursor goes to 0
            // afterwards.
            if (e < 0.0f) mT.mLevel->shiftLevelStarts(-e, true);
            v.mA = bits(e < 0.0f ? 0.0f : e);
            v.mE = bits(earliestStart() - e);
            mT.mLevel->modifyKeyframe(edited(), v);
            if (e < 0.0f) moveTo(0.0f, false);
        } else {
            v.mA = bits(e);
            v.mE = bits(d);
            mT.mLevel->modifyKeyframe(edited(), v);
        }
        break;
    }
    case 1:
    case 2:
        // Works from the marks that subcommand 0 left behind, then clears them, so one edit of
        // pause or duration is carried over once.
        v.mB = mT.mPauseModified ? uint32_t(pauseState) : 1u;
        mT.mPauseState.clearEditMarks();
        mT.mKeyframeDuration.clearEditMarks();
        mT.mPauseModified = false;
        v.mA = bits(e);
        v.mF = 1;
        v.mG = sub == 2 ? 1 : 0;
        v.mH = bits(mT.mModifiedDuration);
        mT.mLevel->modifyKeyframe(edited(), v);
        // Cleared after mH has taken the value; clearing it earlier would send 0.
        mT.mModifiedDuration = 0.0f;
        break;
    case 3: {
        uint8_t flags = 0;
        if (!byte(flags)) return;
        float rate = 0.0f;
        // Bit 0 says that a rate follows, bit 1 is on or off, bit 7 the source. 0x83 is from the
        // CP, present and on, with four more bytes; with bit 0 clear nothing more is read and the
        // rate is 0.
        if ((flags & 1) != 0 && !time(rate, kBadSubcommand)) return;
        if (trace) {
            std::ostringstream line;
            line << "From " << ((flags & 0x80) != 0 ? "CP" : "Menu") << " EffDis is ";
            if ((flags & 1) != 0) {
                line << "present " << ((flags & 2) != 0 ? "On" : "Off") << ", Rate:" << rate;
            } else {
                line << "not pres";
            }
            std::cout << line.str() << std::endl;
        }
        mT.mLevel->modifyKeyframeLearn(edited(), (flags & 0x80) != 0, (flags & 2) != 0, (flags & 1) != 0, rate);
        break;
    }
    default:
        break;
    }
    rebuildAndUpdate();
}

void CMasterTimeline::CKfEvent::remove()
{
    if (!enabledAndIdle() || !unlocked() || !hasRegister(false)) return;
    const float e = mT.mEditCursor.get();
    // Taken before the deletion, since afterwards the keyframe's own time and the distance to the
    // next one can no longer be found.
    const Bracket b = bracket(e);
    const eKfCursorPosition p = position(e);
    if (p == kNoKf) {
        fail(kNoKeyframes);
        return;
    }
    if (p == kBeforeFirstKf || p == kBetweenKfs || p == kAfterLastKf) {
        fail(kNotOnKeyframe);
        return;
    }
    float closeUp = 0.0f;
    // How far the later keyframes close up. With keyframes at 0, 2 and 5 and the cursor on 2, it
    // is 3, or 0 under constant duration. On the first keyframe the gap closes in either case; on
    // the last or sole one there is nothing to close.
    if (p == kOnFirstKf || (p == kOnMiddleKf && !mT.mConstantDuration.get())) closeUp = b.nextTime - b.prevTime;
    const uint32_t values[2] = {bits(b.prevTime), bits(closeUp)};
    mT.mLevel->deleteKeyframe(edited(), values);
    if (p == kOnLastKf) ontoPrevious("Constrained argument for kEIDDelete, mEditCursor = %lx!\n");
    rebuildAndUpdate();
}

void CMasterTimeline::CKfEvent::effectDuration()
{
    if (!enabledAndIdle() || !unlocked() || !hasRegister(false) || !present()) return;
    uint8_t sub = 0;
    if (!byte(sub)) return;
    float d = 0.0f;
    if (sub == 1 || sub == 2) {
        if (!time(d, kBadDuration)) return;
        // Relative to the present effect duration: at 10, a value of -4 asks for 6.
        if (sub == 2) d += mT.mEffectDuration.get();
        // Accepts durations above 0 and below 1000, both ends excluded. NaN is tested again
        // because adding to the present duration can produce one, and the comparisons would let it
        // through.
        if (std::isnan(d) || d <= 0.0f || d >= 1000.0f) {
            message("E-MEM: attempt to set the forced duration to invalid value.\n");
            fail(kBadDuration);
            return;
        }
    } else if (sub != 0) {
        always("Invalid effect duration subcommand = 0x%x.\n", unsigned(sub));
        fail(kBadDurationSubcommand);
        return;
    }
    CEMemTimelineLevel& masterLevel = mMaster->getMasterTimelineLevel();
    mMaster->getMasterSeqMachine().reset();
    // Status refresh is off while the forced duration changes and on again before the closing
    // update, so that update runs with it enabled.
    masterLevel.setStatusRefreshEnabled(false);
    if (sub == 0) {
        mT.mLevel->clearForcedDuration();
    } else {
        mT.mLevel->setForcedDuration(d);
    }
    masterLevel.setStatusRefreshEnabled(true);
    rebuildAndUpdate();
}

void CMasterTimeline::CKfEvent::keyframeTime()
{
    if (!enabledAndIdle() || !unlocked() || !hasRegister(true) || !present()) return;
    uint8_t sub = 0;
    float v = 0.0f;
    if (!byte(sub) || !time(v, kBadSubcommand)) return;
    if (clamp(v)) message("Constrained argument for Keyframe Time!\n");
    const float e = mT.mEditCursor.get();
    const eKfCursorPosition p = position(e);
    if (p == kNoKf) {
        message("E-MEM: no keyframes exist!\n");
        fail(kNoKeyframes);
        return;
    }
    if (p == kBeforeFirstKf || p == kBetweenKfs || p == kAfterLastKf) {
        message("E-MEM: not on a keyframe!\n");
        fail(kNotOnKeyframe);
        return;
    }
    const Bracket b = bracket(e);
    const float k = b.prevTime;
    bool hasPrev = p == kOnMiddleKf || p == kOnLastKf;
    const bool hasNext = p == kOnFirstKf || p == kOnMiddleKf;
    float prev = 0.0f;
    // The index belongs to the keyframe under the cursor, so one less is its predecessor. If that
    // time cannot be found, the keyframe is treated as the first.
    if (hasPrev) hasPrev = b.prevIndex > 0 && timeOf(b.prevIndex - 1, prev);
    float t = 0.0f;
    if (sub == 0) {
        t = v;
    } else if (sub == 1) {
        t = k + v;
    } else {
        always("Invalid keyframe time subcommand = 0x%x.\n", unsigned(sub));
        return;
    }
    // With constant duration on and a keyframe following, the first one does move by itself,
    // within the limit of the next. The starts take v as it came, either absolute or as a step.
    if (!hasPrev && (!hasNext || !mT.mConstantDuration.get())) {
        // The first keyframe: the whole effect moves instead.
        mT.mLevel->shiftLevelStarts(v, sub == 1);
        mT.moveCursors(0.0f, true);
    } else {
        // Equal keys are refused too, so the keyframe cannot land on its neighbour: with the
        // previous one at 2, a target of 2 is already too early.
        if (hasPrev && kfKey(t) <= kfKey(prev)) {
            message("E-MEM: attempt to move kf past the previous kf!\n");
            fail(kPastNeighbour);
            return;
        }
        // The next keyframe is a limit under constant duration; without it, this test does not
        // apply.
        if (mT.mConstantDuration.get() && hasNext && kfKey(t) >= kfKey(b.nextTime)) {
            message("E-MEM: attempt to move kf past the next kf!\n");
            fail(kPastNeighbour);
            return;
        }
        // The level gets the present time to find the keyframe by, and the distance to go: from 4
        // to 2.5 is -1.5. The limiting after it concerns the cursors.
        mT.mLevel->moveKeyframe(k, t - k);
        const float shown = t;
        if (clamp(t)) always("Constrained argument for kEIDKeyframeTime, time = %lx!\n", unsigned(bits(shown)));
        mT.moveCursors(t, true);
    }
    mT.refreshDerived();
    rebuildAndUpdate();
}

void CMasterTimeline::CKfEvent::startTime()
{
    if (!enabledAndIdle() || !unlocked() || !hasRegister(true) || !present()) return;
    uint8_t sub = 0;
    float v = 0.0f;
    if (!byte(sub) || !time(v, kBadSubcommand)) return;
    if (clamp(v)) message("Constrained argument for Start Time!\n");
    if (sub == 0) {
        // Applies to an absolute start. A relative step may be negative, as it moves the start
        // earlier.
        if (kfKey(v) < 0) {
            always("E-MEM: Level start cannot be negative (%f).\n", double(v));
            fail(kNegativeStart);
            return;
        }
    } else if (sub != 1) {
        always("E-MEM: Invalid level start subcommand = 0x%x.\n", unsigned(sub));
        fail(kBadSubcommand);
        return;
    }
    mT.mLevel->shiftLevelStarts(v, sub == 1);
    rebuildAndUpdate();
}

void CMasterTimeline::CKfEvent::clipboard()
{
    if (!enabledAndIdle() || !hasRegister(true) || !present()) return;
    uint8_t sub = 0;
    if (!byte(sub)) return;
    if (sub > 2) {
        always("Invalid clipboard subcommand = 0x%x.\n", unsigned(sub));
        fail(kBadSubcommand);
        return;
    }
    // Copying leaves the register unchanged, so it is allowed on a locked one; cut and paste are
    // not.
    if (sub != 1 && !unlocked()) return;
    if (sub == 2) {
        if (!room("Paste", false)) return;
        if (!mT.mClipboardNotEmpty.get()) {
            message("E-Mem: Clipboard is empty.\n");
            fail(kClipboardEmpty);
            return;
        }
    }
    const float e = mT.mEditCursor.get();
    const float c = mT.mTimeCursor.get();
    const float d = mT.mKeyframeDuration.get();
    const eKfCursorPosition p = position(e);
    const Bracket be = bracket(e);
    float time = 0.0f;
    float shift = 0.0f;
    // Cut and copy record how long the taken keyframe lasts, measured at the time cursor, and a
    // later paste uses it as its shift. Copying with the time cursor at 3 and the next keyframe at
    // 5 records 2.
    if (sub != 2) {
        const eKfCursorPosition pc = position(c);
        const float nextC = bracket(c).nextTime;
        switch (pc) {
        case kNoKf: mT.mClipboardDuration = 1.0f; break;
        case kBeforeFirstKf: mT.mClipboardDuration = -c; break;
        case kOnFirstKf: mT.mClipboardDuration = sub == 0 ? nextC : nextC - c; break;
        case kBetweenKfs:
        case kOnMiddleKf: mT.mClipboardDuration = nextC - c; break;
        // On or after the last keyframe there is no next one to measure to, so the keyframe
        // duration setting is used.
        default: mT.mClipboardDuration = d; break;
        }
    }
    if (sub == 0) {
        time = e;
        // A cut passes a negative shift to close the gap it leaves. With keyframes at 0, 2 and 5,
        // cutting the one at 2 gives -3, or 0 under constant duration.
        if (p == kOnFirstKf) shift = -be.nextTime;
        if (p == kOnMiddleKf && !mT.mConstantDuration.get()) shift = -(be.nextTime - e);
    } else if (sub == 1) {
        time = c;
    } else {
        switch (p) {
        case kNoKf: break;
        case kBeforeFirstKf: shift = -e; break;
        case kOnFirstKf:
        case kOnMiddleKf:
            // Pasting on a keyframe that has a successor goes in at the successor's time and
            // shifts by the recorded duration. On the last or sole keyframe it goes one keyframe
            // duration after the cursor, and in an empty register at 0.
            time = be.nextTime;
            shift = mT.mClipboardDuration;
            break;
        case kOnOnlyKf:
        case kOnLastKf: time = e + d; break;
        default: time = e; break;
        }
        const float shown = time;
        if (clamp(time)) always("Constrained argument for ClipboardPaste1, time = %lx!\n", unsigned(bits(shown)));
    }
    // The listeners enter their selected keyframes first; whatever is left
    // in the selection goes with it on every return.
    CKfSelection selection;
    notifyListeners(mT.mListeners, &selection, kSelectionEvent);
    CClipboardRequest request;
    request.mReg = edited();
    // Read after the listeners have been notified; before that the selection is still empty.
    request.mSelected = selection.size();
    // Turns the panel's order of cut, copy, paste into the command words 2, 1, 3.
    static const uint32_t kCommand[3] = {2, 1, 3};
    const uint32_t values[4] = {kCommand[sub], bits(time), bits(shift), 0};
    const bool constant = sub != 1 && mT.mConstantDuration.get();
    // A refusal by the level returns before any cursor is moved or the register marked as edited.
    if (mT.mLevel->clipboardKeyframes(request, values, constant ? 1 : 0) != 0) {
        message("E-MEM: Too many keyframes in a register.\n");
        fail(kPastNeighbour);
        return;
    }
    if (sub == 1) {
        mMaster->refreshRegisterStatus();
        return;
    }
    if (sub == 0) {
        if (p == kOnLastKf) ontoPrevious("Constrained argument for ClipboardCut, mEditCursor = %lx!\n");
    } else {
        editCursorTo(time, "Constrained argument for ClipboardPaste2, mEditCursor = %lx!\n", true);
    }
    rebuildAndUpdate();
}

// The return value says whether the event belongs here, not whether it worked: a refused command
// still returns true and carries its code in result. For a foreign or null event, result is 0.
bool CMasterTimeline::handleKeyframeEvent(CpiEventData* event, uint32_t& result, bool trace)
{
    result = 0;
    if (event == nullptr || event->mEventID < kEIDSetCursorTime || event->mEventID > kEIDClipboard) return false;
    static const char* const kTrace[] = {" kEIDSetCursorTime", " kEIDInsertKf",       "kEIDModModAll",
                                         " kEIDDelete",        " kEIDEffectDuration", " kEIDKeyframeTime",
                                         " kEIDStartTime",     " kEIDClipboard"};
    if (trace) std::cout << kTrace[event->mEventID - kEIDSetCursorTime] << std::flush;
    // Without a level the event still counts as handled but is refused, and no handler is started.
    if (mLevel == nullptr) {
        result = kEditingRefused;
        return true;
    }
    CKfEvent e(*this, *event, result);
    switch (event->mEventID) {
    case kEIDSetCursorTime: e.cursor(); break;
    case kEIDInsertKf: e.insert(); break;
    case kEIDModModAll: e.modify(trace); break;
    case kEIDDelete: e.remove(); break;
    case kEIDEffectDuration: e.effectDuration(); break;
    case kEIDKeyframeTime: e.keyframeTime(); break;
    case kEIDStartTime: e.startTime(); break;
    // The range test above leaves the clipboard event as the one that can arrive here.
    default: e.clipboard(); break;
    }
    return true;
}

bool CMasterTimeline::printInsertTiming(CConsoleIO& console) const
{
    // The labels are looked up by stopwatch number while kOrder sets the printed order, with the
    // total last. A new stopwatch needs an entry in both.
    static const char* const kLabels[kStopwatchCount] = {
        " InsertKf Total        : ", "    InserKf Learn      : ", "    InserKf Levels     : ",
        "    InsertKf Sublevels : ", "    InserKf Levels Post: ", "    UpdateStatus       : "};
    static const eStopwatch kOrder[kStopwatchCount] = {kInsertLearn,      kInsertLevels, kInsertSublevels,
                                                       kInsertLevelsPost, kUpdateStatus, kInsertTotal};
    std::ostringstream text;
    text << std::fixed << std::setprecision(3);
    for (eStopwatch which : kOrder) {
        // Microseconds are shown as milliseconds with three decimals, so 12345 prints as 12.345.
        const int64_t us = CStopwatch::ticksToMicroseconds(mStopwatches[which].getElapsed());
        text << kLabels[which] << double(us) * 0.001 << " mSecs\n";
    }
    return console.print(text.str().c_str());
}
