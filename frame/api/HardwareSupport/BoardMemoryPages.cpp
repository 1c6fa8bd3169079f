/*
 * Runs the interactive console pages that read and write hardware registers, as 16-bit words, as
 * blocks of 1, 2 or 4 byte units, or as 20-bit registers spread over two words. A page gets its
 * offset from the command's arguments or a prompt, then loops: show, wait for a key, move. It
 * returns true when the user leaves and false when console input or output fails. The callbacks at
 * the end turn a menu item's integer argument back into a base address, window or FPGA and enter
 * the matching page. CAppendFile lets the 20-bit block page keep a copy of what it shows.
 */
#include "frame/api/HardwareSupport/BoardMemoryPages.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/runtime/MenuTree.h"
#include "nv/NVXmlDoc.h"
#include "platform/crt.h"
#include "platform/hwio.h"

namespace {

constexpr size_t kWordLine = 128;   // the word pages' prompts
constexpr size_t kBlockLine = 80;   // the block and 20-bit pages' prompts
constexpr uint32_t kBlockBytes = 64;
constexpr uint32_t kLongBlock = 16;  // registers per long block
constexpr size_t kFileNameLimit = 80;
constexpr size_t kCommentSize = 80;  // 79 characters kept

const char kWordKeys[] = "[S] Same  [P] Previous  [N] Next  [X] Exit";
const char kBlockKeys[] = "[S] SameBlock  [P] PreviousBlock  [N] NextBlock  [X] Exit";
const char kShowingSame[] = "\nUndefined Menu Selection, showing same";

// toupper is undefined for negative values, so the character goes through unsigned char first.
char keyOf(const char* answer) { return static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0]))); }

// A bare Enter repeats the display; the block and 20-bit peek pages use this to tell it from an
// unknown key.
bool isSameKey(char key) { return key == 'S' || key == '\0' || key == '\r' || key == '\n'; }

// An empty answer or one starting with x: the poke pages leave.
bool leaves(const char* answer) { return answer[0] == '\0' || keyOf(answer) == 'X'; }

// An offset as typed: a leading "_" makes it absolute (the base becomes 0).
// An empty text is offset 0 of the base.
uint32_t parseOffset(const char* text, uint32_t& base) {
    // base is the caller's variable, so the change lasts for the whole page: after "_40000010" the
    // base is 0 and each later step counts from absolute address 0x40000010.
    if (text[0] == '_') {
        base = 0;
        ++text;
    }
    return CMenuTree::hexStringToLong(text);
}

std::vector<std::string> argumentsOf(CConsoleIO* io) { return CMenuTree::tokenizeArguments(io->getArgumentString()); }

// The peek pages' offset: the first argument, else asked for (an empty
// answer is the window's own start). False when the console has ended.
bool peekOffset(CConsoleIO* io, const std::vector<std::string>& words, uint32_t& base, uint32_t& offset) {
    // Arguments start at words[1], so two words mean that an offset was given and no prompt is
    // needed.
    if (words.size() >= 2) {
        offset = parseOffset(words[1].c_str(), base);
        return true;
    }
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "Address offset (from 0x%08x) to peek (hex)", base);
    char line[kBlockLine] = {};
    if (!io->getString(prompt, line, sizeof line)) return false;
    offset = parseOffset(line, base);
    return true;
}

bool showWord(CConsoleIO* io, uint32_t address) {
    return io->printFormat("Address 0x%X contains value: 0x%04X\n", address, hw::read16(address));
}

bool showLong(CConsoleIO* io, uint32_t base, uint32_t index) {
    // A register takes four bytes, but the line shows base plus register number. With base 0x1000
    // and index 3 the words at 0x100C and 0x100E are read and the line is headed 00001003.
    const uint32_t address = base + 4 * index;
    return io->printFormat("%08X  %01x%04x\n", base + index, hw::read16(address + 2), hw::read16(address));
}

