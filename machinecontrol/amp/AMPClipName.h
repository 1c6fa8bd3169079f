// The clip-name rule of the AMP clients: a requested name is copied and cut
// to 199 characters; with a slash in it, the first two tokens between
// slashes (empty ones skipped) are the folder and the clip and any further
// ones are ignored; without one, the whole copy is the clip.
#pragma once

#include <string>

constexpr size_t kAmpMaxClipName = 199;

struct AMPClipName {
    bool hasFolder = false;  // the name held a slash and a first token
    std::string folder;
    std::string clip;  // empty when no second token (or no name) was found
};

AMPClipName ampSplitClipName(const char* name);

// A name as it goes into a command: each byte as two lower-case
// hexadecimal digits ("ab" gives "6162").
std::string ampHexName(const std::string& name);
