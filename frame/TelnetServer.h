// The telnet console: one remote client at a time gets a small command shell
// (DIR, CD, TYPE, HELP, EXIT) and, with DBG, the console menu tree.
#pragma once

#include "platform/sockets.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "frame/runtime/Thread.h"
#include "platform/drive.h"
#include "platform/win32.h"

class CTelnetServer;

// Serves the connected client on its own thread; idles between clients.
class CTelnetSession : public CThread {
public:
    explicit CTelnetSession(CTelnetServer* server);
    ~CTelnetSession() override;
    void run() override;

    // Hands a freshly accepted client to the session.
    void startConnection(ws::SOCKET socket);
    bool isActive() const { return mActive.load(); }
    ws::SOCKET getClientSocket() const { return mClientSocket; }

    // The client line read: echoes, answers telnet options and keeps at most
    // size - 1 characters. false when the connection failed.
    // echo false: the characters typed are not sent back (a password).
    bool readLine(char* buffer, size_t size, bool echo = true);
    // Runs a line as read: trimmed and in upper case, an empty one ignored;
    // false ends the connection.
    bool runLine(char* line);
    const char* getSessionDirectory() const { return mSessionDirectory; }

    static constexpr size_t kLineSize = 261;  // 260 characters and the NUL

private:
    friend class CTelnetServer;
    void closeConnection();

    std::atomic<bool> mActive{false};
    CTelnetServer* mServer;
    ws::SOCKET mClientSocket = ws::INVALID_SOCKET;
    char mStartupDirectory[platform::drive::kMaxPath];
    // Kept per session: the commands never change the process's current
    // directory, which other threads rely on.
    char mSessionDirectory[platform::drive::kMaxPath];
};

class CTelnetServer : public CThread {
public:
    CTelnetServer();
    ~CTelnetServer() override;
    void run() override;

    bool initialize();

    // The print and line-read functions of a telnet console session.
    static bool writeClient(const char* text, uintptr_t session);
    static bool remoteConsoleGets(const char* prompt, char* buffer, size_t size, uintptr_t session);
    // The same without echo.
    static bool remoteConsoleGetsSecret(const char* prompt, char* buffer, size_t size, uintptr_t session);

    // Runs one typed line (already trimmed and in upper case); false ends
    // the connection.
    bool dispatch(ws::SOCKET socket, char* directory, const char* line);

    // The port the listener is bound to (after initialize), host order.
    unsigned short getPort() const { return mPort; }

    typedef bool (CTelnetServer::*Command)(ws::SOCKET socket, char* directory, const char* argument);
    struct CommandRow {
        const char* name;
        Command operation;
        const char* help;
    };

private:
    friend class CTelnetSession;
    bool directoryListing(ws::SOCKET socket, char* directory, const char* argument);
    bool changeDirectory(ws::SOCKET socket, char* directory, const char* argument);
    bool displayFile(ws::SOCKET socket, char* directory, const char* argument);
    bool consoleMenu(ws::SOCKET socket, char* directory, const char* argument);
    bool commandList(ws::SOCKET socket, char* directory, const char* argument);
    static bool remoteRead(const char* prompt, char* buffer, size_t size, uintptr_t session, bool echo);

    static const CommandRow kCommands[5];

    CRITICAL_SECTION mDirectoryLock;
    ws::SOCKET mListenSocket = ws::INVALID_SOCKET;
    CTelnetSession* mSession = nullptr;
    uint32_t mClientAddress = 0;  // network order
    // Written by the listener on accept and by the session on close.
    std::atomic<ws::SOCKET> mConnectedSocket{ws::INVALID_SOCKET};
    unsigned short mPort = 0;
};
