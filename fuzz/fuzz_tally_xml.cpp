// Tally's saved state: any bytes as a stored NV file, loaded by the tally
// manager (configuration and operator's file loads); every loaded value must
// stay in its range, and a field must run over what was loaded.
#include <cstdint>
#include <cstdio>

#include "fuzz/TempDrive.h"
#include "api/cpi/FrameMsg.h"
#include "devices/tally/FrameTallyCalc.h"
#include "devices/tally/FrameTallyMgr.h"
#include "devices/tally/FrameTallyRelayBlk.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

bool within(int value, int low, int high) { return value >= low && value <= high; }

// Traps on the first value out of range. The manager lives across inputs, so values left by
// earlier loads are tested again along with the new ones.
void check(CFrameTallyMgr& mgr) {
    for (int k = 1; k <= CFrameTallyMgr::kNumCalcs; ++k) {
        CFrameTallyCalc& calc = *mgr.getCalc(k);
        for (int i = 0; i < CFrameTallyCalc::kNumLevels; ++i)
            if (!within(calc.levelParam(i).get(), 0, 5)) __builtin_trap();
        for (int i = 0; i < CFrameTallyCalc::kNumTribs; ++i) {
            if (!within(calc.meTrib(i).get(), -1, 5) || !within(calc.auxTrib(i).get(), -1, 92) ||
                !within(calc.lapTrib(i).get(), -1, 4) || !within(calc.busIsoMETrib(i).get(), -1, 16) ||
                !within(calc.busIsoAuxTrib(i).get(), -1, 92))
                __builtin_trap();
        }
    }
    // Blocks count from 0, while calculators and relays count from 1, so the two loop forms cannot
    // be swapped.
    for (int b = 0; b < CFrameTallyMgr::kNumRelayBlocks; ++b)
        for (int k = 1; k <= CFrameTallyRelayBlk::kNumRelays; ++k)
            if (mgr.getRelayBlock(b)->relayParam(k).get() > 146) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so one drive serves the whole process; it has to exist before the first C: path
    // below is opened.
    static const std::string drive = makeTempDrive("tally-xml");
    (void)drive;
    static CFrameTallyMgr* mgr = new CFrameTallyMgr(CDeviceID(kDIDTallyCalc, 0, 0), CFrameID(), nullptr);
    std::FILE* f = crt::fopen("C:\\fuzz.xml", "wb");
    if (f == nullptr) __builtin_trap();
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, so the CNVFile below reads the complete input.
    std::fclose(f);
    CNVFile file("C:\\fuzz.xml");
    // The size alone picks the case: modulo 4, remainders 0 and 1 are NV loads in modes 1 and 0,
    // and 2 and 3 are operator's file loads in modes 1 and 0.
    gNVLoadMode = size % 2 == 0 ? 1 : 0;
    CNVXmlNodeRef root = file.getRoot();
    CFrameMsg msg;
    msg.mOpType = size % 4 < 2 ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad;
    msg.mXmlElement = &root;
    mgr->processMsg(msg);
    check(*mgr);
    // Runs after check, so the update works on values already found in range.
    mgr->fieldUpdate();
    return 0;
}
