// Panel file requests: fetched from the suites' hubs on the NVDirty task,
// turned into user file jobs, and their progress and disk status reported
// to the suite state as the FileOps task finishes them.
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVFile.h"
#include "platform/fileapi.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FileKinds.h"

using namespace filekind;

namespace {

// Lies outside the 0 to 999 that checkRegisterRange accepts, so it can stand for the working
// buffer without colliding with a real register number. It is compared both with a request's
// identifier and with a job's number.
constexpr uint32_t kWorkingBuffer = 1001;
// The one header type that means save; addUserFileJobs treats every other value as a load.
constexpr uint16_t kHeaderSave = 7;
// Display times in seconds, low word then high word: a request's end shows
// for 30 s, a running count until the next text.
constexpr uint32_t kEndLow = 30;
constexpr uint32_t kEndHigh = 0;
// With the high word below this forms 0x7FFFFFFFFFFFFFFF, the largest signed 64-bit value, so the
// text stays until another replaces it. Rejections and folder failures use it as well as running
// counts.
constexpr uint32_t kStayLow = 0xFFFFFFFFu;
constexpr uint32_t kStayHigh = 0x7FFFFFFFu;

using NameBuilder = void (*)(uint32_t, std::string&, const std::string&);

// Adapts the macro builder's 16-bit number to the NameBuilder signature. The range check has
// already held file numbers to 0 to 999, so the narrowing loses nothing.
void macroName(uint32_t number, std::string& path, const std::string& extension) {
    CFileOpsManager::makeMacroFileName(int16_t(number), path, extension);
}

// One row per kind whose requests name a range of registers and are counted. Where hasSlots is
// false a slot id of 0 is normal; where it is true, 0 means the register has no slot and is
// skipped.
struct RegisterGroup {
    uint32_t kind;
    int group;
    bool hasSlots;
    NameBuilder builder;
    const char* extension;
    const char* folderName;
};

const RegisterGroup kRegisterGroups[] = {
    {kKindEmem, CFileOpsManager::kGroupEMem, true, &CFileOpsManager::makeEMemFileName, ".zvr", "EMem"},
    {kKindEdpm, CFileOpsManager::kGroupEdpm, true, &CFileOpsManager::makeEdpmFileName, ".zvi", "Edpm"},
    {kKindRmem, CFileOpsManager::kGroupRMem, true, &CFileOpsManager::makeRMemFileName, ".zvy", "R-Mem"},
    {kKindCueMem, CFileOpsManager::kGroupCue, true, &CFileOpsManager::makeCueFileName, ".zvb", "Cue-Mem"},
    {kKindMacro, CFileOpsManager::kGroupMacro, false, &macroName, ".zvg", "Macro"},
};

struct GroupText {
    const char* prefix;
    uint32_t code;
};
// Indexed directly by group number, so the rows must stay in the order of the kGroup constants.
// The codes of the first four rows are repeated in rejectDiskRequest and must change together with
// them.
const GroupText kGroupTexts[CFileOpsManager::kGroupCount] = {
    {"E-MEM ", 9}, {"E-Dpm ", 20}, {"R-MEM ", 10}, {"Cue ", 18}, {"Macro ", 16},
};

// A null result is how callers tell the uncounted kinds from the register groups:
// reportJobComplete then turns to kindText, and addUserFileJobs reports the kind as unsupported.
const RegisterGroup* registerGroupOf(uint32_t kind) {
    for (const RegisterGroup& g : kRegisterGroups)
        if (g.kind == kind) return &g;
    return nullptr;
}

// The disk status code and completion name of an uncounted kind; code 0
// where the kind sets no status.
struct KindText {
    uint32_t code;
    const char* item;
};
// Each name ends in a space because "Save " or "Load " is appended directly. The three source
// memories share code 11, so only the text tells them apart.
KindText kindText(uint32_t kind) {
    switch (kind) {
    case kKindSystemConfig: return {5, "System Config "};
    case kKindUserProfile: return {6, "User Config "};
    case kKindUserTransitions: return {7, "User Transitions "};
    case kKindSuiteProfile: return {8, "Suite Config "};
    case kKindKeyerSrcMem: return {11, "Source Memory "};
    case kKindBkgdSrcMem: return {11, "Bkgd Source Memory "};
    case kKindSSInSrcMem: return {11, "Still Store Src Mem "};
    case kKindExtDevEventList: return {12, "Event List "};
    case kKindUserRemAux: return {14, "User Remote Aux "};
    case kKindPanelProfile: return {17, "Panel Config "};
    case kKindSourceRules: return {19, "Source Rules "};
    case kKindCacheMgr: return {21, "Cache Manager "};
    case kKindRemAuxAssign: return {0, "Remote Aux Assign "};
    default: return {0, ""};
    }
}

// A request with a negative surface still gets its jobs, but nothing is counted or reported as
// group progress for it.
bool hasCounters(int16_t surface) { return surface >= 0; }

// Removes the files only; the names held in the slot stay as they are.
void deleteSlotCopies(const FileSlot& slot) {
    for (const std::string* copy : {&slot.firstCopy, &slot.secondCopy})
        if (!copy->empty() && CFileOpsManager::fileExists(*copy)) DeleteFileA(copy->c_str());
}

}  // namespace

