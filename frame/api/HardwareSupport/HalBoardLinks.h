// The HAL's and its interrupt controller's links to the boards: the CPU
// board's interrupt block and status indicator, the image-transfer DMA and
// its bridge's interrupt registers, the video-standard table's field.
#pragma once

// Installs them (once; later calls change nothing).
void installHalBoardLinks();
