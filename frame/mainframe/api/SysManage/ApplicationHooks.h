// The hooks through which libraries below the application core reach the
// resource manager: the E-MEM's logical identifiers and message delivery,
// and the video-standard tables' reference override. The frame program
// installs them before it builds its tree; a tree built by anything else
// without them assigns no E-MEM sublevel to its suite.
#pragma once

// Installs the three hooks; each reaches whichever resource manager exists
// when it is called.
void installApplicationHooks();
// Takes them away again (for a tree's owner that is not the frame program).
void removeApplicationHooks();
