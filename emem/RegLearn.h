// The register operations of the typed register parameter families, by
// operation code. Two models: the level templates keep one value per
// register (they store on code 3 only with the level settings or when the
// target was empty, copy into the second register on code 5 and have no
// pages to update); the others
// (page-stored and self-stored families) store on every code 3 and hand
// their hook to the copy target on code 5.
#pragma once

#include "emem/EMemReg.h"

enum class eRegLearnModel { kLevel, kLinked };

template <class P>
void learnRegisterBody(P& param, const CEMemLearnRequest& op, eRegLearnModel model = eRegLearnModel::kLinked)
{
    const bool level = model == eRegLearnModel::kLevel;
    const CEMemReg& reg = op.mRegister;
    auto keepUndo = [&] {
        if (op.mKeepUndo != 0 && reg.holdsValues()) {
            param.setRegisterValue(gEMemRegUserDefault, param.registerValue(reg));
        }
    };
    switch (op.mCode) {
    case CEMemLearnRequest::kAttach:
        param.attachFromRequest(op);
        break;
    case CEMemLearnRequest::kResetWorkingBuffer:
        param.setWorkingBufferToDefault();
        break;
    case CEMemLearnRequest::kStore:
        if (!level || op.mLevelSettings != 0 || op.mWasEmpty != 0) {
            keepUndo();
            param.setRegisterValue(reg, op.mFromWorkingBuffer ? param.registerValue(gEMemRegWorkingBuffer)
                                                              : param.get());
        }
        param.clearSetState();
        break;
    case CEMemLearnRequest::kStoreIfSet:
        keepUndo();
        if (op.mAltUpdate == 0) {
            param.latch(param.registerValue(reg));
            if (param.isChanged()) {
                param.setRegisterValue(reg, param.get());
            }
        } else if (!level && (param.getSetCount() != 0 || param.isChanged())) {
            // Every keyframe of the register takes the value.
            param.applyToAllPages(op);
            param.clearSetState();
        }
        break;
    case CEMemLearnRequest::kCopy:
        keepUndo();
        if (level) {
            param.copyRegister(reg, op.mRegister2);
        } else if (op.mCopyTarget != nullptr) {
            op.mCopyTarget->addHook(param);
        }
        break;
    case CEMemLearnRequest::kClear:
    case CEMemLearnRequest::kAcknowledge:
        param.clearSetState();
        break;
    default:
        break;
    }
    if (op.mCode >= CEMemLearnRequest::kStore && op.mCode <= CEMemLearnRequest::kLoaded) {
        param.learnTangents(op);
    }
}
