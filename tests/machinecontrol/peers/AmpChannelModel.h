// One channel of a video server as the AMP Ethernet client meets it: its
// device, current folder and clip, the clips of the folder, the folders and
// a transport that reports an operation finished after a few status polls.
// It answers one request line at a time (over TCP through FakeAmpServer,
// or in memory through ModelSocket); replies queued for a command text take
// precedence, and an empty reply is silence.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machinecontrol/amp/AMPSocket.h"

namespace amptest {

inline std::string hexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0xF];
    }
    return out;
}

inline std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

inline std::string word(size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%.4x", unsigned(value & 0xFFFF));
    return text;
}

// Entries of {two-byte length, name}, behind their byte count.
inline std::string entries(const std::vector<std::string>& names) {
    std::string body;
    for (const std::string& n : names) body += word(n.size()) + hexOf(n);
    return word(body.size() / 2) + body;
}

class AmpChannelModel {
public:
    std::string deviceName = "srv";
    uint8_t deviceCode = 0x00, deviceType = 0x04;
    std::string folder, clip;
    std::vector<std::string> clips, folders;
    std::string timecode = "00000000";  // ff ss mm hh as hex digits
    std::string clipStart = "00000000", clipDuration = "00000000";
    size_t foldersPerReply = 3;
    int busyPolls = 2;     // polls answered busy after a command that waits
    int failPollAt = 0;    // that status poll (from 1) is answered with silence
    bool transportDone = false;
    uint8_t transport = 0x20;  // status byte 1: stopped
    bool gangEcho = true;      // the gang status reports the identifier entered
    uint8_t gang = 0;
    std::string loadsInstead;  // a load loads this clip instead, when set

    // Raw replies for a command text, before the model's own.
    void queue(const std::string& command, const std::string& reply) {
        std::lock_guard<std::mutex> l(mMutex);
        mQueued[command].push_back(reply);
    }
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> l(mMutex);
        return mCommands;
    }
    std::string currentClip() {
        std::lock_guard<std::mutex> l(mMutex);
        return clip;
    }
    int polls() {
        std::lock_guard<std::mutex> l(mMutex);
        return mPolls;
    }

    // The reply to one request line (with its line feed).
    std::string reply(const std::string& line) {
        std::lock_guard<std::mutex> l(mMutex);
        if (line.rfind("CRAT", 0) == 0 || line.rfind("STOP", 0) == 0) {
            mCommands.push_back(line.substr(0, 4));
            return take(line.substr(0, 4), "1001");
        }
        if (line.rfind("CMDS", 0) != 0 || line.size() < 9) return "";
        const std::string cmd = line.substr(8, line.size() - 9);
        mCommands.push_back(cmd);
        auto q = mQueued.find(cmd);
        if (q != mQueued.end() && !q->second.empty()) {
            std::string r = q->second.front();
            q->second.pop_front();
            return r;
        }
        return answer(cmd);
    }

