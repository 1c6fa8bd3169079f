#include "platform/sockets.h"

#include "frame/FtpService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/settings.h"

namespace {

// Compares in time that depends only on the lengths, so that a reply's delay
// tells nothing about how much of a guess was right.
bool sameSecret(const std::string& given, const std::string& stored) {
    size_t n = given.size() > stored.size() ? given.size() : stored.size();
    unsigned char diff = given.size() == stored.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        unsigned char b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        diff = static_cast<unsigned char>(diff | (a ^ b));
    }
    return diff == 0;
}

// A user name from the network, shown safely: printable characters only.
std::string printable(const char* text) {
    std::string out;
    for (const char* p = text; *p && out.size() < 64; ++p)
        out += (*p >= 32 && *p < 127) ? *p : '?';
    return out;
}

}  // namespace

int startFtpServer() {
    CFtpConfig config;
    std::memset(&config, 0, sizeof config);
    std::snprintf(config.rootDirectory, sizeof config.rootDirectory, "%s", "C:\\");
    std::snprintf(config.serverName, sizeof config.serverName, "%s", "FTP Extended Server");
    config.idleTimeout = 120;
    config.userCheck = &authenticateFtpUser;
    config.eventFunction = &onFtpServerEvent;
    if (FtpStartServerEx(&config) == 0) {
        std::printf("Can't initialize ftpserve.lib\n");
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

int authenticateFtpUser(const char* user, const char* password, uint32_t clientAddress) {
    if (!user) user = "";
    std::string accountUser = platform::settings::get("ftp_user");
    std::string accountPassword = platform::settings::get("ftp_password");
    long level = platform::settings::getInt("ftp_level");
    // Both are compared whatever the first gives; an account without a user
    // name or password lets nobody in.
    bool userMatches = sameSecret(user, accountUser);
    bool passwordMatches = sameSecret(password ? password : "", accountPassword);
    bool accepted = userMatches && passwordMatches && !accountUser.empty() && !accountPassword.empty() &&
                    level >= 1 && level <= 3;
    std::fill(accountPassword.begin(), accountPassword.end(), '\0');
    ws::in_addr address{};
    address.s_addr = clientAddress;
    std::printf("FTP login of user \"%s\" from %s %s\n", printable(user).c_str(), ws::inet_ntoa(address),
                accepted ? "accepted" : "refused");
    std::fflush(stdout);
    return accepted ? static_cast<int>(level) : 0;
}

void onFtpServerEvent(int code) {
    if (code != 1) return;
    std::printf("The FTP Server has been shut down\n");
    std::fflush(stdout);
}
