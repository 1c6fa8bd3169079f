// The learn operation of the typed register parameter families: the
// register named by the request takes the current value (or the working
// buffer's value when the request says so), and the parameter's set
// bookkeeping restarts.
#pragma once

#include "emem/EMemReg.h"

template <class P>
void learnRegisterBody(P& param, const CEMemLearnRequest& request)
{
    const auto value = request.mFromWorkingBuffer ? param.registerValue(gEMemRegWorkingBuffer) : param.get();
    param.setRegisterValue(request.mRegister, value);
    param.clearSetState();
}
