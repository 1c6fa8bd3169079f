// The platform's FTP server: an RFC 959 subset over the sockets layer with
// its own threads, serving a directory of drive C.
//
// Commands: USER PASS SYST TYPE MODE STRU PWD/XPWD CWD/XCWD CDUP/XCUP PASV
// EPSV PORT LIST NLST RETR STOR STOU APPE DELE MKD RMD RNFR RNTO SIZE NOOP
// QUIT. The user check decides the rights of a login: 1 listing and reading;
// 2 also STOR, STOU and MKD; 3 also APPE, DELE, RMD and renaming; any other
// level is refused ("530 Not logged in."). Data connections are accepted
// only from, and made only to, the control connection's own client. Every
// path stays inside the root directory (the drive mapping keeps it inside
// drive C).
#pragma once

#include <cstddef>
#include <cstdint>

// Access level of a login (0 refuses it). The password is only valid during
// the call.
typedef int (*FtpUserCheck)(const char* user, const char* password, uint32_t clientAddress);
// Code 1: the server has shut down.
typedef void (*FtpEventFunction)(int code);
typedef void (*FtpLogFunction)(const char* text);

// The configuration record; zero fields select the defaults named.
// Field order and offsets match the original's 396-byte record up to the
// function slots, which are pointer-sized here (396 bytes on a 32-bit build).
struct CFtpConfig {
    uint16_t port;                // 0: 21
    char rootDirectory[262];      // "" : "C:\"
    uint32_t bufferSize;          // 0: 4096 bytes
    char serverName[100];         // "": the server's own name
    uint32_t dataTimeout;         // seconds; 0: 60
    uint32_t idleTimeout;         // seconds of control-connection silence; 0: 900
    FtpLogFunction logFunction;   // not used
    uint32_t reserved1;
    FtpUserCheck userCheck;       // none: every login is refused
    FtpEventFunction eventFunction;
    uint32_t reserved2;
};

static_assert(offsetof(CFtpConfig, rootDirectory) == 2 && offsetof(CFtpConfig, bufferSize) == 264 &&
                  offsetof(CFtpConfig, serverName) == 268 && offsetof(CFtpConfig, dataTimeout) == 368 &&
                  offsetof(CFtpConfig, idleTimeout) == 372 && offsetof(CFtpConfig, logFunction) == 376,
              "FTP configuration record layout");
static_assert(sizeof(void*) != 4 || sizeof(CFtpConfig) == 396, "FTP configuration record size");

// The argument of PORT, "h1,h2,h3,h4,p1,p2" with every number 0 to 255 and
// nothing after it: the IPv4 address (host order) and the port. false for
// anything else. (PASV and EPSV take no argument.)
bool FtpParsePortArgument(const char* text, uint32_t* address, unsigned* port);

// Starts the server (listener and one thread per client); non-zero on
// success, 0 when it could not start or already runs.
int FtpStartServerEx(const CFtpConfig* config);
// Stops accepting clients; clients being served finish their session. The
// event function is told (code 1).
void FtpStopServer();