// Stops at 0 instead of wrapping the unsigned value: 1 stepped back by 2 gives 0.
uint32_t backOne(uint32_t value, uint32_t step) { return value >= step ? value - step : 0; }

}  // namespace

// ---- word pages ----

bool peekMenu(CConsoleIO* io, uint32_t base) {
    if (!io->printFormat("Base Address: 0x%X\n", base)) return false;
    char line[kWordLine] = {};
    if (!io->getString("Address offset to peek (hex)", line, sizeof line)) return false;
    uint32_t offset = parseOffset(line, base);
    for (;;) {
        // Words are read at even offsets, while the offset itself keeps its low bit: 5 shows
        // offset 4, and after N it is 7 and shows 6.
        if (!showWord(io, base + (offset & ~1u))) return false;
        char key[kWordLine] = {};
        if (!io->getChar(kWordKeys, key, sizeof key)) return false;
        switch (keyOf(key)) {
        case 'N': offset += 2; break;
        case 'P': offset = backOne(offset, 2); break;
        case 'S': break;
        case 'X': io->print("\n"); return true;
        // Enter ends up here too, since this page does not use isSameKey; the message is followed
        // by the same word again.
        default:
            if (!io->print("Undefined Menu Selection\n")) return false;
        }
        if (!io->print("\n")) return false;
    }
}

bool peekMenu(CConsoleIO* io, const CRegisterWindow& window) { return peekMenu(io, window.getBaseAddress()); }

bool pokeMenu(CConsoleIO* io, uint32_t base) {
    if (!io->printFormat("Base Address: 0x%X\n", base)) return false;
    char line[kWordLine] = {};
    if (!io->getString("Address offset to poke (hex)", line, sizeof line)) return false;
    if (leaves(line)) return true;
    uint32_t offset = parseOffset(line, base);
    char value[kWordLine] = {};
    if (!io->getString("Value to poke (hex)", value, sizeof value)) return false;
    if (leaves(value)) return true;
    // Tells whether a newly typed value is waiting. It is true for the first pass, as offset and
    // value were both asked for above, and keeps a mere redisplay from writing the register again.
    bool write = true;
    for (;;) {
        const uint32_t address = base + (offset & ~1u);
        // The value is cut to 16 bits, so 12345 writes 0x2345. The line below reads the register
        // back, so it shows what the hardware returns and not what was typed.
        if (write) hw::write16(address, static_cast<uint16_t>(CMenuTree::hexStringToLong(value)));
        if (!showWord(io, address)) return false;
        char key[kWordLine] = {};
        if (!io->getChar(kWordKeys, key, sizeof key)) return false;
        const char k = keyOf(key);
        if (k == 'X') {
            io->print("\n");
            return true;
        }
        write = k == 'N' || k == 'S';
        if (!write) continue;  // any other key shows the word again
        // The offset moves before the prompt, so the new value goes to the next word: after a
        // write at 0x10, N and a value write 0x12. An empty answer or x leaves without writing
        // there.
        if (k == 'N') offset += 2;
        if (!io->getString("Value to poke (hex)", value, sizeof value)) return false;
        if (leaves(value)) return true;
    }
}

bool pokeMenu(CConsoleIO* io, const CRegisterWindow& window) { return pokeMenu(io, window.getBaseAddress()); }

