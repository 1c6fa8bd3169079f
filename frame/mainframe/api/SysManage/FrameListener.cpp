#include "frame/mainframe/api/SysManage/FrameListener.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdint>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/MsgControl.h"

CFrameListenerData::CFrameListenerData() = default;
CFrameListenerData::~CFrameListenerData() = default;

const char* CFrameListenerData::pidName(uint16_t pid) { return getPIDIdentifier(pid); }

// refusal is written only when the type itself can't be made. A failed allocation also returns
// null but leaves refusal as it was, so callers test the text and not the pointer to decide
// whether to print.
CParam* CFrameListenerData::makeMirror(uint16_t pid, uint32_t typeCode, std::string& refusal) {
    CParam* p = nullptr;
    switch (typeCode) {
        case kParamTypeInt16:
            p = new (std::nothrow) CParamInt16(pid, true, 0, INT16_MIN, INT16_MAX);
            break;
        case kParamTypeInt32:
            p = new (std::nothrow) CParamInt32(pid, true, 0, INT32_MIN, INT32_MAX);
            break;
        case kParamTypeUInt16:
            p = new (std::nothrow) CParamUInt16(pid, true, 0, 0, UINT16_MAX);
            break;
        case kParamTypeUInt32:
            p = new (std::nothrow) CParamUInt32(pid, true, 0, 0, UINT32_MAX);
            break;
        case kParamTypeBool:
        case kParamTypeByteArray:  // a bool stands in
            p = new (std::nothrow) CParamBool(pid, true, false);
            break;
        case kParamTypeFloat:
            p = new (std::nothrow) CParamFloat(pid, true, 0.0f, -FLT_MAX, FLT_MAX);
            break;
        case kParamTypeInt64:
            p = new (std::nothrow) CParamInt64(pid, true, 0, INT64_MIN, INT64_MAX);
            break;
        case kParamTypeString:
            p = new (std::nothrow) CParamString(pid, true, "");
            break;
        case kParamTypeDouble:
            refusal = "ERR: CFrameListener can't make a CParamDouble - doesn't exist.\n";
            return nullptr;
        case kParamTypeBitMask:
            p = new (std::nothrow) CParamBitMask(pid, true, 0, 0, 0xFFFFFFFFu);
            break;
        case kParamTypeClock:
            p = new (std::nothrow) CParamClock(pid, true, 0.0f, -1.5f, 1.5f);
            break;
        case kParamTypeDegree: {
            CParamDegree* degree = new (std::nothrow) CParamDegree(pid, true, 0.0f, 0.0f, 360.0f);
            // The allocation doesn't throw, so the pointer has to be tested before setWrap is
            // called on it.
            if (degree) degree->setWrap(true);
            p = degree;
            break;
        }
        case kParamTypeIRE:
            // Not every default is zero: here it is the top of the range, 100 in -40 to 100, and
            // the two percent types start at 1.
            p = new (std::nothrow) CParamIRE(pid, true, 100.0f, -40.0f, 100.0f);
            break;
        case kParamTypePercent:
            p = new (std::nothrow) CParamPercent(pid, true, 1.0f, 0.0f, 1.0f);
            break;
        case kParamTypeRevolution:
            p = new (std::nothrow) CParamRevolution(pid, true, 0.0f, -FLT_MAX, FLT_MAX);
            break;
        case kParamTypeScreenUnit:
            p = new (std::nothrow) CParamScreenUnit(pid, true, 0.0f, -4.0f, 4.0f);
            break;
        case kParamTypeSPercent:
            p = new (std::nothrow) CParamSPercent(pid, true, 1.0f, -1.0f, 1.0f);
            break;
        case kParamTypeState:
            p = new (std::nothrow) CParamState(pid, true, 0, INT16_MIN, INT16_MAX);
            break;
        case kParamTypeUndefined:
            refusal = "ERR: CFrameListenerData can't create Undefined param\n";
            return nullptr;
        default:
            refusal = "ERR: CFrameListenerData can't create param of unknown type " + std::to_string(typeCode) + "\n";
            return nullptr;
    }
    return p;
}

namespace {

// One write, so that the line stays whole among other threads' output.
void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// Prints the refusal at each call. build uses the private form instead, to gather the lines and
// drop repeats.
CParam* CFrameListenerData::makeMirror(uint16_t pid, uint32_t typeCode) {
    std::string refusal;
    CParam* p = makeMirror(pid, typeCode, refusal);
    if (!refusal.empty()) printLine(refusal);
    return p;
}

CParam* CFrameListenerData::makeMirror(const CPIDDictEntry& entry) {
    return makeMirror(static_cast<uint16_t>(entry.pid), getDeclaredParamType(entry.declaredType));
}

void CFrameListenerData::build() {
    std::vector<std::string> refusals;  // in the order they first came
    // A row with pid 0 ends the table.
    for (const CPIDDictEntry* e = kPIDDictionary; e->pid != 0; ++e) {
        const uint16_t pid = static_cast<uint16_t>(e->pid);
        if (mMirrors.count(pid)) continue;  // the first row of a PID holds
        std::string refusal;
        // The map entry is made even when makeMirror gives null. A refused PID therefore counts as
        // seen, its later rows are skipped, and findParam answers null for it as for a PID not in
        // the table.
        mMirrors[pid].reset(makeMirror(pid, getDeclaredParamType(e->declaredType), refusal));
        // Unknown types carry their code in the text, so two different codes give two lines, while
        // ten rows of type Double give one.
        if (!refusal.empty() && std::find(refusals.begin(), refusals.end(), refusal) == refusals.end())
            refusals.push_back(refusal);
    }
    for (const std::string& line : refusals) printLine(line);
}

CParam* CFrameListenerData::findParam(uint16_t pid) {
    // The map changes only inside build, so once call_once has returned it can be searched from
    // several threads without a lock.
    std::call_once(mBuilt, [this] { build(); });
    auto it = mMirrors.find(pid);
    return it == mMirrors.end() ? nullptr : it->second.get();
}

uint32_t CFrameListener::handleMessage(CFrameMsg& msg) {
    if (msg.mOpType != kIOCOpTypeGetParamObject) return kIOCTargetNotResolved;
    CParam* mirror = mData.findParam(static_cast<uint16_t>(msg.mPID));
    if (!mirror) return kIOCTargetNotResolved;
    msg.mResultParam = mirror;
    // The exchange stands first so that it runs for each answered request: of several threads
    // arriving together just one sees false and traces. After that the switch decides.
    if (!mTraced.exchange(true) || isSwitchOn(gFrameListener)) {
        const uint32_t did = msg.mTargetDID.getIDValue();
        // The stream keeps its number base between calls, so std::dec must follow the hexadecimal
        // ID or later output of other code would change.
        std::cout << "FrameListener sub: " << CFrameListenerData::pidName(static_cast<uint16_t>(msg.mPID)) << ", "
                  << msg.mPID << " " << CDeviceID(did) << ", " << std::hex << did << std::dec << std::endl;
    }
    return kIOCSuccess;
}
