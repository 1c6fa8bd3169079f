// The frame program's entry, callable from tests up to the monitor loop.
#pragma once

class CVirtualFrame;

// Steps 1 to 6 of the start: logging, banner, frame, LEDs and dump, start
// operations. Answers the frame, or null when it could not be created.
CVirtualFrame* frameStart();
// The whole program: frameStart, then the monitor loop for ever; 0 when the
// frame cannot be created.
int frameMain();
