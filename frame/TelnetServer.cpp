#include "frame/TelnetServer.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/runtime/MenuTree.h"
#include "platform/crt.h"
#include "platform/fileapi.h"

namespace {

constexpr int kTelnetPriority = -14;
constexpr unsigned char kIAC = 255;
constexpr unsigned char kWILL = 251;
constexpr unsigned char kWONT = 252;
constexpr unsigned char kDO = 253;
constexpr unsigned char kDONT = 254;
constexpr unsigned char kOptionEcho = 1;
constexpr unsigned char kOptionSuppressGoAhead = 3;
constexpr size_t kSendBufferSize = 512;

void local(const char* format, ...) __attribute__((format(printf, 1, 2)));
void local(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool sendBytes(ws::SOCKET s, const char* data, size_t length) {
    while (length > 0) {
        int n = ws::send(s, data, static_cast<int>(length), 0);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Every text of the commands; a failed send is reported and the command goes on.
void sendFormat(ws::SOCKET s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sendFormat(ws::SOCKET s, const char* format, ...) {
    char buffer[kSendBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    size_t length = std::min(static_cast<size_t>(n), sizeof buffer - 1);
    if (!sendBytes(s, buffer, length)) local("CTelnet::WriteClient(): Telnet send() error\n");
}

bool sendOption(ws::SOCKET s, unsigned char command, unsigned char option) {
    const char bytes[3] = {static_cast<char>(kIAC), static_cast<char>(command), static_cast<char>(option)};
    return sendBytes(s, bytes, command >= 250 && command <= 254 ? 3 : 2);
}

std::string dotted(uint32_t networkAddress) {
    ws::in_addr a{};
    a.s_addr = networkAddress;
    char text[25];
    std::snprintf(text, sizeof text, "%s", ws::inet_ntoa(a));
    return text;
}

void trim(char* line) {
    size_t start = 0, end = std::strlen(line);
    while (start < end && static_cast<unsigned char>(line[start]) <= 32) ++start;
    while (end > start && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
    std::memmove(line, line + start, end - start);
    line[end - start] = '\0';
}

bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

bool equalsNoCase(const char* a, const char* b) { return std::strlen(a) == std::strlen(b) && startsWithNoCase(a, b); }

bool isAbsolute(const char* path) {
    return (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') || path[0] == '\\';
}

// A path of the commands made absolute against the session directory.
std::string absolute(const char* directory, const char* path) {
    if (isAbsolute(path)) return path;
    std::string base = directory;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    return base + "\\" + path;
}

bool isDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// FILETIME (UTC, as stored) to the calendar fields of the listing.
void calendar(const FILETIME& t, int* year, int* month, int* day, int* hour, int* minute) {
    uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    int64_t seconds = static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    *hour = static_cast<int>(rest / 3600);
    *minute = static_cast<int>(rest % 3600 / 60);
    // Days since 1970-01-01 to the civil date.
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// What a byte after IAC does; the commands 250 to 254 carry an option byte.
enum class OptionAction { Ignore, Report, AreYouThere, EraseCharacter, RefuseWill, ReportOption, AnswerDo };
struct OptionRow {
    unsigned char first, last;
    OptionAction action;
};
const OptionRow kOptionTable[] = {
    {240, 245, OptionAction::Report},         {246, 246, OptionAction::AreYouThere},
    {247, 247, OptionAction::EraseCharacter}, {248, 250, OptionAction::Report},
    {kWILL, kWILL, OptionAction::RefuseWill}, {kWONT, kWONT, OptionAction::ReportOption},
    {kDO, kDO, OptionAction::AnswerDo},       {kDONT, kDONT, OptionAction::ReportOption},
};

OptionAction optionAction(unsigned char command) {
    for (const OptionRow& row : kOptionTable)
        if (command >= row.first && command <= row.last) return row.action;
    return OptionAction::Ignore;
}

}  // namespace

// ---- CTelnetSession ----------------------------------------------------------

CTelnetSession::CTelnetSession(CTelnetServer* server)
    : CThread("Telnet Server", kTelnetPriority, 0, kThreadStackSize), mServer(server) {
    std::string current = platform::drive::currentDirectory();
    if (current.empty() || current.size() >= sizeof mStartupDirectory) current = "C:\\";
    std::snprintf(mStartupDirectory, sizeof mStartupDirectory, "%s", current.c_str());
    std::snprintf(mSessionDirectory, sizeof mSessionDirectory, "%s", mStartupDirectory);
}

CTelnetSession::~CTelnetSession() { killAndWait(); }

void CTelnetSession::startConnection(ws::SOCKET socket) {
    mClientSocket = socket;
    local("Running telnet connection\r\n");
    sendOption(socket, kWILL, kOptionEcho);
    sendFormat(socket, "\r\nWelcome to the Solvane switcher family console...\r\n");
    std::snprintf(mSessionDirectory, sizeof mSessionDirectory, "%s", mStartupDirectory);
    mActive.store(true);
}

void CTelnetSession::closeConnection() {
    mActive.store(false);
    ws::SOCKET s = mClientSocket;
    mClientSocket = ws::INVALID_SOCKET;
    mServer->mConnectedSocket.store(ws::INVALID_SOCKET);
    ws::closesocket(s);
    local("Telnet connection closed\n");
}

void CTelnetSession::run() {
    bool firstPass = true;
    char line[kLineSize];
    for (;;) {
        if (!mActive.load()) {
            firstPass = true;
            Sleep(500);
            continue;
        }
        bool keep = true;
        if (firstPass) {
            firstPass = false;
            std::strcpy(line, "HELP");
            keep = mServer->dispatch(mClientSocket, mSessionDirectory, line);
        }
        if (keep) {
            sendFormat(mClientSocket, "%s>", mSessionDirectory);
            keep = readLine(line, sizeof line);
        }
        if (keep) {
            sendFormat(mClientSocket, "\r\n");
            keep = runLine(line);
        }
        if (!keep) {
            closeConnection();
            // The next client gets the command list, also when it connects
            // before this thread looks again.
            firstPass = true;
        }
        Sleep(500);
    }
}

bool CTelnetSession::runLine(char* line) {
    trim(line);
    if (line[0] == '\0') return true;
    for (char* p = line; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return mServer->dispatch(mClientSocket, mSessionDirectory, line);
}

bool CTelnetSession::readLine(char* buffer, size_t size, bool echo) {
    size_t length = 0;
    buffer[0] = '\0';
    ws::SOCKET s = mClientSocket;
    auto next = [s](unsigned char* c) { return ws::recv(s, reinterpret_cast<char*>(c), 1, 0) == 1; };
    auto erase = [&]() {
        if (length == 0) return;
        --length;
        const char bs = 8;
        if (echo) sendBytes(s, &bs, 1);
    };
    for (;;) {
        unsigned char c;
        if (!next(&c)) {
            buffer[0] = '\0';
            return false;
        }
        if (c == kIAC) {
            unsigned char command, option = 0;
            if (!next(&command)) {
                buffer[0] = '\0';
                return false;
            }
            if (command >= 250 && command <= 254 && !next(&option)) {
                buffer[0] = '\0';
                return false;
            }
            switch (optionAction(command)) {
                case OptionAction::Report:
                    local("Received Client CMD: %02x - Ignored\n", command);
                    break;
                case OptionAction::AreYouThere:
                    sendFormat(s, "\r\n[Yes]\r\n");
                    break;
                case OptionAction::EraseCharacter:
                    erase();
                    break;
                case OptionAction::RefuseWill:
                    local("Received Client CMD: %02x (Option %02x) - NAK\n", command, option);
                    sendOption(s, kDONT, option);
                    break;
                case OptionAction::ReportOption:
                    local("Received Client CMD: %02x (Option %02x) - Ignored\n", command, option);
                    break;
                case OptionAction::AnswerDo:
                    if (option == kOptionEcho) {
                        sendOption(s, kWILL, option);
                    } else if (option == kOptionSuppressGoAhead) {
                        local("ACKd Supress Go-Ahead request.\n");
                        sendOption(s, kWILL, option);
                    } else {
                        local("Received Client CMD: %02x (Option %02x) - NAK\n", command, option);
                        sendOption(s, kWONT, option);
                    }
                    break;
                case OptionAction::Ignore:
                    break;
            }
            continue;
        }
        if (c == 13) {
            buffer[length] = '\0';
            return true;
        }
        if (c == 8 || c == 127) {
            erase();
        } else if (c >= 32 && c <= 126 && length + 1 < size) {
            buffer[length++] = static_cast<char>(c);
            if (echo) sendBytes(s, reinterpret_cast<const char*>(&c), 1);
        }
    }
}

// ---- CTelnetServer -----------------------------------------------------------

const CTelnetServer::CommandRow CTelnetServer::kCommands[5] = {
    {"DIR", &CTelnetServer::directoryListing, "Show directory   : dir  [path][file]"},
    {"CD", &CTelnetServer::changeDirectory, "Change directory : cd   [path]"},
    {"TYPE", &CTelnetServer::displayFile, "Display file     : type [path][file]"},
    {"DBG", &CTelnetServer::consoleMenu, "Switcher hardware debug and trace"},
    {"HELP", &CTelnetServer::commandList, "This menu"},
};

CTelnetServer::CTelnetServer() : CThread("Telnet server thread", kTelnetPriority, 0, kThreadStackSize) {
    InitializeCriticalSection(&mDirectoryLock);
    mConnectedSocket.store(ws::INVALID_SOCKET);
    mSession = new CTelnetSession(this);
    mSession->start();
}

CTelnetServer::~CTelnetServer() {
    killAndWait();
    delete mSession;
    if (mListenSocket != ws::INVALID_SOCKET) ws::closesocket(mListenSocket);
    DeleteCriticalSection(&mDirectoryLock);
}

bool CTelnetServer::initialize() {
    local("Starting Telnet thread...\n");
    ws::WSADATA data;
    if (ws::WSAStartup(ws::MAKEWORD(1, 1), &data) != 0) {
        local("Can't initialize WinSock interface\n");
        return false;
    }
    if (data.wVersion != ws::MAKEWORD(1, 1)) {
        local("WinSock 1.1 not supported\n");
        return false;
    }
    mListenSocket = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (mListenSocket == ws::INVALID_SOCKET) {
        local("Can't create socket\n");
        return false;
    }
    ws::u_short port;
    if (ws::servent* service = ws::getservbyname("telnet", "tcp")) {
        port = service->s_port;
    } else {
        local("Error %d getting telnet port\n", ws::WSAGetLastError());
        local("Using well-known port %d\n", 23);
        port = ws::htons(23);
    }
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = port;
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
    if (ws::bind(mListenSocket, reinterpret_cast<ws::sockaddr*>(&address), sizeof address) != 0) {
        local("Error %d binding to telnet port\n", ws::WSAGetLastError());
        return false;
    }
    if (ws::listen(mListenSocket, ws::SOMAXCONN) != 0) {
        local("Error %d listening on telnet port\n", ws::WSAGetLastError());
        return false;
    }
    int length = sizeof address;
    if (ws::getsockname(mListenSocket, reinterpret_cast<ws::sockaddr*>(&address), &length) == 0)
        mPort = ws::ntohs(address.sin_port);
    return true;
}

void CTelnetServer::run() {
    local("Ready for a telnet client to connect\n");
    for (;;) {
        ws::sockaddr_in peer{};
        int length = sizeof peer;
        ws::SOCKET s = ws::accept(mListenSocket, reinterpret_cast<ws::sockaddr*>(&peer), &length);
        if (s == ws::INVALID_SOCKET) {
            local("Error %d accepting telnet connection\n", ws::WSAGetLastError());
            Sleep(10);  // a dead listener must not spin
            continue;
        }
        std::string newAddress = dotted(peer.sin_addr.s_addr);
        local("Telnet connection requested on Socket %d from %s\n", static_cast<int>(s), newAddress.c_str());
        if (mConnectedSocket.load() != ws::INVALID_SOCKET) {
            std::string connected = dotted(mClientAddress);
            sendFormat(s, "Telnet already connected to %s.\r\nDeclining new telnet request from %s\r\n",
                       connected.c_str(), newAddress.c_str());
            local("Telnet already connected to %s.\nnDeclining new telnet request from%s\n", connected.c_str(),
                  newAddress.c_str());
            Sleep(1000);
            ws::closesocket(s);
            continue;
        }
        mClientAddress = peer.sin_addr.s_addr;
        mConnectedSocket.store(s);
        mSession->startConnection(s);
    }
}

bool CTelnetServer::dispatch(ws::SOCKET socket, char* directory, const char* line) {
    if (equalsNoCase(line, "EXIT")) return false;
    for (const CommandRow& row : kCommands) {
        size_t n = std::strlen(row.name);
        if (!startsWithNoCase(line, row.name)) continue;
        char argument[CTelnetSession::kLineSize];
        std::snprintf(argument, sizeof argument, "%s", line + n);
        trim(argument);
        return (this->*row.operation)(socket, directory, argument);
    }
    if (std::isalpha(static_cast<unsigned char>(line[0])) && line[1] == ':' && line[2] == '\0') {
        const char root[4] = {line[0], ':', '\\', '\0'};
        return changeDirectory(socket, directory, root);
    }
    sendFormat(socket, "\r\nUnknown console command '%s'\r\n", line);
    return true;
}

bool CTelnetServer::directoryListing(ws::SOCKET socket, char* directory, const char* argument) {
    std::string pattern = argument[0] ? argument : "*.*";
    if (pattern.back() == ':') pattern += "\\*.*";
    pattern = absolute(directory, pattern.c_str());
    if (pattern.find_first_of("*?") == std::string::npos && isDirectory(pattern))
        pattern += pattern.back() == '\\' ? "*.*" : "\\*.*";

    sendFormat(socket, "\r\n Volume in drive %c has no label.", directory[0]);
    sendFormat(socket, "\r\n Volume Serial Number is N/A");
    sendFormat(socket, "\r\n");
    sendFormat(socket, "\r\n Directory of %s\r\n\r\n", pattern.c_str());

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        sendFormat(socket, "File Not Found\r\n");
        return false;
    }
    long count = 0, total = 0;
    do {
        bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        char size[16];
        if (folder)
            std::snprintf(size, sizeof size, "<DIR>");
        else
            std::snprintf(size, sizeof size, "%ld", static_cast<long>(found.nFileSizeLow));
        char nameField[MAX_PATH + 1], sizeField[24];
        std::snprintf(nameField, sizeof nameField, "%-20s", found.cFileName);
        std::snprintf(sizeField, sizeof sizeField, "%-10s", size);
        int year, month, day, hour, minute;
        calendar(found.ftLastWriteTime, &year, &month, &day, &hour, &minute);
        sendFormat(socket, "%s %s %02d/%02d/%02d  %02d:%02d\r\n", nameField, sizeField, month, day, year, hour,
                   minute);
        ++count;
        total += static_cast<long>(found.nFileSizeLow);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    sendFormat(socket, "              %ld File(s)     %ld bytes\r\n\r\n", count, total);
    return true;
}

bool CTelnetServer::changeDirectory(ws::SOCKET socket, char* directory, const char* argument) {
    EnterCriticalSection(&mDirectoryLock);
    std::string full;
    bool ok = platform::drive::fullPath(absolute(directory, argument), &full) && isDirectory(full) &&
              full.size() < platform::drive::kMaxPath;
    if (ok) std::snprintf(directory, platform::drive::kMaxPath, "%s", full.c_str());
    LeaveCriticalSection(&mDirectoryLock);
    if (!ok) {
        sendFormat(socket, "\r\nThe system cannot find the path specified.\r\n\r\n");
        return false;
    }
    sendFormat(socket, "\r\n");
    return true;
}

bool CTelnetServer::displayFile(ws::SOCKET socket, char* directory, const char* argument) {
    EnterCriticalSection(&mDirectoryLock);
    std::string full;
    std::FILE* file = nullptr;
    if (platform::drive::fullPath(absolute(directory, argument), &full) && full.size() < platform::drive::kMaxPath &&
        !isDirectory(full))
        file = crt::fopen(full.c_str(), "rb");
    LeaveCriticalSection(&mDirectoryLock);
    if (!file) {
        sendFormat(socket, "\r\nThe system cannot find the file specified.\r\n\r\n");
        return true;
    }
    sendFormat(socket, "\r\n");
    char chunk[kSendBufferSize];
    size_t used = 0;
    bool failed = false;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (!(c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127))) break;
        chunk[used++] = static_cast<char>(c);
        if (used == sizeof chunk) {
            failed = failed || !sendBytes(socket, chunk, used);
            used = 0;
        }
    }
    if (used) failed = failed || !sendBytes(socket, chunk, used);
    std::fclose(file);
    if (failed) local("CTelnet::WriteClient(): Telnet send() error\n");
    sendFormat(socket, "\r\n");
    return true;
}

bool CTelnetServer::consoleMenu(ws::SOCKET, char*, const char*) {
    return CMenuTree::instance().runRemoteMenu(&CTelnetServer::writeClient, &CTelnetServer::remoteConsoleGets,
                                               &CTelnetServer::remoteConsoleGets, reinterpret_cast<uintptr_t>(mSession),
                                               &CTelnetServer::remoteConsoleGetsSecret);
}

bool CTelnetServer::commandList(ws::SOCKET socket, char*, const char*) {
    sendFormat(socket, "\r\nList of supported commands:\r\n\r\n");
    for (const CommandRow& row : kCommands) {
        char name[8];
        std::snprintf(name, sizeof name, "%-6s", row.name);
        sendFormat(socket, "%s - %s\r\n", name, row.help);
    }
    sendFormat(socket, "EXIT   - Exit this telnet session\r\n\r\n");
    return true;
}

bool CTelnetServer::writeClient(const char* text, uintptr_t context) {
    CTelnetSession* session = reinterpret_cast<CTelnetSession*>(context);
    if (!text || !session || !*text) return true;
    ws::SOCKET s = session->mClientSocket;
    for (const char* p = text; *p; ++p) {
        bool ok = sendBytes(s, p, 1);
        if (ok && *p == '\n') ok = sendBytes(s, "\r", 1);
        if (!ok) {
            local("CTelnetServer::writeClient: Could not send output to telnet client\n");
            return false;
        }
    }
    return true;
}

bool CTelnetServer::remoteConsoleGets(const char* prompt, char* buffer, size_t size, uintptr_t context) {
    return remoteRead(prompt, buffer, size, context, true);
}

bool CTelnetServer::remoteConsoleGetsSecret(const char* prompt, char* buffer, size_t size, uintptr_t context) {
    return remoteRead(prompt, buffer, size, context, false);
}

bool CTelnetServer::remoteRead(const char* prompt, char* buffer, size_t size, uintptr_t context, bool echo) {
    CTelnetSession* session = reinterpret_cast<CTelnetSession*>(context);
    if (!session || !buffer || size == 0) return false;
    ws::SOCKET s = session->mClientSocket;
    char text[128];
    std::snprintf(text, sizeof text, "%s>", prompt ? prompt : "");
    if (!sendBytes(s, text, std::strlen(text))) {
        local("CTelnetServer::remoteConsoleGets: Could not send prompt to telnet client\n");
        return false;
    }
    if (!session->readLine(buffer, size, echo)) return false;
    if (!sendBytes(s, "\r\n", 2)) {
        local("CTelnetServer::remoteConsoleGets: Could not send prompt eol to telnet client\n");
        return false;
    }
    buffer[std::strcspn(buffer, "\r\n")] = '\0';
    size_t out = 0;
    for (size_t in = 0; buffer[in]; ++in) {
        if (buffer[in] == 8) {
            if (out) --out;
        } else if (out < 127) {
            buffer[out++] = buffer[in];
        }
    }
    buffer[out] = '\0';
    return true;
}
