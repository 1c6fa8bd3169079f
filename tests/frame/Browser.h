// A real browser for the status pages' tests: headless chromium with a
// profile of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace testbrowser {

// A real browser (headless chromium) with a profile of its own in a temporary
// folder. Everything but loopback goes to a proxy that is not there, so the
// browser reaches nothing else.
class Browser {
public:
    explicit Browser(std::string url) : mUrl(std::move(url)) {
        char tmpl[] = "/tmp/frame-browser-XXXXXX";
        if (const char* dir = mkdtemp(tmpl)) mProfile = dir;
    }
    ~Browser() {
        std::error_code ec;
        if (!mProfile.empty()) std::filesystem::remove_all(mProfile, ec);
    }
    static bool installed() { return system("command -v chromium > /dev/null 2>&1") == 0; }
    // What the browser printed (the page's DOM after it was rendered, with
    // --dump-dom), and with errors its own messages too.
    std::string run(const std::string& args, bool errors = false) const {
        // The sandbox cannot start as root; an ordinary user keeps it.
        std::string cmd = "timeout " + std::to_string(testsupport::secondsWithinTestTime(60000)) +
                          " chromium --headless " + std::string(geteuid() == 0 ? "--no-sandbox " : "") +
                          "--user-data-dir=" + mProfile +
                          " --disable-gpu --disable-dev-shm-usage --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--disable-default-apps --disable-extensions --proxy-server=http://127.0.0.1:9 " +
                          args + (errors ? " 2>&1" : " 2>/dev/null");
        return testsupport::commandOutput(cmd);
    }
    std::string dom(const std::string& page) const { return run("--dump-dom '" + mUrl + page + "'"); }
    const std::string& url() const { return mUrl; }
    // The browser will not load this port at all, whether anything listens
    // there or not. It refuses before it connects: a listener there that
    // never answers is waited for only a few seconds.
    bool refusesPort(int port) const {
        return run("--timeout=5000 --dump-dom 'http://127.0.0.1:" + std::to_string(port) + "/'", true)
                   .find("ERR_UNSAFE_PORT") != std::string::npos;
    }

private:
    std::string mUrl;
    std::string mProfile;
};

// An environment flag: set, and neither "0" nor "false".
inline bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::string(v) != "0" && std::string(v) != "false";
}

}  // namespace testbrowser
