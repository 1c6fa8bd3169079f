// The software-update program's entry, callable from tests up to its sleep.
#pragma once

struct CFrameProgram;
class CVirtualFrame;

// The update program: log task "ReportLogTask" at priority -15, the banner
// with its own version and build time, and after the start a sleep that only
// a stop request ends.
extern const CFrameProgram kUpdateProgram;

// Registers this program's side of the frame platform: its frame maker, its
// own Ravelnet device, and a chassis whose control processor starts without
// the PCI set-up and without the image store's load.
void installUpdateProgram();
// installUpdateProgram, then frameStart with kUpdateProgram.
CVirtualFrame* renovaStart();
// installUpdateProgram, then frameMain with kUpdateProgram.
int renovaMain();
