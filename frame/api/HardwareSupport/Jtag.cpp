#include "frame/api/HardwareSupport/Jtag.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

const uint8_t kNext[kJtagNumStates][2] = {
    {1, 0}, {1, 2}, {3, 9}, {4, 5}, {4, 5}, {6, 8}, {6, 7}, {4, 8},
    {1, 2}, {10, 0}, {11, 12}, {11, 12}, {13, 15}, {13, 14}, {11, 15}, {1, 2},
};

constexpr int kMaxSearch = 9;

JtagPath gPaths[kJtagNumStates][kJtagNumStates];
std::once_flag gPathsBuilt;

// Depth-first over TMS sequences, TMS 0 first; a branch stops at the target
// and a path replaces the recorded one only when shorter.
void search(int from, int target, int state, uint16_t tms, int depth) {
    for (int bit = 0; bit < 2; ++bit) {
        int next = kNext[state][bit];
        uint16_t seq = static_cast<uint16_t>(tms | (bit << depth));
        int count = depth + 1;
        if (next == target) {
            JtagPath& p = gPaths[from][target];
            if (p.count == 0 || count < p.count) p = JtagPath{seq, static_cast<uint8_t>(count)};
            continue;
        }
        if (count < kMaxSearch) search(from, target, next, seq, count);
    }
}

void buildPaths() {
    for (int from = 0; from < kJtagNumStates; ++from)
        for (int to = 0; to < kJtagNumStates; ++to) search(from, to, from, 0, 0);
}

inline void writePins(JtagPort* p) { p->writer(p->trst, p->tck, p->tms, p->tdi, p->context); }

inline void clockBit(JtagPort* p, int tms, int tdi) {
    p->tms = tms;
    p->tdi = tdi;
    p->tck = 0;
    writePins(p);
    p->tck = 1;
    writePins(p);
    p->state = kNext[p->state][tms];
}

void endShift(JtagPort* p, int endState) {
    if (p->held) clockBit(p, 1, p->heldBit);
    p->held = false;
    jtagGotoState(p, endState);
}

}  // namespace

JtagPath jtagPath(int from, int to) {
    std::call_once(gPathsBuilt, buildPaths);
    if (from < 0 || from >= kJtagNumStates || to < 0 || to >= kJtagNumStates) return JtagPath{0, 0};
    return gPaths[from][to];
}

int jtagNextState(int state, int tms) {
    if (state < 0 || state >= kJtagNumStates) return state;
    return kNext[state][tms ? 1 : 0];
}

JtagPort* jtagOpen(JtagPinWriter writer, JtagTdoReader reader, void* context) {
    if (!writer) return nullptr;
    auto* p = static_cast<JtagPort*>(std::calloc(1, sizeof(JtagPort)));
    if (!p) return nullptr;
    std::call_once(gPathsBuilt, buildPaths);
    p->state = kJtagTestLogicReset;
    p->writer = writer;
    p->reader = reader;
    p->context = context;
    writePins(p);
    jtagIdleTMS(p);
    return p;
}

void jtagIdleTMS(JtagPort* p) {
    static const int kTms[8] = {1, 1, 1, 1, 1, 1, 1, 0};
    for (int tms : kTms) clockBit(p, tms, 0);
    if (p->state != kJtagRunTestIdle) std::printf("jtagIdleTMS() : invalid state %d\n", p->state);
}

int jtagGotoState(JtagPort* p, int target) {
    if (target < 0 || target >= kJtagNumStates) {
        std::printf("error in transition table %d ==> %d\n", p->state, target);
        return -1;
    }
    JtagPath path = gPaths[p->state][target];
    if (path.count == 0) {
        std::printf("error in transition table %d ==> %d\n", p->state, target);
        return -1;
    }
    for (int i = 0; i < path.count; ++i) clockBit(p, (path.tms >> i) & 1, 0);
    if (p->state != target) std::printf("jtagGotoState(%d) : invalid state %d\n", target, p->state);
    return 0;
}

void jtagRunTest(JtagPort* p, long count) {
    jtagGotoState(p, kJtagRunTestIdle);
    p->tms = 0;
    p->tdi = 0;
    p->tck = 0;
    writePins(p);
    for (long i = 0; i < count; ++i) {
        p->tck = 1;
        writePins(p);
        p->tck = 0;
        writePins(p);
    }
}

void jtagShiftDR(JtagPort* p) {
    jtagGotoState(p, kJtagShiftDR);
    p->held = false;
}

void jtagShiftIR(JtagPort* p) {
    jtagGotoState(p, kJtagShiftIR);
    p->held = false;
}

void jtagShiftBits(JtagPort* p, const uint8_t* bits, long count) {
    if (count < 1 || !bits) return;
    if (p->held) clockBit(p, 0, p->heldBit);
    long i = 0;
    for (; count - i > 8; i += 8) {
        unsigned byte = bits[i / 8];
        for (int b = 0; b < 8; ++b) clockBit(p, 0, (byte >> b) & 1);
    }
    for (; i < count - 1; ++i) clockBit(p, 0, (bits[i / 8] >> (i % 8)) & 1);
    p->heldBit = (bits[i / 8] >> (i % 8)) & 1;
    p->held = true;
}

void jtagEndDRShift(JtagPort* p, int endState) { endShift(p, endState); }

void jtagEndIRShift(JtagPort* p, int endState) { endShift(p, endState); }

void jtagSetTRST(JtagPort* p, int level) {
    p->trst = level;
    writePins(p);
}

void jtagClose(JtagPort* p) {
    if (!p) return;
    p->tck = 0;
    writePins(p);
    jtagRunTest(p, 32);
    std::free(p);
}
