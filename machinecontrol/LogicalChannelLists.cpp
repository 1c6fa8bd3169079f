// The channel's three lists: the play list of events, and the machine's
// clip and folder lists that panels browse. Device reports change them on
// the machines' threads while panels walk them on theirs, so each list is
// walked and changed under its own mutex; what the walk has to tell the
// logical machine is collected and sent once the mutex is released, since a
// receiver may hold its own lock while it asks the list.
#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "api/cpi/PIDs.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SourceMachineBase.h"
#include "nv/ListItemStream.h"
#include "nv/ListItemsBasic.h"
#include "nv/ListItemsStatus.h"
#include "nv/NVXmlDoc.h"

namespace {

constexpr uint16_t kStatusReady = 3;
constexpr uint16_t kModeEjected = 0x10;
// Not a real notify action: send() turns it into a call on the cue data, keeping its place among
// the other notices.
constexpr int16_t kMarkInStatusNotice = -1;
constexpr const char* kEventListName = "ExtDeviceEventList";
constexpr uint32_t kLastUniqueNumber = 0xFFFF;

// A name without a slash matches a listed name by the part after its first
// slash, so a machine reporting bare clip names finds folder-qualified ones.
bool namesMatch(const std::string& searched, const std::string& listed) {
    // "clip" matches "clip" and "A/clip", but not "A/B/clip", whose part after the first slash is
    // "B/clip". A searched name that has a slash itself must match the listed name whole.
    if (searched.find('/') == std::string::npos) {
        const size_t slash = listed.find('/');
        if (slash != std::string::npos) return listed.compare(slash + 1, std::string::npos, searched) == 0;
    }
    return listed == searched;
}

// The list's items in order, each with its 1-based position; the walk stops
// when the visitor answers true.
template <class Item, class Visit>
bool walk(CKeyedListObj& list, Visit visit) {
    uint32_t position = 0;
    return list.visitInOrder([&](CListItem& item) {
        // Items of another type are skipped but still counted, so a position minus 1 is the index
        // that itemAt takes.
        ++position;
        auto* typed = dynamic_cast<Item*>(&item);
        return typed && visit(*typed, position);
    });
}

// "1", "2", ...: decimal without sign or leading zero, as the writer gives.
bool canonicalNumber(const char* text, uint64_t& value) {
    value = 0;
    if (!text || !*text || (text[0] == '0' && text[1] != 0)) return false;
    for (const char* c = text; *c; ++c) {
        // The limit is tested before the multiplication, which keeps the result far inside 64
        // bits.
        if (*c < '0' || *c > '9' || value > 0xFFFFFFFFFFull) return false;
        value = value * 10 + uint64_t(*c - '0');
    }
    return true;
}

}  // namespace

// The notices gathered during one operation. The outermost function owns the box, hands it to the
// overloads that take an Outbox&, and passes it to send() after its own list guard has gone out of
// scope.
struct CLogicalChannelControl::Outbox {
    struct Notice {
        int16_t action;
        uint32_t value1;
        uint32_t value2;
        // Tells an empty text from none: when it is false, send() passes a null pointer.
        bool hasText;
        std::string text;
    };
    void notice(int16_t action, uint32_t value1 = 0, uint32_t value2 = 0) {
        notices.push_back({action, value1, value2, false, {}});
    }
    void text(const std::string& value) { notices.push_back({kNotifyText, 0, 0, true, value}); }
    void markInStatus() { notices.push_back({kMarkInStatusNotice, 0, 0, false, {}}); }
    std::vector<Notice> notices;
};

void CLogicalChannelControl::send(Outbox& out) {
    for (const Outbox::Notice& n : out.notices) {
        if (n.action == kMarkInStatusNotice) {
            if (mCueData) mCueData->publishMarkInStatus();
        } else {
            notify(n.action, n.value1, n.value2, n.hasText ? &n.text : nullptr);
        }
    }
    out.notices.clear();
}

namespace {

// 3 at or past the end, 1 at the first (or none), else 2; the loaded entry
// 0 none, 1 after the cursor, 2 at it, 3 before it.
std::pair<uint16_t, uint16_t> positionCodes(uint32_t count, uint16_t cursor, uint16_t loaded) {
    // The end is tested first, so a list of one entry with the cursor on it gives 3, and so does
    // an empty list. With 5 entries, the cursor at 3 and entry 2 loaded, the codes are 2 and 3.
    const uint16_t position = cursor >= count ? 3 : (cursor <= 1 ? 1 : 2);
    const uint16_t where = loaded == 0 ? 0 : (loaded > cursor ? 1 : (loaded == cursor ? 2 : 3));
    return {position, where};
}

}  // namespace

