// The control processor's memory below 0x40000000 as its memory probe sees
// it: bytes below the installed size are RAM (pages made on first write,
// reading 0 before), anything above reads all ones and drops writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "sim/SimBus.h"

namespace sim {

class SparseMemory : public Device {
public:
    static constexpr uint32_t kBase = 0;
    static constexpr uint32_t kSize = 0x40000000;

    explicit SparseMemory(uint32_t installed = 0x20000000) : mInstalled(installed) {}
    void setInstalled(uint32_t bytes) { mInstalled.store(bytes); }
    uint32_t installed() const { return mInstalled.load(); }

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

private:
    static constexpr uint32_t kPageSize = 4096;
    uint8_t* page(uint32_t address, bool make);

    std::atomic<uint32_t> mInstalled;
    std::mutex mLock;
    std::map<uint32_t, std::unique_ptr<uint8_t[]>> mPages;
};

}  // namespace sim
