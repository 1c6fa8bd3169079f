#include "frame/api/HardwareSupport/FanBoard.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/I2CDevices.h"
#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

const char* const kStateNames[] = {"system startup", "not present", "present but not initialized",
                                   "present and running"};
const char* const kSpeedNames[] = {"stopped", "slow", "medium", "high", "maximum"};
const char* const kFanStateNames[] = {"not present", "running ok", "fast", "slow", "stopped", "unknown"};
const uint8_t kThreshold[] = {32, 66, 86, 106, 106};
const uint8_t kSpeedValue[] = {0xFF, 0x60, 0x40, 0x20, 0x00};
constexpr int kTimerSeconds = 10;
constexpr int64_t kQuietSeconds = 180;
constexpr int kReportsBeforeQuiet = 10;
const char* const kControllerNames[] = {"top", "bottom"};

int64_t counterNow() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

template <size_t N>
const char* nameOf(const char* const (&names)[N], uint16_t value) {
    return value < N ? names[value] : "nameless";
}

}  // namespace

namespace {
std::mutex gBoardLock;
std::atomic<CCorvantaFanBoard*> gBoard{nullptr};  // lives for the program
uint16_t framesFans() { return (hw::read16(cpuboard::kBootSwitches) & cpuboard::kLargeFrame) ? 6 : 3; }
}  // namespace

CCorvantaFanBoard& CCorvantaFanBoard::getInstance() {
    CCorvantaFanBoard* board = gBoard.load(std::memory_order_acquire);
    if (!board) {
        std::lock_guard<std::mutex> g(gBoardLock);
        board = gBoard.load(std::memory_order_relaxed);
        if (!board) {
            board = new CCorvantaFanBoard();
            gBoard.store(board, std::memory_order_release);
        }
    }
    if (board->mRecountFans.load(std::memory_order_relaxed) && board->mRecountFans.exchange(false)) {
        CSyncGuard g(board->mTableLock, INFINITE);
        board->mNumFans = framesFans();
    }
    return *board;
}

CCorvantaFanBoard::CCorvantaFanBoard() : mNumFans(framesFans()) {
    for (auto& s : mFanState) s = kFanUnknown;
    for (auto& s : mReportedState) s = kFanUnknown;
    mStatusCallback = CMenuCallback(&statusItem, 0);
    mActivityCallback = CMenuCallback(&activityItem, 0);
    mHardwareCallback = CMenuCallback(&hardwareUpdateItem, 0);
    mOverrideCallback = CMenuCallback(&overrideItem, 0);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    mFrequency = f.QuadPart;
    mQuietTicks = kQuietSeconds * mFrequency;
    addMenuItems();
    startTimer(kTimerSeconds);
}

void CCorvantaFanBoard::addMenuItems() {
    std::lock_guard<std::mutex> g(mMenuLock);
    if (mMenuAdded) return;
    CMenuTree& tree = CMenuTree::instance();
    const uint32_t branch = tree.findSubMenu("Fan Board");
    if (branch == 0) return;
    mMenuBranch = branch;
    tree.addMenu(branch, CMenuItem("S", "Status", &mStatusCallback));
    tree.addMenu(branch, CMenuItem("A", isActivityDisplayOn() ? "Activity Display Off" : "Activity Display On",
                                   &mActivityCallback));
    tree.addMenu(branch, CMenuItem("D", isHardwareUpdateEnabled() ? "Disable HW Updates" : "Enable HW Updates",
                                   &mHardwareCallback));
    tree.addMenu(branch, CMenuItem("", "Override Speed", &mOverrideCallback));
    mMenuAdded = true;
}

void CCorvantaFanBoard::forgetForRestart() {
    CCorvantaFanBoard* board = gBoard.load(std::memory_order_acquire);
    if (board) board->restart();
}

