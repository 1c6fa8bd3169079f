// A PCI configuration space that counts every access and answers none: a
// test that must make no configuration access installs it.
#pragma once

#include "platform/pci.h"

namespace testsupport {

struct CountingPci : platform::PciConfigSpace {
    int calls = 0;
    int init(ETS_PCI_INFO*) override { return ++calls, 0; }
    int functionCount() const override { return ++const_cast<CountingPci*>(this)->calls, 0; }
    void location(int, uint8_t*, uint8_t*, uint8_t*) const override { ++const_cast<CountingPci*>(this)->calls; }
    bool read(uint8_t, uint8_t, uint8_t, int, int, uint32_t*) override { return ++calls, false; }
    bool write(uint8_t, uint8_t, uint8_t, int, int, uint32_t) override { return ++calls, false; }
};

}  // namespace testsupport
