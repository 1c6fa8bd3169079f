/*
 * Runs an FTP server inside the process: a listener thread accepts control connections and gives
 * each admitted client a thread with its own Session. That session reads one command line at a
 * time, looks the verb up in a table, checks the login level and runs the handler, which sends the
 * replies itself. Path arguments pass through resolvePath, which turns them into a name below the
 * configured root. A transfer needs PORT, PASV or EPSV first, and openData uses that setup up, so
 * the next transfer needs a new one. The threads share only the globals for configuration, run
 * state and session count; the rest of the state belongs to one session.
 */
#include "platform/sockets.h"

#include "platform/ftpserve.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/fileapi.h"
#include "platform/replacefile.h"
#include "platform/services.h"
#include "platform/win32.h"

namespace {

constexpr uint16_t kDefaultPort = platform::servicePort("ftp", "tcp");
static_assert(kDefaultPort != 0, "ftp is in the service table");
constexpr uint32_t kDefaultBufferSize = 4096;
constexpr uint32_t kMaxBufferSize = 1u << 20;
constexpr uint32_t kDefaultDataTimeout = 60;
constexpr uint32_t kDefaultIdleTimeout = 900;
constexpr const char* kDefaultServerName = "FTP Server";
constexpr size_t kMaxLine = 512;  // longer command lines are refused
constexpr int kMaxSessions = 16;
constexpr DWORD kFailedLoginDelayMs = 1000;  // slows password guessing

// Copied from the caller's struct in FtpStartServerEx before the listener thread begins. The
// session handlers read it directly, without a lock.
CFtpConfig gConfig;
std::atomic<bool> gRunning{false};
std::atomic<bool> gStopping{false};
// Starts as true so that the first start gets through. After that it is true only when no listener
// thread owns the listening socket, which is what FtpStopServer waits for.
std::atomic<bool> gListenerDone{true};
std::atomic<int> gSessions{0};
ws::SOCKET gListenSocket = ws::INVALID_SOCKET;

// ---- Paths ------------------------------------------------------------------

// FTP paths are "/"-rooted names under the root directory; the Windows form
// goes through the drive mapping, which keeps it inside drive C.
struct Path {
    std::string ftp;      // "/logs/log1.txt"
    std::string windows;  // "C:\logs\log1.txt"
};

// The result ends in a separator whatever the configuration holds, so resolvePath can append the
// first name directly: "C:\ftp" becomes "C:\ftp\", and an empty setting becomes "C:\".
std::string rootDirectory() {
    std::string root = gConfig.rootDirectory[0] ? gConfig.rootDirectory : "C:\\";
    if (root.back() != '\\' && root.back() != '/') root += '\\';
    return root;
}

// Builds both forms of a path from the working directory and a client argument, without asking
// whether it exists. With cwd "/logs" and argument "../a//b", the joined text is "/logs/../a//b",
// the names left are "a" and "b", and the FTP form is "/a/b". An empty argument yields the working
// directory itself. On false the contents of *out are not to be used, since the last checks run
// after it is filled.
bool resolvePath(const std::string& cwd, const std::string& argument, Path* out) {
    std::string joined = (!argument.empty() && (argument[0] == '/' || argument[0] == '\\')) ? argument
                                                                                             : cwd + "/" + argument;
    std::vector<std::string> names;
    size_t start = 0;
    // The last part ends at size(), which sets start to size() + 1 and stops the loop. A trailing
    // slash gives one more empty part, which is skipped.
    while (start <= joined.size()) {
        size_t end = joined.find_first_of("/\\", start);
        if (end == std::string::npos) end = joined.size();
        std::string name = joined.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // At the top there is nothing left to remove, so extra ".." parts are dropped and the
            // path cannot climb above the root.
            if (!names.empty()) names.pop_back();
            continue;
        }
        // Drive letters and control characters never name a place below the root.
        for (unsigned char c : name)
            if (c < 32 || c == ':') return false;
        names.push_back(name);
    }
    out->ftp.clear();
    out->windows = rootDirectory();
    for (size_t i = 0; i < names.size(); ++i) {
        out->ftp += "/" + names[i];
        // The root already ends in a separator, so one is added only from the second name on.
        out->windows += (i ? "\\" : "") + names[i];
    }
    if (out->ftp.empty()) out->ftp = "/";
    // Only the success of the mapping matters here; the host path itself is not used, because the
    // later file calls take the Windows form.
    std::string host;
    return out->windows.size() < platform::drive::kMaxPath && platform::drive::toHost(out->windows, &host);
}

