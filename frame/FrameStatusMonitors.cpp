// The frame's status monitor (2050 ms) and video reference monitor (100 ms):
// what the chassis and the reference show, handed to the application and
// posted on the panels' status lines.
#include <cstdio>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "frame/CorvantaFrame.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "platform/hwio.h"

namespace {

// Both suites' status lines.
constexpr int kBothSuites = 2;
constexpr int64_t kAlarmSeconds = 120;
// The longest hold whose microseconds fit a signed 64-bit count: kept until
// the next message replaces it.
constexpr int64_t kKeepSeconds = 9223372036854LL;
enum { kModePlain = 0, kModeRepeat = 1, kModeFirst = 2 };
// No standard-table index has this value.
constexpr uint16_t kNoIndex = 0xFFFF;

void printLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Posts the text; the prefix of the mode is written into it.
void post(CSysResourceMgr* rm, std::string& text, int64_t seconds, int mode) {
    rm->setStatusMessage(kBothSuites, text, seconds, mode);
}

void postKept(CSysResourceMgr* rm, const char* text) {
    std::string t(text);
    post(rm, t, kKeepSeconds, kModePlain);
}

// Reference locked messages by frame rate; other rates post nothing more.
struct LockedRate {
    uint32_t rate;
    const char* text;
};
constexpr LockedRate kLockedRates[] = {{50, "Ref locked to 50Hz."}, {60, "Ref locked to 60Hz."}};

// Board state of the slot information to the state the application keeps.
uint32_t slotState(uint16_t state) { return state == 1 ? 3 : state == 2 ? 4 : 0; }

}  // namespace

