// Services of the frame runtime that are not built yet. Each answers with
// its own failure path (never a pretended success) until it moves into its
// own file.
#pragma once

#include <cstdint>

class CCorvantaFrame;

// The frame's items of the "Debug" menu.
void addDebugMenuItems(CCorvantaFrame& frame);
