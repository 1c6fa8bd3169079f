// The HAL's and its interrupt controller's links to the boards: the CPU
// board's interrupt block, the image-transfer DMA and its bridge's interrupt
// registers, the video-standard table's field; and the factory of the
// services each HAL makes: the GPI outputs and inputs, the CPU board's LEDs,
// status indicator and switches.
#pragma once

// Installs them (once; later calls change nothing).
void installHalBoardLinks();
