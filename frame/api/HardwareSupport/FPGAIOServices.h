// The frame's FPGA IO services. Neither status query reports anything on
// this frame.
#pragma once

class CFPGA_IOServices {
public:
    bool getFirstStatus() const { return false; }
    bool getSecondStatus() const { return false; }
};
