// A pool of interchangeable processing units of one kind (internal DPM
// channels, chroma keyers, transform engines) divided between the two
// suites: each suite is allotted a share (its limit) and acquires and
// releases units against it. The allotments are part of the saved state.
//
// Invariant: free + limit of suite 1 + limit of suite 2 = size. A suite's
// units in use stay within its limit unless acquired with force (a limit
// may also drop below what a suite already uses).
//
// Every operation takes the pool's own mutex: both suites' keyers and the
// panel events reach one pool from different threads.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "frame/runtime/SyncObjects.h"

class PermissionPool : public CXmlStateIface {
public:
    // Free units = size; both limits and in-use counts 0.
    explicit PermissionPool(const char* mutexName, uint16_t size = 0);
    virtual ~PermissionPool();

    // A size larger than the current one becomes the size and adds the
    // difference to the free units; a size that is not larger changes
    // nothing.
    void setSize(uint16_t size);
    void setCapacity(uint16_t size) { setSize(size); }

    // Suite index 0 or 1 (any other index is refused: 0, false). The limit
    // becomes the request, or all that is available (free units + the
    // suite's limit) when less; answers the granted limit. The other
    // suite's limit is never touched.
    uint16_t allot(int suite, uint16_t requested);
    void setAllotment(int suite, uint16_t requested) { allot(suite, requested); }
    // allot, and the changed flag set when the limit differs from before.
    uint16_t setSuiteLimit(int suite, uint16_t requested);
    // One unit more in use; false, and nothing changed, when unforced and
    // at the limit, or when the count is at its maximum.
    bool acquire(int suite, bool force = false);
    // One unit less in use; false when the suite uses none.
    bool release(int suite);
    // In use below the limit.
    bool hasFree(int suite) const;

    uint16_t getSize() const;
    uint16_t getCapacity() const { return getSize(); }
    uint16_t getFree() const;
    uint16_t getSuiteLimit(int suite) const;
    uint16_t getAllotment(int suite) const { return getSuiteLimit(suite); }
    uint16_t getUsed(int suite) const;
    bool isChanged() const;
    // Reads and clears the changed flag in one step.
    bool takeChanged();

    // The two suite limits as "Suite1_Acquired" and "Suite2_Acquired"
    // ("dAdt") records under the parent.
    void save(CNVXmlNodeRef parent);
    // Reads both records (an absent or unreadable one counts 0, a larger
    // one than 16 bits counts 0xFFFF), gives both shares back, allots
    // suite 1 and then suite 2 and clears the changed flag. A null parent
    // allots 0 to both.
    void load(CNVXmlNodeRef parent);
    void writeXml(CNVXmlNodeRef element) override { save(element); }
    void readXml(CNVXmlNodeRef element) override { load(element); }

    // The element the pool is stored as: "PermissionPool" with its ID
    // text ("1" until the owner gives it another).
    const std::string& getTypeName() const { return mTypeName; }
    const std::string& getIDText() const { return mIDText; }
    void setIDText(const std::string& idText);

    CMutex& getMutex() const { return mMutex; }

    PermissionPool(const PermissionPool&) = delete;
    PermissionPool& operator=(const PermissionPool&) = delete;

private:
    static bool validSuite(int suite) { return suite == 0 || suite == 1; }
    uint16_t allotLocked(int suite, uint16_t requested);

    std::string mTypeName{"PermissionPool"};
    std::string mIDText{"1"};
    uint16_t mFree = 0;
    uint16_t mSize = 0;
    uint16_t mLimit[2] = {0, 0};
    uint16_t mUsed[2] = {0, 0};
    mutable CMutex mMutex;
    bool mChanged = false;
};
