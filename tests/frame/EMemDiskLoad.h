// For process tests that send E-MEM commands (learns) to the running
// program: the wait for the end of the master E-MEM's disk load.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "api/cpi/PIDs.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/PISubscriptionData.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

namespace rdptest {

// The master E-MEM and its levels refuse their commands, a learn too, while
// its disk load runs: the sender's command status says "not available". The
// load ends in the first field after the switcher is fully operational,
// which on a loaded machine may come well after the text. A panel shows that
// state and learns once it reads 0, as this one does: subscribed to it, it
// takes the issues until one carries 0 (other messages on the link are
// passed over).
inline bool waitForTheEMemDiskLoad(RawPanel& panel) {
    const uint32_t device = CFrFeatureMasterEMem::masterDID(0).getIDValue();
    const Bytes entry =
        cat(cat(be16(kPIDEMemDiskLoad), {0, 0}), cat(be16(uint16_t(device >> 16)), be16(uint16_t(device))));
    CpiSubscriptionData subscribe = subscription(5, 3, entry);
    // The issue: a 20-byte header, the entry, the value's length and type,
    // then the 16-bit value.
    const size_t value = 20 + entry.size() + 4;
    const auto ended = [&](const Bytes& issue) {
        return issue.size() >= value + 2 && std::equal(entry.begin(), entry.end(), issue.begin() + 20) &&
               issue[value] == 0 && issue[value + 1] == 0;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(60000));
    for (Bytes issue = panel.call(subscribe); !ended(issue); issue = panel.takeFromLink(1000)) {
        if (std::chrono::steady_clock::now() > end) return false;
    }
    return true;
}

}  // namespace rdptest