void CCorvantaFrame::statusMonitor() {
    if (!mStartupObject) return;
    if (!mStatusTable) mStatusTable.reset(new CVideoStandardTable());
    CSysResourceMgr* rm = mStartupObject->getResourceMgr();
    if (!rm) return;

    // Slot table: sent only when every slot was read.
    if (mSlotTable) {
        uint16_t slots = mChassisInfo.getNumSlots();
        uint16_t read = 0;
        for (; read < slots; ++read) {
            CSlotInfo info;
            if (!mChassisInfo.getSlotInfo(read, info)) break;
            CSlotStatus& s = mSlotTable[read];
            s.mFlags = static_cast<uint16_t>((info.mPresent ? 1 : 0) | (info.mPowerOK ? 0x100 : 0));
            s.mReserved1 = 0;
            s.mBoardState = slotState(info.mState);
            s.mReserved2 = 0;
            s.mBoardIdentity = static_cast<uint32_t>(info.mBoardID) | (static_cast<uint32_t>(info.mRevision) << 16);
            s.mSlotName = mChassisInfo.getSlotName(read);
        }
        if (slots > 0 && read == slots) rm->setSlotTable(mSlotTable.get());
    }

    // Reference.
    mStatusTable->getStandard();  // lets the table follow a changed reference
    mStatusTable->getSnapshot(mReferenceStatus);
    mReferenceStatus.mFpgaBits =
        static_cast<uint16_t>((mFpgaIO.getFirstStatus() ? 2 : 0) | (mFpgaIO.getSecondStatus() ? 1 : 0));
    if (mReferenceStatus.mPresent) {
        if (mReferenceStatus.mStandardIndex != mRememberedIndex) {
            postKept(rm, " ");
            for (const LockedRate& r : kLockedRates) {
                if (r.rate != mReferenceStatus.mFrameRate) continue;
                postKept(rm, r.text);
                gReferenceRate = r.rate;
            }
            mRememberedIndex = mReferenceStatus.mStandardIndex;
            storeVideoFormat(*mStatusTable);
            if (CMainHal* hal = CMainHal::getInstance()) {
                // One field rate: the HAL's follows the posted one.
                hal->setFrameRate(gReferenceRate.load());
                hal->mCurrentVideoStandard = mReferenceStatus.mStandard;
            }
            if (sChassis) sChassis->setVideoStandard(mReferenceStatus);
            CReferenceStatus copy = mReferenceStatus;
            if (HalCalc* calc = mStartupObject->getHalCalc()) calc->setVideoStandard(copy);
        }
    } else {
        postKept(rm, " ");
        postKept(rm, "Loss of video ref.");
        mRememberedIndex = kNoIndex;
    }

    // Fans.
    uint16_t fanState = CCorvantaFanBoard::instance().getState();
    uint16_t fans = mChassisInfo.getNumFans();
    uint16_t working = 0;
    if (fanState == 0 || fanState == 2) {
        working = fans;
    } else if (fanState != 1) {
        for (uint16_t f = 0; f < fans; ++f) {
            CFanStatus status;
            if (mChassisInfo.getFanStatus(f, status) && status.mPresent && status.mRunning) ++working;
        }
    }
    mAllFansWorking = working == fans ? 1 : 0;
    std::string fanAlarm;
    if (fanState == 0 || fanState == 2 || (fanState != 1 && working == fans)) {
        mFanFirstAlarm = true;
    } else if (fanState == 1) {
        if (++mFanAlarmCounter > 6) fanAlarm = "CHASSIS FAN BOARD NOT PRESENT";
    } else {
        if (++mFanAlarmCounter > 10) {
            int failed = fans - working;
            char text[64];
            std::snprintf(text, sizeof text, "CHASSIS: %d FAN%s FAILED", failed, failed > 1 ? "S" : "");
            fanAlarm = text;
        }
    }
    if (!fanAlarm.empty()) {
        post(rm, fanAlarm, kAlarmSeconds, mFanFirstAlarm ? kModeFirst : kModeRepeat);
        mFanFirstAlarm = false;
        printLine(fanAlarm);
        mFanAlarmCounter = 0;
    }

    // Power supplies.
    mPowerSupplyBits = 0;
    for (uint16_t i = 0; i < mChassisInfo.getNumPowerSupplies(); ++i) {
        CPowerSupplyStatus status;
        if (!mChassisInfo.getPowerSupplyStatus(i, status) || !status.mPresent) continue;
        mPowerSupplyBits = static_cast<uint16_t>(mPowerSupplyBits | (1u << i));
        if (!status.mGood) mPowerSupplyBits = static_cast<uint16_t>(mPowerSupplyBits | (1u << (i + 3)));
    }
    powerSupplyMonitor();

    // Temperature.
    CTemperatureStatus temperature;
    mChassisInfo.getChassisTemperature(temperature);
    int level = temperature.mLevel;
    mTemperatureNormal = level == 0 || level == 1 ? 1 : 0;
    hw::write16(cpuboard::kStatusIndicator, level == 3 || level == 4 ? 1 : 0);
    if (level == 3) {
        if (++mTemperatureAlarmCounter > 4) {
            std::string text("CHASSIS TEMPERATURE HOT");
            if (mHotFirstAlarm) {
                post(rm, text, kAlarmSeconds, kModeFirst);
                mHotFirstAlarm = false;
            } else {
                post(rm, text, kAlarmSeconds, kModeRepeat);
                mVeryHotFirstAlarm = true;
            }
            printLine(text);
            mTemperatureAlarmCounter = 0;
        }
    } else if (level == 4) {
        if (++mTemperatureAlarmCounter > 2) {
            std::string text("CHASSIS TEMPERATURE VERY HOT -- CONSIDER SHUTDOWN");
            post(rm, text, kAlarmSeconds, mVeryHotFirstAlarm ? kModeFirst : kModeRepeat);
            mVeryHotFirstAlarm = false;
            printLine(text);
            mTemperatureAlarmCounter = 0;
        }
    } else if (!mHotFirstAlarm) {
        std::string text("CHASSIS TEMPERATURE NORMAL");
        post(rm, text, kAlarmSeconds, kModeRepeat);
        printLine("status message sent: " + text);
        mTemperatureAlarmCounter = 10;
        mHotFirstAlarm = true;
        mVeryHotFirstAlarm = true;
    }

    rm->setPowerSupplyStatus(mPowerSupplyBits, mAllFansWorking, mTemperatureNormal);
    rm->setEnvironmentWords(mEnvironmentWords[0], mEnvironmentWords[1]);
    rm->setReferenceStatus(mReferenceStatus);
}