bool blockPeekMenu(CConsoleIO* io, uint32_t base) {
    const std::vector<std::string> words = argumentsOf(io);
    uint32_t offset = 0;
    uint32_t width = 2;
    if (!peekOffset(io, words, base, offset)) return false;
    if (words.size() >= 3) {
        const uint32_t w = CMenuTree::hexStringToLong(words[2].c_str());
        // Other widths fall back to 2. The text is hexadecimal, so "10" means 16 and also becomes
        // 2.
        width = w == 1 || w == 2 || w == 4 ? w : 2;
    }
    const uint32_t perLine = 16 / width;
    for (;;) {
        // Rounds down to a multiple of the unit, which works because width is a power of two:
        // 0x1003 with width 4 starts at 0x1000, with width 1 it stays.
        const uint32_t first = (base + offset) & ~(width - 1);
        if (!io->print("\n")) return false;
        for (uint32_t row = 0; row < kBlockBytes / 16; ++row) {
            const uint32_t at = first + 16 * row;
            char text[160];
            int n = std::snprintf(text, sizeof text, "%08X ", at);
            for (uint32_t i = 0; i < perLine; ++i) {
                const uint32_t address = at + i * width;
                // An extra blank splits the row into two halves of eight bytes.
                if (i == perLine / 2) text[n++] = ' ';
                if (width == 1)
                    n += std::snprintf(text + n, sizeof text - n, "%02X ", hw::read8(address));
                else if (width == 2)
                    n += std::snprintf(text + n, sizeof text - n, "%04X ", hw::read16(address));
                else
                    n += std::snprintf(text + n, sizeof text - n, "%08X ", hw::read32(address));
            }
            std::snprintf(text + n, sizeof text - n, "\n");
            if (!io->print(text)) return false;
        }
        if (!io->print("\n")) return false;
        char key[kBlockLine] = {};
        if (!io->getChar(kBlockKeys, key, sizeof key)) return false;
        const char k = keyOf(key);
        if (k == 'N') {
            offset += kBlockBytes;
        } else if (k == 'P') {
            offset = backOne(offset, kBlockBytes);
        } else if (k == 'X') {
            io->print("\n");
            return true;
        } else if (!isSameKey(k)) {
            if (!io->print(kShowingSame)) return false;
        }
    }
}

bool blockPeekMenu(CConsoleIO* io, const CRegisterWindow& window) {
    return blockPeekMenu(io, window.getBaseAddress());
}

// ---- 20-bit registers ----

