// A frame-side connection that takes every write whole and counts the bytes,
// for the issue manager's benchmarks.
#pragma once

#include "frame/mainframe/api/SysManage/RDPConn.h"

struct BenchTakingConn : CRDPConn {
    long bytes = 0;
    BenchTakingConn() : CRDPConn(true) {}
    int write(const void*, int length) override {
        bytes += length;
        return length;
    }
};
