// Any 0 to 1024 bytes as one panel datagram: queued by the CPL scheduler
// and dispatched at once into a hub that accepts everything; afterwards the
// data buffer and every message record are back in their pools.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "api/cpi/ObjMap.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/mainframe/api/SysManage/CPLScheduler.h"

namespace {

struct NullHub : ObjMapBase {
    int16_t processSetMessage(CPISetData*) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The handlers' reports would only fill the report log.
    static const bool quiet = [] {
        for (int level = 0; level < kNumReportLevels; ++level) GlobalMerovanReportFacility.setMask(level, 0);
        return true;
    }();
    (void)quiet;
    static NullHub hub;
    static CCPLScheduler* scheduler = new CCPLScheduler(&hub, false);
    static CPLBufferPool* buffers = [] {
        CPLBufferPool* p = new CPLBufferPool();
        p->create(1024, 4);
        return p;
    }();
    if (size > 1024) return 0;
    uint8_t* buffer = buffers->take();
    if (!buffer) std::abort();
    std::memcpy(buffer, data, size);
    scheduler->queueMessage(nullptr, 11, buffer, static_cast<uint32_t>(size));
    while (scheduler->processNext()) {
    }
    if (buffers->getInUse() != 0 || scheduler->getRecordsInUse() != 0) std::abort();
    return 0;
}
