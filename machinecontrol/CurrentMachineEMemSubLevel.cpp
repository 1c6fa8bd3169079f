/*
 * Keeps, for each E-MEM register, a cue register number and an enable flag, and recalls that cue
 * along with the register. The learn, recall, copy, swap and XML calls go to the same two
 * parameters, so number and flag travel together. A recall loads both, then calls the cue only if
 * the flag is set. The current register and source machine are plain parameters beside them, with
 * no part in the E-MEM calls.
 */
#include "machinecontrol/CurrentMachineEMemSubLevel.h"

#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "machinecontrol/Cue.h"

CCurrentMachineEMemSubLevel::CCurrentMachineEMemSubLevel(const CDeviceID& cueDID, const CFrameID& fid, CCue& cue,
                                                         ObjMap& registry)
    : CSublevelFeatureIface(CDeviceID::makeChildID(cueDID, 1), "CCurrentMachineEMemSubLevel"),
      mCue(cue),
      mRegistry(registry),
      mCueDID(cueDID),
      mSublevel(CDeviceID::makeChildID(cueDID, 1), fid, registry, this),
      mCurRegNum(kPIDCurRegNum, true, kNoRegister, -32768, 32767),
      mCurrentSourceMachine(kPIDCurrentSourceMachine, true, 0, 0, 65535),
      mCueRegNum(kPIDCurrentEMemCueRegNum, false, 0, 0, 1023, "CurrentEMemCueRegNum"),
      mCueRegEnable(kPIDCueRegEMemEnable, false, false, false, true, "CueRegEMemEnable") {
    // The parameters are registered under the cue's device ID, not the sublevel's own child ID, so
    // a lookup has to use the cue's.
    registry.registerObj(cueDID, &mCueRegNum, &cue);
    registry.registerObj(cueDID, &mCurRegNum, &cue);
    registry.registerObj(cueDID, &mCurrentSourceMachine, &cue);
    registry.registerObj(cueDID, &mCueRegEnable, &cue);
}

CCurrentMachineEMemSubLevel::~CCurrentMachineEMemSubLevel() {
    // Has to use the device ID the constructor registered with, and runs before the parameter
    // members are destroyed, so the map keeps no pointer to them.
    for (uint16_t pid : {uint16_t(kPIDCurrentEMemCueRegNum), uint16_t(kPIDCurRegNum),
                         uint16_t(kPIDCurrentSourceMachine), uint16_t(kPIDCueRegEMemEnable)})
        mRegistry.unregisterObj(pid, mCueDID);
}

// Clears only the enable flag; the register numbers, source machine and folder stay as they are.
void CCurrentMachineEMemSubLevel::resetParams() { mCueRegEnable.set(false); }

void CCurrentMachineEMemSubLevel::setCurrentRegister(int16_t reg) {
    mCurRegNum.set(reg);
    mCueRegNum.set(reg);
}

void CCurrentMachineEMemSubLevel::setCurrentSourceMachine(uint16_t device) {
    mCurrentSourceMachine.set(device);
    mCurrentSourceMachine.countChange();
}

void CCurrentMachineEMemSubLevel::setCurrentFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mFolderLock);
    mCurrentFolder = folder;
}

std::string CCurrentMachineEMemSubLevel::getCurrentFolder() const {
    std::lock_guard<std::mutex> lock(mFolderLock);
    return mCurrentFolder;
}

// ---- E-MEM ----

void CCurrentMachineEMemSubLevel::learnRegister(const CEMemLearnRequest& request) {
    mCueRegNum.learnRegister(request);
    mCueRegEnable.learnRegister(request);
}

// Both values must be loaded before the flag is tested, as it belongs to the recalled register.
// With the flag off, the number has still been recalled, but the cue and mCurRegNum stay
// untouched.
void CCurrentMachineEMemSubLevel::recallRegister(const CEMemReg& reg) {
    mCueRegNum.recallRegister(reg);
    mCueRegEnable.recallRegister(reg);
    if (!mCueRegEnable.get()) return;
    const int16_t n = mCueRegNum.get();
    // Going through uint16_t prevents sign extension: -1 would arrive as 65535, not 4294967295.
    mCue.recallCue(uint32_t(uint16_t(n)));
    setCurrentRegister(n);
}

void CCurrentMachineEMemSubLevel::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    mCueRegNum.copyRegister(from, to);
    mCueRegEnable.copyRegister(from, to);
}

void CCurrentMachineEMemSubLevel::swapWithUserDefault(const CEMemReg& reg) {
    mCueRegNum.swapWithUserDefault(reg);
    mCueRegEnable.swapWithUserDefault(reg);
}

void CCurrentMachineEMemSubLevel::swapCurrentWithUserDefault() {
    mCueRegNum.swapCurrentWithUserDefault();
    mCueRegEnable.swapCurrentWithUserDefault();
}

void CCurrentMachineEMemSubLevel::workingBuffer(int mode) {
    // Modes other than 0, 1, 2 and 5 leave both parameters alone.
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    mCueRegNum.workingBuffer(mode);
    mCueRegEnable.workingBuffer(mode);
}

void CCurrentMachineEMemSubLevel::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegParamTag>(element, mCueRegNum);
    saveRegParam<CRegParamTag>(element, mCueRegEnable);
}

void CCurrentMachineEMemSubLevel::readRegisterXml(CNVXmlNodeRef element) {
    loadRegParam<CRegParamTag>(element, mCueRegNum);
    loadRegParam<CRegParamTag>(element, mCueRegEnable);
}