void CCorvantaFrame::powerSupplyMonitor() {
    CSysResourceMgr* rm = mStartupObject ? mStartupObject->getResourceMgr() : nullptr;
    if (!rm) return;
    CPowerSupplySet& set = CPowerSupplySet::instance();
    if (!mPowerSupplyCountTaken) {
        mLastPowerSupplyCount = set.getNumPresent();
        mPowerSupplyCountTaken = true;
    }
    set.refreshIdentity();
    uint32_t present = set.countPresent();
    char text[160];
    if (present < mLastPowerSupplyCount) {
        std::printf("Number of power supply units decreased to %u\n", present);
        std::snprintf(text, sizeof text, "CHASSIS POWER SUPPLY FAILURE, %u REMAIN ACTIVE", present);
        std::string t(text);
        post(rm, t, kAlarmSeconds, kModeRepeat);
    } else if (present > mLastPowerSupplyCount) {
        std::printf("Number of power supply units increased to %u\n", present);
    }
    mLastPowerSupplyCount = present;

    // Every position: a present unit after an absent one is examined too.
    // The alarm enable flags and the channel flags are the reported marks.
    for (uint32_t u = 0; u < CPowerSupplySet::kMaxUnits; ++u) {
        if (!set.isUnitPresent(u)) continue;
        if (!set.hasUnitAlarm(u) && set.isUnitGood(u)) continue;
        const char* name = set.getUnitName(u);
        for (uint32_t a = 0; a < set.getAlarmCount(u); ++a) {
            CPowerSupplyAlarm alarm = set.getAlarm(u, a);
            if (!alarm.mActive) {
                set.setAlarmEnable(u, a, false);
                continue;
            }
            if (set.getAlarmEnable(u, a)) continue;
            if (a == 1) {
                float t = set.getStatusItem(u, 4).mValue;
                std::printf("Temperature alarm (% 4.1fC) for power supply unit %u (%s)\n", t, u, name);
                std::snprintf(text, sizeof text, "CHASSIS: %s (%u) POWER SUPPLY TEMP ALARM (% 4.1fC)", name, u, t);
                std::string m(text);
                post(rm, m, kAlarmSeconds, kModeRepeat);
                set.setAlarmEnable(u, a, true);
            } else {
                if (static_cast<int32_t>(a) != mLastPowerSupplyAlarm) {
                    mLastPowerSupplyAlarm = static_cast<int32_t>(a);
                    std::printf("\"%s\" alarm active for power supply unit %u (%s)\n", alarm.mName, u, name);
                }
                std::snprintf(text, sizeof text, "CHASSIS: %s (%u) POWER SUPPLY %s ALARM", name, u, alarm.mName);
                std::string m(text);
                post(rm, m, kAlarmSeconds, kModeRepeat);
            }
        }
        bool fanAlarm = set.getAlarm(u, 2).mActive;
        if (fanAlarm && mFanDetailPrint) {
            for (uint32_t s = 1; s <= 3; ++s) {
                CPowerSupplyStatusItem item = set.getStatusItem(u, s);
                std::printf("%s%s\n", item.mName, item.mGood ? "" : " FALSE");
            }
        }
        mFanDetailPrint = !fanAlarm;

        struct ReadingKind {
            uint32_t (CPowerSupplySet::*count)(uint32_t);
            CPowerSupplyReading (CPowerSupplySet::*read)(uint32_t, uint32_t);
            bool (CPowerSupplySet::*isReported)(uint32_t, uint32_t) const;
            void (CPowerSupplySet::*setReported)(uint32_t, uint32_t, bool);
            const char* what;
            const char* unit;
        };
        static const ReadingKind kReadings[] = {
            {&CPowerSupplySet::getVoltageChannelCount, &CPowerSupplySet::getVoltageReading,
             &CPowerSupplySet::getVoltageFlag, &CPowerSupplySet::setVoltageFlag, "voltage", "V"},
            {&CPowerSupplySet::getCurrentChannelCount, &CPowerSupplySet::getCurrentReading,
             &CPowerSupplySet::getCurrentFlag, &CPowerSupplySet::setCurrentFlag, "current", "A"},
        };
        for (const ReadingKind& k : kReadings) {
            for (uint32_t v = 0; v < (set.*k.count)(u); ++v) {
                CPowerSupplyReading r = (set.*k.read)(u, v);
                if (r.mMeasured || (set.*k.isReported)(u, v)) {
                    (set.*k.setReported)(u, v, false);
                    continue;
                }
                std::printf("Power supply unit %u (%s) %s %u: % 4.1f%s\n", u, name, k.what, v, r.mValue, k.unit);
                std::printf("  should be % 4.1f%s\n", r.mNominal, k.unit);
                (set.*k.setReported)(u, v, true);
            }
        }
    }
    std::fflush(stdout);
}