// ---- event list ----

uint32_t CLogicalChannelControl::getEventCount() {
    CListGuard guard(mEventList);
    return uint32_t(mEventList.count());
}

void CLogicalChannelControl::resetEventList() {
    Outbox out;
    resetEventList(out);
    send(out);
}

// After a reset the list is not empty: it holds the unload marker as its one entry. The loaded
// entry, cursor and preset are zeroed under the same guard, so none of them points into the old
// list.
void CLogicalChannelControl::resetEventList(Outbox& out) {
    {
        CListGuard guard(mEventList);
        mEventList.clear();
        CListItemExtDevEvent marker;
        marker.setClipName(kUnloadMarker);
        mEventList.insert(0, &marker);
        mEventList.touch();
        write(mLoadedClipIndexInEventList, uint16_t(0));
        mEventCursor = 0;
        mPresetEventIndex = 0;
    }
    out.markInStatus();
}

// Entries are numbered from 1 and 0 means none; without the test, n - 1 would wrap to 65535. On
// false the outputs stay unchanged. Some callers already hold the list's guard, so the guard has
// to nest on one thread.
bool CLogicalChannelControl::getEvent(uint16_t n, std::string& name, uint32_t& markIn) {
    if (n == 0) return false;
    CListGuard guard(mEventList);
    auto* event = dynamic_cast<CListItemExtDevEvent*>(mEventList.itemAt(uint16_t(n - 1)));
    if (!event) return false;
    name = event->getClipName();
    // The entry keeps its mark-in in the clip index field, and loadEvent takes 0 as no mark-in.
    markIn = event->getClipIndex();
    return true;
}

// The caller holds the list's guard. The name is both input and output: a bare "clip" found as
// "A/clip" comes back as "A/clip", which is why the searched text is copied first. The first match
// in list order wins.
bool CLogicalChannelControl::findEventLocked(std::string& name, uint16_t& index) {
    const std::string searched = name;
    return walk<CListItemExtDevEvent>(mEventList, [&](CListItemExtDevEvent& event, uint32_t position) {
        if (!namesMatch(searched, event.getClipName())) return false;
        index = uint16_t(position);
        if (searched.find('/') == std::string::npos) name = event.getClipName();
        return true;
    });
}

bool CLogicalChannelControl::findEvent(std::string& name, uint16_t& index) {
    CListGuard guard(mEventList);
    return findEventLocked(name, index);
}

// True says that the two names match, not that the clip is listed. The index comes in as the entry
// believed to be loaded: it stays if that entry still holds the expected or the alternative name.
// Otherwise the list is searched, and it becomes the entry found, or 0.
bool CLogicalChannelControl::verifyEvent(const std::string& reported, const std::string& expected, uint16_t& index,
                                         const std::string& alternative) {
    if (!namesMatch(reported, expected)) return false;
    CListGuard guard(mEventList);
    std::string held;
    uint32_t markIn = 0;
    if (getEvent(index, held, markIn) && (held == expected || held == alternative)) return true;
    std::string name = reported;
    uint16_t found = 0;
    index = findEventLocked(name, found) ? found : 0;
    return true;
}

bool CLogicalChannelControl::setEventMarkIn(uint16_t n, uint32_t time) {
    if (n == 0 || !mCueData) return false;
    const std::string loaded = mCueData->getLoadedClipName();
    CListGuard guard(mEventList);
    auto* event = dynamic_cast<CListItemExtDevEvent*>(mEventList.itemAt(uint16_t(n - 1)));
    if (!event || event->getClipName() != loaded) return false;
    // A copy is changed and handed to modify() under the entry's key, rather than the entry being
    // edited in place.
    CListItemExtDevEvent changed;
    changed.copyFrom(*event);
    changed.setClipIndex(time);
    return mEventList.modify(event->getKey(), &changed);
}

bool CLogicalChannelControl::setLoadedEventMarkIn(uint32_t time) {
    if (!mCueData) return false;
    const std::string loaded = mCueData->getLoadedClipName();
    // The guard is held from the walk through setEventMarkIn, so that n cannot come to mean
    // another entry in between.
    CListGuard guard(mEventList);
    uint16_t n = 0;
    walk<CListItemExtDevEvent>(mEventList, [&](CListItemExtDevEvent& event, uint32_t position) {
        if (event.getClipName() != loaded) return false;
        n = uint16_t(position);
        return true;
    });
    return n != 0 && setEventMarkIn(n, time);
}

