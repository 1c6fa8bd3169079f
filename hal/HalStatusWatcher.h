// The process-wide watcher of the HAL status word.
#pragma once

class CHalStatusWatcher {
public:
    // False when it exists already or cannot be created.
    static bool create();
    static CHalStatusWatcher* instance();
    // Deletes the watcher (its owner's teardown).
    static void destroy();

    // Test hook: creation fails.
    static bool sFailCreate;

private:
    CHalStatusWatcher() = default;
};
