/*
 * Turns the setting's text into server entries and the entries into running servers.
 * parseDdrServers() cuts the text at commas, and parseEntry() checks one item field by field, so a
 * bad item does not stop the others. makeDdrServers() then builds the servers, whose lifetime the
 * caller holds through the returned pointers.
 */
#include "sim/DdrServers.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

// One digit at most, which the limit on the name's length relies on.
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxPage = 1000;
// A service name is at most 15 characters: NAME, "-" and the channel digit.
constexpr size_t kMaxName = 13;
// One less than the 60-byte field that CSimDdrServer::page() fills, so a clip name is not cut
// there.
constexpr size_t kMaxClip = 59;

// Keeps empty parts: "A||B" gives three, and an empty text gives one empty part. A trailing comma
// in the setting therefore counts as a malformed item.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool number(const std::string& text, uint32_t low, uint32_t high, uint32_t& value) {
    // Four digits cannot overflow the conversion, and the digit check keeps out the signs and
    // spaces that strtoul would accept.
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return value >= low && value <= high;
}

// May leave e half filled when it fails, so the caller must drop it then.
bool parseEntry(const std::string& item, DdrServerEntry& e) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    in_addr address{};
    if (inet_pton(AF_INET, item.substr(0, equals).c_str(), &address) != 1 || address.s_addr == 0) return false;
    e.ipv4 = address.s_addr;
    const std::vector<std::string> fields = split(item.substr(equals + 1), ':');
    if (fields.size() < 2 || fields.size() > 4) return false;
    e.name = fields[0];
    if (e.name.empty() || e.name.size() > kMaxName) return false;
    if (!number(fields[1], 1, kMaxChannels, e.channels)) return false;
    // An empty clip field is allowed, so that a page size can follow it: "NAME:2::5" has two
    // channels, no clips and pages of 5.
    if (fields.size() > 2 && !fields[2].empty()) {
        e.clips = split(fields[2], '|');
        for (const std::string& clip : e.clips)
            if (clip.empty() || clip.size() > kMaxClip) return false;
    }
    if (fields.size() > 3 && !number(fields[3], 0, kMaxPage, e.pageSize)) return false;
    return true;
}

}  // namespace

std::vector<DdrServerEntry> parseDdrServers(const std::string& text, std::vector<std::string>* bad) {
    std::vector<DdrServerEntry> entries;
    if (text.empty()) return entries;
    for (const std::string& item : split(text, ',')) {
        DdrServerEntry e;
        if (parseEntry(item, e))
            entries.push_back(std::move(e));
        else if (bad)
            bad->push_back(item);
    }
    return entries;
}

std::vector<std::unique_ptr<CSimDdrServer>> makeDdrServers(const std::vector<DdrServerEntry>& entries, bool echo) {
    std::vector<std::unique_ptr<CSimDdrServer>> servers;
    for (const DdrServerEntry& e : entries) {
        // Held by pointer because the kit knows the server by its address, which must not change
        // when the vector grows.
        std::unique_ptr<CSimDdrServer> server(new CSimDdrServer(e.ipv4));
        char dotted[INET_ADDRSTRLEN] = {};
        in_addr address{};
        address.s_addr = e.ipv4;
        inet_ntop(AF_INET, &address, dotted, sizeof dotted);
        // Nobody reads the log here, and it would grow for as long as the server runs.
        server->setRecording(false);
        if (echo) server->setEcho(std::string("sim_ddr_servers: ") + dotted + " ");
        for (uint32_t c = 1; c <= e.channels; ++c) {
            const std::string channel = e.name + "-" + std::to_string(c);
            server->addChannel(channel, 8, c);
            server->setClips(channel, e.clips, e.pageSize);
        }
        servers.push_back(std::move(server));
    }
    return servers;
}

}  // namespace sim