bool CLogicalChannelControl::getEventMarkIn(uint16_t n, uint32_t& time) {
    std::string name;
    return getEvent(n, name, time);
}

// Goes by the loaded clip's name and not by the loaded entry's number, so a clip listed twice
// gives the mark-in of its first entry. Without a match, time is left alone.
bool CLogicalChannelControl::getLoadedEventMarkIn(uint32_t& time) {
    if (!mCueData) return false;
    const std::string loaded = mCueData->getLoadedClipName();
    CListGuard guard(mEventList);
    return walk<CListItemExtDevEvent>(mEventList, [&](CListItemExtDevEvent& event, uint32_t) {
        if (event.getClipName() != loaded) return false;
        time = event.getClipIndex();
        return true;
    });
}

void CLogicalChannelControl::presetNextEvent(uint16_t n) {
    Outbox out;
    presetNextEvent(n, out);
    send(out);
}

// Presets the entry after n, so 0 presets the first. At the end of the list or at the unload
// marker the name becomes one space, which advanceToPreset reads as no preset, and the index
// becomes 0. The test against 0xFFFF keeps n + 1 from wrapping to 0.
void CLogicalChannelControl::presetNextEvent(uint16_t n, Outbox&) {
    CListGuard guard(mEventList);
    std::string name;
    uint32_t markIn = 0;
    const bool next = n < 0xFFFF && getEvent(uint16_t(n + 1), name, markIn) && name != kUnloadMarker;
    write(mPresetClipName, next ? name : std::string(" "));
    mPresetEventIndex = next ? uint16_t(n + 1) : 0;
}

void CLogicalChannelControl::eventPosition(Outbox& out) {
    uint32_t count;
    {
        CListGuard guard(mEventList);
        count = uint32_t(mEventList.count());
    }
    const auto codes = positionCodes(count, mEventCursor, mLoadedClipIndexInEventList.get());
    out.notice(kNotifyListPosition, codes.first, codes.second);
}

void CLogicalChannelControl::publishEventPosition() {
    Outbox out;
    eventPosition(out);
    send(out);
}

void CLogicalChannelControl::loadEvent(uint16_t n, bool unloadAllowed) {
    Outbox out;
    loadEvent(n, unloadAllowed, out);
    send(out);
}

// Loads the clip first, then sets the loaded entry and the cursor, cues to the entry's mark-in,
// and last presets the entry that follows. A number without an entry changes nothing.
void CLogicalChannelControl::loadEvent(uint16_t n, bool unloadAllowed, Outbox& out) {
    CListGuard guard(mEventList);
    std::string name;
    uint32_t markIn = 0;
    if (!getEvent(n, name, markIn)) return;
    if (name != kUnloadMarker) {
        loadClip(name);
        write(mLoadedClipIndexInEventList, n);
        mEventCursor = n;
        eventPosition(out);
        // A mark-in of 0 means none: the clip is not cued, and the mark-in status is cleared
        // instead of set.
        if (markIn != 0) {
            if (mCueData) {
                mCueData->setMarkInStatus(1);
                mCueData->setMarkInPoint(markIn);
            }
            cueToMarkIn(markIn);
        } else if (mCueData) {
            mCueData->setMarkInStatus(0);
        }
        presetNextEvent(n, out);
        out.markInStatus();
        return;
    }
    // Reaching the unload marker ends the event list: it goes inactive and is reset to the marker
    // alone. loadSelected allows this; advanceToPreset does not, so there the list stays active.
    if (!unloadAllowed) return;
    write(mEventListActive, false);
    resetEventList(out);
    out.notice(kNotifyEventListActive, 0);
    std::string loaded;
    getLoadedClipName(loaded);
    out.text(loaded);
    eventPosition(out);
}

