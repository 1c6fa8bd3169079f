// The transform-engine image calculator: one per program, made on first
// use.
#pragma once

class CTEImageCalc {
public:
    // The one calculator, created on the first call; null when it cannot be
    // allocated.
    static CTEImageCalc* getInstance();

    // Test hooks: creation fails; forget the calculator.
    static bool sFailCreate;
    static void resetInstance();

private:
    CTEImageCalc() = default;
};
