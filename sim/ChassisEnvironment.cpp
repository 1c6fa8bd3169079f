#include "sim/ChassisEnvironment.h"

namespace sim {

ChassisEnvironment& chassisEnvironment() {
    static ChassisEnvironment* env = new ChassisEnvironment();  // lives for the program
    return *env;
}

std::mutex& chassisEnvironmentLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

}  // namespace sim