void CLogicalChannelControl::advanceToPreset() {
    const std::string preset = mPresetClipName.get();
    if (preset == " ") return;
    // Without an active event list the preset and the loaded clip change places: with A loaded and
    // B preset, B is loaded and A becomes the preset. The loaded name must therefore be read
    // before loadClip.
    if (!mEventListActive.get()) {
        std::string loaded;
        getLoadedClipName(loaded);
        loadClip(preset);
        write(mPresetClipName, loaded);
        return;
    }
    if (mPresetEventIndex != 0) return loadEvent(mPresetEventIndex, false);
    // No entry number is known, so the preset is looked up by name. A clip that is not listed is
    // loaded directly, and the preset is then used up.
    std::string name = preset;
    uint16_t index = 0;
    if (findEvent(name, index)) {
        mPresetEventIndex = index;
        return loadEvent(index, false);
    }
    loadClip(preset);
    write(mPresetClipName, std::string(" "));
}

void CLogicalChannelControl::loadClipByNameInList(const std::string& name) {
    if (!mEventListActive.get()) return loadClip(name);
    std::string found = name;
    uint16_t index = 0;
    if (findEvent(found, index)) loadEvent(index, false);
}

// ---- the cursor of either list ----

void CLogicalChannelControl::selectNext() {
    if (mControlKind == 1 || mDeviceStatus.get() != kStatusReady || !isDeviceAvailable()) return;
    Outbox out;
    if (mEventListActive.get()) {
        CListGuard guard(mEventList);
        std::string name;
        uint32_t markIn = 0;
        // Moves the cursor by one without loading; loadSelected does that. At the last entry the
        // cursor stays and no name is sent, though the position still is. The unload marker counts
        // as an entry and can be selected.
        if (mEventCursor < uint32_t(mEventList.count()) && getEvent(uint16_t(mEventCursor + 1), name, markIn)) {
            mEventCursor = uint16_t(mEventCursor + 1);
            out.text(name);
        }
        eventPosition(out);
    } else {
        CListGuard guard(mClipList);
        std::string name;
        if (mClipList.isEmpty()) {
            clearLoaded(true);
            out.notice(kNotifyNoClips);
        } else if (mClipCursor < uint32_t(mClipList.count()) && getClip(uint16_t(mClipCursor + 1), name)) {
            mClipCursor = uint16_t(mClipCursor + 1);
            out.text(name);
        }
        clipPosition(out);
    }
    send(out);
}

void CLogicalChannelControl::selectPrevious() {
    if (mControlKind == 1 || mDeviceStatus.get() != kStatusReady || !isDeviceAvailable()) return;
    Outbox out;
    if (mEventListActive.get()) {
        CListGuard guard(mEventList);
        std::string name;
        uint32_t markIn = 0;
        if (mEventCursor > 1 && getEvent(uint16_t(mEventCursor - 1), name, markIn)) {
            mEventCursor = uint16_t(mEventCursor - 1);
            out.text(name);
        }
        eventPosition(out);
    } else {
        CListGuard guard(mClipList);
        std::string name;
        if (mClipList.isEmpty()) {
            clearLoaded(true);
            out.notice(kNotifyNoClips);
        } else if (mClipCursor > 1 && getClip(uint16_t(mClipCursor - 1), name)) {
            mClipCursor = uint16_t(mClipCursor - 1);
            out.text(name);
        }
        clipPosition(out);
    }
    send(out);
}

void CLogicalChannelControl::loadSelected() {
    if (mTransportLocked) return;
    recordOffIfEnabled();
    if (mEventListActive.get()) {
        // Selecting what is already loaded turns into a recue. The true lets a selected unload
        // marker end the list.
        if (mEventCursor != mLoadedClipIndexInEventList.get()) return loadEvent(mEventCursor, true);
        return recue();
    }
    if (mLoadedClipIndex == mClipCursor) return recue();
    Outbox out;
    {
        CListGuard guard(mClipList);
        std::string name;
        if (!getClip(mClipCursor, name)) return;
        loadClip(name);
        mLoadedClipIndex = mClipCursor.load();
        clipPosition(out);
    }
    send(out);
}

// ---- clip and folder lists ----

bool CLogicalChannelControl::getClip(uint16_t n, std::string& name) {
    if (n == 0) return false;
    CListGuard guard(mClipList);
    auto* entry = dynamic_cast<CListItemNames*>(mClipList.itemAt(uint16_t(n - 1)));
    if (!entry) return false;
    name = entry->getName();
    return true;
}

bool CLogicalChannelControl::findClipLocked(std::string& name, uint16_t& index) {
    const std::string searched = name;
    return walk<CListItemNames>(mClipList, [&](CListItemNames& entry, uint32_t position) {
        if (!namesMatch(searched, entry.getName())) return false;
        index = uint16_t(position);
        if (searched.find('/') == std::string::npos) name = entry.getName();
        return true;
    });
}

