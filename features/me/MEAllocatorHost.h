// The M/E side of the suite resource allocator: how it reaches the M/Es,
// their partitions and the aux buses. Installed by the first M/E built.
#pragma once

void installMEAllocatorHost();
