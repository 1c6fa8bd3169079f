// The AMP Ethernet client's clip and folder lists, current folder and clip
// with the clip's start and duration, and the device type. Every read of a
// reply stays within the reply's length.
#include <cstdio>
#include <cstring>
#include <string>

#include "machinecontrol/amp/AMPClipName.h"
#include "machinecontrol/amp/AMPEthernetClient.h"
#include "machinecontrol/physical/SourceMachine.h"

namespace {

constexpr size_t kMaxListedClip = 99;
constexpr size_t kMaxListedFolder = 200;
constexpr int kMaxCurrentName = 200;

// A reply's byte, 0 past its end (as a cleared buffer reads).
int byteAt(const uint8_t* reply, int length, int index) { return index < length ? reply[index] : 0; }
int wordAt(const uint8_t* reply, int length, int index) {
    return (byteAt(reply, length, index) << 8) | byteAt(reply, length, index + 1);
}

// The reply owned for the scope.
struct Reply {
    int length = 0;
    uint8_t* bytes = nullptr;
    ~Reply() { delete[] bytes; }
};

}  // namespace

std::string CAMPEthernetClient::withFolder(const std::string& name) const {
    return mCurrentFolder.empty() ? name : mCurrentFolder + "/" + name;
}

int CAMPEthernetClient::walkEntries(const uint8_t* reply, int length, size_t limit, bool skipLong,
                                    std::vector<std::string>& names) {
    int remaining = wordAt(reply, length, 2);
    int at = 4;
    int taken = 0;
    while (remaining > 0 && at + 2 <= length) {
        const size_t n = size_t(wordAt(reply, length, at));
        if (n > limit && !skipLong) break;
        // An entry that runs past the reply ends the walk.
        if (at + 2 + int(n) > length) break;
        if (n <= limit) {
            names.emplace_back(reinterpret_cast<const char*>(reply + at + 2), n);
            ++taken;
        }
        at += int(n) + 2;
        remaining -= int(n) + 2;
    }
    return taken;
}

// ---- clips ----

void CAMPEthernetClient::sendClipListRequest() {
    Reply r;
    if (exchange("A026", "Get Clip List", "Clip List 1", &r.length, &r.bytes) != 0) return;
    if (r.bytes[0] != 0x82 || r.bytes[1] != 0x26) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Clip List 1 - Bad response:'0x%02X.%02X'",
                               unsigned(mMachineNumber), r.bytes[0], r.bytes[1]);
        return;
    }
    int toFetch = wordAt(r.bytes, r.length, 4);
    mClipList.clear();
    if (toFetch == 0) {
        if (mOwner) mOwner->setClipList(mClipList);
        return;
    }
    Reply first;
    if (exchange("A2140000", nullptr, "Clip List 2", &first.length, &first.bytes) != 0) return;
    if (first.bytes[0] != 0x8A || first.bytes[1] != 0x14) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Clip List 2 - Bad response:'0x%02X.%02X'",
                               unsigned(mMachineNumber), first.bytes[0], first.bytes[1]);
        return;
    }
    const int nameLength = wordAt(first.bytes, first.length, 4);
    // A name that runs past the reply is as bad as one out of range.
    if (nameLength < 1 || nameLength > int(kAmpMaxClipName) || 6 + nameLength > first.length) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Clip List 2 - Bad length in response:'0x%02X.%02X'(%d)",
                               unsigned(mMachineNumber), unsigned(byteAt(first.bytes, first.length, 4)),
                               unsigned(byteAt(first.bytes, first.length, 5)), nameLength);
        return;
    }
    mClipList.push_back(withFolder(std::string(reinterpret_cast<const char*>(first.bytes + 6), size_t(nameLength))));
    --toFetch;
    while (toFetch > 0) {
        char text[16];
        std::snprintf(text, sizeof text, "A115%.2x", unsigned(toFetch < 8 ? toFetch : 8));
        Reply next;
        if (exchange(text, nullptr, "Clip List 3", &next.length, &next.bytes) != 0) return;
        if (next.bytes[0] != 0x8A || next.bytes[1] != 0x14) {
            if (traced(kTraceErrors))
                ampReport().report(4, "AMP Ethernet Client (%u): Clip List 3 - Bad response:'0x%02X.%02X'",
                                   unsigned(mMachineNumber), next.bytes[0], next.bytes[1]);
            return;
        }
        std::vector<std::string> names;
        // A follow-up without a complete name would be asked for again for
        // ever: it ends the fetch like a bad reply.
        if (walkEntries(next.bytes, next.length, kMaxListedClip, false, names) == 0) return;
        for (const std::string& name : names) mClipList.push_back(withFolder(name));
        toFetch -= int(names.size());
    }
    if (mOwner) mOwner->setClipList(mClipList);
}

void CAMPEthernetClient::sendNextClipRequest() {
    Reply r;
    if (exchange("A11501", "Get Next Clip Name", "Clip List 3", &r.length, &r.bytes) != 0) return;
    if (r.bytes[0] != 0x8A || r.bytes[1] != 0x14) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Clip List 3 - Bad response:'0x%02X.%02X'",
                               unsigned(mMachineNumber), r.bytes[0], r.bytes[1]);
        return;
    }
    std::vector<std::string> names;
    walkEntries(r.bytes, r.length, kMaxListedClip, false, names);
    for (const std::string& name : names)
        if (mOwner) mOwner->notify(withFolder(name).c_str());
}

// ---- folders ----