bool CLogicalChannelControl::findClip(std::string& name, uint16_t& index) {
    CListGuard guard(mClipList);
    return findClipLocked(name, index);
}

void CLogicalChannelControl::selectClip(const std::string& name) {
    Outbox out;
    {
        CListGuard guard(mClipList);
        std::string full = name;
        uint16_t index = 0;
        // An unknown name leaves the cursor alone. Otherwise the cursor moves with nothing loaded,
        // and the name is sent as listed, with its folder.
        if (!findClipLocked(full, index)) return;
        mClipCursor = index;
        out.text(full);
        clipPosition(out);
    }
    send(out);
}

// Works as verifyEvent does, but with no alternative name: true can come with index 0 when the
// clip is not listed.
bool CLogicalChannelControl::verifyClip(const std::string& reported, const std::string& expected, uint16_t& index) {
    if (!namesMatch(reported, expected)) return false;
    CListGuard guard(mClipList);
    std::string held;
    if (getClip(index, held) && held == expected) return true;
    std::string name = reported;
    uint16_t found = 0;
    index = findClipLocked(name, found) ? found : 0;
    return true;
}

void CLogicalChannelControl::clipPosition(Outbox& out) {
    const auto codes = positionCodes(getClipCount(), mClipCursor, mLoadedClipIndex);
    out.notice(kNotifyListPosition, codes.first, codes.second);
}

void CLogicalChannelControl::publishClipPosition() {
    Outbox out;
    clipPosition(out);
    send(out);
}

namespace {

// The caller holds the list's guard. The smaller of count and the number of names decides: a count
// of 5 with 3 names gives 3 entries. touch() comes once, after the last insert.
void fillNames(CKeyedListObj& list, const std::vector<std::string>& names, size_t count) {
    list.clear();
    for (size_t i = 0; i < count && i < names.size(); ++i) {
        CListItemNames item;
        item.setName(names[i].c_str());
        list.insert(0, &item);
    }
    list.touch();
}

}  // namespace

void CLogicalChannelControl::updateClipList(const std::vector<std::string>& clips) {
    Outbox out;
    {
        CListGuard guard(mClipList);
        fillNames(mClipList, clips, clips.size());
        std::string loaded;
        getLoadedClipName(loaded);
        uint16_t index = 0;
        if (findClipLocked(loaded, index)) {
            mLoadedClipIndex = index;
            mClipCursor = index;
            clipPosition(out);
        }
    }
    send(out);
}

void CLogicalChannelControl::updateClipListFromMachine(const std::vector<std::string>& clips) {
    {
        CListGuard guard(mClipList);
        fillNames(mClipList, clips, clips.size());
    }
    // Zeroed before the search, so that both stay 0 if the new list lacks the loaded clip.
    mLoadedClipIndex = 0;
    mClipCursor = 0;
    std::string loaded;
    getLoadedClipName(loaded);
    // The folder is dropped up to the first slash, so that the clip is found under whichever
    // folder the machine now lists it: "A/clip" is searched as "clip" and matches "B/clip".
    const size_t slash = loaded.find('/');
    if (slash != std::string::npos) loaded.erase(0, slash + 1);
    Outbox out;
    {
        CListGuard guard(mClipList);
        uint16_t index = 0;
        if (findClipLocked(loaded, index)) {
            mLoadedClipIndex = index;
            mClipCursor = index;
            clipPosition(out);
        }
    }
    send(out);
}

void CLogicalChannelControl::updateFolderList(size_t count, const std::vector<std::string>& folders) {
    CListGuard guard(mFolderList);
    fillNames(mFolderList, folders, count);
}

// Tries the stem with _1, _2 and so on against the names gathered in one walk: with "A/take_1" and
// "take_2" listed, the stem "take" gives "take_3". The numbers are tried after the guard is
// released.
std::string CLogicalChannelControl::makeUniqueClipName(const char* base) {
    const std::string stem = base ? base : "";
    // One walk: the names a search for "<stem>_<n>" would compare against.
    const bool whole = stem.find('/') != std::string::npos;
    std::unordered_set<std::string> taken;
    {
        CListGuard guard(mClipList);
        walk<CListItemNames>(mClipList, [&](CListItemNames& entry, uint32_t) {
            const std::string& name = entry.getName();
            const size_t slash = name.find('/');
            // A stem with a folder is compared with whole names, a bare one with the part after
            // the first slash, as namesMatch does.
            taken.insert(whole || slash == std::string::npos ? name : name.substr(slash + 1));
            return false;
        });
    }
    // A machine may list every number: the last one tried is then the name.
    char name[MachineEvent::kTextSize] = "";
    for (uint32_t n = 1; n <= kLastUniqueNumber; ++n) {
        std::snprintf(name, sizeof name, "%s_%u", stem.c_str(), unsigned(n));
        if (taken.count(name) == 0) break;
    }
    return name;
}

