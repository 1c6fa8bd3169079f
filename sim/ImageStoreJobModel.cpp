#include "sim/ImageStoreJobModel.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

// The value of a TAB-separated item "KEY=value" of the line; empty when
// the line has none.
std::string item(const std::string& line, const char* key) {
    const std::string wanted = std::string("\t") + key + "=";
    const size_t at = line.find(wanted);
    if (at == std::string::npos) return "";
    const size_t from = at + wanted.size();
    const size_t end = line.find('\t', from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

uint32_t fieldLines(const std::string& standard) {
    if (standard.find("525") != std::string::npos) return 243;
    if (standard.find("625") != std::string::npos) return 288;
    if (standard.find("720") != std::string::npos) return 720;
    if (standard.find("1080") != std::string::npos) return 540;
    return 0;
}

// A load names its image after the file: the last part of the path
// without its extension.
std::string fileTitle(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

}  // namespace

void ImageStoreJobModel::setSteps(uint32_t steps) { mSteps = steps ? steps : 1; }
void ImageStoreJobModel::setImages(uint32_t images) { mImages = images; }
void ImageStoreJobModel::failNextJob(int32_t status) { mNextFailure = status; }

void ImageStoreJobModel::start(const std::string& line) {
    const int suite = std::atoi(item(line, "SUITE").c_str());
    if (suite != 1 && suite != 2) return;
    Job& job = mSuites[suite - 1];
    const long number = std::atol(item(line, "ITEM").c_str());
    if (job.active && job.item == number) return;  // sent again while it runs
    const bool save = item(line, "JOB") == "save";
    job = Job();
    job.active = true;
    job.item = number;
    job.standard = item(line, "STD");
    if (job.standard.empty()) job.standard = "unknown";
    job.parts = save && !item(line, "PARTS").empty() ? item(line, "PARTS") : "video";
    job.description = save ? item(line, "DESC") : fileTitle(item(line, "UNC"));
    const bool key = job.parts.find('k') != std::string::npos;
    job.length = mImages * fieldLines(job.standard) * (key ? 2 : 1);
    if (mNextFailure != 0) {
        job.end = mNextFailure;
        mNextFailure = 0;
    }
}

std::optional<std::string> ImageStoreJobModel::answer(const std::string& jobsSlot, const std::string& editsSlot) {
    for (const std::string& line : lines(editsSlot))
        if (line.find("\tEDIT=") != std::string::npos) mEdits.push_back(line);
    for (const std::string& line : lines(jobsSlot)) {
        if (line.find("\tJOB=") == std::string::npos) continue;
        mJobLines.push_back(line);
        mSeen = true;
        start(line);
    }
    if (!mSeen) return std::nullopt;
    std::string reply;
    for (int s = 0; s < 2; ++s) {
        Job& job = mSuites[s];
        if (!job.active) continue;
        if (job.step < mSteps) ++job.step;
        const bool done = job.step >= mSteps;
        const uint32_t position = uint32_t(uint64_t(job.length) * job.step / mSteps);
        char section[160];
        std::snprintf(section, sizeof section, "SUITE=%d\tITEM=%ld\tPOS=%u\tLEN=%u\tSTD=%s\tPARTS=%s\tDESC=", s + 1,
                      job.item, position, job.length, job.standard.c_str(), job.parts.c_str());
        reply += section;
        reply += job.description;
        std::snprintf(section, sizeof section, "\tSTATUS=%d\n", done ? job.end : 202);
        reply += section;
    }
    return reply;
}

}  // namespace sim
