// The removable fan board and its two fan controllers on the fan-board I2C
// bus: the top one drives fans and LEDs 0 to 2, the bottom one (large
// frame only) 3 to 5. The chassis's monitoring steps it every pass: it
// waits out the first 10 s, detects the board, spins the fans up for 10 s
// with a running light on the LEDs, then watches each tachometer, lights
// the LED of a slow or stopped fan and sets the speed the chassis
// temperature (or an operator override) asks for. Bus failures are
// reported through a limiter: eleven, then quiet until 180 s pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame/runtime/MenuTree.h"
#include "frame/runtime/SyncObjects.h"

class CCorvantaFanBoard {
public:
    static constexpr uint16_t kMaxFans = 6;
    enum : uint16_t { kStateStartup = 0, kStateNotPresent = 1, kStateNotInitialized = 2, kStateRunning = 3 };
    enum : uint16_t { kSpeedStopped = 0, kSpeedSlow = 1, kSpeedMedium = 2, kSpeedHigh = 3, kSpeedMaximum = 4 };
    enum : uint16_t { kFanNotPresent = 0, kFanRunningOK = 1, kFanFast = 2, kFanSlow = 3, kFanStopped = 4, kFanUnknown = 5 };

    // The program's fan board, made on first use and never destroyed.
    static CCorvantaFanBoard& getInstance();
    static CCorvantaFanBoard& instance() { return getInstance(); }
    virtual ~CCorvantaFanBoard() = default;

    // Adds the console items under the "Fan Board" submenu when it exists
    // and they are not there yet.
    void addMenuItems();
    // Test hook, as at a restart: a board already made is back at its
    // start-up state, the limiter and the timer anew, the console items
    // labelled by the flags again; its next use counts the fans of the
    // frame of that moment.
    static void forgetForRestart();
    // One step of the state machine, on the chassis monitoring's thread.
    void process();

    void setDesiredSpeed(uint16_t speed) {
        mDesiredSpeed.store(speed > kSpeedMaximum ? static_cast<uint16_t>(kSpeedMaximum) : speed);
    }
    uint16_t getDesiredSpeed() const { return mDesiredSpeed.load(); }
    uint16_t getState() const { return mState.load(); }
    uint16_t getNumFans() const { return mNumFans; }
    uint16_t getFanState(uint16_t fan);
    // RPM from the last good tachometer reading, else 0.
    uint16_t getFanSpeed(uint16_t fan);
    uint8_t getLastSpeedValue() const { return mLastSpeedValue.load(); }

    bool isHardwareUpdateEnabled() const { return mHardwareUpdate.load(std::memory_order_relaxed); }
    bool setHardwareUpdate(bool on) { return mHardwareUpdate.exchange(on, std::memory_order_relaxed); }
    bool isActivityDisplayOn() const { return mActivityDisplay.load(std::memory_order_relaxed); }
    bool setActivityDisplay(bool on) { return mActivityDisplay.exchange(on, std::memory_order_relaxed); }
    bool setSpeedOverride(bool on) { return mOverride.exchange(on, std::memory_order_relaxed); }
    uint8_t setSpeedOverrideValue(uint8_t v) { return mOverrideValue.exchange(v, std::memory_order_relaxed); }

    static const char* stateName(uint16_t state);
    static const char* speedName(uint16_t speed);
    static const char* fanStateName(uint16_t state);

    // The status lines of the "S" item, each with its line end.
    std::vector<std::string> statusLines();

    // Console items.
    static bool statusItem(CConsoleIO* console, intptr_t);
    static bool activityItem(CConsoleIO* console, intptr_t);
    static bool hardwareUpdateItem(CConsoleIO* console, intptr_t);
    static bool overrideItem(CConsoleIO* console, intptr_t);

private:
    CCorvantaFanBoard();
    bool boardPresent() const;
    void enterState(uint16_t state);
    void notInitializedStateHandle();
    void runningStateProcess();
    void runningLightStep();
    void restart();
    void activity(const char* text) const;
    // Prints through the error limiter.
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void startTimer(int seconds);
    bool timerRunOut();

    bool configRegSet(int controller, uint8_t value);
    void configurationSet(uint8_t value, const char* operation);
    void fanBoardFansAllOffSet() { configurationSet(0x10, "fanBoardFansAllOffSet"); }
    void fanBoardFansAllOnSet() { configurationSet(0x00, "fanBoardFansAllOnSet"); }
    void configurationPhysicallySet() { configurationSet(0x2A, "configurationPhysicallySet"); }
    void allLedsSet(bool on);
    void fanBoardAllLEDsOnPhysicalSet() { allLedsSet(true); }
    void fanBoardAllLEDsOffPhysicalSet() { allLedsSet(false); }
    void fanBoardFanSpeedPhysicalSet(uint16_t speed);
    bool ledPin(uint16_t led, bool on);
    void ledOnSet(uint16_t led);
    void ledOffSet(uint16_t led);
    bool tachRegForFanGet(uint16_t fan, uint8_t& value);

    CSemaphore mTableLock{1, 1, "Fan Board State"};
    std::atomic<uint16_t> mState{kStateStartup};
    int mSubStep = 0;
    std::atomic<uint16_t> mDesiredSpeed{kSpeedMaximum};
    std::atomic<uint8_t> mLastSpeedValue{0xFF};
    std::atomic<bool> mHardwareUpdate{true};
    std::atomic<bool> mActivityDisplay{false};
    std::atomic<bool> mOverride{false};
    std::atomic<uint8_t> mOverrideValue{0};
    uint16_t mNumFans;
    std::atomic<bool> mRecountFans{false};
    int mLightStep = 0;
    std::mutex mMenuLock;  // the items' labels follow their flags
    bool mMenuAdded = false;
    CMenuCallback mStatusCallback;
    CMenuCallback mActivityCallback;
    CMenuCallback mHardwareCallback;
    CMenuCallback mOverrideCallback;
    uint32_t mMenuBranch = 0;
    int64_t mFrequency = 0;
    int64_t mTimerRemaining = 0;
    int64_t mTimerLast = 0;
    // The limiter.
    int mErrorCount = 0;
    int64_t mLastReport = 0;
    int64_t mQuietTicks = 0;
    // The shared tables, under mTableLock; the status lines read them
    // without it. Atomic so those reads stay defined.
    std::atomic<uint8_t> mTach[kMaxFans] = {};
    std::atomic<bool> mTachGood[kMaxFans] = {};
    std::atomic<uint16_t> mFanState[kMaxFans];
    std::atomic<uint16_t> mReportedState[kMaxFans];
};
