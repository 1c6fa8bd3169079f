// The program's simulated disk recorders, from the setting
// "sim_ddr_servers": "ADDRESS=NAME:CHANNELS[:CLIP|CLIP|...[:PAGE]],...".
// Each entry is one server at an IPv4 address with channels NAME-1 to
// NAME-CHANNELS (clip-server channels, instances 1 up), each holding the
// clips, served PAGE names a page (0 or none: one page). The servers
// register with the client kit and live for the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/DdrServer.h"

namespace sim {

struct DdrServerEntry {
    uint32_t ipv4 = 0;  // network order
    std::string name;
    uint32_t channels = 0;
    std::vector<std::string> clips;
    uint32_t pageSize = 0;
};

// The entries of a description; a malformed one goes to bad (when given)
// and is skipped.
std::vector<DdrServerEntry> parseDdrServers(const std::string& text, std::vector<std::string>* bad);

// A server of each entry, its channels announced. With echo, every
// request a server takes is printed as "sim_ddr_servers: ADDRESS NAME
// REQUEST" on standard output.
std::vector<std::unique_ptr<CSimDdrServer>> makeDdrServers(const std::vector<DdrServerEntry>& entries, bool echo);

}  // namespace sim
