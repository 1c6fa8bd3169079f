#include "emem/FrFeatureMasterEMem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "api/cpi/FrameID.h"

// Each suite's command mutex is its own and recursive: a copy that holds it
// may call an E-MEM command that takes it again, and the other suite's
// commands never wait for it.
TEST(MasterEMemCmdMutex, OnePerSuiteRecursiveAndExclusive)
{
    CFrFeatureMasterEMem first{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    CFrFeatureMasterEMem second{CFrFeatureMasterEMem::masterDID(1), CFrameID()};
    EXPECT_EQ(std::string(first.getCmdMutex().getName()), "EMEMCmdMutex1");
    EXPECT_EQ(std::string(second.getCmdMutex().getName()), "EMEMCmdMutex2");

    ASSERT_TRUE(first.getCmdMutex().wait(INFINITE));
    ASSERT_TRUE(first.getCmdMutex().wait(0));
    std::atomic<bool> firstFree{true}, secondFree{false};
    std::thread other([&] {
        firstFree = first.getCmdMutex().wait(0);
        if (firstFree) first.getCmdMutex().unlock();
        secondFree = second.getCmdMutex().wait(0);
        if (secondFree) second.getCmdMutex().unlock();
    });
    other.join();
    EXPECT_FALSE(firstFree);
    EXPECT_TRUE(secondFree);
    EXPECT_TRUE(first.getCmdMutex().unlock());
    EXPECT_TRUE(first.getCmdMutex().unlock());
}
