/*
 * Looks up named settings and turns their text into typed values. A value comes from the first
 * layer with a usable one: set in code, an environment variable, the settings file, then the
 * default in the key table. The getters share one lookup under one lock, which loads the file on
 * first use, and then parse the text they get. The same parsers check values before they are
 * accepted, so a getter of the matching kind finds text it can parse. A generation counter, raised
 * by code changes and reloads, tells holders of derived values when to derive them again.
 */
#include "platform/settings.h"

#include <arpa/inet.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {
namespace settings {

namespace {

// The tables live for the whole process, never destroyed: a thread still
// running while the process exits may read a setting.
const std::vector<KeyDef>& kKeys = *new std::vector<KeyDef>{
    {"drive_c", "var/c", Kind::Text, false, "host folder of drive C (relative to the working directory)"},
    {"eeprom_dir", "var/eeprom", Kind::Text, false,
     "host folder of the chassis EEPROM files, one per device (relative to the working directory)"},
    {"eeprom_erased", "0", Kind::Bool, false,
     "a new chip set (an empty eeprom_dir) starts erased rather than programmed as shipped"},
    {"port_offset", "0", Kind::Int, false, "added to every bind of a port below 1024"},
    {"bind_address", "127.0.0.1", Kind::IPv4, false, "address that a bind to INADDR_ANY uses"},
    {"broadcast_target", "127.0.0.1", Kind::IPv4, false, "where datagrams to 255.255.255.255 go"},
    {"address_map", "", Kind::Text, false, "destination map: 'a.b.c.d=w.x.y.z,...'; unmapped off-host destinations are unreachable"},
    {"router_port", "12345", Kind::Int, false, "TCP port of the router that router control connects to"},
    {"boot_switches", "", Kind::Switches, false, "boot switches that are on: 'S2,S7' or a hex mask"},
    {"ether0_present", "1", Kind::Bool, false, "the network device ether0 exists"},
    {"ether0_up", "1", Kind::Bool, false, "ether0 comes up"},
    {"ether0_ip", "127.0.0.1", Kind::IPv4, false, "address of ether0"},
    {"ether0_mask", "255.0.0.0", Kind::IPv4, false, "subnet mask of ether0"},
    {"ether0_gateway", "0.0.0.0", Kind::IPv4, false, "gateway of ether0"},
    {"ether0_mac", "00:10:b0:00:00:01", Kind::Mac, false, "MAC address of ether0"},
    {"reference", "locked 4", Kind::Reference, false, "video reference: 'absent', 'present N' or 'locked N' (N: 5-bit reference code)"},
    {"frame_idpm_channels", "0", Kind::Int, false, "internal DPM channels that the frame offers to the suites"},
    {"frame_chroma_keyers", "0", Kind::Int, false, "chroma keyers that the frame offers to the suites"},
    {"still_store_memory_blocks", "8", Kind::Int, false,
     "memory blocks of the image store that the two suites' still-store caches share (0 to 8)"},
    {"sim_frame", "large", Kind::Text, false, "simulated frame size: 'large' or 'small'"},
    {"sim_boards", "A=0x31:0,B=0x31:0,C=0x31:0,D=0x31:0,O=0x31:0", Kind::Text, false,
     "simulated boards in the processing slots, powered: 'S=ID:VERSION,...', S one of A B C D O"},
    {"uart_far_ends", "", Kind::Text, false,
     "far ends of the simulated UARTs: 'C=pty:PATH,C=tcp:PORT,C=telnet:PORT,...', C a serial channel 2 to 9 (TCP on bind_address)"},
    {"uart_paced", "1", Kind::Bool, false,
     "the simulated UARTs move each character in its frame time at the line's baud (0: at once)"},
    {"sim_ddr_servers", "", Kind::Text, false,
     "simulated disk recorders: 'ADDRESS=NAME:CHANNELS[:CLIP|CLIP...[:PAGE]],...', channels NAME-1 to NAME-CHANNELS (1 to 8)"},
    {"sim_ddr_trace", "0", Kind::Bool, false, "the simulated disk recorders print each request they take"},
    {"frame_memory_bytes", "536870912", Kind::Int, false, "installed memory that the control processor's memory probe finds, in bytes"},
    {"ftp_user", "", Kind::Text, false, "FTP account user name (none: every FTP login is refused)"},
    {"ftp_password", "", Kind::Text, true, "FTP account password (none: every FTP login is refused)"},
    {"ftp_level", "3", Kind::Int, false, "FTP account access level: 1 list and read, 2 also store and make folders, 3 also append, delete, remove folders and rename"},
    {"disk_free_bytes", "-1", Kind::Int, false, "free space that drive C reports; -1 asks the host"},
    {"http_max_body", "1048576", Kind::Int, false, "largest POSTed entity-body the HTTP server accepts, in bytes"},
    {"http_max_connections", "32", Kind::Int, false, "HTTP connections served at once; more are closed at once"},
    {"http_timeout", "60", Kind::Int, false, "seconds an HTTP client has to send its request, and each send waits"},
    {"ravelnet_drain_target", "0xFFFFFFFF", Kind::Int, false, "32-bit value that a Ravelnet NV drain command (item 65) must carry; the configuration tool sends 0xFFFFFFFF"},
    {"ravelnet_drain_timeout", "120", Kind::Int, false, "seconds a Ravelnet NV drain waits for the application to finish"},
    {"tftp_timeout_ms", "1000", Kind::Int, false, "milliseconds of silence after which a TFTP download sends its last packet again"},
    {"tftp_retries", "5", Kind::Int, false, "times a silent TFTP download sends its last packet again before it fails"},
    {"console_capture", "1", Kind::Bool, false, "the environment names the console capture routine, so that console output reaches the report log"},
    {"dma_wait_ms", "100", Kind::Int, false, "milliseconds a wait for a DMA transfer that never ends lasts before it is given up"},
    {"stop_timeout", "30", Kind::Int, false, "seconds an orderly stop may take before the program ends without the rest of it"},
    {"ravelnet_request_port", "18263", Kind::Int, false, "UDP port the Ravelnet client receives requests on"},
    {"ravelnet_reply_port", "18264", Kind::Int, false, "UDP port the Ravelnet client sends its answers and announcement to"},
    {"realtime_priorities", "0", Kind::Bool, false, "map thread priorities to real-time scheduling when allowed"},
    {"panel_connect_port_1", "5000", Kind::Int, false, "first UDP port pair (even port and the next) on which panels ask to connect"},
    {"panel_connect_port_2", "5002", Kind::Int, false, "second UDP port pair on which panels ask to connect"},
    {"panel_first_port", "5004", Kind::Int, false, "first even UDP port of the pairs handed to connected panels, one pair per request"},
    {"remote_aux_port", "6000", Kind::Int, false, "UDP port of the network remote aux panels: the frame listens on it and sends to it"},
    {"i2c_line_wait_us", "10", Kind::Int, false,
     "microseconds the CPU board's I2C master waits at each line step (0 to 1000; the simulated devices need none)"},
};

// Guards gLoaded, gFile, gCode and the cached reference in getReference(). It is not recursive, so
// code that holds it must call lookupLocked() and not get(), which would block on itself.
std::mutex gLock;
bool gLoaded = false;
// Holds only values that passed valid() in loadLocked(), which is why lookupLocked() returns them
// unchecked.
std::map<std::string, std::string>& gFile = *new std::map<std::string, std::string>();
// Values from set(). They win over the environment and the file until unset() or reload() removes
// them.
std::map<std::string, std::string>& gCode = *new std::map<std::string, std::string>();
// Raised by every change made in code or by a reload: what was derived from
// the values before is then derived again.
std::atomic<unsigned long> gGeneration{0};

const KeyDef* find(const std::string& key) {
    for (const KeyDef& k : kKeys)
        if (key == k.key) return &k;
    return nullptr;
}

// The cast to unsigned char matters because std::isspace is undefined for the negative values that
// a plain char above 0x7F can have.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The key 'ether0_ip' is read from FRAME_ETHER0_IP. FRAME_SETTINGS, which names the settings file,
// has the same form, so a key called 'settings' would collide with it.
std::string envName(const std::string& key) {
    std::string n = "FRAME_";
    for (char c : key) n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
}

// fileValue: the settings file's value, which a bad environment value falls
// back to; null when the default is used.
void report(const std::string& key, const std::string& value, const char* why,
            const std::string* fileValue = nullptr) {
    const KeyDef* d = find(key);
    const char* instead = fileValue ? "the file's value" : "the default";
    // For a secret key the message leaves out both the refused value and the value used instead.
    if (d && d->secret)
        std::fprintf(stderr, "settings: %s for '%s', using %s\n", why, key.c_str(), instead);
    else if (d)
        std::fprintf(stderr, "settings: %s for '%s': '%s', using %s '%s'\n", why, key.c_str(), value.c_str(),
                     instead, fileValue ? fileValue->c_str() : d->defaultValue);
    else
        std::fprintf(stderr, "settings: unknown key '%s' ignored\n", key.c_str());
}

// The caller holds gLock. The whole file layer is replaced, so a key removed from the file loses
// its old value at a reload. A bad line is reported and skipped, and the lines after it still
// count.
void loadLocked() {
    gFile.clear();
    // Set before the early returns, so that a file that is not named or cannot be read is not
    // tried again at each lookup, only at a reload.
    gLoaded = true;
    const char* path = std::getenv("FRAME_SETTINGS");
    if (!path || !*path) return;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "settings: cannot read '%s', using the defaults\n", path);
        return;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // The comment is cut before the line is split, so a value in the file cannot contain '#':
        // 'ftp_user = a#b' stores 'a'.
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "settings: %s:%d: no '=' in line, ignored\n", path, n);
            continue;
        }
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        const KeyDef* d = find(key);
        if (!d) {
            report(key, value, "unknown key");
            continue;
        }
        if (!valid(d->kind, value)) {
            report(key, value, "bad value");
            continue;
        }
        // A key given twice keeps its last valid value; a bad later line leaves the earlier one in
        // place.
        gFile[key] = value;
    }
}

