// The level's part of the register files and of the names list.
#include "emem/RegParamXml.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "nv/NVParamXml.h"

using namespace eMemFileXml;

void CEMemLevel::saveRegHeader(CNVXmlNodeRef node)
{
    // The register comes from the global target, not from an argument, so the target must be set
    // before the call.
    const CEMemReg reg = gRegisterTarget.getRegRef();
    // The user-default register keeps no level header.
    if (reg.mRegister == kRegWorkingBuffer || node.isNull()) {
        return;
    }
    saveRegParam<CRegHdrTag>(node, mSeqNextRegister);
    saveRegParam<CRegHdrTag>(node, mSeqDelay);
    saveRegParam<CRegHdrTag>(node, mEfxDissolveOn);
    saveRegParam<CRegHdrTag>(node, mDissolveRate);
    saveRegHdrBool(node, "RegisterLock", isRegisterLocked(reg));
    saveRegHdrStr(node, "CurRegName", mCurRegName.registerValue(reg));
    saveRegHdrStr(node, "RegComment", mRegComment.registerValue(reg));
    // Written for the file's sake; loadRegHeader works the state out from the sublevels.
    saveFlag(node, "Empty_Bits", isRegisterEmpty(reg));
    saveRegParam<CRegHdrTag>(node, mForcedDurScalerParam);
    saveObjNode(node, mMapped);
}

void CEMemLevel::loadRegHeader(CNVXmlNodeRef node)
{
    const CEMemReg reg = gRegisterTarget.getRegRef();
    if (reg.mRegister == kRegWorkingBuffer || !reg.holdsValues()) {
        return;
    }
    // Loading the current register also changes what is live, so mCurrentLoading is raised for the
    // duration. The early return above comes before that; a new return below it would leave the
    // flag raised.
    const bool current = reg.mRegister == mCurRegNum.get();
    if (current) {
        mCurrentLoading.store(true, std::memory_order_relaxed);
    }
    loadRegParam<CRegHdrTag>(node, mSeqNextRegister);
    loadRegParam<CRegHdrTag>(node, mSeqDelay);
    loadRegParam<CRegHdrTag>(node, mEfxDissolveOn);
    loadRegParam<CRegHdrTag>(node, mDissolveRate);
    bool locked = false;
    readRegHdrBool(node, "RegisterLock", locked);
    mCurRegName.setRegisterValue(reg, loadRegHdrStr(node, "CurRegName"));
    mRegComment.setRegisterValue(reg, loadRegHdrStr(node, "RegComment"));
    loadRegParam<CRegHdrTag>(node, mForcedDurScalerParam);
    loadObjNode(node, mMapped);
    // The lock is kept twice: per register here, and for the current register also in the live
    // parameter, which has to follow.
    setRegisterLocked(uint16_t(reg.mRegister), locked);
    if (current) {
        mRegisterLock.set(locked);
        mRegisterLock.countChange();
    }
    // The level's register is empty when none of its sublevels holds it
    // (the file's "Empty_Bits" of the level is not used).
    bool held = false;
    // Asks for the sublevels' state as it is now, so their data for this register must already be
    // in place. A level without assigned sublevels ends up with the register empty.
    forEachAssigned([&](CEMemSublevel& sublevel) { held = held || !sublevel.isRegisterEmpty(reg); });
    setRegisterEmpty(uint16_t(reg.mRegister), !held);
    mCurrentLoading.store(false, std::memory_order_relaxed);
}

CNVXmlNodeRef CEMemLevel::saveNameParams(CNVXmlNodeRef node)
{
    saveParamNode(node, mLevelName);
    saveParamNode(node, mLevelMnemonic);
    return node;
}

CNVXmlNodeRef CEMemLevel::loadNameParams(CNVXmlNodeRef node)
{
    loadParamNode(node, mLevelName);
    loadParamNode(node, mLevelMnemonic);
    return node;
}
