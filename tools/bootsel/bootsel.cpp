// The boot loader's switch reader: prints the program the CPU board's boot
// switches select (setting boot_switches), as tools/run starts it:
// "renova" with S1 on, "testrig" with S8 on and S1 off, otherwise "main".
#include <cstdio>

#include "platform/settings.h"

int main() {
    const uint8_t switches = platform::settings::getSwitches("boot_switches");
    const char* program = (switches & 0x01) ? "renova" : (switches & 0x80) ? "testrig" : "main";
    std::printf("%s\n", program);
    return 0;
}
