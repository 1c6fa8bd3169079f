// A sublevel owner for the benchmarks: every register operation does
// nothing, so that a benchmark overrides only what it measures.
#pragma once

#include "api/cpi/RegIfaces.h"

class BenchSublevelOwner : public CSublevelFeatureIface {
public:
    BenchSublevelOwner(const CDeviceID& did, const char* regName) : CSublevelFeatureIface(did, regName) {}
    void recallFromRequest(const CEMemRecallRequest&) override {}
    void learnRegister(const CEMemLearnRequest&) override {}
    void recallRegister(const CEMemReg&) override {}
    void copyRegister(const CEMemReg&, const CEMemReg&) override {}
    void swapWithUserDefault(const CEMemReg&) override {}
    void swapCurrentWithUserDefault() override {}
    void workingBuffer(int) override {}
    void writeRegisterXml(CNVXmlNodeRef) override {}
    void readRegisterXml(CNVXmlNodeRef) override {}
    CEMemSublevel* getSublevel() override { return nullptr; }
};