private:
    std::string take(const std::string& key, const std::string& otherwise) {
        auto q = mQueued.find(key);
        if (q == mQueued.end() || q->second.empty()) return otherwise;
        std::string r = q->second.front();
        q->second.pop_front();
        return r;
    }
    static std::string nameReply(const std::string& head, const std::string& name) {
        return head + word(name.size() + 2) + word(name.size()) + hexOf(name);
    }
    void startWait() {
        mBusy = busyPolls;
        transportDone = false;
    }
    std::string answer(const std::string& cmd) {
        auto is = [&](const char* prefix) { return cmd.rfind(prefix, 0) == 0; };
        char text[64];
        if (cmd == "0011") {
            std::snprintf(text, sizeof text, "1211%.2x%.2x", deviceCode, deviceType);
            return text;
        }
        if (cmd == "A02C") return "822c" + word(deviceName.size() + 1) + hexOf(std::string(1, char(deviceName.size()))) + hexOf(deviceName);
        if (is("610C")) return "7404" + timecode;
        if (is("6120")) {
            ++mPolls;
            if (failPollAt && mPolls == failPollAt) return "";
            const int first = int(std::strtoul(cmd.substr(4, 1).c_str(), nullptr, 16));
            const int count = int(std::strtoul(cmd.substr(5, 1).c_str(), nullptr, 16));
            const bool busy = mBusy > 0;
            if (busy) --mBusy;
            if (!busy) transportDone = true;
            uint8_t status[16] = {};
            status[0] = busy ? 0x80 : 0x00;
            status[1] = transport;
            status[2] = busy ? 0x00 : 0x01;
            status[3] = busy ? 0x00 : 0x02;
            std::string bytes(reinterpret_cast<const char*>(status + first), size_t(count));
            std::snprintf(text, sizeof text, "%.1x%.1x20", 7, count);
            return text + hexOf(bytes);
        }
        const struct {
            const char* command;
            uint8_t state;
        } kMoves[] = {{"2001", 0x01}, {"2000", 0x20}, {"2010", 0x04}, {"2020", 0x08}};
        for (const auto& m : kMoves)
            if (cmd == m.command) {
                transport = m.state;
                return "1001";
            }
        if (is("200f") || is("2431") || is("2031") || is("4414")) {
            startWait();
            return "1001";
        }
        if (is("4A14") || is("4E14")) {
            // The name follows the lengths: 8 digits, 14 with a position.
            clip = loadsInstead.empty() ? fromHex(cmd.substr(is("4A14") ? 12 : 22)) : loadsInstead;
            startWait();
            return "1001";
        }
        if (is("4415") || is("AE02") || is("AA2D") || is("AA19")) {
            startWait();
            return "1001";
        }
        if (is("A132")) {
            if (gangEcho) gang = uint8_t(std::strtoul(cmd.substr(4, 2).c_str(), nullptr, 16) & 0x7F);
            return "1001";
        }
        if (is("A20E")) {
            folder = fromHex(cmd.substr(12));
            startWait();
            return "1001";
        }
        if (cmd == "A026") return "8226" + word(2) + word(clips.size());
        if (cmd == "A2140000") {
            mClipCursor = 0;
            if (clips.empty()) return "8a14" + word(2) + word(0);
            return nameReply("8a14", clips[mClipCursor++]);
        }
        if (is("A115")) {
            const size_t n = std::strtoul(cmd.substr(4, 2).c_str(), nullptr, 16);
            std::vector<std::string> names;
            while (names.size() < n && mClipCursor < clips.size()) names.push_back(clips[mClipCursor++]);
            return "8a14" + entries(names);
        }
        if (cmd == "A02A") {
            mFolderCursor = 0;
            if (folders.empty()) return "802a";
            return nameReply("822a", folders[mFolderCursor++]);
        }
        if (cmd == "A02B") {
            if (mFolderCursor >= folders.size()) return "802b";
            std::vector<std::string> names;
            while (names.size() < foldersPerReply && mFolderCursor < folders.size())
                names.push_back(folders[mFolderCursor++]);
            return "822b" + entries(names);
        }
        if (cmd == "A00F") return folder.empty() ? "800f" : nameReply("820f", folder);
        if (cmd == "A016") return clip.empty() ? "8016" : nameReply("8216", clip);
        if (is("A217")) return "8417" + clipDuration;
        if (is("A225")) return "8425" + clipStart;
        if (cmd == "A033") {
            std::snprintf(text, sizeof text, "8133%.2x", gang);
            return text;
        }
        return "1001";
    }

    std::mutex mMutex;
    std::map<std::string, std::deque<std::string>> mQueued;
    std::vector<std::string> mCommands;
    int mPolls = 0;
    int mBusy = 0;
    size_t mClipCursor = 0, mFolderCursor = 0;
};

// A socket in memory in front of a model: each request line sent is
// answered at once; a receive with too little waiting fails at once.
class ModelSocket : public CSocketInterface {
public:
    explicit ModelSocket(std::shared_ptr<AmpChannelModel> model) : mModel(std::move(model)) {}
    int connectResult = 0;
    int closeResult = 0;
    int startup() override { return 0; }
    int connect(const char*, uint32_t, uint16_t) override { return connectResult; }
    int send(const char* buffer, int length) override {
        mLine.append(buffer, size_t(length));
        size_t end;
        while ((end = mLine.find('\n')) != std::string::npos) {
            mWaiting += mModel->reply(mLine.substr(0, end + 1));
            mLine.erase(0, end + 1);
        }
        return length;
    }
    int receive(char* buffer, int length) override {
        if (length == 0) return 0;
        if (mWaiting.size() < size_t(length)) {
            mWaiting.clear();
            return -1;
        }
        std::memcpy(buffer, mWaiting.data(), size_t(length));
        mWaiting.erase(0, size_t(length));
        return length;
    }
    int close() override { return closeResult; }

private:
    std::shared_ptr<AmpChannelModel> mModel;
    std::string mLine, mWaiting;
};

}  // namespace amptest
