// The process-wide watcher of the HAL status word.
#pragma once

#include <cstdint>

class CHalStatusWatcher {
public:
    // False when it exists already or cannot be created.
    static bool create();
    static CHalStatusWatcher* instance();
    // Deletes the watcher (its owner's teardown).
    static void destroy();

    // Once per field: the bits of the HAL's status word set now and not in
    // the previous field (0 when none or without a HAL); the field task
    // hands a non-zero answer to both suites' GPI inputs.
    uint32_t checkForNewBits();
    uint32_t getPreviousWord() const { return mPrevious; }

    // Test hook: creation fails.
    static bool sFailCreate;

private:
    CHalStatusWatcher() = default;
    uint32_t mPrevious = 0;
};
