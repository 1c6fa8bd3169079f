#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"

#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "machinecontrol/Cue.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PISetData.h"

CCurrentMachineEMemSubLevel::CCurrentMachineEMemSubLevel(const CDeviceID& cueDID, const CFrameID& fid, CCue& cue,
                                                         ObjMap& registry)
    : CMachineControlEMemSubLevel(cueDID, fid, registry),
      mCue(cue),
      mRegistry(registry),
      mCurRegNum(kPIDCurRegNum, true, kNoRegister, -32768, 32767),
      mCurrentSourceMachine(kPIDCurrentSourceMachine, true, 0, 0, 65535),
      mCurrentFolder(kPIDCurrentFolder, false, " "),
      mCueRegNum(kPIDCurrentEMemCueRegNum, 0, 0, 1023, kParamTypeInt16),
      mCueRegEnable(kPIDCueRegEMemEnable, false) {
    mName = "CCurrentMachineEMemSubLevel";
    forEachCueParam([this](auto& param) { param.attach(getKfsSublevel().getPages()); });
    registry.registerObj(cueDID, &mCueRegNum, this);
    registry.registerObj(cueDID, &mCurRegNum, this);
    registry.registerObj(cueDID, &mCurrentSourceMachine, this);
    registry.registerFeatureObj(cueDID, &mCueRegEnable, this);
    registry.registerFeatureObj(cueDID, &mCurrentFolder, this);
}

CCurrentMachineEMemSubLevel::~CCurrentMachineEMemSubLevel() {
    for (uint16_t pid : {uint16_t(kPIDCurrentEMemCueRegNum), uint16_t(kPIDCurRegNum),
                         uint16_t(kPIDCurrentSourceMachine), uint16_t(kPIDCueRegEMemEnable),
                         uint16_t(kPIDCurrentFolder)})
        mRegistry.unregisterObj(pid, getDID());
}

template <class Op>
void CCurrentMachineEMemSubLevel::forEachCueParam(Op&& op) {
    op(mCueRegNum);
    op(mCueRegEnable);
}

void CCurrentMachineEMemSubLevel::setCurrentRegister(int16_t reg) {
    mCurRegNum.set(reg);
    mCurRegNum.countChange();
    mCueRegNum.apply(reg);
}

void CCurrentMachineEMemSubLevel::setCurrentSourceMachine(uint16_t device) {
    mCurrentSourceMachine.set(device);
    mCurrentSourceMachine.countChange();
}

void CCurrentMachineEMemSubLevel::setCurrentFolder(const std::string& folder) {
    if (mCurrentFolder.get() == folder) return;
    mCurrentFolder.set(folder);
    mCurrentFolder.countChange();
}

// ---- panel sets ----

uint16_t CCurrentMachineEMemSubLevel::setAbs(CPISetData* setData) {
    if (setData == nullptr) return 0;
    switch (setData->getPID()) {
        case kPIDCurrentFolder: {
            CMachineControlMapper* mapper = mMapper.load();
            return mapper != nullptr ? mapper->setFolder(setData) : uint16_t(kIOCTargetPointerNULL);
        }
        case kPIDCueRegEMemEnable: {
            const uint16_t result = mCueRegEnable.setAbs(setData);
            if (mCueRegEnable.get()) clearTransportExcept(0);
            return result;
        }
        default:
            return CMachineControlEMemSubLevel::setAbs(setData);
    }
}

// ---- the machine ----

void CCurrentMachineEMemSubLevel::resetParams() {
    CMachineControlEMemSubLevel::resetParams();
    mCueRegEnable.apply(false);
}

void CCurrentMachineEMemSubLevel::recallToMachine(bool selectClipToo) {
    if (mCueRegEnable.get()) {
        const int16_t n = mCueRegNum.get();
        mCue.recallCue(uint32_t(uint16_t(n)));
        setCurrentRegister(n);
    }
    CMachineControlEMemSubLevel::recallToMachine(selectClipToo);
}