void CAMPEthernetClient::sendFolderListRequest() {
    reportEntry("Get Folder List");
    mFolderList.clear();
    Reply first;
    if (exchange("A02A", nullptr, "Folder List Get First", &first.length, &first.bytes) != 0) return;
    const int firstLength = wordAt(first.bytes, first.length, 4);
    if (first.bytes[0] == 0x82 && firstLength <= int(kMaxListedFolder) && 6 + firstLength <= first.length)
        mFolderList.emplace_back(reinterpret_cast<const char*>(first.bytes + 6), size_t(firstLength));
    // Ended by a reply other than 82, and also by a stop of the send task
    // and a cap, so an endless server cannot hold the task.
    for (int request = 0; request < kMaxFolderRequests && !stopRequested(); ++request) {
        Reply next;
        if (exchange("A02B", nullptr, "Folder List Get Next", &next.length, &next.bytes) != 0) return;
        if (next.bytes[0] != 0x82) break;
        walkEntries(next.bytes, next.length, kMaxListedFolder, true, mFolderList);
    }
    if (mOwner) mOwner->reportFolderList(mFolderList);
}

bool CAMPEthernetClient::currentName(const uint8_t* reply, int length, const char* tooLong, std::string& name) {
    const int declared = wordAt(reply, length, 4);
    if (declared >= kMaxCurrentName) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): %s:'%d'", unsigned(mMachineNumber), tooLong, declared);
        return false;
    }
    // The name is never taken past the reply.
    const int available = length - 6 > 0 ? length - 6 : 0;
    name.assign(reinterpret_cast<const char*>(reply + 6), size_t(declared < available ? declared : available));
    return true;
}

void CAMPEthernetClient::sendCurrentFolderRequest() {
    Reply r;
    if (exchange("A00F", "Get Current Folder", "Current Folder", &r.length, &r.bytes) != 0) return;
    std::string name;
    if (r.bytes[0] == 0x82) {
        if (!currentName(r.bytes, r.length, "Current Folder - Folder length too long", name)) return;
    } else if (r.bytes[0] == 0x80) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Current Folder - No folder loaded.",
                               unsigned(mMachineNumber));
    } else if (traced(kTraceErrors)) {
        ampReport().report(4, "AMP Ethernet Client (%u): Current Folder - Error, unexpected return value:'%d'",
                           unsigned(mMachineNumber), int(int8_t(r.bytes[0])));
    }
    mCurrentFolder = name;
    if (mFolderReportEnabled.load() && mOwner) mOwner->setCurrentFolderName(name.c_str());
}

// ---- the current clip ----

void CAMPEthernetClient::sendCurrentClipRequest() {
    Reply r;
    if (exchange("A016", "Get Current Clip", "Current Clip", &r.length, &r.bytes) != 0) return;
    std::string name;
    if (r.bytes[0] == 0x82) {
        if (!currentName(r.bytes, r.length, "Current Clip - Clip name length too long", name)) return;
        mCurrentClip = withFolder(name);
    } else if (r.bytes[0] == 0x80) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Current Clip - No clip loaded'", unsigned(mMachineNumber));
        mCurrentClip.clear();
    } else {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Ethernet Client (%u): Current Clip - Error, unexpected return value:'%d'",
                               unsigned(mMachineNumber), int(int8_t(r.bytes[0])));
        return;
    }
    if (!mClipReportEnabled.load()) return;
    if (mOwner) mOwner->setLoadedClipName(name.c_str());
    if (mCurrentClip.empty()) return;
    const uint32_t duration = clipDuration();
    const uint32_t start = clipStartTime();
    mClipStart = start;
    mClipEnd = start + duration;
    // The machine's limits are frames.
    if (mOwner) mOwner->setClipLimits(mClipStart / 2, mClipEnd / 2);
}

uint32_t CAMPEthernetClient::clipTimeRequest(const char* code, const char* entryName, const char* errorName,
                                             eClipTime* outcome) {
    *outcome = kClipTimeFailed;
    reportEntry(entryName);
    const std::string clip = ampSplitClipName(mCurrentClip.c_str()).clip;
    char lengths[16];
    std::snprintf(lengths, sizeof lengths, "%.4x%.4x", unsigned(clip.size() + 2), unsigned(clip.size()));
    const std::string text = std::string(code) + lengths + ampHexName(clip);
    Reply r;
    if (exchange(text.c_str(), nullptr, errorName, &r.length, &r.bytes) != 0) return 0;
    *outcome = kClipTimeOther;
    if (r.bytes[0] != 0x84) return 0;
    CTimecode timecode = mCurrentTimecode;
    timecode.setBCD(uint8_t(byteAt(r.bytes, r.length, 5)), uint8_t(byteAt(r.bytes, r.length, 4)),
                    uint8_t(byteAt(r.bytes, r.length, 3)), uint8_t(byteAt(r.bytes, r.length, 2)), 0);
    *outcome = kClipTimeAnswered;
    return uint32_t(timecode.mFieldCount);
}

uint32_t CAMPEthernetClient::clipDuration() {
    eClipTime outcome;
    const uint32_t fields = clipTimeRequest("A217", "Get Clip Duration", "Clip Duration", &outcome);
    if (outcome == kClipTimeFailed) return 0;
    if (outcome == kClipTimeAnswered) mClipDuration = fields;
    return mClipDuration;
}

uint32_t CAMPEthernetClient::clipStartTime() {
    eClipTime outcome;
    return clipTimeRequest("A225", "Get Clip Start Time", "Clip Start Time", &outcome);
}

// ---- the device type ----

void CAMPEthernetClient::sendDeviceTypeRequest() {
    Reply r;
    if (exchange("0011", "Get Device Type", "Get Device Type", &r.length, &r.bytes) != 0) return;
    if (r.bytes[0] != 0x12 || r.bytes[1] != 0x11) return;
    mDeviceCode.store(uint16_t(int16_t(int8_t(byteAt(r.bytes, r.length, 2)))));
    mDeviceType.store(uint16_t(int16_t(int8_t(byteAt(r.bytes, r.length, 3)))));
}
