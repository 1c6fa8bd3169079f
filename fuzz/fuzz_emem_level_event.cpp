// A master E-MEM level, the master itself or an M/E's E-MEM group from any
// panel bytes: the first byte picks the way in (a panel event at a level's
// event entry, a panel event at the master or the group, or each set kind
// on the level's name, mnemonic, register name and timeline-delegate
// group), the rest is the panel data as its reader takes it. After every
// event the command status is the handler's answer, not 19, and the
// master's command mutex is free again; the master's and the group's
// commands that wait for fields get them from this thread. The same event
// also reaches a command part that traps on a register outside 0 to 1003
// and 1023.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <thread>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelCmdIface.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "fuzz/QuietReports.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

CFrFeatureMasterEMem* gMaster = nullptr;

uint32_t deliverToMaster(CFrameMsg& msg)
{
    if (gMaster == nullptr || msg.mTargetDID.getIDValue() != gMaster->getDID().getIDValue())
        return kIOCTargetNotResolved;
    return gMaster->processMsg(msg);
}

struct Objects {
    Objects()
    {
        gMaster = &master;
        setEMemDeliverer(deliverToMaster);
        group.assignToSuite(0);
        // The start-up disk load ends with the first field of an
        // operational switcher.
        master.setOperationalQuery([] { return true; });
        for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) master.levelAt(id)->getDiskLoad().set(0);
        master.DoEMem();
    }
    ObjMap registry;
    ObjMap groupMap;
    CFrFeatureMasterEMem master{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    CEMemLevel fixed{&master, 0, CDeviceID(kDIDEMemLevels, 1, 0, 0), CFrameID(), nullptr, &registry};
    CEMemLevel free{&master, 12, CDeviceID(kDIDEMemLevels, 1, 12, 0), CFrameID(), nullptr, &registry};
    CMEGroup group{nullptr, CDeviceID(kDIDME, 0, 0, 0, 0), CFrameID(), groupMap, CMEGroup::kNoSuite};
};

bool isRegister(uint32_t reg) { return reg <= 1003 || reg == 1023; }

void check(uint32_t reg)
{
    if (!isRegister(reg)) __builtin_trap();
}

// Answers as a level without registers in use would; traps on a register
// the handler should never pass on.
class TrappingCommands : public CEMemLevelCmdIface {
public:
    void learn(uint32_t reg, bool, float, bool, bool, uint32_t) override { check(reg); }
    uint32_t recall(uint32_t reg, bool, bool, bool, bool) override
    {
        check(reg);
        return 0;
    }
    void putRegister(uint32_t reg) override { check(reg); }
    void getRegister(uint32_t reg, bool&) override { check(reg); }
    void undoRegister() override {}
    void clearWorkingBuffer(uint32_t mode) override
    {
        if (mode == 4 || mode > 5) __builtin_trap();
    }
    void restoreWorkingBuffer() override {}
    void addLink(uint32_t reg, uint32_t link, float delay) override
    {
        check(reg);
        check(link);
        if (!(delay >= getMinimumSequenceDelay())) __builtin_trap();
    }
    void removeLink(uint32_t reg) override { check(reg); }
    void clearRegisters(uint32_t first, uint32_t last, bool) override
    {
        check(first);
        check(last);
    }
    void clearRegisterSequence(uint32_t first, uint32_t last) override
    {
        check(first);
        check(last);
    }
    void lockRegisters(uint32_t first, uint32_t last, uint32_t state) override
    {
        check(first);
        check(last);
        if (state >= 4) __builtin_trap();
    }
    void run(bool) override {}
    void rewind(bool) override {}
    void stop() override {}
    void cancelSequence() override {}
    void cancelEffectsDissolve() override {}
    bool isRegisterLocked(uint32_t reg) override
    {
        check(reg);
        return reg % 7 == 3;
    }
    bool isCurrentRegisterLocked() override { return false; }
    bool isRegisterEmpty(uint32_t reg) override
    {
        check(reg);
        return reg % 5 == 1;
    }
    bool isEffectEmpty() override { return false; }
    void allStop() override {}
    uint32_t getCurrentRegister() override { return 5; }
    uint32_t getNextEmptyRegister() override { return 6; }
    bool isDiskLoadDone() override { return true; }
    bool isRegisterUnavailable(uint32_t reg) override
    {
        check(reg);
        return false;
    }
    bool isEffectRunning() override { return false; }
    bool isAutoRunOn() override { return false; }
    void recallEmptyRegister(uint32_t reg) override { check(reg); }
    bool isEventDebugOn() const override { return true; }
    CEMemClearTimers& getClearTimers() override { return mTimers; }

private:
    CEMemClearTimers mTimers;
};

// The master's and the group's waiting commands need fields: the event
// runs on a thread of its own while this one steps them.
template <typename Run>
void overFields(CFrFeatureMasterEMem& master, Run&& run)
{
    std::atomic<bool> done{false};
    std::thread command([&] {
        run();
        done = true;
    });
    while (!done.load()) {
        master.DoEMem();
        std::this_thread::yield();
    }
    command.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietReports();
    static Objects* objects = new Objects();
    if (size == 0) return 0;
    std::ostringstream sink;
    std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
    CEMemLevel& level = data[0] & 1 ? objects->free : objects->fixed;
    const uint8_t way = data[0] >> 1;
    if (way % 2 == 0) {
        CpiEventData event;
        event.streamDataIn(data + 1, uint32_t(size - 1));
        event.mSource = size > 2 ? uint16_t(data[1] << 8 | data[2]) : 0;
        event.mControlPoint = event.mSource;
        CFrFeatureMasterEMem& master = objects->master;
        CEMemCmdStatus* status = &level.getCmdStatus();
        if (way % 4 == 0) {
            level.enjoyEvent(&event);
        } else if (data[0] & 1) {
            status = &master.getCmdStatus();
            overFields(master, [&] { master.enjoyEvent(&event); });
        } else {
            CMEGroup& group = objects->group;
            event.mDeviceID = group.getDID();
            status = &group.getCmdStatus();
            overFields(master, [&] { group.enjoyEvent(&event); });
        }
        if (status->get(event.mSource) == 19) __builtin_trap();
        if (!master.getCmdMutex().wait(0)) __builtin_trap();
        master.getCmdMutex().unlock();
        TrappingCommands commands;
        uint32_t answer = 0;
        if (!commands.handleEMemEvent(event, answer)) __builtin_trap();
    } else {
        CPISetData set;
        set.streamDataIn(data + 1, uint32_t(size - 1));
        CParam* params[] = {&level.getNameParam(), &level.getMnemonicParam(), &level.getRegNameParam(),
                            &level.getTimelineDelegateGroup()};
        CParam* param = params[(way / 2) % 4];
        param->setAbs(&set);
        param->setRel(&set);
        param->setDetent(&set);
        param->setToggle(&set);
        param->setToFactoryDefault(&set);
    }
    std::cout.rdbuf(saved);
    return 0;
}