// ---- disk status and progress ----

CFileOpsManager::ProgressCounts::Counts CFileOpsManager::ProgressCounts::get(int group, int16_t surface) const {
    // Total and done are copied under one lock, so a reader gets a matching pair. A pair that was
    // never set reads as 0 of 0.
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mCounts.find({group, surface});
    return found != mCounts.end() ? found->second : Counts{};
}

void CFileOpsManager::ProgressCounts::set(int group, int16_t surface, int16_t total, int16_t done) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Setting 0 of 0 drops the entry, which get() reads back as the same zeros.
    if (total == 0 && done == 0) mCounts.erase({group, surface});
    else mCounts[{group, surface}] = Counts{total, done};
}

void CFileOpsManager::ProgressCounts::addTotal(int group, int16_t surface, int16_t files) {
    if (files == 0) return;
    std::lock_guard<std::mutex> lock(mMutex);
    mCounts[{group, surface}].total += files;
}

void CFileOpsManager::ProgressCounts::addDone(int group, int16_t surface) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Creates a zeroed entry if there is none, so done can exceed total; reportGroupProgress takes
    // that as finished.
    ++mCounts[{group, surface}].done;
}

// Keeps the last status in mDiskStatus before sending it, so the record is updated even when
// delivery fails. Callers in this code pass value 0 for success and 1 for an error.
bool CFileOpsManager::setDiskStatus(uint32_t surface, uint32_t value, uint32_t code) {
    mDiskStatus[0] = surface;
    mDiskStatus[1] = value;
    mDiskStatus[2] = code;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = int16_t(code);
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mResolveTarget = 1;
    msg.mCPID = int16_t(surface);
    msg.mArg[0] = value;
    msg.mArgType = 0;
    msg.mLogicalSenderDID = CDeviceID(0xFFFFFFFFu);
    // A missing resource manager is given the result of an unresolved target, so both cases take
    // the one failure path below.
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : kIOCTargetNotResolved;
    if (result != kIOCSuccess) {
        std::cout << "CFileOpsManager::setDiskStatus() failed to deliver msg to suite state." << std::endl;
        return false;
    }
    return true;
}

// For example, 5 percent of a load gives "Load 05% done", and 100 percent of a save with an error
// gives "Save Complete with error".
std::string CFileOpsManager::makeProgressSuffix(int percent, bool isSave, bool withError) {
    std::string text = isSave ? "Save " : "Load ";
    if (percent == 100) {
        text += "Complete";
    } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d", percent);
        text += digits;
        text += "% done";
    }
    if (withError) text += " with error";
    return text;
}

int16_t CFileOpsManager::getProgressTotal(int group, int16_t surface) const {
    return group >= 0 && group < kGroupCount && hasCounters(surface) ? mProgress.get(group, surface).total : int16_t(0);
}

