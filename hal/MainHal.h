// The hardware abstraction layer: the singleton the frame creates at
// application start, with its interrupt service part.
#pragma once

#include <cstdint>

struct CReferenceStatus;

// The HAL's interrupt service part, handed to the serial channel driver.
class CHalInterruptService {
public:
    virtual ~CHalInterruptService() = default;
};

class CMainHal {
public:
    // Creates the singleton when none exists (true); false and no change
    // when one exists or creation failed.
    static bool createInstance(int value);
    static CMainHal* getInstance();

    virtual ~CMainHal() = default;
    // 0 on failure, non-zero on success.
    virtual int halInit();

    CHalInterruptService& getInterruptService() { return mInterruptService; }

    uint32_t mCurrentFrameRate = 60;
    uint32_t mCurrentVideoStandard = 2;

    // Test hooks: make creation or initialisation fail; forget the
    // singleton.
    static bool sFailCreate;
    static bool sFailInit;
    static void resetInstance();

protected:
    explicit CMainHal(int value) : mValue(value) {}
    int mValue;
    CHalInterruptService mInterruptService;
};

// The HAL calculation model that follows the reference status.
class HalCalc {
public:
    virtual ~HalCalc() = default;
    // Reconfigures when the standard moves between SD (0, 1) and HD (2, 3).
    void referenceChange(const CReferenceStatus* status);
    bool isHD() const { return mHD; }
    int reconfigurations() const { return mReconfigurations; }

private:
    bool mKnown = false;
    bool mHD = true;
    int mReconfigurations = 0;
};