void CCorvantaFrame::storeVideoFormat(CVideoStandardTable& table) {
    uint16_t stored = 0;
    bool known = mChassisInfo.getVideoModeWord(stored);
    uint16_t hd = table.isStoredFormatHD() ? 1 : 0;
    if (!known || stored != hd) mChassisInfo.setVideoModeWord(hd);
    uint16_t index = 0;
    known = mChassisInfo.getStoredVideoFormat(index);
    uint16_t current = table.getStandardIndex();
    if (!known || index != current) mChassisInfo.setStoredVideoFormat(current);
}

void CCorvantaFrame::videoReferenceMonitor() {
    if (!mReferenceTable) mReferenceTable.reset(new CVideoStandardTable());
    if (!mStartupObject) return;
    CSysResourceMgr* rm = mStartupObject->getResourceMgr();
    if (!rm) return;
    CVideoReferenceRegisters genlock;
    uint16_t h = 0;
    int16_t v = 0;
    if (genlock.readBlockBFlag0() && genlock.readBlockBFlag1()) {
        h = genlock.readBlockBValue1();
        v = static_cast<int16_t>(genlock.readBlockBValue2());
    }
    float p = mReferenceTable->getSamplePeriod();
    int s = mReferenceTable->getSamplesPerLine();
    int16_t l = static_cast<int16_t>(mReferenceTable->getLinesPerFrame());
    float horizontal;
    int16_t vertical;
    if (v >= 0 && v <= l / 2) {
        horizontal = -(p * h);
        vertical = static_cast<int16_t>(-v);
    } else {
        horizontal = static_cast<float>(s + 1 - h) * p;
        vertical = static_cast<int16_t>(l - v);
    }
    mHorizontalOffset = horizontal;
    mVerticalOffset = vertical;

    // The system state's diagnostic offsets, where the application has them.
    CFrFeatureSysState* state = rm->getSysState();
    if (!state) return;
    ObjMap& map = state->getObjMap();
    uint32_t did = state->getDID().getIDValue();
    if (auto* hp = dynamic_cast<CParamFloat*>(map.find(kPIDDiagnosticHorizontalOffset, did, 0xFFFFFFFFu)))
        hp->set(horizontal);
    if (auto* vp = dynamic_cast<CParamInt16*>(map.find(kPIDDiagnosticVerticalOffset, did, 0xFFFFFFFFu)))
        vp->set(vertical);
}
