// The frame program.
#include "frame/FrameMain.h"

int main() { return frameMain(); }
