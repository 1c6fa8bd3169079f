// The image store's handling of load and save jobs, as the mailbox's
// default answer: each JOB line of a post starts that suite's job (a line
// for the job already running continues it), every post moves each running
// job one step on (STATUS=202 with POS rising), and after its steps the job
// ends with STATUS=200 or the failure scripted for it. The answer is one
// SUITE section per suite with a job, in the reply grammar the frame reads;
// a job that has ended stays reported until the suite's next one. EDIT lines
// are kept for tests. Not thread-safe: the mailbox calls it under its lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class ImageStoreJobModel {
public:
    // The answer to a post's jobs and edits slots; none while no job was
    // ever seen (the reply area is then left as it is).
    std::optional<std::string> answer(const std::string& jobsSlot, const std::string& editsSlot);

    // Posts a job runs before it ends (at least 1; 3 from the start).
    void setSteps(uint32_t steps);
    // Fields a job reports (1 from the start).
    void setImages(uint32_t images);
    // The next job started ends with this status instead of 200.
    void failNextJob(int32_t status);
    // Every EDIT line received, as sent, in order.
    const std::vector<std::string>& edits() const { return mEdits; }
    // Every JOB line received, in order.
    const std::vector<std::string>& jobs() const { return mJobLines; }

private:
    struct Job {
        bool active = false;
        long item = 0;
        std::string standard;
        std::string parts;
        std::string description;
        uint32_t step = 0;
        uint32_t length = 0;  // field lines
        int32_t end = 200;
    };
    void start(const std::string& line);

    Job mSuites[2];
    uint32_t mSteps = 3;
    uint32_t mImages = 1;
    int32_t mNextFailure = 0;
    bool mSeen = false;
    std::vector<std::string> mEdits;
    std::vector<std::string> mJobLines;
};

}  // namespace sim
