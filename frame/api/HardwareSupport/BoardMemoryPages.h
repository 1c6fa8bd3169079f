// The engineers' pages on board and FPGA registers: 16-bit peek and poke,
// 64-byte block display, and the 20-bit register pages of the transform-
// engine FPGAs (peek, poke, and a block display that can be appended to a
// file on drive C). Each runs on the console session that selected it, so
// alike on the local console and over telnet, and reads and writes the
// hardware through the platform's accessors, unsynchronised with the
// per-field transfers. A page answers true when left with its exit key (or
// its empty answer) and false when a console read failed.
#pragma once

#include <cstdint>
#include <string>

class CConsoleIO;
class CFPGA;
class CRegisterWindow;

// Word pages on a fixed base, or on a window whose base is asked each time
// the page opens.
bool peekMenu(CConsoleIO* io, uint32_t base);
bool peekMenu(CConsoleIO* io, const CRegisterWindow& window);
bool pokeMenu(CConsoleIO* io, uint32_t base);
bool pokeMenu(CConsoleIO* io, const CRegisterWindow& window);
bool blockPeekMenu(CConsoleIO* io, uint32_t base);
bool blockPeekMenu(CConsoleIO* io, const CRegisterWindow& window);

// 20-bit registers, one per 32-bit location of the FPGA's window.
bool longPeekMenu(CConsoleIO* io, const CFPGA& fpga);
bool longPokeMenu(CConsoleIO* io, const CFPGA& fpga);
bool blockPeekToFileMenu(CConsoleIO* io, const CFPGA& fpga);

// Menu-callback forms: the argument is the base address, or a
// CRegisterWindow* (the word pages) or a CFPGA* (the 20-bit pages).
namespace boardpages {
bool peekAtBase(CConsoleIO* io, intptr_t base);
bool pokeAtBase(CConsoleIO* io, intptr_t base);
bool blockPeekAtBase(CConsoleIO* io, intptr_t base);
bool peekWindow(CConsoleIO* io, intptr_t window);
bool pokeWindow(CConsoleIO* io, intptr_t window);
bool blockPeekWindow(CConsoleIO* io, intptr_t window);
bool longPeek(CConsoleIO* io, intptr_t fpga);
bool longPoke(CConsoleIO* io, intptr_t fpga);
bool longBlockPeek(CConsoleIO* io, intptr_t fpga);

// The 20-bit register at the index of the base: the low 16 bits at
// base + 4 * index, bits 16 to 19 in the low nibble of the word after.
uint32_t readLong(uint32_t base, uint32_t index);
void writeLong(uint32_t base, uint32_t index, uint32_t value);

// The dump file of the long block page: what was there, and every line
// appended since; each flush replaces the file whole, so a stop in the
// middle leaves the file as it was at the last flush or the one before.
class CAppendFile {
public:
    // False when the name is not a file of drive C that can be written.
    bool open(const char* winPath);
    bool isOpen() const { return mOpen; }
    // A text file, as the page's lines were always kept: "\n" is stored
    // as "\r\n".
    void append(const std::string& text);
    bool flush();
    void close();

private:
    std::string mPath;
    std::string mText;
    bool mOpen = false;
};
}  // namespace boardpages
