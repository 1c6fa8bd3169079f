// The frame's side of the platform FTP server: its configuration, the user
// check against the configured FTP account and the event notice.
#pragma once

#include <cstdint>

#include "platform/ftpserve.h"

// 0: the FTP server runs; 1: it could not be started.
int startFtpServer();
// Access level of a login: the account's level when user and password both
// match the FTP account setting, else 0. The password is never shown.
int authenticateFtpUser(const char* user, const char* password, uint32_t clientAddress);
// Code 1: the server has shut down.
void onFtpServerEvent(int code);
