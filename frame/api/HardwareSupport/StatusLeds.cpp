/*
 * Forwards LED masks through a temporary register object; the shadow is read statically, without
 * one.
 */
#include "frame/api/HardwareSupport/StatusLeds.h"

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"

void CCpuBoardStatusLeds::setLeds(uint32_t mask) { CCpuBoardRegisters().setLeds(mask); }

uint16_t CCpuBoardStatusLeds::shadow() { return CCpuBoardRegisters::ledShadow(); }