int16_t CFileOpsManager::getProgressDone(int group, int16_t surface) const {
    return group >= 0 && group < kGroupCount && hasCounters(surface) ? mProgress.get(group, surface).done : int16_t(0);
}

void CFileOpsManager::reportGroupProgress(int group, int16_t surface, bool isSave, bool withError) {
    // The group indexes kGroupTexts further down, so the bounds must be checked first.
    if (group < 0 || group >= kGroupCount || !hasCounters(surface)) return;
    const ProgressCounts::Counts counts = mProgress.get(group, surface);
    const int done = counts.done;
    const int queued = counts.total;
    // Division rounds down, so 2 of 3 gives 66 and 199 of 200 gives 99; 100 is reached only once
    // done is no longer below queued. That also covers 0 of 0 without dividing by zero.
    const int percent = done < queued && queued != 0 ? done * 100 / queued : 100;
    const std::string text = kGroupTexts[group].prefix + makeProgressSuffix(percent, isSave, withError);
    // The disk status goes out only with the finishing text, while the running percentages send
    // text alone.
    if (done >= queued) {
        sendProgressText(surface, text, kEndLow, kEndHigh);
        setDiskStatus(uint32_t(surface), withError ? 1 : 0, kGroupTexts[group].code);
    } else {
        sendProgressText(surface, text, kStayLow, kStayHigh);
    }
}

// Called for the job held in mCurrentJob. Register kinds add one to their group's count and report
// the percentage; the other kinds are a single job, so their end is reported at once.
void CFileOpsManager::reportJobComplete(bool withError) {
    if (!mHasJob) return;
    const uint32_t kind = mCurrentJob.getFileKind();
    const int16_t surface = int16_t(mCurrentJob.getSurface());
    const bool isSave = mCurrentJob.mAction == kFileActionSave;
    if (const RegisterGroup* group = registerGroupOf(kind)) {
        // Returns before addDone, so finishing a working buffer neither moves the count of a
        // register request nor shows a text.
        if ((kind == kKindEmem || kind == kKindEdpm) && mCurrentJob.getNumber() == kWorkingBuffer) return;
        if (hasCounters(surface)) mProgress.addDone(group->group, surface);
        reportGroupProgress(group->group, surface, isSave, withError);
        return;
    }
    // Persistent nodes finish silently, with neither status nor text.
    if (kind == kKindPersistentNodes) return;
    const KindText k = kindText(kind);
    if (k.code != 0) setDiskStatus(uint32_t(surface), withError ? 1 : 0, k.code);
    std::string text = std::string(k.item) + (isSave ? "Save " : "Load ");
    text += withError ? "completed with error" : "Complete";
    sendProgressText(surface, text, kEndLow, kEndHigh);
}

// Takes the kind from mUserRequest, so it must run while the rejected request is still the current
// one. Kinds without a code here get the text but no disk status.
void CFileOpsManager::rejectDiskRequest(int16_t surface, const std::string& text) {
    uint32_t code = 0;
    switch (mUserRequest.mFileType) {
    case kKindEmem: code = 9; break;
    case kKindEdpm: code = 20; break;
    case kKindRmem: code = 10; break;
    case kKindCueMem: code = 18; break;
    default: break;
    }
    if (code != 0) setDiskStatus(uint32_t(surface), 1, code);
    sendProgressText(surface, text, kStayLow, kStayHigh);
}

// ---- fetching ----

