/*
 * Divides a number of equal units between two suites and counts how many each has in use. Limits
 * move through allotLocked, which trades units between the free count and one suite's limit;
 * acquire and release change only the in-use counts, which are checked against the limits but
 * never taken from the free count. Only the limits are saved, and load replays them through
 * allotLocked.
 */
#include "frame/mainframe/api/SysManage/services/PermissionPool.h"

#include <algorithm>

#include "nv/NVParamXml.h"

namespace {

const char* const kSuiteRecords[2] = {"Suite1_Acquired", "Suite2_Acquired"};
const char* const kRecordType = "dAdt";

}  // namespace

PermissionPool::PermissionPool(const char* mutexName, uint16_t size)
    : mFree(size), mSize(size), mMutex(false, mutexName) {}

PermissionPool::~PermissionPool() = default;

void PermissionPool::setSize(uint16_t size) {
    CSyncGuard lock(mMutex, INFINITE);
    // Shrinking is ignored because the units may already be allotted. Growth goes to the free
    // count alone: from size 4 with 1 free, a size of 6 leaves 3 free and both limits as they
    // were.
    if (size <= mSize) return;
    mFree = uint16_t(mFree + (size - mSize));
    mSize = size;
}

uint16_t PermissionPool::allotLocked(int suite, uint16_t requested) {
    if (!validSuite(suite)) return 0;
    // The caller must hold the mutex. The suite's own limit counts as available because it is
    // being replaced. With size 8, limits 3 and 2 and 3 free, suite 0 has 6 available: a request
    // for 7 grants 6 and leaves 0 free, a request for 1 leaves 5 free.
    const uint32_t available = uint32_t(mFree) + mLimit[suite];
    if (available < requested) {
        mLimit[suite] = uint16_t(available);
        mFree = 0;
        return uint16_t(available);
    }
    mFree = uint16_t(available - requested);
    mLimit[suite] = requested;
    return requested;
}

uint16_t PermissionPool::allot(int suite, uint16_t requested) {
    CSyncGuard lock(mMutex, INFINITE);
    return allotLocked(suite, requested);
}

uint16_t PermissionPool::setSuiteLimit(int suite, uint16_t requested) {
    CSyncGuard lock(mMutex, INFINITE);
    if (!validSuite(suite)) return 0;
    const uint16_t before = mLimit[suite];
    const uint16_t granted = allotLocked(suite, requested);
    // Compares the granted limit, not the request: a request cut back to the present limit is no
    // change.
    if (granted != before) mChanged = true;
    return granted;
}

bool PermissionPool::acquire(int suite, bool force) {
    CSyncGuard lock(mMutex, INFINITE);
    // Force skips the limit but not this maximum, past which the count would wrap to 0.
    if (!validSuite(suite) || mUsed[suite] == UINT16_MAX) return false;
    if (!force && mUsed[suite] + 1 > mLimit[suite]) return false;
    ++mUsed[suite];
    return true;
}

bool PermissionPool::release(int suite) {
    CSyncGuard lock(mMutex, INFINITE);
    if (!validSuite(suite) || mUsed[suite] == 0) return false;
    --mUsed[suite];
    return true;
}

bool PermissionPool::hasFree(int suite) const {
    CSyncGuard lock(mMutex, INFINITE);
    return validSuite(suite) && mUsed[suite] < mLimit[suite];
}

uint16_t PermissionPool::getSize() const {
    CSyncGuard lock(mMutex, INFINITE);
    return mSize;
}

uint16_t PermissionPool::getFree() const {
    CSyncGuard lock(mMutex, INFINITE);
    return mFree;
}

uint16_t PermissionPool::getSuiteLimit(int suite) const {
    CSyncGuard lock(mMutex, INFINITE);
    return validSuite(suite) ? mLimit[suite] : 0;
}

uint16_t PermissionPool::getUsed(int suite) const {
    CSyncGuard lock(mMutex, INFINITE);
    return validSuite(suite) ? mUsed[suite] : 0;
}

bool PermissionPool::isChanged() const {
    CSyncGuard lock(mMutex, INFINITE);
    return mChanged;
}

bool PermissionPool::takeChanged() {
    CSyncGuard lock(mMutex, INFINITE);
    const bool changed = mChanged;
    mChanged = false;
    return changed;
}

void PermissionPool::setIDText(const std::string& idText) {
    CSyncGuard lock(mMutex, INFINITE);
    mIDText = idText;
}

void PermissionPool::save(CNVXmlNodeRef parent) {
    CSyncGuard lock(mMutex, INFINITE);
    for (int s = 0; s < 2; ++s) {
        ParamBasicXML record(kSuiteRecords[s], kRecordType, std::to_string(mLimit[s]));
        writeParamBasicXML(parent, record);
    }
}

void PermissionPool::load(CNVXmlNodeRef parent) {
    CSyncGuard lock(mMutex, INFINITE);
    uint16_t values[2] = {0, 0};
    for (int s = 0; s < 2 && !parent.isNull(); ++s) {
        ParamBasicXML record(kSuiteRecords[s], kRecordType, "");
        uint32_t value = 0;
        if (CNVXmlDoc::instance().readParamNode(parent, record) && nvxml::parseUInt32(record.value, value))
            values[s] = uint16_t(std::min<uint32_t>(value, UINT16_MAX));
    }
    // Both shares go back to the free units first, so that the stored
    // division is restored whatever the pool held: suite 1 is served first
    // and suite 2 gets at most what suite 1 left free.
    allotLocked(0, 0);
    allotLocked(1, 0);
    // With size 8 and stored shares of 6 and 4, suite 1 gets 6 and suite 2 the remaining 2.
    allotLocked(0, values[0]);
    allotLocked(1, values[1]);
    mChanged = false;
}
