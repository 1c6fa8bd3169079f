// Parameters that tell their owner: which set operations report, on which
// values, for each of the four classes; what the owner's own operations and
// the NV readers report.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "config/NotifyingParams.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

class CCounting : public CNotifyListener {
public:
    void paramNotify(uint16_t pid) override {
        if (isSuppressed()) return;
        ++reports;
        last = pid;
    }
    int reports = 0;
    uint16_t last = 0;
};

enum Kind { kState, kInt16, kString, kBool };
enum Op { kAbs, kRel, kDetent, kDefault, kToggle };
enum Cond { kSame, kOther, kAbove, kReadOnly };

// Numbers: default 3, another 5, the maximum 7 and above it 8. Texts "a"
// and "b"; bools false and true.
std::unique_ptr<CParam> make(Kind kind, CNotifyListener* listener) {
    switch (kind) {
        case kState: return std::make_unique<CNotifyingStateParam>(listener, kPIDSerialPortBaudrate, 3, 0, 7);
        case kInt16: return std::make_unique<CNotifyingInt16Param>(listener, kPIDSerialPortNum, 3, 0, 7);
        case kString: return std::make_unique<CNotifyingStringParam>(listener, kPIDName, "a");
        default: return std::make_unique<CNotifyingBoolParam>(listener, kPIDSuiteMultisuitesOn, false);
    }
}

CPISetData data(Kind kind, uint16_t pid, uint32_t command, int value) {
    CPISetData set(pid, 0, command, true);
    if (kind == kString)
        set.setString(value == 3 || value == 0 ? "a" : "b");
    else if (kind == kBool)
        set.setBool(value != 3 && value != 0);
    else
        set.setInt16(int16_t(value));
    return set;
}

uint16_t apply(CParam& param, Kind kind, Op op, int value) {
    const uint32_t commands[] = {kSetCmdAbs, kSetCmdRel, kSetCmdDetent, kSetCmdFactoryDefault, kSetCmdToggle};
    CPISetData set = data(kind, param.getPID(), commands[op], value);
    switch (op) {
        case kAbs: return param.setAbs(&set);
        case kRel: return param.setRel(&set);
        case kDetent: return param.setDetent(&set);
        case kDefault: return param.setToFactoryDefault(&set);
        default: return param.setToggle(&set);
    }
}

TEST(NotifyingParams, WhichSetsReport) {
    // Rows: setAbs, setRel, setDetent, setToFactoryDefault, setToggle;
    // columns: same value, another value, above the range, read-only.
    // 'R' a report, '-' none, ' ' not a case of the class.
    const char* const kTable[4][5] = {
        {"-RRR", "RRRR", "RRRR", "-RR-", "----"},
        {"-RRR", "RRRR", "RRRR", "-RR-", "----"},
        {"-R R", "RR R", "RR R", "-R -", "-- -"},
        {"-R R", "RR R", "RR R", "-R -", "RR R"},
    };
    for (int kind = 0; kind < 4; ++kind)
        for (int op = 0; op < 5; ++op)
            for (int cond = 0; cond < 4; ++cond) {
                const char expected = kTable[kind][op][cond];
                if (expected == ' ') continue;
                SCOPED_TRACE("kind " + std::to_string(kind) + " op " + std::to_string(op) + " cond " +
                             std::to_string(cond));
                CCounting listener;
                std::unique_ptr<CParam> param = make(Kind(kind), &listener);
                {
                    testsupport::StdoutCapture quiet;
                    // What the parameter holds before: another value for a
                    // reset to differ, the maximum for a set above it.
                    if (op == kDefault && cond == kOther) apply(*param, Kind(kind), kAbs, 5);
                    if (cond == kAbove) apply(*param, Kind(kind), kAbs, 7);
                    if (cond == kReadOnly) param->setReadOnly();
                    listener.reports = 0;
                    const int value =
                        cond == kSame ? (op == kRel ? 0 : 3) : cond == kAbove ? 8 : (op == kRel ? 1 : 5);
                    apply(*param, Kind(kind), Op(op), value);
                }
                EXPECT_EQ(listener.reports, expected == 'R' ? 1 : 0);
                if (listener.reports) {
                    EXPECT_EQ(listener.last, param->getPID());
                }
            }
}

TEST(NotifyingParams, WhatTheReportedSetsLeave) {
    testsupport::StdoutCapture quiet;
    CCounting listener;
    // Above the maximum: clamped at it, and reported.
    CNotifyingInt16Param port(&listener, kPIDSerialPortNum, -1, -1, 13);
    port.setValueNotify(13);
    listener.reports = 0;
    CPISetData above = data(kInt16, kPIDSerialPortNum, kSetCmdAbs, 14);
    port.setAbs(&above);
    EXPECT_EQ(port.get(), 13);
    EXPECT_EQ(listener.reports, 1);
    // A read-only state parameter refuses the value and still reports.
    CNotifyingStateParam state(&listener, kPIDSerialPortParity, true, 0, 0, 2);
    CPISetData other = data(kState, kPIDSerialPortParity, kSetCmdAbs, 1);
    EXPECT_EQ(state.setAbs(&other), 2);
    EXPECT_EQ(state.get(), 0);
    EXPECT_EQ(listener.reports, 2);
    // A toggle of a number changes nothing; of a bool it toggles.
    EXPECT_EQ(state.setToggle(&other), 0);
    EXPECT_EQ(state.get(), 0);
    CNotifyingBoolParam flag(&listener, kPIDSuiteMultisuitesOn, false);
    flag.setToggle(nullptr);
    EXPECT_TRUE(flag.get());
    EXPECT_EQ(listener.reports, 3);
}

TEST(NotifyingParams, OwnerOperationsAndReaders) {
    CCounting listener;
    CNotifyingStateParam baud(&listener, kPIDSerialPortBaudrate, 4, 0, 7);
    // The current value again: counted as a set, no report.
    const uint32_t sets = baud.getSetCount();
    baud.setValueNotify(4);
    EXPECT_EQ(baud.getSetCount(), sets + 1);
    EXPECT_EQ(listener.reports, 0);
    // Another value wraps as the panel's would, and reports.
    baud.setValueNotify(9);
    EXPECT_EQ(baud.get(), 1);
    EXPECT_EQ(listener.reports, 1);
    baud.resetToDefaultNotify();
    EXPECT_EQ(baud.get(), 4);
    EXPECT_EQ(listener.reports, 2);
    baud.resetToDefaultNotify();
    EXPECT_EQ(listener.reports, 2);

    // A value stored by the NV reader reports nothing.
    testsupport::TempDrive drive;
    drive.write("p.nv", "<?xml version=\"1.0\"?>\n<R><O><param name=\"SerialPortBaudrate\" datatype=\"State\">6"
                        "</param></O></R>\n");
    CNVFile file("C:\\p.nv");
    CNVXmlNodeRef element(file.getRoot().node().child("O"));
    readInt16ParamXML(element, baud);
    EXPECT_EQ(baud.get(), 6);
    EXPECT_EQ(listener.reports, 2);
}

}  // namespace