DWORD attributesOf(const Path& p) { return GetFileAttributesA(p.windows.c_str()); }
bool isDirectory(const Path& p) {
    DWORD a = attributesOf(p);
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would make a missing
    // path look like a directory. A missing path is therefore neither a directory nor a file.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool isFile(const Path& p) {
    DWORD a = attributesOf(p);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Doubles each quote inside the name so that the client can find the closing one: /a"b is sent as
// "/a""b".
std::string quoted(const std::string& ftpPath) {
    std::string q;
    for (char c : ftpPath) q += c == '"' ? "\"\"" : std::string(1, c);
    return "\"" + q + "\"";
}

// ---- Sessions ---------------------------------------------------------------

class Session;
typedef void (Session::*Handler)(const std::string& argument);

// Rights: 0 before login; otherwise the least access level that may run it.
struct CommandRow {
    const char* name;
    // Commands open before login carry -1 in the table, which is below all values of mLevel (0 to
    // 3). The others carry the lowest level that may run them.
    int level;
    Handler handler;
};

// One control connection, living on the stack of sessionThread. It owns the control socket and any
// passive listening socket. Handlers run one after another on that thread, so the members need no
// lock.
class Session {
public:
    Session(ws::SOCKET control, const ws::sockaddr_in& peer) : mControl(control), mPeer(peer) {}
    ~Session() {
        closeData();
        ws::closesocket(mControl);
    }
    void serve();

    void user(const std::string& a);
    void pass(const std::string& a);
    void syst(const std::string&) { reply("215 UNIX Type: L8"); }
    void type(const std::string& a);
    void mode(const std::string& a) { reply(upper(a) == "S" ? "200 Mode set to S." : "504 Only stream mode."); }
    void stru(const std::string& a) { reply(upper(a) == "F" ? "200 Structure set to F." : "504 Only file structure."); }
    void pwd(const std::string&) { reply("257 %s is current directory.", quoted(mCwd).c_str()); }
    void cwd(const std::string& a);
    // Shares the checks and the reply of CWD. At "/" the ".." is dropped, so the command succeeds
    // and stays there.
    void cdup(const std::string&) { cwd(".."); }
    void pasv(const std::string&) { passive(false); }
    void epsv(const std::string&) { passive(true); }
    void port(const std::string& a);
    void list(const std::string& a) { listing(a, true); }
    void nlst(const std::string& a) { listing(a, false); }
    void retr(const std::string& a);
    // store() looks at the disposition only to tell OPEN_ALWAYS, which appends, from the rest; the
    // flag alone asks for a generated name.
    void stor(const std::string& a) { store(a, CREATE_ALWAYS, false); }
    void appe(const std::string& a) { store(a, OPEN_ALWAYS, false); }
    void stou(const std::string& a) { store(a, CREATE_NEW, true); }
    void dele(const std::string& a);
    void mkd(const std::string& a);
    void rmd(const std::string& a);
    void rnfr(const std::string& a);
    void rnto(const std::string& a);
    void size(const std::string& a);
    void noop(const std::string&) { reply("200 NOOP command successful."); }
    void quit(const std::string&) {
        reply("221 Goodbye.");
        // Only marks the end: the loop in serve() stops once this handler has returned, and the
        // destructor then closes the sockets.
        mQuit = true;
    }

private:
    void reply(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool readLine(std::string* line);
    static std::string upper(std::string s) {
        // toupper is undefined for negative values other than EOF, so bytes above 127 go through
        // unsigned char first.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    // Sends the error reply itself when it returns false, so a handler must then return without
    // replying, or the client would see two answers to one command.
    bool argumentPath(const std::string& a, Path* p) {
        if (a.empty()) {
            reply("501 Syntax error in parameters or arguments.");
            return false;
        }
        if (!resolvePath(mCwd, a, p)) {
            reply("550 %s: No such file or directory.", a.c_str());
            return false;
        }
        return true;
    }
    void passive(bool extended);
    ws::SOCKET openData();
    void closeData();
    bool sendAll(ws::SOCKET s, const char* data, size_t n);
    void listing(const std::string& a, bool details);
    void store(const std::string& a, DWORD disposition, bool unique);

    ws::SOCKET mControl;
    ws::sockaddr_in mPeer;
    // At most one of mPassive and mPortSet is in effect, because passive() and port() both call
    // closeData() before setting their own.
    ws::SOCKET mPassive = ws::INVALID_SOCKET;
    bool mPortSet = false;
    ws::sockaddr_in mPortAddress{};
    std::string mUser;
    // Set by USER and cleared by the next PASS, so each password attempt needs its own USER.
    bool mUserGiven = false;
    int mLevel = 0;
    // Kept in the normalised FTP form that resolvePath gives, never as the client typed it.
    std::string mCwd = "/";
    // Windows path from an accepted RNFR; empty means that no rename is pending.
    std::string mRenameFrom;
    bool mQuit = false;
    std::string mPending;  // received bytes after the last line
};

// Names must be in upper case, because serve() folds the client's verb before comparing. Level 1
// can browse and download, level 2 adds uploads and new directories, and level 3 adds appending,
// deleting and renaming.
const CommandRow kCommands[] = {
    {"USER", -1, &Session::user}, {"PASS", -1, &Session::pass}, {"QUIT", -1, &Session::quit},
    {"NOOP", -1, &Session::noop}, {"SYST", -1, &Session::syst}, {"TYPE", 1, &Session::type},
    {"MODE", 1, &Session::mode},  {"STRU", 1, &Session::stru},  {"PWD", 1, &Session::pwd},
    {"XPWD", 1, &Session::pwd},   {"CWD", 1, &Session::cwd},    {"XCWD", 1, &Session::cwd},
    {"CDUP", 1, &Session::cdup},  {"XCUP", 1, &Session::cdup},  {"PASV", 1, &Session::pasv},
    {"EPSV", 1, &Session::epsv},  {"PORT", 1, &Session::port},  {"LIST", 1, &Session::list},
    {"NLST", 1, &Session::nlst},  {"RETR", 1, &Session::retr},  {"SIZE", 1, &Session::size},
    {"STOR", 2, &Session::stor},  {"STOU", 2, &Session::stou},  {"MKD", 2, &Session::mkd},
    {"XMKD", 2, &Session::mkd},   {"APPE", 3, &Session::appe},  {"DELE", 3, &Session::dele},
    {"RMD", 3, &Session::rmd},    {"XRMD", 3, &Session::rmd},   {"RNFR", 3, &Session::rnfr},
    {"RNTO", 3, &Session::rnto},
};

void Session::reply(const char* format, ...) {
    char text[kMaxLine + 64];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text - 2, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length it wanted, which can exceed the buffer. The buffer has 512 + 64
    // = 576 bytes and the call may use 574, so at most 573 characters are really there; the line
    // end then brings the total to 575.
    size_t length = std::min(static_cast<size_t>(n), sizeof text - 3);
    // A reply never carries a line end of the client's into the stream.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
    text[length++] = '\r';
    text[length++] = '\n';
    // The result is dropped here, so a lost client does not end the session at this point; the
    // loop in serve() ends through readLine() or QUIT.
    sendAll(mControl, text, length);
}

// send may take only part of the data, so the loop goes on from where it stopped. The cap of 1 <<
// 30 keeps the length within an int. Zero bytes count as success, which lets an empty listing
// complete.
bool Session::sendAll(ws::SOCKET s, const char* data, size_t n) {
    while (n > 0) {
        int sent = ws::send(s, data, static_cast<int>(std::min<size_t>(n, 1u << 30)), 0);
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

// One command line without its line end; false when the client is gone or
// idle for too long.
bool Session::readLine(std::string* line) {
    // Remembers that the beginning of the current line has been thrown away. Without it the tail
    // of an overlong line would be taken for a command of its own.
    bool tooLong = false;
    for (;;) {
        // A full line may already be waiting from an earlier recv, so the buffer is searched
        // before blocking. Bytes after the line end stay in mPending, and commands sent in one
        // burst are served in order.
        size_t end = mPending.find('\n');
        if (end != std::string::npos) {
            *line = mPending.substr(0, end);
            mPending.erase(0, end + 1);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            if (!tooLong && line->size() <= kMaxLine) return true;
            reply("500 Command line too long.");
            tooLong = false;
            continue;
        }
        // No line end has come within the limit, so the bytes are dropped to keep mPending from
        // growing without bound. Since at most 1024 bytes are added to at most 512, it holds no
        // more than 1536. The refusal is sent once, when the line end arrives.
        if (mPending.size() > kMaxLine) {
            tooLong = true;
            mPending.clear();
        }
        char buffer[1024];
        int n = ws::recv(mControl, buffer, sizeof buffer, 0);
        // Zero means that the client closed the connection. A negative result with WSAETIMEDOUT
        // comes from the receive timeout set in serve(), and only then is there a point in telling
        // the client.
        if (n <= 0) {
            if (n < 0 && ws::WSAGetLastError() == ws::WSAETIMEDOUT) reply("550 client timed out");
            return false;
        }
        mPending.append(buffer, static_cast<size_t>(n));
    }
}

void Session::serve() {
    // Configured in seconds with 0 meaning the default, but the socket option takes milliseconds:
    // 900 becomes 900000.
    DWORD idle = (gConfig.idleTimeout ? gConfig.idleTimeout : kDefaultIdleTimeout) * 1000u;
    ws::setsockopt(mControl, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<const char*>(&idle), sizeof idle);
    reply("220 %s ready.", gConfig.serverName[0] ? gConfig.serverName : kDefaultServerName);
    std::string line;
    while (!mQuit && readLine(&line)) {
        // Only the first space separates, so names may contain spaces: "RETR a b.txt" gives the
        // verb RETR and the argument "a b.txt". Without a space the whole line is the verb.
        size_t space = line.find(' ');
        std::string verb = upper(line.substr(0, space));
        std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        const CommandRow* row = nullptr;
        for (const CommandRow& r : kCommands)
            if (verb == r.name) row = &r;
        // The order decides which refusal the client sees. DELE needs level 3: before login it
        // gets 530, for a user of level 1 it gets 550. An unknown verb gets 500 in either state.
        if (!row) {
            reply("500 '%.40s': command not understood.", verb.c_str());
        } else if (row->level > 0 && mLevel == 0) {
            reply("530 Please login with USER and PASS.");
        } else if (row->level > mLevel) {
            reply("550 Permission denied.");
        } else {
            (this->*row->handler)(argument);
        }
        if (verb == "PASS") {
            // The password goes no further than the user check.
            volatile char* p = &line[0];
            for (size_t i = 0; i < line.size(); ++i) p[i] = 0;
            for (size_t i = 0; i < argument.size(); ++i) argument[i] = 0;
        }
    }
}

void Session::user(const std::string& a) {
    mUser = a;
    mUserGiven = true;
    // A new USER ends the current login at once, even if no valid password follows.
    mLevel = 0;
    reply("331 Password required for %.64s.", a.c_str());
}

void Session::pass(const std::string& a) {
    if (!mUserGiven) {
        reply("503 Login with USER first.");
        return;
    }
    mUserGiven = false;
    // Without a check function nobody can log in, since the level stays 0. The client address is
    // handed over in network byte order, as the socket call delivered it.
    int level = gConfig.userCheck ? gConfig.userCheck(mUser.c_str(), a.c_str(), mPeer.sin_addr.s_addr) : 0;
    static const char* const kGranted[] = {"230 User logged in, access restricted.", "230 User logged in, proceed.",
                                           "230 SuperUser logged in, proceed."};
    // The range test also guards the index into kGranted, so a result outside 1 to 3 counts as a
    // refusal.
    if (level >= 1 && level <= 3) {
        mLevel = level;
        mCwd = "/";
        reply("%s", kGranted[level - 1]);
    } else {
        mLevel = 0;
        // Holds up only this client's thread; the listener and the other sessions go on.
        Sleep(kFailedLoginDelayMs);
        reply("530 Not logged in.");
    }
}

// Letter case does not matter, and "L 8" is confirmed as type I.
void Session::type(const std::string& a) {
    std::string t = upper(a);
    if (t == "A" || t == "A N" || t == "I" || t == "L 8")
        reply("200 Type set to %c.", t[0] == 'L' ? 'I' : t[0]);
    else
        reply("504 Type %.20s not supported.", a.c_str());
}

void Session::cwd(const std::string& a) {
    Path p;
    if (!argumentPath(a, &p)) return;
    if (!isDirectory(p)) {
        reply("550 %s: No such directory.", a.c_str());
        return;
    }
    mCwd = p.ftp;
    reply("250 CWD command successful.");
}

// Drops whatever PORT, PASV or EPSV prepared. A data connection that openData() has already
// returned is a separate socket and stays open. A second call finds nothing left to do.
void Session::closeData() {
    if (mPassive != ws::INVALID_SOCKET) ws::closesocket(mPassive);
    mPassive = ws::INVALID_SOCKET;
    mPortSet = false;
}

void Session::passive(bool extended) {
    closeData();
    mPassive = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ws::sockaddr_in local{};
    int length = sizeof local;
    // The address on which the client reached the server is also the one to listen on for data.
    // Port 0 below lets the system choose a free port.
    ws::getsockname(mControl, reinterpret_cast<ws::sockaddr*>(&local), &length);
    local.sin_port = 0;
    if (mPassive == ws::INVALID_SOCKET ||
        ws::bind(mPassive, reinterpret_cast<ws::sockaddr*>(&local), sizeof local) != 0 || ws::listen(mPassive, 1) != 0) {
        closeData();
        reply("425 Can't open passive connection.");
        return;
    }
    ws::sockaddr_in bound{};
    length = sizeof bound;
    // The chosen port is known only after bind, so the socket has to be asked for it.
    ws::getsockname(mPassive, reinterpret_cast<ws::sockaddr*>(&bound), &length);
    unsigned port = ws::ntohs(bound.sin_port);
    uint32_t address = ws::ntohl(local.sin_addr.s_addr);
    // The extended reply names only the port. The older form sends the address and port as single
    // bytes: port 50000 goes out as 195,80, because 195 * 256 + 80 = 50000.
    if (extended)
        reply("229 Entering Extended Passive Mode (|||%u|)", port);
    else
        reply("227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", address >> 24, (address >> 16) & 255,
              (address >> 8) & 255, address & 255, port >> 8, port & 255);
}

}  // namespace

// Reads the six numbers of a PORT command, four for the address and two for the port. The extra %c
// catches trailing text: with anything after the sixth number sscanf returns 7 instead of 6 and
// the text is refused. The address comes back in host byte order, and both outputs stay untouched
// on false.
bool FtpParsePortArgument(const char* text, uint32_t* address, unsigned* port) {
    unsigned v[6];
    char extra;
    if (text == nullptr ||
        std::sscanf(text, "%u,%u,%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &extra) != 6)
        return false;
    for (unsigned x : v)
        if (x > 255) return false;
    *address = (v[0] << 24) | (v[1] << 16) | (v[2] << 8) | v[3];
    *port = (v[4] << 8) | v[5];
    return true;
}

namespace {

void Session::port(const std::string& a) {
    // The earlier setup is gone even when this command is then refused, so a failed PORT leaves no
    // data connection prepared.
    closeData();
    uint32_t address = 0;
    unsigned port = 0;
    if (!FtpParsePortArgument(a.c_str(), &address, &port)) {
        reply("501 Syntax error in parameters or arguments.");
        return;
    }
    // Data connections go only back to the client itself, never elsewhere.
    if (ws::htonl(address) != mPeer.sin_addr.s_addr || port < 1024) {
        reply("500 Illegal PORT command.");
        return;
    }
    mPortAddress = ws::sockaddr_in{};
    mPortAddress.sin_family = ws::AF_INET;
    mPortAddress.sin_port = ws::htons(static_cast<ws::u_short>(port));
    mPortAddress.sin_addr.s_addr = ws::htonl(address);
    mPortSet = true;
    reply("200 PORT command successful.");
}

// Turns the prepared setup into a connected data socket, which the caller must close.
// INVALID_SOCKET covers every failure: nothing prepared, no connection in time, a wrong peer or a
// failed connect. The setup is used up in each case.
ws::SOCKET Session::openData() {
    DWORD timeout = (gConfig.dataTimeout ? gConfig.dataTimeout : kDefaultDataTimeout) * 1000u;
    ws::SOCKET s = ws::INVALID_SOCKET;
    if (mPassive != ws::INVALID_SOCKET) {
        ws::fd_set ready;
        ws::FD_ZERO(&ready);
        ws::FD_SET(mPassive, &ready);
        ws::timeval tv{static_cast<int32_t>(timeout / 1000), 0};
        // Waiting in select first puts a limit on the wait; accept alone would block for as long
        // as no client connects.
        if (ws::select(0, &ready, nullptr, nullptr, &tv) == 1) {
            ws::sockaddr_in peer{};
            int length = sizeof peer;
            s = ws::accept(mPassive, reinterpret_cast<ws::sockaddr*>(&peer), &length);
            // Only the control connection's own client may take the data.
            if (s != ws::INVALID_SOCKET && peer.sin_addr.s_addr != mPeer.sin_addr.s_addr) {
                // The attempt fails here rather than waiting for another connection, so the client
                // has to prepare a new one.
                ws::closesocket(s);
                s = ws::INVALID_SOCKET;
            }
        }
    } else if (mPortSet) {
        s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        if (s != ws::INVALID_SOCKET &&
            ws::connect(s, reinterpret_cast<ws::sockaddr*>(&mPortAddress), sizeof mPortAddress) != 0) {
            ws::closesocket(s);
            s = ws::INVALID_SOCKET;
        }
    }
    closeData();
    if (s != ws::INVALID_SOCKET) {
        // Both directions get a limit, so a client that stops reading or sending makes the
        // transfer fail instead of holding the thread.
        ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    return s;
}

void Session::listing(const std::string& a, bool details) {
    // ls-style options ("-la") that clients put before the path are ignored.
    std::string argument = a;
    // "-la /logs" leaves "/logs", while "-la" alone leaves an empty argument, which stands for the
    // working directory.
    while (!argument.empty() && argument[0] == '-') {
        size_t space = argument.find(' ');
        argument = space == std::string::npos ? "" : argument.substr(space + 1);
    }
    Path p;
    // Calls resolvePath directly because argumentPath would refuse the empty argument that is
    // allowed here.
    if (!resolvePath(mCwd, argument, &p) || attributesOf(p) == INVALID_FILE_ATTRIBUTES) {
        reply("550 %s: No such file or directory.", argument.c_str());
        return;
    }
    // Tested before the 150 reply, so a client that forgot the setup gets its answer without a
    // directory search.
    if (mPassive == ws::INVALID_SOCKET && !mPortSet) {
        reply("425 Use PORT or PASV first.");
        return;
    }
    // A directory is searched for its contents, "C:\logs" as "C:\logs\*.*"; the root already ends
    // in a backslash and gets none added. A file serves as its own pattern and gives a single row.
    std::string pattern = isDirectory(p) ? p.windows + (p.windows.back() == '\\' ? "*.*" : "\\*.*") : p.windows;
    std::string text;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!std::strcmp(found.cFileName, ".") || !std::strcmp(found.cFileName, "..")) continue;
            if (!details) {
                text += std::string(found.cFileName) + "\r\n";
                continue;
            }
            bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            uint64_t ticks = (uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
            // File times count units of 100 nanoseconds from 1601, so dividing by 10000000 gives
            // seconds, and the constant is the number of seconds from 1601 to 1970. A tick count
            // of 116444736000000000 therefore becomes 0. The date is shown in UTC.
            std::time_t when = static_cast<std::time_t>(ticks / 10000000u) - 11644473600LL;
            std::tm t{};
            gmtime_r(&when, &t);
            char date[32];
            std::strftime(date, sizeof date, "%b %d %H:%M", &t);
            char row[MAX_PATH + 96];
            std::snprintf(row, sizeof row, "%s 1 owner group %12llu %s %s\r\n", folder ? "drwxr-xr-x" : "-rw-r--r--",
                          static_cast<unsigned long long>((uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow),
                          date, found.cFileName);
            text += row;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // The text is complete by now, so the data connection is not held open during the search.
    // After this preliminary reply exactly one final reply follows: 226, 425 or 426.
    reply("150 Opening ASCII mode data connection for file list.");
    ws::SOCKET data = openData();
    if (data == ws::INVALID_SOCKET) {
        reply("425 Can't open data connection.");
        return;
    }
    bool ok = sendAll(data, text.data(), text.size());
    // In stream mode the closed connection tells the client that the data has ended, so it comes
    // before the final reply.
    ws::closesocket(data);
    reply(ok ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
}

void Session::retr(const std::string& a) {
    Path p;
    if (!argumentPath(a, &p)) return;
    // The file test comes first so that a directory gets the same 550 as a missing name.
    HANDLE file = isFile(p) ? CreateFileA(p.windows.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr)
                            : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        reply("550 %s: No such file.", a.c_str());
        return;
    }
    reply("150 Opening BINARY mode data connection for %s (%lu bytes).", a.c_str(),
          static_cast<unsigned long>(GetFileSize(file, nullptr)));
    ws::SOCKET data = openData();
    if (data == ws::INVALID_SOCKET) {
        CloseHandle(file);
        reply("425 Can't open data connection.");
        return;
    }
    // A setting of 0 gives 4096 bytes, and larger values are cut to 1 MiB: a configured 2097152
    // becomes 1048576.
    std::vector<char> buffer(gConfig.bufferSize ? std::min(gConfig.bufferSize, kMaxBufferSize) : kDefaultBufferSize);
    bool ok = true;
    for (DWORD n = 0; ok && ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0;)
        ok = sendAll(data, buffer.data(), n);
    CloseHandle(file);
    ws::closesocket(data);
    reply(ok ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
}

// Shared by STOR, APPE and STOU. The steps are: fix the target name, reserve it if it was
// generated, open the replacing file, connect, receive, then commit or abandon. Each way out after
// the reservation that does not end in a commit must delete the reserved file.
void Session::store(const std::string& a, DWORD disposition, bool unique) {
    Path p;
    if (unique) {
        // A fresh name in the current directory (or the one given).
        Path dir;
        // An empty Windows path marks that there is no directory to work in, which skips the
        // search and leads to the 550 below.
        if (!resolvePath(mCwd, a, &dir) || !isDirectory(dir)) dir.windows.clear();
        for (unsigned i = 0; !dir.windows.empty() && i < 100000; ++i) {
            char name[16];
            // The limit of 100000 keeps the number at five digits: 42 gives "FTP00042.TMP", 12
            // characters in a buffer of 16.
            std::snprintf(name, sizeof name, "FTP%05u.TMP", i);
            if (resolvePath(dir.ftp, name, &p) && attributesOf(p) == INVALID_FILE_ATTRIBUTES) break;
            // A name already in use must not remain in p, because an empty path after the loop is
            // the sign that no name was found.
            p = Path();
        }
        if (p.windows.empty()) {
            reply("550 Cannot make a unique file name.");
            return;
        }
    } else if (!argumentPath(a, &p)) {
        return;
    }
    // The upload goes to a temporary beside the target and replaces it only
    // once the last byte is in: a transfer cut off leaves the old file whole.
    // A unique name is taken by an empty file first, so that no other
    // upload picks it meanwhile.
    bool reserved = false;
    if (unique && !isDirectory(p)) {
        // CREATE_NEW fails if another session took the name after the search above, so two uploads
        // cannot both reserve it. The loser gets the 550 below.
        HANDLE mark = CreateFileA(p.windows.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        reserved = mark != INVALID_HANDLE_VALUE;
        if (reserved) CloseHandle(mark);
    }
    platform::CReplacingFile file;
    // The tests run from left to right, so the replacing file is opened only for a target that is
    // no directory and, for STOU, is reserved. The second argument is true for APPE alone.
    if (isDirectory(p) || (unique && !reserved) || !file.open(p.windows, disposition == OPEN_ALWAYS)) {
        if (reserved) DeleteFileA(p.windows.c_str());
        reply("550 %s: Cannot create the file.", unique ? p.ftp.c_str() : a.c_str());
        return;
    }
    if (unique)
        reply("150 FILE: %s", p.ftp.c_str());
    else
        reply("150 Opening BINARY mode data connection for %s.", a.c_str());
    ws::SOCKET data = openData();
    if (data == ws::INVALID_SOCKET) {
        file.abandon();
        if (reserved) DeleteFileA(p.windows.c_str());
        reply("425 Can't open data connection.");
        return;
    }
    std::vector<char> buffer(gConfig.bufferSize ? std::min(gConfig.bufferSize, kMaxBufferSize) : kDefaultBufferSize);
    bool ok = true;
    for (;;) {
        int n = ws::recv(data, buffer.data(), static_cast<int>(buffer.size()), 0);
        // An orderly close by the client is the normal end of an upload. Errors and timeouts
        // arrive as negative values and abandon it.
        if (n == 0) break;
        if (n < 0 || !file.write(buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ws::closesocket(data);
    // Success is reported only if commit() also succeeds. The comma expression abandons the file
    // and yields false.
    ok = ok ? file.commit() : (file.abandon(), false);
    if (!ok && reserved) DeleteFileA(p.windows.c_str());
    reply(ok ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
}

void Session::dele(const std::string& a) {
    Path p;
    if (!argumentPath(a, &p)) return;
    // The file test keeps DELE away from directories, which have RMD.
    if (isFile(p) && DeleteFileA(p.windows.c_str()))
        reply("250 DELE command successful.");
    else
        reply("550 %s: Cannot delete.", a.c_str());
}

void Session::mkd(const std::string& a) {
    Path p;
    if (!argumentPath(a, &p)) return;
    if (CreateDirectoryA(p.windows.c_str(), nullptr))
        reply("257 %s directory created.", quoted(p.ftp).c_str());
    else
        reply("550 %s: Cannot create the directory.", a.c_str());
}

void Session::rmd(const std::string& a) {
    Path p;
    if (!argumentPath(a, &p)) return;
    // The root itself cannot be removed, however the client spells it, because the test uses the
    // resolved name.
    if (p.ftp != "/" && RemoveDirectoryA(p.windows.c_str()))
        reply("250 RMD command successful.");
    else
        reply("550 %s: Cannot remove the directory.", a.c_str());
}

void Session::rnfr(const std::string& a) {
    Path p;
    // Cleared first, so a failed RNFR also cancels an earlier one that was still waiting.
    mRenameFrom.clear();
    if (!argumentPath(a, &p)) return;
    if (p.ftp == "/" || attributesOf(p) == INVALID_FILE_ATTRIBUTES) {
        reply("550 %s: No such file or directory.", a.c_str());
        return;
    }
    // Stored already resolved, so a CWD before RNTO does not change which file is meant.
    mRenameFrom = p.windows;
    reply("350 File exists, ready for destination name.");
}

void Session::rnto(const std::string& a) {
    if (mRenameFrom.empty()) {
        reply("503 Bad sequence of commands.");
        return;
    }
    std::string from = mRenameFrom;
    // Each RNFR allows one RNTO. Clearing before the argument is checked means that a failed
    // attempt must also begin again with RNFR.
    mRenameFrom.clear();
    Path p;
    if (!argumentPath(a, &p)) return;
    if (MoveFileA(from.c_str(), p.windows.c_str()))
        reply("250 RNTO command successful.");
    else
        reply("550 %s: Cannot rename.", a.c_str());
}

void Session::size(const std::string& a) {
    Path p;
    if (!argumentPath(a, &p)) return;
    HANDLE file = isFile(p) ? CreateFileA(p.windows.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr)
                            : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        reply("550 %s: No such file.", a.c_str());
        return;
    }
    // The size comes in two halves of 32 bits: high 1 and low 0 give 4294967296.
    DWORD high = 0, low = GetFileSize(file, &high);
    CloseHandle(file);
    reply("213 %llu", static_cast<unsigned long long>((uint64_t(high) << 32) | low));
}

// ---- Threads ----------------------------------------------------------------

struct SessionStart {
    ws::SOCKET socket;
    ws::sockaddr_in peer;
};

void sessionThread(void* arg) {
    SessionStart* start = static_cast<SessionStart*>(arg);
    {
        // The inner block makes the destructor close the sockets before the count goes down, so a
        // session holds its place until its connection is closed.
        Session session(start->socket, start->peer);
        // The constructor has copied both fields, and this thread has owned the block since it was
        // started.
        delete start;
        session.serve();
    }
    --gSessions;
}

// Accepts clients until a stop is asked for or select fails. Once running, this thread alone
// closes the listening socket and resets the run state.
void listenerThread(void*) {
    while (!gStopping.load()) {
        ws::fd_set ready;
        ws::FD_ZERO(&ready);
        ws::FD_SET(gListenSocket, &ready);
        // Waking every 200 ms lets the loop notice gStopping even when no client connects.
        ws::timeval tv{0, 200000};
        int n = ws::select(0, &ready, nullptr, nullptr, &tv);
        if (n < 0) break;
        if (n == 0) continue;
        SessionStart* start = new SessionStart{ws::INVALID_SOCKET, {}};
        int length = sizeof start->peer;
        start->socket = ws::accept(gListenSocket, reinterpret_cast<ws::sockaddr*>(&start->peer), &length);
        if (start->socket == ws::INVALID_SOCKET) {
            delete start;
            continue;
        }
        // Counting before testing makes check and claim one atomic step. With 16 sessions running,
        // the next client raises the count to 17, is told so and is taken off again.
        if (++gSessions > kMaxSessions) {
            static const char kBusy[] = "421 Too many connections; try again later.\r\n";
            ws::send(start->socket, kBusy, sizeof kBusy - 1, 0);
            ws::closesocket(start->socket);
            delete start;
            --gSessions;
            continue;
        }
        // A started thread owns the block and the socket. If none starts, both are still this
        // thread's to release, along with the place in the count.
        if (_beginthread(&sessionThread, 65536, start) == static_cast<uintptr_t>(-1)) {
            ws::closesocket(start->socket);
            delete start;
            --gSessions;
        }
    }
    ws::closesocket(gListenSocket);
    gListenSocket = ws::INVALID_SOCKET;
    ws::WSACleanup();  // the start's own WSAStartup
    // Copied before gListenerDone is set, because from then on a new start may overwrite gConfig.
    FtpEventFunction event = gConfig.eventFunction;
    // A start tests gListenerDone first, so it gets through only after both values are stored. The
    // event runs last, when the server already counts as stopped.
    gRunning.store(false);
    gListenerDone.store(true);
    if (event) event(1);
}

}  // namespace

int FtpStartServerEx(const CFtpConfig* config) {
    // The exchange comes last, so a call refused for the other reasons leaves gRunning alone, and
    // of several calls at once only one goes on. Returns 0 for each refusal or failure and 1 once
    // the listener thread has started.
    if (!config || !gListenerDone.load() || gRunning.exchange(true)) return 0;
    gConfig = *config;
    // The caller's arrays may lack a terminator, and both are later read as C strings.
    gConfig.rootDirectory[sizeof gConfig.rootDirectory - 1] = '\0';
    gConfig.serverName[sizeof gConfig.serverName - 1] = '\0';
    ws::WSADATA data;
    ws::SOCKET s = ws::INVALID_SOCKET;
    bool started = ws::WSAStartup(ws::MAKEWORD(1, 1), &data) == 0;
    bool ok = started;
    if (ok) s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(gConfig.port ? gConfig.port : kDefaultPort);
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
    BOOL reuse = TRUE;
    // Each step runs only if those before it succeeded. The cleanup below then undoes just what
    // was reached, using s and started.
    ok = ok && s != ws::INVALID_SOCKET &&
         ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) == 0 &&
         ws::bind(s, reinterpret_cast<ws::sockaddr*>(&address), sizeof address) == 0 && ws::listen(s, ws::SOMAXCONN) == 0;
    if (!ok) {
        if (s != ws::INVALID_SOCKET) ws::closesocket(s);
        if (started) ws::WSACleanup();
        gRunning.store(false);
        return 0;
    }
    gListenSocket = s;
    gStopping.store(false);
    // Must be stored before the thread begins: a listener that ended quickly would otherwise have
    // its true overwritten, and FtpStopServer would wait for ever.
    gListenerDone.store(false);
    if (_beginthread(&listenerThread, 65536, nullptr) == static_cast<uintptr_t>(-1)) {
        // With no listener thread to do the cleanup, everything has to be undone here.
        ws::closesocket(s);
        ws::WSACleanup();
        gListenSocket = ws::INVALID_SOCKET;
        gListenerDone.store(true);
        gRunning.store(false);
        return 0;
    }
    return 1;
}

// Waits for the listener thread alone, which can take a little over 200 ms if it has just entered
// its select; serve() does not look at gStopping. Without a running server it returns at once.
void FtpStopServer() {
    if (!gRunning.load()) return;
    gStopping.store(true);
    while (!gListenerDone.load()) Sleep(20);
}
