// Services of the frame runtime that are not built yet. Each answers with
// its own failure path (never a pretended success) until it moves into its
// own file.
#pragma once

#include <cstdint>

class CCorvantaFrame;

// The FTP service; false: not started.
bool startFtpService();
// The HTTP server on a port (0: the default); 0: not started.
int StartWebServer(int port);
// Serialises the web page handlers.
void initPageHandlerLock();
// The network configuration client.
void startNetworkConfigClient();
// The frame's items of the "Debug" menu.
void addDebugMenuItems(CCorvantaFrame& frame);