void CCorvantaFanBoard::restart() {
    std::lock_guard<std::mutex> menu(mMenuLock);
    {
        CSyncGuard g(mTableLock, INFINITE);
        mState.store(kStateStartup);
        mSubStep = 0;
        mDesiredSpeed.store(kSpeedMaximum);
        mLastSpeedValue.store(0xFF);
        mLightStep = 0;
        mErrorCount = 0;
        mLastReport = 0;
        for (uint16_t f = 0; f < kMaxFans; ++f) {
            mTach[f].store(0);
            mTachGood[f].store(false);
            mFanState[f].store(kFanUnknown);
            mReportedState[f].store(kFanUnknown);
        }
    }
    const bool activity = mActivityDisplay.exchange(false);
    const bool hardware = mHardwareUpdate.exchange(true);
    mOverride.store(false);
    mOverrideValue.store(0);
    if (mMenuAdded) {
        CMenuTree& tree = CMenuTree::instance();
        if (activity)
            tree.changeMenuNodeState(mMenuBranch, "Activity Display Off",
                                     CMenuItem("A", "Activity Display On", &mActivityCallback));
        if (!hardware)
            tree.changeMenuNodeState(mMenuBranch, "Enable HW Updates",
                                     CMenuItem("D", "Disable HW Updates", &mHardwareCallback));
    }
    startTimer(kTimerSeconds);
    mRecountFans.store(true);
}

// ---- names ----

const char* CCorvantaFanBoard::stateName(uint16_t state) { return nameOf(kStateNames, state); }
const char* CCorvantaFanBoard::speedName(uint16_t speed) { return nameOf(kSpeedNames, speed); }
const char* CCorvantaFanBoard::fanStateName(uint16_t state) { return nameOf(kFanStateNames, state); }

// ---- tables ----

uint16_t CCorvantaFanBoard::getFanState(uint16_t fan) {
    CSyncGuard g(mTableLock, INFINITE);
    return fan < mNumFans ? mFanState[fan].load() : static_cast<uint16_t>(kFanNotPresent);
}

uint16_t CCorvantaFanBoard::getFanSpeed(uint16_t fan) {
    CSyncGuard g(mTableLock, INFINITE);
    if (fan >= mNumFans || !mTachGood[fan]) return 0;
    return static_cast<uint16_t>((mTach[fan] / 2) * 60);
}

// ---- timer and limiter ----

void CCorvantaFanBoard::startTimer(int seconds) {
    mTimerRemaining = seconds * mFrequency;
    mTimerLast = counterNow();
}

bool CCorvantaFanBoard::timerRunOut() {
    const int64_t now = counterNow();
    int64_t passed = now - mTimerLast;
    if (passed < 0) passed = 1;
    mTimerLast = now;
    mTimerRemaining -= passed;
    return mTimerRemaining <= 0;
}

void CCorvantaFanBoard::report(const char* format, ...) {
    const int64_t now = counterNow();
    if (mErrorCount > kReportsBeforeQuiet) {
        if (now - mLastReport <= mQuietTicks) return;
        mErrorCount = 0;
    }
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    ++mErrorCount;
    mLastReport = now;
}

