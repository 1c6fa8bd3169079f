// The frame listener: the last receiver of a message that nothing in the
// tree resolved. It answers a request for a parameter object (operation 5)
// of any PID of the PID table with a read-only stand-in of the PID's value
// type holding the type's default, so that a panel may subscribe to a PID
// that no object of the frame owns.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDDictionary.h"

class CParam;

class CFrameListenerData {
public:
    CFrameListenerData();
    ~CFrameListenerData();
    CFrameListenerData(const CFrameListenerData&) = delete;
    CFrameListenerData& operator=(const CFrameListenerData&) = delete;

    // The mirror of the PID, or null. The first call mirrors the whole
    // table (once, whichever thread comes first; the others wait for it).
    CParam* findParam(uint16_t pid);
    // The PID's name from the table, or "kPIDUnknown".
    static const char* pidName(uint16_t pid);
    // The stand-in for a table entry: null, with the type's line on the
    // console, for Double, Undefined and codes without a row.
    static CParam* makeMirror(const CPIDDictEntry& entry);
    static CParam* makeMirror(uint16_t pid, uint32_t typeCode);

private:
    // Null with the line that says why in refusal.
    static CParam* makeMirror(uint16_t pid, uint32_t typeCode, std::string& refusal);
    // Each distinct refusal line is printed once for the whole table.
    void build();

    std::once_flag mBuilt;
    std::map<uint16_t, std::unique_ptr<CParam>> mMirrors;
};

class CFrameListener {
public:
    // Operation 5 with a PID the table mirrors: the mirror as the message's
    // parameter result, kIOCSuccess. Anything else: kIOCTargetNotResolved.
    uint32_t handleMessage(CFrameMsg& msg);
    CFrameListenerData& getData() { return mData; }

    void clearFrameID() { mFrameID = CFrameID(); mFrameID.mTier[0] = 0; }
    const CFrameID& getFrameID() const { return mFrameID; }

private:
    CFrameID mFrameID;
    CFrameListenerData mData;
    // The first answered request is always traced.
    std::atomic<bool> mTraced{false};
};