// The caller holds gLock. The environment is read anew at each lookup, so a changed variable
// counts at once, without a reload and without a rise of the generation. An unknown key gives an
// empty string.
std::string lookupLocked(const std::string& key) {
    if (!gLoaded) loadLocked();
    const KeyDef* d = find(key);
    if (!d) return "";
    auto c = gCode.find(key);
    if (c != gCode.end()) return c->second;
    // Looked up before the environment is judged, because the report of a bad variable names what
    // replaces it. An empty variable is a value too: it overrides the file for a Text or Switches
    // key and is refused for an Int.
    auto f = gFile.find(key);
    if (const char* e = std::getenv(envName(key).c_str())) {
        std::string v = trim(e);
        if (valid(d->kind, v)) return v;
        report(key, v, "bad value in the environment", f != gFile.end() ? &f->second : nullptr);
    }
    if (f != gFile.end()) return f->second;
    return d->defaultValue;
}

// Base 0 lets strtol follow the prefix: '16', '0x10' and '020' all give 16. The whole string must
// be consumed, so '5000x' fails. The empty string is refused first because it would pass the end
// test as 0.
bool parseInt(const std::string& s, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0') return false;
    if (out) *out = v;
    return true;
}

bool parseMac(const std::string& s, uint8_t out[6]) {
    unsigned b[6];
    char tail;
    // The trailing %c catches text after the sixth group: '00:10:b0:00:00:01' converts six items,
    // the same with an 'x' behind it seven. The bytes go through b so that out is written only on
    // success.
    if (std::sscanf(s.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(b[i]);
    return true;
}

// S1 is bit 0 and S8 is bit 7, so 'S2,S7' gives 0x02 | 0x40 = 0x42, the same as the text '0x42'.
// Commas, blanks or both may separate the names. Empty text means all off. out may be null when
// only the check is wanted.
bool parseSwitches(const std::string& s, uint8_t* out) {
    uint8_t mask = 0;
    std::string t = trim(s);
    if (t.empty()) {
        if (out) *out = 0;
        return true;
    }
    long v;
    // Text that starts with a digit but is not one whole number, such as '3,S2', falls through to
    // the name parser, which refuses it.
    if (std::isdigit(static_cast<unsigned char>(t[0])) && parseInt(t, &v)) {
        if (v < 0 || v > 255) return false;
        if (out) *out = static_cast<uint8_t>(v);
        return true;
    }
    std::string tok;
    std::stringstream ss(t);
    while (std::getline(ss, tok, ',')) {
        std::stringstream ws(tok);
        std::string w;
        while (ws >> w) {
            if (w.size() != 2 || (w[0] != 'S' && w[0] != 's') || w[1] < '1' || w[1] > '8') return false;
            mask |= static_cast<uint8_t>(1u << (w[1] - '1'));
        }
    }
    if (out) *out = mask;
    return true;
}

// Reads words split by blanks: 'locked 4' gives present, locked and code 4, while 'present 31'
// gives code 31 without the lock. A missing number, a code of 32 or more and a word left over all
// fail, and *out is then not written.
bool parseReference(const std::string& s, Reference* out) {
    std::stringstream ss(s);
    std::string word;
    ss >> word;
    Reference r{false, false, 0};
    if (word == "absent") {
        std::string extra;
        if (ss >> extra) return false;
    } else if (word == "present" || word == "locked") {
        long code;
        std::string num, extra;
        if (!(ss >> num) || !parseInt(num, &code) || code < 0 || code > 31 || (ss >> extra)) return false;
        r.present = true;
        r.locked = word == "locked";
        r.code = static_cast<uint8_t>(code);
    } else {
        return false;
    }
    if (out) *out = r;
    return true;
}

}  // namespace

const std::vector<KeyDef>& keys() { return kKeys; }

// The gate for values from set(), the file and the environment. It runs the parsers that the
// getters use, so a change to a parser changes both what is accepted and what is read.
bool valid(Kind kind, const std::string& value) {
    switch (kind) {
        // Code that reads the value through c_str() would stop at an embedded NUL.
        case Kind::Text: return value.find('\0') == std::string::npos;
        case Kind::Int: return parseInt(value, nullptr);
        case Kind::Bool:
            // Case matters, so 'True' is refused. getBool() lists the four true words again; a new
            // one has to be added in both places.
            return value == "0" || value == "1" || value == "true" || value == "false" || value == "on" ||
                   value == "off" || value == "yes" || value == "no";
        case Kind::IPv4: {
            in_addr a;
            // inet_pton takes only the full four-part form, so '127.1' is refused.
            return inet_pton(AF_INET, value.c_str(), &a) == 1;
        }
        case Kind::Mac: {
            uint8_t m[6];
            return parseMac(value, m);
        }
        case Kind::Switches: return parseSwitches(value, nullptr);
        case Kind::Reference: return parseReference(value, nullptr);
    }
    return false;
}

std::string get(const std::string& key) {
    std::lock_guard<std::mutex> g(gLock);
    return lookupLocked(key);
}

long getInt(const std::string& key) {
    long v = 0;
    // For an unknown key the text is empty, the parse fails and v stays 0.
    parseInt(get(key), &v);
    return v;
}

bool getBool(const std::string& key) {
    std::string v = get(key);
    return v == "1" || v == "true" || v == "on" || v == "yes";
}

uint32_t getIPv4(const std::string& key) {
    in_addr a;
    if (inet_pton(AF_INET, get(key).c_str(), &a) != 1) return 0;
    return ntohl(a.s_addr);
}

bool getMac(const std::string& key, uint8_t out[6]) { return parseMac(get(key), out); }

uint8_t getSwitches(const std::string& key) {
    uint8_t m = 0;
    parseSwitches(get(key), &m);
    return m;
}

Reference getReference() {
    // The simulated genlock asks at every register read. The value is
    // derived again only when the settings changed in code or the
    // environment's value is another; the file is read only at a reload.
    static const std::string& sEnvName = *new std::string(envName("reference"));
    static Reference sParsed{false, false, 0};
    static unsigned long sGeneration = 0;
    static bool sHaveParsed = false;
    // Keeps an unset variable apart from one set to an empty string, which sEnv alone could not.
    static bool sHadEnv = false;
    static std::string& sEnv = *new std::string();
    std::lock_guard<std::mutex> g(gLock);
    const char* env = std::getenv(sEnvName.c_str());
    // A hit costs one getenv and a compare. It also keeps a bad variable from being reported at
    // each register read, since its text is remembered together with the fallback that was parsed
    // in its place.
    if (sHaveParsed && gLoaded && sGeneration == gGeneration.load() && (env ? sHadEnv && sEnv == env : !sHadEnv))
        return sParsed;
    Reference r{false, false, 0};
    parseReference(lookupLocked("reference"), &r);
    sParsed = r;
    sGeneration = gGeneration.load();
    sHadEnv = env != nullptr;
    sEnv = env ? env : "";
    sHaveParsed = true;
    return sParsed;
}

// Read without gLock. A caller should take the number before the values: a change in between then
// makes it derive once more, instead of keeping old values under the new number.
unsigned long generation() { return gGeneration.load(std::memory_order_acquire); }

bool set(const std::string& key, const std::string& value) {
    const KeyDef* d = find(key);
    // The check reads only the key table, which does not change, so it needs no lock. After a
    // refusal the earlier value stays in force.
    if (!d || !valid(d->kind, value)) {
        report(key, value, d ? "bad value" : "unknown key");
        return false;
    }
    std::lock_guard<std::mutex> g(gLock);
    gCode[key] = value;
    ++gGeneration;
    return true;
}

// Looks at the code layer only, not at the value in effect. value may be null to ask just whether
// one is set, and it is left alone when none is.
bool codeValue(const std::string& key, std::string* value) {
    std::lock_guard<std::mutex> g(gLock);
    auto it = gCode.find(key);
    if (it == gCode.end()) return false;
    if (value) *value = it->second;
    return true;
}

void unset(const std::string& key) {
    std::lock_guard<std::mutex> g(gLock);
    gCode.erase(key);
    ++gGeneration;
}

void reload() {
    std::lock_guard<std::mutex> g(gLock);
    gCode.clear();
    // Raised before the file is read, but under the lock: a thread that sees the new number and
    // asks for a value waits until the load is done.
    ++gGeneration;
    loadLocked();
}

}  // namespace settings
}  // namespace platform
