/*
 * Splits a requested clip name into folder and clip, and turns names into hexadecimal text for the
 * commands.
 */
#include "machinecontrol/amp/AMPClipName.h"

#include <cstring>

AMPClipName ampSplitClipName(const char* name) {
    AMPClipName parts;
    if (!name) return parts;
    const std::string copy(name, strnlen(name, kAmpMaxClipName));
    if (copy.find('/') == std::string::npos) {
        parts.clip = copy;
        return parts;
    }
    std::string tokens[2];
    int found = 0;
    // "/A//B/C" skips the empty tokens and gives folder "A" and clip "B"; "A/" gives a folder and
    // an empty clip.
    for (size_t at = 0; at < copy.size() && found < 2;) {
        const size_t slash = copy.find('/', at);
        const size_t end = slash == std::string::npos ? copy.size() : slash;
        if (end > at) tokens[found++] = copy.substr(at, end - at);
        at = end + 1;
    }
    parts.hasFolder = found > 0;
    parts.folder = tokens[0];
    parts.clip = tokens[1];
    return parts;
}

std::string ampHexName(const std::string& name) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * name.size());
    // Taken as unsigned: a signed char above 0x7F would give a negative index into kDigits.
    for (unsigned char c : name) {
        text += kDigits[c >> 4];
        text += kDigits[c & 0xF];
    }
    return text;
}
