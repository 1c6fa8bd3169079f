// Messages addressed to an E-MEM level from any bytes: the first byte picks
// a level whose frame identifier lies at depth 0 to 6 (the deepest one has
// no tier left to read), the rest fill the operation type, the seven target
// tiers, the PID and the arguments. The answer must follow the target tier:
// the level itself (its registration or its processMsg), the mapped
// sublevels (they answer for themselves), any other tier 4;
// at the deepest level always the level itself.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "fuzz/QuietReports.h"

namespace {

constexpr int kLevels = kFrameIDTiers;

struct Objects {
    Objects()
    {
        CFrameID fid;
        for (int depth = 0; depth < kLevels; ++depth) {
            levels[depth] = std::make_unique<CEMemLevel>(&master, uint32_t(depth), CDeviceID(kDIDEMemLevels, 1, depth, 0),
                                                         fid, nullptr, nullptr);
            if (depth + 1 < kLevels) fid = CFrameID(fid, uint16_t(depth + 2));
        }
    }
    CFrFeatureMasterEMem master{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    std::unique_ptr<CEMemLevel> levels[kLevels];
};

template <typename T>
T take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietReports();
    static Objects* objects = new Objects();
    if (size == 0) return 0;
    CEMemLevel& level = *objects->levels[data[0] % kLevels];
    ++data;
    --size;
    CFrameMsg msg;
    msg.mOpType = take<uint16_t>(data, size);
    for (uint16_t& tier : msg.mTargetFID.mTier) tier = take<uint16_t>(data, size);
    msg.mPID = take<uint16_t>(data, size);
    for (uint32_t& arg : msg.mArg) arg = take<uint32_t>(data, size);

    std::ostringstream sink;
    std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
    CFrameMsg own = msg;
    const uint32_t result = level.deliver(msg);
    const uint16_t depth = level.getTierDepth();
    const int16_t tier = depth < kFrameIDTiers ? int16_t(own.mTargetFID.mTier[depth]) : 0;
    // The level answers its own registration; every other operation is
    // its processMsg's.
    const auto ownAnswer = [&] {
        return own.mOpType == kIOCOpTypeRegister ? level.processRegister(own) : level.processMsg(own);
    };
    if (tier == 1) {
        std::cout.rdbuf(saved);
        return 0;
    }
    const uint32_t expected = tier == 0 ? ownAnswer() : uint32_t(kIOCTargetTIDOutOfBounds);
    std::cout.rdbuf(saved);
    if (result != expected) __builtin_trap();
    return 0;
}
