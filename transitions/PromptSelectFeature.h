// The choice prompt of the console's feature-test pages.
#pragma once

class CConsoleIO;

// Shows "Select Feature" and reads up to three characters: 120 for an
// answer that begins with x or X, else the number typed (0 when it is not
// a number). ok, when given, is false when nothing could be read (the
// console has gone); the answer is then 0.
int promptSelectFeature(CConsoleIO& console, bool* ok = nullptr);
