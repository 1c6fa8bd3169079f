#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings.h"

namespace testsupport {

SettingsGuard::SettingsGuard(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto& v : values) set(v.first, v.second);
}

SettingsGuard::~SettingsGuard() {
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
        if (it->had)
            platform::settings::set(it->key, it->value);
        else
            platform::settings::unset(it->key);
    }
}

void SettingsGuard::set(const std::string& key, const std::string& value) {
    Saved s{key, false, ""};
    s.had = platform::settings::codeValue(key, &s.value);
    if (!platform::settings::set(key, value)) {
        std::fprintf(stderr, "test: setting %s rejected\n", key.c_str());
        return;
    }
    mSaved.push_back(s);
}

TempDrive::TempDrive() {
    char tmpl[] = "/tmp/frame-drive-XXXXXX";
    char* dir = mkdtemp(tmpl);
    mRoot = dir ? dir : "/tmp/frame-drive-fallback";
    std::filesystem::create_directories(mRoot);
    mSettings.set("drive_c", mRoot);
}

TempDrive::~TempDrive() {
    std::error_code ec;
    std::filesystem::remove_all(mRoot, ec);
}

std::string TempDrive::read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempDrive::write(const std::string& relative, const std::string& contents) const {
    std::filesystem::path p(host(relative));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char tmpl[] = "/tmp/frame-stdout-XXXXXX";
    mFile = mkstemp(tmpl);
    mPath = tmpl;
    mSaved = dup(1);
    dup2(mFile, 1);
}

StdoutCapture::~StdoutCapture() { text(); }

std::string StdoutCapture::text() {
    if (mDone) return mText;
    mDone = true;
    std::fflush(stdout);
    dup2(mSaved, 1);
    close(mSaved);
    lseek(mFile, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(mFile, buf, sizeof buf)) > 0) mText.append(buf, static_cast<size_t>(n));
    close(mFile);
    unlink(mPath.c_str());
    return mText;
}

int uniquePortOffset() { return 20000 + static_cast<int>(getpid() % 600) * 64; }

}  // namespace testsupport