void CFileOpsManager::processUserRequests() {
    // Checked once per call; the loop below relies on the resource manager being there.
    if (!mNonVolatileSavesEnabled.get() || !mResourceMgr) return;
    bool fetched = false;
    for (;;) {
        {
            // The guard covers only the count and is released before the delivery, because
            // addUserFileJobs takes the same list's guard when it hands over its batch. The cap is
            // tested between requests, not within one.
            CListGuard guard(mJobs);
            if (mJobs.count() >= kUserJobCap) break;
        }
        // Both are made afresh for each delivery: a hub that leaves the
        // answer unset must not replay the request before.
        mUserRequest = CPIFileData(2);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 1;
        msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
        msg.mRouteLocal = 1;
        // The hub writes its answer straight into mUserRequest through this pointer and signals a
        // filled request in the low byte of the first argument, which is zeroed beforehand.
        msg.mCustomData = &mUserRequest;
        msg.mArg[0] = 0;
        const uint32_t result = mResourceMgr->deliver(msg);
        if (result != kIOCSuccess) {
            std::cout << "ERROR:CFileOpsManager::processUserRequests deliver() failed with result " << result
                      << std::endl;
            break;
        }
        if ((msg.mArg[0] & 0xFF) == 0) break;
        // Must finish with the request before the next pass, since it reads mUserRequest by
        // reference and the loop then replaces it.
        addUserFileJobs();
        fetched = true;
    }
    // The FileOps task starts on the new jobs now rather than at its next
    // wait.
    if (fetched && mFileOpsTask) mFileOpsTask->wake();
}

// ---- the jobs of one request ----

bool CFileOpsManager::checkRegisterRange(int16_t surface, int32_t first, int32_t last, int32_t offset) {
    // Both the named range and the range shifted by the offset must lie within 0 to 999. Because
    // first is at most last, testing the low end against 0 and the high end against 1000 covers
    // everything between. For example, 990 to 999 with offset 5 fails at 1004. The earlier tests
    // bound first and last before the offset is added.
    if (first >= 0 && last < 1000 && first <= last && first + offset >= 0 && last + offset < 1000) return true;
    std::cout << "E|R-MEM request rejected - illegal range " << first << "-" << last << " Offset: " << offset
              << std::endl;
    rejectDiskRequest(surface, "Invalid range in disk request");
    return false;
}