void CCorvantaFanBoard::activity(const char* text) const {
    if (!isActivityDisplayOn()) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// ---- the controllers ----

bool CCorvantaFanBoard::configRegSet(int controller, uint8_t value) { return fanController(controller).writeConfig(value); }

void CCorvantaFanBoard::configurationSet(uint8_t value, const char* operation) {
    if (!isHardwareUpdateEnabled()) return;
    const int controllers = mNumFans > 3 ? 2 : 1;
    for (int c = 0; c < controllers; ++c)
        if (!configRegSet(c, value))
            report("CCorvantaFanBoard::%s() configRegSet() (%s) failed\n", operation, kControllerNames[c]);
}

bool CCorvantaFanBoard::ledPin(uint16_t led, bool on) {
    CI2CFanController& c = fanController(led / 3);
    switch (led % 3) {
        case 0: return c.setGpio0Function(on ? 0x02 : 0x00);
        case 1: return c.setGpio1Function(on ? 0x08 : 0x00);
        default: return c.setGpio2Function(on ? 0x20 : 0x30);
    }
}

void CCorvantaFanBoard::allLedsSet(bool on) {
    if (!isHardwareUpdateEnabled()) return;
    const int controllers = mNumFans > 3 ? 2 : 1;
    for (int c = 0; c < controllers; ++c) {
        int ok[3];
        for (int p = 0; p < 3; ++p) ok[p] = ledPin(static_cast<uint16_t>(3 * c + p), on) ? 1 : 0;
        if (!ok[0] || !ok[1] || !ok[2])
            report("CCorvantaFanBoard::fanBoardAllLEDs%sPhysicalSet() not all LEDs (%s) set %s: %d %d %d\n",
                   on ? "On" : "Off", kControllerNames[c], on ? "on" : "off", ok[0], ok[1], ok[2]);
    }
}

void CCorvantaFanBoard::ledOnSet(uint16_t led) {
    if (!isHardwareUpdateEnabled()) return;
    if (led >= mNumFans) {
        report("CCorvantaFanBoard::ledOnSet() unknown LED (%d) ignored\n", led);
        return;
    }
    if (!ledPin(led, true)) report("CCorvantaFanBoard::ledOnSet() LED %d not set on\n", led + 1);
}

void CCorvantaFanBoard::ledOffSet(uint16_t led) {
    if (!isHardwareUpdateEnabled()) return;
    if (led >= mNumFans) {
        report("CCorvantaFanBoard::ledOffSet() unknown LED (%d) ignored\n", led);
        return;
    }
    if (!ledPin(led, false)) report("CCorvantaFanBoard::ledOffSet() LED %d not set off\n", led + 1);
}

void CCorvantaFanBoard::fanBoardFanSpeedPhysicalSet(uint16_t speed) {
    if (!isHardwareUpdateEnabled()) return;
    if (speed == kSpeedStopped) {
        std::printf("CCorvantaFanBoard::fanBoardFanSpeedPhysicalSet() WARNING: speed set to stopped\n");
        speed = kSpeedSlow;
    }
    if (speed > kSpeedMaximum) speed = kSpeedMaximum;
    const uint8_t value = kSpeedValue[speed];
    const int controllers = mNumFans > 3 ? 2 : 1;
    for (int c = 0; c < controllers; ++c) {
        if (!fanController(c).writeSpeed(value)) {
            report("CCorvantaFanBoard::fanBoardFanSpeedPhysicalSet() Could not set %s fan (%s) speed (0x%02x)\n",
                   speedName(speed), kControllerNames[c], value);
        } else if (isActivityDisplayOn()) {
            std::printf("CCorvantaFanBoard::fanBoardFanSpeedPhysicalSet() %s fans set to %s (%d)\n",
                        kControllerNames[c], speedName(speed), value);
            std::fflush(stdout);
        }
    }
}

bool CCorvantaFanBoard::tachRegForFanGet(uint16_t fan, uint8_t& value) {
    value = 0;
    if (!isHardwareUpdateEnabled()) return false;
    if (fan >= mNumFans) {
        report("CCorvantaFanBoard::tachRegForFanGet() unknown fan (%d) ignored\n", fan);
        return false;
    }
    CI2CFanController& c = fanController(fan / 3);
    bool ok = false;
    switch (fan % 3) {
        case 0: ok = c.readTach0(value); break;
        case 1: ok = c.readTach1(value); break;
        default: ok = c.readTach2(value); break;
    }
    if (!ok) {
        value = 0;
        report("CCorvantaFanBoard::tachRegForFanGet() tach register for fan %d not got\n", fan + 1);
    }
    return ok;
}

// ---- the state machine ----

bool CCorvantaFanBoard::boardPresent() const { return (hw::read16(cpuboard::kBootSwitches) & cpuboard::kNoFanBoard) == 0; }

void CCorvantaFanBoard::enterState(uint16_t state) {
    mState = state;
    if (state == kStateStartup) startTimer(kTimerSeconds);
    if (state == kStateNotInitialized) mSubStep = 0;
}

void CCorvantaFanBoard::process() {
    switch (mState.load()) {
        case kStateStartup:
            if (!timerRunOut()) return;
            enterState(kStateNotPresent);
            [[fallthrough]];
        case kStateNotPresent:
            if (boardPresent()) enterState(kStateNotInitialized);
            return;
        case kStateNotInitialized:
            notInitializedStateHandle();
            return;
        case kStateRunning:
            if (boardPresent()) {
                runningStateProcess();
            } else {
                std::printf("Fan Board removed\n");
                std::fflush(stdout);
                enterState(kStateNotPresent);
            }
            return;
        default:
            enterState(kStateNotPresent);
            if (boardPresent()) enterState(kStateNotInitialized);
            return;
    }
}

void CCorvantaFanBoard::notInitializedStateHandle() {
    if (!boardPresent()) {
        enterState(kStateNotPresent);
        return;
    }
    if (mSubStep == 0) {
        std::printf("Fan Board detected, initializing and spinning-up fans\n");
        std::fflush(stdout);
        activity("CCorvantaFanBoard::notInitializedStateHandle() fans off\n");
        fanBoardFansAllOffSet();
        activity("CCorvantaFanBoard::notInitializedStateHandle() LEDs on\n");
        fanBoardAllLEDsOnPhysicalSet();
        activity("CCorvantaFanBoard::notInitializedStateHandle() fans on\n");
        fanBoardFansAllOnSet();
        startTimer(kTimerSeconds);
        mLightStep = 0;
        mSubStep = 1;
        return;
    }
    if (mSubStep == 1) {
        if (!timerRunOut()) {
            runningLightStep();
            return;
        }
        mSubStep = 2;
    }
    activity("CCorvantaFanBoard::notInitializedStateHandle() LEDs off\n");
    fanBoardAllLEDsOffPhysicalSet();
    activity("CCorvantaFanBoard::notInitializedStateHandle() fans closed loop\n");
    configurationPhysicallySet();
    activity("CCorvantaFanBoard::notInitializedStateHandle() fan speed defaulted to max\n");
    fanBoardFanSpeedPhysicalSet(kSpeedMaximum);
    mSubStep = 0;
    runningStateProcess();
    std::printf("Fan Board initialized, running\n");
    std::fflush(stdout);
    enterState(kStateRunning);
}

// Step n lights LED n of the top group and LED 5 - n of the bottom one.
void CCorvantaFanBoard::runningLightStep() {
    const uint16_t lit = static_cast<uint16_t>(mLightStep);
    for (uint16_t led = 0; led < 3; ++led) {
        if (led == lit) ledOnSet(led);
        else ledOffSet(led);
    }
    if (mNumFans > 3) {
        for (uint16_t led = 3; led < 6; ++led) {
            if (led == 5 - lit) ledOnSet(led);
            else ledOffSet(led);
        }
    }
    mLightStep = mLightStep >= 2 ? 0 : mLightStep + 1;
}

void CCorvantaFanBoard::runningStateProcess() {
    uint8_t tach[kMaxFans] = {};
    bool good[kMaxFans] = {};
    uint16_t state[kMaxFans];
    uint16_t reported[kMaxFans];
    for (uint16_t f = 0; f < kMaxFans; ++f) {
        state[f] = mFanState[f];
        reported[f] = mReportedState[f];
    }
    for (uint16_t f = 0; f < mNumFans; ++f) good[f] = tachRegForFanGet(f, tach[f]);
    const uint16_t desired = std::min<uint16_t>(getDesiredSpeed(), kSpeedMaximum);
    const int threshold = kThreshold[desired];
    for (uint16_t f = 0; f < mNumFans; ++f) {
        if (!good[f]) state[f] = kFanStopped;
        else if (tach[f] >= threshold - 40) state[f] = kFanRunningOK;
        else state[f] = tach[f] >= 66 ? kFanSlow : kFanStopped;
    }
    configurationPhysicallySet();
    if (isHardwareUpdateEnabled()) {
        for (uint16_t f = 0; f < mNumFans; ++f) {
            const bool changed = state[f] != reported[f];
            if (changed && isActivityDisplayOn())
                std::printf("Fan %d now %s, was %s\n", f, fanStateName(state[f]), fanStateName(reported[f]));
            reported[f] = state[f];
            const bool lit = state[f] == kFanSlow || state[f] == kFanStopped;
            if (lit) ledOnSet(f);
            else ledOffSet(f);
            if (changed && isActivityDisplayOn()) std::printf("Fan LED %d set %s\n", f + 1, lit ? "on" : "off");
        }
        std::fflush(stdout);
    }
    const uint8_t value =
        mOverride.load(std::memory_order_relaxed) ? mOverrideValue.load(std::memory_order_relaxed) : kSpeedValue[desired];
    const uint8_t last = mLastSpeedValue;
    if (value != last) {
        if (isActivityDisplayOn()) {
            std::printf("Fan Board speed control value now 0x%02x (for %s), was 0x%02x\n", value, speedName(desired),
                        last);
            std::fflush(stdout);
        }
        mLastSpeedValue = value;
    }
    if (isHardwareUpdateEnabled()) {
        const int controllers = mNumFans > 3 ? 2 : 1;
        for (int c = 0; c < controllers; ++c)
            if (!fanController(c).writeSpeed(value))
                report("CCorvantaFanBoard::runningStateProcess() speed (0x%02x) set for %s failed\n", value,
                       kControllerNames[c]);
    }
    CSyncGuard g(mTableLock, INFINITE);
    for (uint16_t f = 0; f < mNumFans; ++f) {
        mTach[f] = tach[f];
        mTachGood[f] = good[f];
        mFanState[f] = state[f];
        mReportedState[f] = reported[f];
    }
}

// ---- console ----

std::vector<std::string> CCorvantaFanBoard::statusLines() {
    std::vector<std::string> lines;
    char text[96];
    std::snprintf(text, sizeof text, "Fan Board state: %d fans, board %spresent\n", mNumFans,
                  boardPresent() ? "" : "not ");
    lines.push_back(text);
    const uint16_t state = getState(), speed = getDesiredSpeed();
    std::snprintf(text, sizeof text, "State: %s (%d), desired fan speed: %s (%d)\n", stateName(state), state,
                  speedName(speed), speed);
    lines.push_back(text);
    std::snprintf(text, sizeof text, "Last applied speed control value: 0x%02x\n", getLastSpeedValue());
    lines.push_back(text);
    lines.push_back("    tach  tach             last             tach  tach             last\n");
    lines.push_back("fan value read fan stat    fan stat     fan value read fan stat    fan stat\n");
    for (uint16_t r = 0; r < 3; ++r) {
        std::string line;
        for (uint16_t f = r; f < mNumFans && f < kMaxFans; f = static_cast<uint16_t>(f + 3)) {
            if (f != r) line += "  ";
            std::snprintf(text, sizeof text, " %d  0x%02x  %s %-11s %-11s", f + 1, mTach[f].load(),
                          mTachGood[f] ? "good" : "bad ", fanStateName(mFanState[f]), fanStateName(mReportedState[f]));
            line += text;
        }
        lines.push_back(line + "\n");
    }
    return lines;
}

bool CCorvantaFanBoard::statusItem(CConsoleIO* console, intptr_t) {
    if (!console) return true;
    for (const std::string& line : getInstance().statusLines())
        if (!console->print(line.c_str())) break;
    return true;
}

bool CCorvantaFanBoard::activityItem(CConsoleIO* console, intptr_t) {
    CCorvantaFanBoard& board = getInstance();
    std::lock_guard<std::mutex> g(board.mMenuLock);
    const bool on = !board.isActivityDisplayOn();
    board.setActivityDisplay(on);
    if (console) console->print(on ? "Fan Board activity display enabled\n" : "Fan Board activity display disabled\n");
    if (board.mMenuAdded)
        CMenuTree::instance().changeMenuNodeState(
            board.mMenuBranch, on ? "Activity Display On" : "Activity Display Off",
            CMenuItem("A", on ? "Activity Display Off" : "Activity Display On", &board.mActivityCallback));
    return true;
}

bool CCorvantaFanBoard::hardwareUpdateItem(CConsoleIO* console, intptr_t) {
    CCorvantaFanBoard& board = getInstance();
    std::lock_guard<std::mutex> g(board.mMenuLock);
    const bool on = !board.isHardwareUpdateEnabled();
    board.setHardwareUpdate(on);
    if (console) console->print(on ? "Fan Board hardware update enabled\n" : "Fan Board hardware update disabled\n");
    if (board.mMenuAdded)
        CMenuTree::instance().changeMenuNodeState(
            board.mMenuBranch, on ? "Enable HW Updates" : "Disable HW Updates",
            CMenuItem("D", on ? "Disable HW Updates" : "Enable HW Updates", &board.mHardwareCallback));
    return true;
}

bool CCorvantaFanBoard::overrideItem(CConsoleIO* console, intptr_t) {
    if (!console) return true;
    CCorvantaFanBoard& board = getInstance();
    const std::vector<std::string> words = CMenuTree::tokenizeArguments(console->getArgumentString());
    uint32_t value = 0;
    std::string text;
    if (words.size() >= 2) {
        text = words[1];
        unsigned int parsed = 0;
        if (text != "au" && std::sscanf(text.c_str(), "%x", &parsed) == 1) value = parsed;
    } else {
        char line[33] = {};
        if (!console->getString("Enter speed control override (hex, au=>automatic)", line, sizeof line)) return true;
        text = line;
        if (text != "au") value = CMenuTree::hexStringToLong(line);
    }
    if (text == "au") {
        board.setSpeedOverride(false);
        console->print("Fan speed control now automatic\n");
        return true;
    }
    const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
    board.setSpeedOverrideValue(byte);
    board.setSpeedOverride(true);
    console->printFormat("Fan speed control now 0x%02x\n", byte);
    return true;
}