bool CCurrentMachineEMemSubLevel::getMachineClipName(std::string& clip) {
    CMachineControlMapper* mapper = mMapper.load();
    return mapper != nullptr && mapper->getMachineClipName(clip);
}

bool CCurrentMachineEMemSubLevel::getMachineTimecode(uint32_t& timecode) {
    CMachineControlMapper* mapper = mMapper.load();
    return mapper != nullptr && mapper->getMachineTimecode(timecode);
}

int CCurrentMachineEMemSubLevel::getMachineTimecodeMode() {
    CMachineControlMapper* mapper = mMapper.load();
    return mapper != nullptr ? int(mapper->getMachineTimecodeMode()) : 0;
}

void CCurrentMachineEMemSubLevel::loadClip(const std::string& clip) {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->loadClip(clip);
}

void CCurrentMachineEMemSubLevel::cueClip(const std::string& clip, uint32_t timecode) {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->cueClip(clip, timecode);
}

void CCurrentMachineEMemSubLevel::cueToTimecode(uint32_t timecode) {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->cueToTimecode(timecode);
}

void CCurrentMachineEMemSubLevel::setLoop(int on) {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->setLoop(on != 0);
}

void CCurrentMachineEMemSubLevel::variablePlay(float speed, int flag) {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->variablePlay(speed, flag != 0);
}

void CCurrentMachineEMemSubLevel::play(int flag) {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->play(flag != 0);
}

void CCurrentMachineEMemSubLevel::stop() {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->stop();
}

void CCurrentMachineEMemSubLevel::selectClip(const std::string& clip) {
    if (CMachineControlMapper* mapper = mMapper.load()) mapper->selectClip(clip);
}

// ---- register operations: the two cue settings first ----

void CCurrentMachineEMemSubLevel::recallFromRequest(const CEMemRecallRequest& request) {
    forEachCueParam([&](auto& param) { param.recallFromRequest(request); });
    CMachineControlEMemSubLevel::recallFromRequest(request);
}

void CCurrentMachineEMemSubLevel::learnRegister(const CEMemLearnRequest& request) {
    forEachCueParam([&](auto& param) { param.learnRegister(request); });
    CMachineControlEMemSubLevel::learnRegister(request);
}

void CCurrentMachineEMemSubLevel::recallRegister(const CEMemReg& reg) {
    forEachCueParam([&](auto& param) { param.recallRegister(reg); });
    CMachineControlEMemSubLevel::recallRegister(reg);
}

void CCurrentMachineEMemSubLevel::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    forEachCueParam([&](auto& param) { param.copyRegister(from, to); });
    CMachineControlEMemSubLevel::copyRegister(from, to);
}

void CCurrentMachineEMemSubLevel::swapWithUserDefault(const CEMemReg& reg) {
    forEachCueParam([&](auto& param) { param.swapWithUserDefault(reg); });
    CMachineControlEMemSubLevel::swapWithUserDefault(reg);
}

void CCurrentMachineEMemSubLevel::swapCurrentWithUserDefault() {
    forEachCueParam([](auto& param) { param.swapCurrentWithUserDefault(); });
    CMachineControlEMemSubLevel::swapCurrentWithUserDefault();
}

void CCurrentMachineEMemSubLevel::workingBuffer(int mode) {
    if (mode == 0 || mode == 1 || mode == 2 || mode == 5)
        forEachCueParam([mode](auto& param) { param.workingBuffer(mode); });
    CMachineControlEMemSubLevel::workingBuffer(mode);
}

void CCurrentMachineEMemSubLevel::writeRegisterXml(CNVXmlNodeRef element) {
    CMachineControlEMemSubLevel::writeRegisterXml(element);
    forEachCueParam([&](auto& param) { saveRegParam<CRegParamTag>(element, param); });
}

void CCurrentMachineEMemSubLevel::readRegisterXml(CNVXmlNodeRef element) {
    CMachineControlEMemSubLevel::readRegisterXml(element);
    forEachCueParam([&](auto& param) { loadRegParam<CRegParamTag>(element, param); });
}