void CLogicalChannelControl::presetClipFromList(uint16_t n) {
    std::string name;
    if (getClip(n, name)) write(mPresetClipName, name);
}

void CLogicalChannelControl::loadClipFromList(uint16_t n) {
    Outbox out;
    {
        CListGuard guard(mClipList);
        std::string name;
        getClip(n, name);
        loadClip(name);
        mClipCursor = n;
        mLoadedClipIndex = n;
        clipPosition(out);
    }
    send(out);
}

// Brings the loaded name, the loaded entry and the cursor in line with the clip the machine
// reports. The report is held first against the cue data's name, then against the name this
// channel stored, and if neither fits the list is searched.
void CLogicalChannelControl::syncCurrentClip(const std::string& name) {
    if (mDeviceTransportMode.get() == kModeEjected) return;
    if (getClipCount() == 0) {
        if (mCueData) mCueData->setLoadedClipName(name);
        return showText(name.c_str());
    }
    Outbox out;
    {
        CListGuard guard(mClipList);
        const std::string expected = mCueData ? mCueData->getLoadedClipName() : std::string();
        const auto both = [&](uint16_t index) {
            mLoadedClipIndex = index;
            mClipCursor = index;
            clipPosition(out);
        };
        const auto takeName = [&](const std::string& full) {
            if (mCueData) mCueData->setLoadedClipName(full);
            storeLoadedClipName(full);
        };
        std::string full = name;
        uint16_t index = 0;
        if (mLoadedClipIndex == 0) {
            if (findClipLocked(full, index)) {
                takeName(full);
                both(index);
            }
        } else if (index = mLoadedClipIndex, verifyClip(name, expected, index)) {
            both(index);
        } else if (index = mLoadedClipIndex, verifyClip(name, loadedClipName(), index)) {
            // The report fits the name this channel stored and not the cue data's, so the cue data
            // is brought up to it.
            if (mCueData) mCueData->setLoadedClipName(loadedClipName());
            both(index);
        } else {
            // An unexpected clip. Even if it is not listed its name is taken over, and index 0
            // then says that no entry is loaded.
            if (!findClipLocked(full, index)) index = 0;
            takeName(full);
            both(index);
        }
    }
    send(out);
    showText(name.c_str());
}

void CLogicalChannelControl::syncCurrentEvent(const std::string& name) {
    if (mDeviceTransportMode.get() == kModeEjected) return;
    if (getClipCount() == 0) {
        if (mCueData) mCueData->setLoadedClipName(name);
        return showText(name.c_str());
    }
    Outbox out;
    {
        CListGuard guard(mEventList);
        const std::string expected = mCueData ? mCueData->getLoadedClipName() : std::string();
        const auto loadedAt = [&](uint16_t index) {
            write(mLoadedClipIndexInEventList, index);
            mEventCursor = index;
            eventPosition(out);
        };
        // Unlike the last case of syncCurrentClip, a clip missing from the list changes nothing
        // here: stored names, loaded entry and cursor stay.
        const auto search = [&] {
            std::string full = name;
            uint16_t index = 0;
            if (!findEventLocked(full, index)) return;
            if (mCueData) mCueData->setLoadedClipName(full);
            storeLoadedClipName(full);
            loadedAt(index);
        };
        const uint16_t loaded = mLoadedClipIndexInEventList.get();
        uint16_t index = loaded;
        if (loaded == 0) {
            search();
        } else if (verifyEvent(name, expected, index, loadedClipName())) {
            // The entry already loaded is checked before a search is made. With the same clip at
            // entries 2 and 5 and entry 5 loaded, 5 stays, where a search would fall back to 2.
            loadedAt(index);
        } else if (index = loaded, verifyEvent(name, loadedClipName(), index, loadedClipName())) {
            if (mCueData) mCueData->setLoadedClipName(loadedClipName());
            loadedAt(index);
        } else {
            search();
        }
    }
    send(out);
    showText(name.c_str());
}

