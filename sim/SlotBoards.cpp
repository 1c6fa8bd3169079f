#include "sim/SlotBoards.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/SlotWindows.h"

namespace sim {

namespace {
bool valid(uint16_t slot) { return slot >= SlotBoards::kFirstSlot && slot <= SlotBoards::kLastSlot; }
uint16_t presentBit(uint16_t slot) { return static_cast<uint16_t>(1u << (slot - 2)); }
uint16_t powerBit(uint16_t slot) { return static_cast<uint16_t>(1u << (slot + 6)); }

bool parseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return *end == '\0' && value <= limit && text[0] != '-';
}
}  // namespace

void SlotBoards::setBits(uint16_t set, uint16_t clear) {
    uint16_t was = mStatus.load();
    while (!mStatus.compare_exchange_weak(was, static_cast<uint16_t>((was & ~clear) | set))) {
    }
}

// The identity word is in place before the present line shows the board.
void SlotBoards::plug(uint16_t slot, uint8_t id, uint8_t version, bool powered) {
    if (!valid(slot)) return;
    uint32_t last = SlotWindows::kBase + (slot - 1u) * SlotWindows::kSlotSize - 2;
    mWindows.poke(last - SlotWindows::kBase, static_cast<uint16_t>(id << 8 | version));
    setBits(powered ? powerBit(slot) : 0, static_cast<uint16_t>(presentBit(slot) | (powered ? 0 : powerBit(slot))));
}

void SlotBoards::unplug(uint16_t slot) {
    if (valid(slot)) setBits(presentBit(slot), powerBit(slot));
}

void SlotBoards::powerUp(uint16_t slot) {
    if (valid(slot)) setBits(powerBit(slot), 0);
}

void SlotBoards::powerLoss(uint16_t slot) {
    if (valid(slot)) setBits(0, powerBit(slot));
}

std::vector<SlotBoards::Entry> SlotBoards::parseDescription(const std::string& text) {
    static const char kLetters[] = "ABCDO";
    std::vector<Entry> entries;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        start = comma + 1;
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (item.empty()) continue;
        size_t eq = item.find('=');
        const char* letter = eq == 1 ? std::strchr(kLetters, item[0]) : nullptr;
        std::string identity = eq == std::string::npos ? "" : item.substr(eq + 1);
        size_t colon = identity.find(':');
        unsigned long id = 0, version = 0;
        bool good = letter && *letter && parseNumber(identity.substr(0, colon), 0xFF, id) &&
                    (colon == std::string::npos || parseNumber(identity.substr(colon + 1), 0xFF, version));
        if (!good) {
            std::fprintf(stderr, "sim_boards: malformed entry '%s' ignored\n", item.c_str());
            continue;
        }
        entries.push_back(
            {static_cast<uint16_t>(letter - kLetters + 2), static_cast<uint8_t>(id), static_cast<uint8_t>(version)});
    }
    return entries;
}

}  // namespace sim