// Works in two parts. The switch deals with kinds that make at most one job and returns; the
// register kinds fall through to the range loop, which makes one job per register. Both fill a
// template job and collect into mPendingJobs.
void CFileOpsManager::addUserFileJobs() {
    const CPIFileData& request = mUserRequest;
    const bool save = request.mType == kHeaderSave;
    const int16_t surface = int16_t(request.mControlPoint);
    const uint32_t kind = request.mFileType;
    CFileOpsJob job;
    job.mFileKind = kind;
    job.mAction = save ? kFileActionSave : kFileActionLoad;
    job.setSurface(request.mControlPoint);
    job.setMessageQualifier(request.mValueA);
    job.setFileId(0);
    job.setText(request.mFileName.c_str());
    // A range's jobs go to the list together once its count is known: the
    // FileOps task would otherwise finish the first before the second is
    // counted and call the request complete.
    // They are made as the list's own items and handed over in one pass.
    std::vector<std::unique_ptr<CListItem>>& pending = mPendingJobs;
    pending.clear();
    auto add = [&pending](const CFileOpsJob& j) { pending.push_back(std::make_unique<CFileOpsJob>(j)); };
    struct Flush {
        CFileOpsManager* self;
        std::vector<std::unique_ptr<CListItem>>& jobs;
        // Runs on every return, so a branch only has to add its job and leave. It also runs after
        // the total has been set at the end of the range path, so the FileOps task cannot finish a
        // job before it is counted.
        ~Flush() {
            if (jobs.empty()) return;
            {
                CListGuard guard(self->getJobs());
                self->getJobs().append(jobs);
            }
            jobs.clear();  // a refused batch, if any
        }
    } flush{this, pending};
    // Gives all ones for a surface outside 0 to 99, a missing resource manager or a failed lookup,
    // so callers get an identifier in each case.
    auto resolve = [this, surface](const CDeviceID& logical) {
        CDeviceID resolved(0xFFFFFFFFu);
        if (surface < 0 || surface > 99 || !mResourceMgr || !mResourceMgr->resolveForSurface(logical, surface, resolved))
            return CDeviceID(0xFFFFFFFFu);
        return resolved;
    };
    auto folderFailed = [this, surface](const std::string& folder, bool creating) {
        sendProgressText(surface, folder + (creating ? " can't be created." : " does not exist."), kStayLow,
                         kStayHigh);
    };

    switch (kind) {
    case kKindSystemConfig: {
        const uint32_t target = resolve(CDeviceID(kDIDSystemConfig, 0, 0)).getIDValue();
        job.setTarget(target);
        // The qualifier is the lowest four bits of the resolved identifier.
        job.setFirstQualifier(target & 0xF);
        add(job);
        return;
    }
    case kKindUserProfile:
    case kKindPanelProfile: {
        const uint32_t target = resolve(CDeviceID(kDIDSurface, 0)).getIDValue();
        job.setTarget(target);
        // Low bits of 0 or 1 give qualifier 0, and 2 or more give 1.
        job.setFirstQualifier((target & 0xF) > 1 ? 1 : 0);
        add(job);
        return;
    }
    case kKindSuiteProfile: {
        // The requesting surface's own suite: the profile's identifier does
        // not resolve by surface, so a second suite's panel would save and
        // load the first suite's profile.
        const ResourceMgr* resources = ResourceMgr::instance();
        // Without a resource manager, or with a negative surface, suite 0 is used; the next lines
        // also bring an index above 1 back to 0.
        const uint32_t suite = resources != nullptr && surface >= 0 ? uint32_t(resources->getSuiteIndex(uint16_t(surface))) : 0;
        job.setTarget(CDeviceID(kDIDSuiteSurfaceCtlPoint, suite > 1 ? 0 : suite, 0, 0).getIDValue());
        job.setFirstQualifier(suite > 1 ? 0 : suite);
        add(job);
        return;
    }
    case kKindExtDevEventList:
        // The target is the identifier in the request itself; it is not resolved by surface.
        job.setTarget(request.getDID());
        add(job);
        return;
    case kKindSourceRules: {
        const uint32_t target = resolve(CDeviceID(kDIDSourceRules, 0, 0)).getIDValue();
        job.setTarget(target);
        // Bits 20 to 23 of the identifier: 0x00300000 gives 3.
        job.setFirstQualifier((target >> 20) & 0xF);
        add(job);
        return;
    }
    case kKindCacheMgr: {
        const uint32_t target = resolve(CDeviceID(0u)).getIDValue();
        job.setTarget(target);
        // Bits 4 to 7 of the identifier: 0x20 gives 2.
        job.setFirstQualifier((target >> 4) & 0xF);
        add(job);
        return;
    }
    case kKindKeyerSrcMem:
        add(job);
        return;
    case kKindUserTransitions:
    case kKindRemAuxAssign: {
        const std::string folder = getDirectoryOfPath(request.mFileName);
        std::string path = request.mFileName;
        // The extension sent by the panel is replaced, so "show.old" becomes "show.zva", and a
        // name without a dot just gains the extension.
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos) path.erase(dot);
        path += ".zva";
        job.setText(path.c_str());
        if (save) {
            if (!findOrCreateDirectory(folder)) {
                std::cout << "ERROR: CFileOpsManager::addUserFileJobs: Unable to create " << folder << " directory"
                          << std::endl;
                folderFailed(folder, true);
                return;
            }
            // An existing transitions file is overwritten only when the request carries its flag;
            // otherwise the save ends here with no job and no message. A Remote Aux assignment is
            // saved either way.
            if (kind == kKindUserTransitions && !request.mRequestFlag && canOpenFile(path)) return;
        } else {
            if (!enterDirectory(folder)) {
                std::cout << "ERROR: CFileOpsManager::addUserFileJobs: Unable to find " << folder << " directory"
                          << std::endl;
                folderFailed(folder, false);
                return;
            }
            // Loading a file that can't be opened makes no job and sends no text.
            if (!canOpenFile(path)) return;
        }
        add(job);
        return;
    }
    default:
        break;
    }

    const RegisterGroup* group = registerGroupOf(kind);
    if (!group) {
        // The name can be null for an unknown kind, and streaming a null character pointer is
        // undefined, hence the empty text in its place.
        const char* name = nvFileKindDefaultName(uint16_t(kind));
        std::cout << "File type " << (name ? name : "") << " not supported." << std::endl;
        return;
    }
    const bool workingBuffer = request.getDID() == kWorkingBuffer && (kind == kKindEmem || kind == kKindEdpm);
    // Read as signed 16 bits, so a value of 65531 means an offset of -5.
    const int32_t offset = workingBuffer ? 0 : int32_t(int16_t(request.mOffset));
    // The working buffer is one file, whatever range the panel sent: its
    // range is not checked, so another would reach past the slots. Only the
    // E-MEM one is saved unasked and uncounted; its jobs report nothing.
    const int32_t first = workingBuffer ? int32_t(kWorkingBuffer) : int32_t(request.mFirst);
    const int32_t last = workingBuffer ? int32_t(kWorkingBuffer) : int32_t(request.mLast);
    // Comes before anything is cleared or counted, so a rejected request leaves registers and
    // counters untouched.
    if (!workingBuffer && !checkRegisterRange(surface, first, last, offset)) return;
    const bool counted = hasCounters(surface);
    // Starts this group's count on this surface afresh, so the percentage does not include files
    // of an earlier request.
    if (counted) mProgress.set(group->group, surface, 0, 0);

    CDeviceID logical;
    switch (kind) {
    case kKindEmem:
    case kKindEdpm: logical = CDeviceID(kDIDMasterEMemLevel, 1, 0); break;
    case kKindRmem: logical = CDeviceID(kDIDRouterSuite, 0, 0, 0); break;
    case kKindCueMem: logical = CDeviceID(kDIDCue, 0, 0, 0); break;
    default: logical = CDeviceID(kDIDMacroMgr, 0, 0, 0); break;
    }
    const CDeviceID owner = resolve(logical);
    // Suite 2 is recognised by comparing the resolved owner with the identifier whose suite index
    // is 1. Any other result, including an unresolved owner, counts as suite 1; macros have no
    // such test.
    bool suite2 = false;
    switch (kind) {
    case kKindEmem:
    case kKindEdpm: suite2 = owner.getIDValue() == CDeviceID(kDIDMasterEMemLevel, 1, 1).getIDValue(); break;
    case kKindRmem: suite2 = owner.getIDValue() == CDeviceID(kDIDRouterSuite, 0, 1, 0).getIDValue(); break;
    case kKindCueMem: suite2 = owner.getIDValue() == CDeviceID(kDIDCue, 0, 1, 0).getIDValue(); break;
    default: break;
    }
    job.setTarget(owner.getIDValue());
    job.setFirstQualifier(suite2 ? 1 : 0);
    // Each register's own slot: on a load with an offset the destination
    // is another register than the file's.
    auto slotOf = [&](int32_t reg) { return group->hasSlots ? getFileId(kind, suite2, uint32_t(reg)) : uint16_t(0); };

    const std::string folder = kind == kKindEmem ? getRegisterDirectory(uint32_t(first), request.mFileName)
                                                 : getDirectoryOfPath(request.mFileName);
    if (!save && !workingBuffer && (kind == kKindEmem || kind == kKindEdpm)) {
        // Empties the whole destination range in one call made with the first register's slot. A
        // range of 10 to 12 with offset 5 clears registers 15 to 17. E-MEM and E-Dpm are emptied
        // here, so the loop below has nothing to clear for a missing file.
        if (const uint16_t id = slotOf(first + offset)) clearRegister(id, uint32_t(first + offset), uint32_t(last + offset));
        // The clear removes the first slot's copies; every other cleared
        // register's copies would load back what the operator replaces.
        for (int32_t reg = first + offset + 1; reg <= last + offset; ++reg)
            if (const uint16_t id = slotOf(reg)) deleteSlotCopies(getSlot(id));
    }
    // A save may create the folder; a load only enters one that exists.
    if (!(save ? findOrCreateDirectory(folder) : enterDirectory(folder))) {
        std::cout << "ERROR: CFileOpsManager::addUserFileJobs() Unable to " << (save ? "create " : "find ")
                  << group->folderName << " directory" << std::endl;
        folderFailed(folder, save);
        return;
    }

    uint32_t lastNumber = 0;
    // Counted here and added once: the jobs reach the list only at the end.
    int16_t queued = 0;
    pending.reserve(size_t(last - first + 1));
    // Each register's job takes its own path; the template's would only be
    // copied and replaced.
    job.setText("");
    const std::string extension = group->extension;
    for (int32_t i = first; i <= last; ++i) {
        // The offset applies to the destination: the file on a save, the register on a load. With
        // range 10 to 12 and offset 5, a save writes register 10 to file 15, while a load reads
        // file 10 into register 15.
        const int32_t reg = save ? i : i + offset;
        const int32_t fileNumber = save ? i + offset : i;
        const uint16_t fileId = slotOf(reg);
        std::string path;
        path.reserve(request.mFileName.size() + 16);
        path = request.mFileName;
        // Extends the path in place, so it has to start from the request's name for each register.
        group->builder(uint32_t(fileNumber), path, extension);
        // Every register the range names is the owner's to answer; one past
        // the suite's slots (an R-MEM register of 100 and more) has nothing
        // to save and no place to load into.
        if (group->hasSlots && fileId == 0) {
            // Without a slot the owner is asked instead: a save deletes the file if the owner
            // reports the register empty, and a load only logs a file it finds.
            if (save && isOwnerRegisterEmpty(owner.getIDValue(), kind, uint32_t(reg))) DeleteFileA(path.c_str());
            else if (!save && canOpenFile(path))
                std::cout << group->folderName << " register " << reg << " has no place to load " << path << std::endl;
            continue;
        }
        // Set after the skip above, so it names the last register that could take part.
        lastNumber = uint32_t(reg);
        // The path is moved into the job, so nothing may use it after this call.
        auto addRegister = [&]() {
            auto item = std::make_unique<CFileOpsJob>(job);
            item->setNumber(uint32_t(reg));
            item->setText(std::move(path));
            pending.push_back(std::move(item));
        };
        if (save) {
            // Queued without the empty test and without raising the count, to match
            // reportJobComplete, which does not count it as done either.
            if (workingBuffer && kind == kKindEmem) {
                addRegister();
                continue;
            }
            const bool empty = kind == kKindMacro ? isMacroRegisterEmpty(owner.getIDValue(), uint32_t(reg))
                                                  : isRegisterEmpty(fileId, uint32_t(reg));
            if (empty) {
                // A file left from an earlier save would bring old contents back into a register
                // that was empty at this save.
                DeleteFileA(path.c_str());
                continue;
            }
            addRegister();
            ++queued;
        } else {
            if (canOpenFile(path)) {
                addRegister();
                ++queued;
            } else if (kind == kKindRmem || kind == kKindCueMem) {
                // A missing file stands for an empty register. Kinds not cleared before the loop
                // are cleared one at a time here, so registers in the range do not keep contents
                // the files lack.
                clearRegister(fileId, uint32_t(reg), uint32_t(reg));
            } else if (kind == kKindMacro) {
                clearMacroRegister(owner.getIDValue(), uint32_t(reg));
            }
            // The slot is marked whether or not a file was found for it.
            if (fileId != 0) getSlot(fileId).loaded.store(true);
        }
    }
    if (counted) mProgress.addTotal(group->group, surface, queued);
    // With jobs queued, the reports come from reportJobComplete as each one ends. Only a request
    // that queued nothing goes on.
    if (!counted || mProgress.get(group->group, surface).total > 0) return;
    if ((kind == kKindEmem || kind == kKindEdpm) && lastNumber == kWorkingBuffer) return;
    // No job will ever finish for this request, so it is closed here as 1 of 1. That gives 100
    // percent, and the panel sees, for example, "R-MEM Load Complete" with a status of 0 instead
    // of waiting.
    mProgress.set(group->group, surface, 1, 1);
    reportGroupProgress(group->group, surface, save, false);
}