namespace boardpages {

// The low 16 bits sit in the first word and the upper four in the second, two bytes on: 0x2345 and
// 0x0001 give 0x12345. The mask drops whatever else the second word holds.
uint32_t readLong(uint32_t base, uint32_t index) {
    const uint32_t address = base + 4 * index;
    return hw::read16(address) | static_cast<uint32_t>(hw::read16(address + 2) & 0xF) << 16;
}

// Bits above the twentieth are lost: 0xABCDEF is written as 0xCDEF and 0xB.
void writeLong(uint32_t base, uint32_t index, uint32_t value) {
    const uint32_t address = base + 4 * index;
    hw::write16(address, static_cast<uint16_t>(value & 0xFFFF));
    hw::write16(address + 2, static_cast<uint16_t>((value >> 16) & 0xF));
}

// Loads the whole existing file into mText, since flush replaces the file rather than adding to
// its end. A file that does not exist yet counts as empty; other open errors fail. A file opened
// earlier is flushed and closed first.
bool CAppendFile::open(const char* winPath) {
    close();
    mPath = winPath;
    mText.clear();
    if (std::FILE* f = crt::fopen(winPath, "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) mText.append(chunk, n);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        // Leaving before the write-back keeps a partly read text from replacing the full file.
        if (failed) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // Written back at once: a name that cannot be written fails here.
    mOpen = nvxml::writeFileReplacing(winPath, mText);
    return mOpen;
}

// Line ends become CR LF, so "ab\n" adds four bytes. Callers pass a plain \n; text loaded by open
// is kept byte for byte.
void CAppendFile::append(const std::string& text) {
    for (char c : text) {
        if (c == '\n') mText += '\r';
        mText += c;
    }
}

bool CAppendFile::flush() { return mOpen && nvxml::writeFileReplacing(mPath.c_str(), mText); }

// mOpen is tested first because after a failed open mText must not reach the disk.
void CAppendFile::close() {
    if (mOpen) flush();
    mOpen = false;
}

}  // namespace boardpages

// The offset here is a register number, so N and P move by 1, which is four bytes of address.
bool longPeekMenu(CConsoleIO* io, const CFPGA& fpga) {
    uint32_t base = fpga.getBaseAddress();
    const std::vector<std::string> words = argumentsOf(io);
    uint32_t index = 0;
    if (!peekOffset(io, words, base, index)) return false;
    for (;;) {
        if (!showLong(io, base, index)) return false;
        char key[kBlockLine] = {};
        if (!io->getChar(kWordKeys, key, sizeof key)) return false;
        const char k = keyOf(key);
        if (k == 'N') {
            ++index;
        } else if (k == 'P') {
            index = backOne(index, 1);
        } else if (k == 'X') {
            io->print("\n");
            return true;
        } else if (!isSameKey(k)) {
            if (!io->print(kShowingSame)) return false;
        }
        if (!io->print("\n")) return false;
    }
}

bool longPokeMenu(CConsoleIO* io, const CFPGA& fpga) {
    const uint32_t base = fpga.getBaseAddress();
    const std::vector<std::string> words = argumentsOf(io);
    unsigned index = 0;
    // With an offset and at least one value the page writes without asking anything. Values go to
    // successive registers, and a word that is not hexadecimal is skipped without using one up:
    // "10 1 zz 2" writes 1 to register 0x10 and 2 to 0x11.
    if (words.size() >= 3) {
        if (std::sscanf(words[1].c_str(), "%x", &index) != 1) return io->print("Unrecognized offset value\n");
        for (size_t w = 2; w < words.size(); ++w) {
            unsigned value = 0;
            if (std::sscanf(words[w].c_str(), "%x", &value) == 1) boardpages::writeLong(base, index++, value);
        }
        return true;
    }
    // An unreadable offset leaves index at 0, so this flag stops the value typed next from being
    // written to register 0.
    bool indexOk = true;
    if (words.size() == 2) {
        indexOk = std::sscanf(words[1].c_str(), "%x", &index) == 1;
    } else {
        char prompt[64];
        std::snprintf(prompt, sizeof prompt, "Address offset (from 0x%08x) to poke (hex)", base);
        char line[kBlockLine] = {};
        if (!io->getString(prompt, line, sizeof line)) return false;
        index = CMenuTree::hexStringToLong(line);
    }
    char prompt[64];
    char value[kBlockLine] = {};
    std::snprintf(prompt, sizeof prompt, "\nValue to poke at offset %X (hex)", index);
    if (!io->getString(prompt, value, sizeof value)) return false;
    if (!indexOk || leaves(value)) return true;
    bool write = true;
    for (;;) {
        if (write) boardpages::writeLong(base, index, CMenuTree::hexStringToLong(value));
        if (!showLong(io, base, index)) return false;
        char key[kBlockLine] = {};
        if (!io->getChar(kWordKeys, key, sizeof key)) return false;
        const char k = keyOf(key);
        if (k == 'X') return true;
        // N, P and S all lead to a new value, for the next, previous or same register; other keys
        // show the register again unwritten.
        write = k == 'N' || k == 'P' || k == 'S';
        if (!write) continue;
        if (k == 'N') ++index;
        if (k == 'P') index = backOne(index, 1);
        std::snprintf(prompt, sizeof prompt, "\nValue to poke at offset %X (hex)", index);
        if (!io->getString(prompt, value, sizeof value)) return false;
        if (leaves(value)) return true;
    }
}

bool blockPeekToFileMenu(CConsoleIO* io, const CFPGA& fpga) {
    uint32_t base = fpga.getBaseAddress();
    const std::vector<std::string> words = argumentsOf(io);
    uint32_t index = 0;
    if (!peekOffset(io, words, base, index)) return false;
    boardpages::CAppendFile file;
    if (words.size() >= 3) {
        const std::string name = words[2].substr(0, kFileNameLimit);
        // A file that cannot be opened is reported, and the page goes on with the console alone.
        if (!file.open(name.c_str())) {
            if (!io->printFormat("Could not open %s for appending\n", name.c_str())) return false;
        } else {
            if (!io->printFormat("Appending displayed data to %s\n", name.c_str())) return false;
            // The comment comes from the frame's own console, whatever
            // console the page runs on.
            char comment[kCommentSize] = {};
            CMenuTree::readConsoleLine("Enter comment for file:\n", comment, sizeof comment);
            file.append("#" + std::string(comment) + "\n");
            file.flush();
        }
    }
    // Sends the data to both file and console. Prompts and the unknown-key message use io directly
    // and so stay out of the file.
    auto say = [&](const char* text) {
        if (file.isOpen()) file.append(text);
        return io->print(text);
    };
    for (;;) {
        if (!say("\n")) return false;
        for (uint32_t row = 0; row < kLongBlock / 4; ++row) {
            const uint32_t first = index + 4 * row;
            char text[96];
            int n = std::snprintf(text, sizeof text, "%08X  ", base + first);
            for (uint32_t r = 0; r < 4; ++r)
                n += std::snprintf(text + n, sizeof text - n, "%05X ", boardpages::readLong(base, first + r));
            std::snprintf(text + n, sizeof text - n, "\n");
            if (!say(text)) return false;
        }
        if (!say("\n")) return false;
        // Saved after each block, before waiting for a key, so leaving with X needs no further
        // write.
        file.flush();
        char key[kBlockLine] = {};
        if (!io->getChar(kBlockKeys, key, sizeof key)) return false;
        const char k = keyOf(key);
        if (k == 'N') {
            index += kLongBlock;
        } else if (k == 'P') {
            // Blocks are 16 registers: from index 0x18 P goes to 8, from 0x10 or below to 0.
            index = index <= kLongBlock ? 0 : index - kLongBlock;
        } else if (k == 'X') {
            io->print("\n");
            return true;
        } else if (!isSameKey(k)) {
            if (!io->print(kShowingSame)) return false;
        }
    }
}

// ---- menu callbacks ----

namespace boardpages {

namespace {
// The integer must have been made from a pointer of exactly this type, as reinterpret_cast does
// not adjust between CFPGA and CRegisterWindow.
const CRegisterWindow& windowOf(intptr_t argument) { return *reinterpret_cast<const CRegisterWindow*>(argument); }
const CFPGA& fpgaOf(intptr_t argument) { return *reinterpret_cast<const CFPGA*>(argument); }
// Narrowing restores the 32-bit address even where intptr_t is 32 bits wide and a base from
// 0x80000000 up was stored as a negative number.
uint32_t baseOf(intptr_t argument) { return static_cast<uint32_t>(argument); }
}  // namespace

bool peekAtBase(CConsoleIO* io, intptr_t base) { return peekMenu(io, baseOf(base)); }
bool pokeAtBase(CConsoleIO* io, intptr_t base) { return pokeMenu(io, baseOf(base)); }
bool blockPeekAtBase(CConsoleIO* io, intptr_t base) { return blockPeekMenu(io, baseOf(base)); }
bool peekWindow(CConsoleIO* io, intptr_t window) { return peekMenu(io, windowOf(window)); }
bool pokeWindow(CConsoleIO* io, intptr_t window) { return pokeMenu(io, windowOf(window)); }
bool blockPeekWindow(CConsoleIO* io, intptr_t window) { return blockPeekMenu(io, windowOf(window)); }
bool longPeek(CConsoleIO* io, intptr_t fpga) { return longPeekMenu(io, fpgaOf(fpga)); }
bool longPoke(CConsoleIO* io, intptr_t fpga) { return longPokeMenu(io, fpgaOf(fpga)); }
bool longBlockPeek(CConsoleIO* io, intptr_t fpga) { return blockPeekToFileMenu(io, fpgaOf(fpga)); }

}  // namespace boardpages
