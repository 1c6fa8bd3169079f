// The partition assignments of an M/E's parts (split, level and layered
// split of every keyer; split assignments of backgrounds and wipes): a
// wrapping 16-bit State register parameter that knows its M/E. The M/E
// follows these values to decide which partition a part belongs to, so
// every change makes it refresh its state, and panel sets wait while its
// E-MEM effect must not be changed.
#pragma once

#include <cstdint>

#include "emem/RegParamTemplates.h"

class CFrFeatureME;

class CPartitionAssignParam : public CRegParamTemplateC<int16_t> {
public:
    // Every register 0-1003 holds the default; counted in the E-MEM memory
    // statistics.
    CPartitionAssignParam(uint16_t pid, bool readOnly, int16_t def, int16_t minimum, int16_t maximum);

    // Set right after construction by the creator.
    void setOwnerME(CFrFeatureME* me) { mOwnerME = me; }
    CFrFeatureME* getOwnerME() const { return mOwnerME; }

    // 0xFFFF, changing nothing, while the M/E's E-MEM is busy; otherwise
    // the generic operation and the M/E's refresh.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    // Never refused.
    uint16_t setRel(CPISetData* setData) override;

    // The M/E refreshes when the recalled value differs.
    void recallRegister(const CEMemReg& reg) override;
    // The M/E refreshes always.
    void swapCurrentWithUserDefault() override;
    // The M/E refreshes for modes 0, 1, 2 and 5.
    void workingBuffer(int mode) override;

private:
    // The operation and the M/E's refresh, or 0xFFFF while the M/E is busy.
    template <class Operation>
    uint16_t unlessBusy(Operation&& operation);
    bool isBusy() const;
    void refresh();

    CFrFeatureME* mOwnerME = nullptr;
};
