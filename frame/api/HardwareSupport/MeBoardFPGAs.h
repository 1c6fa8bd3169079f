// The FPGAs of an M/E board (and of the external DPM and input expander
// built from the same hardware): one object per device, each loaded
// through the board's configuration register block by its select bits,
// except the host interface, which the controller board's broadcast port
// loads. Identical devices form select groups that take one image at once;
// each kind of group keeps a registry of one group per slot 2 to 6, where
// the members created after it find it. After loading, each FPGA drives
// its register IO object: defaults, video standard, update switch.
#pragma once

#include <cstdint>
#include <string>

#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/runtime/MonitorCallback.h"
#include "hal/ReferenceStatus.h"

class CConsoleIO;
class CFiMeHostIfIO;
class CFiMeDPRamIO;

// Create functions of the catalogue, by FPGA and channel (the board's
// configuration sets list them).
namespace mefpga {
CFPGA* createHostIf(const CBoardLocation* location);
CFPGA* createAuxGroup(const CBoardLocation* location);
CFPGA* createAux1(const CBoardLocation* location);
CFPGA* createAux2(const CBoardLocation* location);
CFPGA* createShortAux1(const CBoardLocation* location);
CFPGA* createShortAux2(const CBoardLocation* location);
CFPGA* createSetDef(const CBoardLocation* location);
CFPGA* createAutoGroup(const CBoardLocation* location);
CFPGA* createAuto1(const CBoardLocation* location);
CFPGA* createAuto2(const CBoardLocation* location);
CFPGA* createVPGroup(const CBoardLocation* location);
CFPGA* createVidProc1(const CBoardLocation* location);
CFPGA* createVidProc2(const CBoardLocation* location);
CFPGA* createMixer(const CBoardLocation* location);
CFPGA* createScaler(const CBoardLocation* location);
CFPGA* createDPRamGroup(const CBoardLocation* location);
CFPGA* createTEDPRam1(const CBoardLocation* location);
CFPGA* createTEDPRam2(const CBoardLocation* location);
CFPGA* createFilterDefocusGroup(const CBoardLocation* location);
CFPGA* createFilterDefocus1(const CBoardLocation* location);
CFPGA* createFilterDefocus2(const CBoardLocation* location);
CFPGA* createTransformGroup(const CBoardLocation* location);
CFPGA* createXformAddrGen1(const CBoardLocation* location);
CFPGA* createXformAddrGen2(const CBoardLocation* location);
CFPGA* createXformAddrGen3(const CBoardLocation* location);
CFPGA* createXformAddrGen4(const CBoardLocation* location);
CFPGA* createOutRecursiveGroup(const CBoardLocation* location);
CFPGA* createOutRecursive1(const CBoardLocation* location);
CFPGA* createOutRecursive2(const CBoardLocation* location);

// The group kinds with a registry of their own.
enum GroupKind { kAuxGroup, kAutoGroup, kVPGroup, kDPRamGroup, kFilterDefocusGroup, kTransformGroup,
                 kOutRecursiveGroup, kNumGroupKinds };
// The group of a kind in a slot 2 to 6; null for none or another slot.
CFPGA* findGroup(GroupKind kind, uint16_t slot);

// The operations the M/E board calls by FPGA name; nothing for an FPGA
// that has none of them.
void pulseControls(CFPGA* fpga);
void setControlSwitch(CFPGA* fpga, bool on);
void pokeStart(CFPGA* fpga);
}  // namespace mefpga

// A select group: the members' bits ORed, loaded together.
class CMeFPGAGroup : public CFPGASelectDevice {
public:
    CMeFPGAGroup(const CBoardLocation& location, mefpga::GroupKind kind, const char* name);
    ~CMeFPGAGroup() override;
    bool hasRegisters() const override { return false; }
    void beginConfiguration() override;
    void endConfiguration() override;
    void addMember(CFPGA* fpga);
    void removeMember(CFPGA* fpga);
    size_t memberCount() const { return mMembers.size(); }
    uint16_t getSlot() const { return mSlot; }

private:
    uint16_t mSlot;
    mefpga::GroupKind mKind;
};

// A device of the catalogue loaded by its select bits (or, for the host
// interface, through the broadcast port).
class CMeFPGA : public CFPGASelectDevice {
public:
    ~CMeFPGA() override;
    uint16_t getSlot() const { return mSlot; }
    uint32_t getChannel() const { return mChannel; }
    uint32_t getStandardNumber() const { return mStandardNumber; }
    virtual void pulseControls() {}
    virtual void setControlSwitch(bool) {}

protected:
    // Name from base and channel suffix (none for a channel of -1), select
    // bit (none for -1), group of the kind (none for -1), register window
    // at the location.
    CMeFPGA(const CBoardLocation& location, const char* base, int32_t channel, int32_t selectBit, int group);

    uint16_t mSlot;
    uint32_t mChannel;
    uint32_t mStandardNumber = 2;
    CReferenceStatus mRecord;
    int mGroup;
};

// The mixer: besides its IO object, the "Stack" page that shows the layer
// stacks of its outputs.
class CMeMixerFPGA : public CMeFPGA {
public:
    explicit CMeMixerFPGA(const CBoardLocation& location);
    ~CMeMixerFPGA() override { disableUpdates(0); }
    void setDefaults() override;
    bool initialize() override;
    void disableUpdates(intptr_t) override;
    void enableUpdates(intptr_t) override;
    void setVideoStandard(const CReferenceStatus& record) override;
    void addMenu(uint32_t branch) override;
    void pulseControls() override;
    void setControlSwitch(bool on) override;
    // The page: arguments "<item> <output> <stack>" or asked for.
    bool stackPage(CConsoleIO* console);

private:
    CMenuCallback mStackCallback;
};

// Filter-defocus, address generator and output-recursive FPGAs: they share
// a window per half and select themselves in it by their access code.
class CMeTransformFPGA : public CMeFPGA {
public:
    CMeTransformFPGA(const CBoardLocation& location, const char* base, int32_t channel, int32_t selectBit, int group,
                     int half, uint16_t accessCode);
    uint32_t getBaseAddress() const override;
    void setVideoStandard(const CReferenceStatus& record) override;
    // The 20-bit register pages in place of the update toggle.
    void addMenu(uint32_t branch) override;
    void pokeStart();
    uint16_t getAccessCode() const { return mAccessCode; }

private:
    void selectWindow() const;
    CFiMeDPRamIO* mIO;
    uint16_t mAccessCode;
    CMenuCallback mLongPeekCallback;
    CMenuCallback mLongPokeCallback;
    CMenuCallback mLongBlockPeekCallback;
};
