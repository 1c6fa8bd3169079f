/*
 * Defines the special register references, constant-initialised so that other static initialisers
 * can use them, and each thread's target record.
 */
#include "emem/EMemReg.h"

const CEMemReg gEMemRegUserDefault{kRegUserDefault, 0};
const CEMemReg gEMemRegWorkingBuffer{kRegWorkingBuffer, 0};
const CEMemReg gEMemRegWorkingBuffer2{kRegWorkingBuffer, 0};
const CEMemReg gEMemRegKfClipboard{kRegKeyframeClipboard, 0};
const CEMemReg gEMemRegScratch{kRegScratch, 0};
const CEMemReg gEMemRegNone{kRegNone, 0};

thread_local CRegisterTarget gRegisterTarget;