void CLogicalChannelControl::changeFolder(const std::string& folder) {
    // Read before the set event is queued, so the comparison below is with the folder known before
    // the change. The set is queued even for the same folder, the refresh just for a different
    // one.
    const std::string current = mCueData ? mCueData->getCurrentFolder() : std::string();
    if (isDeviceAvailable())
        queueSetFolderEvent(folder);
    else
        queueNoDeviceEvent();
    if (folder == current) return;
    if (isDeviceAvailable())
        queueRefreshFolderEvent(folder);
    else
        queueNoDeviceEvent();
}

// ---- stored form ----

void CLogicalChannelControl::saveEventListXml(CNVXmlNodeRef node) {
    CListGuard guard(mEventList);
    const uint32_t count = uint32_t(mEventList.count());
    ListXML list;
    list.name = kEventListName;
    // The numeric count is capped at 65535; the text keeps the full number, and that is the one
    // loadEventListXml reads.
    list.count = uint16_t(std::min<uint32_t>(count, 0xFFFF));
    list.countText = std::to_string(count);
    xmlWriteList(node, list);
    if (list.node.isNull()) return;
    walk<CListItemExtDevEvent>(mEventList, [&](CListItemExtDevEvent& event, uint32_t position) {
        ListNodeXML item{"Item", std::to_string(position), position, {}};
        xmlWriteListNode(list.node, item);
        // The mark-in as the unsigned number it is: a late one must load back.
        listitem::writeText(item.node, "clipName", event.getClipName());
        listitem::writeNumber(item.node, "markInPoint", int64_t(event.getClipIndex()));
        return false;
    });
}

void CLogicalChannelControl::loadEventListXml(CNVXmlNodeRef node) {
    Outbox out;
    bool found = false;
    {
        CListGuard guard(mEventList);
        // Cleared even if the stored list turns out to be missing; resetEventList below then puts
        // the marker back.
        mEventList.clear();
        ListXML list;
        list.name = kEventListName;
        if (!node.isNull()) CNVXmlDoc::instance().readList(node, list);
        found = !list.node.isNull();
        if (found) {
            // Items 1 to Count in ID order, each ID once (its first element).
            // Only the elements present are visited, so a Count far beyond
            // them costs nothing.
            uint64_t count = 0;
            // A count that is not a plain number is taken as 0, which drops the items but still
            // leaves the list as found.
            if (!canonicalNumber(list.countText.c_str(), count)) count = 0;
            std::vector<std::pair<uint64_t, pugi::xml_node>> items;
            for (pugi::xml_node item : list.node.node().children("Item")) {
                uint64_t id = 0;
                if (canonicalNumber(item.attribute("ID").value(), id) && id >= 1 && id <= count)
                    items.emplace_back(id, item);
            }
            // The stable sort keeps equal IDs in document order, so that the first element with an
            // ID is the one kept. With a count of 3 and IDs 2, 1, 2 and 7, the list gets 1 and the
            // first 2.
            std::stable_sort(items.begin(), items.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            uint64_t previous = 0;
            for (const auto& item : items) {
                if (item.first == previous) continue;
                previous = item.first;
                CListItemExtDevEvent event;
                CNVXmlNodeRef element;
                element.reset(item.second);
                event.readXml(element);
                // A negative or unreadable mark-in is none.
                int64_t markIn = 0;
                if (!listitem::readNumber(element, "markInPoint", 0, 0xFFFFFFFFll, markIn)) markIn = 0;
                event.setClipIndex(uint32_t(markIn));
                mEventList.insert(0, &event);
            }
            mEventList.touch();
            presetNextEvent(0, out);
        }
    }
    if (found) {
        // A list that was found makes the event list active even if it had no usable items.
        // Otherwise the list falls back to the marker and is inactive.
        write(mEventListActive, true);
    } else {
        resetEventList(out);
        write(mEventListActive, false);
    }
    out.notice(kNotifyEventListActive, mEventListActive.get() ? 1u : 0u);
    // Reading a list loads no clip, so there is no loaded entry and the cursor stands before the
    // first; the next selectNext then goes to entry 1.
    write(mLoadedClipIndexInEventList, uint16_t(0));
    mEventCursor = 0;
    out.markInStatus();
    send(out);
}
