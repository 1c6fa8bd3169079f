// Settings of the platform layer and of the simulated hardware.
//
// One plain file of "key = value" lines ('#' starts a comment), named by the
// environment variable FRAME_SETTINGS. Every key may also be given as the
// environment variable FRAME_<KEY> (upper case), which wins over the file.
// Values set in code (tests) win over both until reload().
// An unknown key or a bad value is reported by name on stderr and the
// default is used. Secret keys are never printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace settings {

enum class Kind { Text, Int, Bool, IPv4, Mac, Switches, Reference };

struct KeyDef {
    const char* key;
    const char* defaultValue;
    Kind kind;
    bool secret;
    const char* help;
};

// The table of every known key, in one place.
const std::vector<KeyDef>& keys();

// The effective value of a key: code, environment, file, default (in that
// order). An unknown key answers "".
std::string get(const std::string& key);
long getInt(const std::string& key);
bool getBool(const std::string& key);
// IPv4 in host byte order; 0 when unset.
uint32_t getIPv4(const std::string& key);
// Six bytes; false when the value is not a MAC address.
bool getMac(const std::string& key, uint8_t out[6]);
// Boot switches S1..S8 as bits 0..7.
uint8_t getSwitches(const std::string& key);

// Sets a value in code; answers false (and keeps the old value) when the
// key is unknown or the value is bad for its kind.
bool set(const std::string& key, const std::string& value);
// Forgets values set in code and reads the file and the environment again.
void reload();
// The value set in code for a key, if any; and forgetting it alone.
bool codeValue(const std::string& key, std::string* value);
void unset(const std::string& key);

// A count that changes with every value set or unset in code and every
// reload (not with the environment): what was derived from the values is
// still good while it reads the same.
unsigned long generation();

// Checks a value against a kind.
bool valid(Kind kind, const std::string& value);

// Video reference as the "reference" key gives it.
struct Reference {
    bool present;
    bool locked;
    uint8_t code;  // 5-bit reference code reported by the genlock block
};
Reference getReference();

}  // namespace settings
}  // namespace platform
