// Report facilities: named channels that send each report level to the
// report log, the console, both or nowhere; and the null reporter.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Report levels. The log shows them as "-", "D", "I", "W", "E" and "F".
enum eReportLevel {
    kReportConsole = 0,  // console text copied into the log
    kReportDebug = 1,
    kReportInfo = 2,
    kReportWarning = 3,
    kReportError = 4,
    kReportFatal = 5,
};
constexpr int kNumReportLevels = 6;

// Output mask bits of a level.
constexpr uint32_t kReportToLog = 0x1;
constexpr uint32_t kReportToConsole = 0x2;

// The report interface; as it stands, the null reporter that discards
// everything.
class CReportInterface {
public:
    virtual ~CReportInterface() = default;
    virtual void report(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        (void)level;
        (void)format;
    }
    virtual void setName(const char* name) { (void)name; }
    // Does nothing; the console capture calls it with 1 after each batch.
    virtual void reservedOperation(int value) { (void)value; }
    virtual const char* getGroupName(int index) {
        (void)index;
        return "";
    }
};

class CReportFacility : public CReportInterface {
public:
    // The first facility of the program installs the fatal-exception
    // handler.
    explicit CReportFacility(const char* name = nullptr);
    // The last facility stops the report log.
    ~CReportFacility() override;

    // Formats into at most 2047 characters (a longer text is cut there) and
    // sends it by the level's mask: bit 1 prints it on the console (never
    // for level 0), bit 0 queues it to the report log.
    void report(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void setName(const char* name) override;
    // "CPLReportGroup" ... "BVWProtocolGroup" for 0 to 5, else "".
    const char* getGroupName(int index) override;

    const std::string& getName() const { return mName; }
    uint32_t getMask(int level) const;
    // Ignored for a level outside 0 to 5.
    void setMask(int level, uint32_t mask);

    // Facilities that exist now, and whether the exception handler was
    // installed.
    static int getFacilityCount();
    static bool isExceptionHandlerInstalled();

    CReportFacility(const CReportFacility&) = delete;
    CReportFacility& operator=(const CReportFacility&) = delete;

private:
    std::atomic<uint32_t> mMasks[kNumReportLevels];
    std::string mName;
};

// Longest formatted report text.
constexpr int kMaxReportText = 2047;

// The program-wide facility that most errors are reported through, made
// during static initialisation (the first facility), and the pointer to it
// that most subsystems use. Never destroyed.
extern CReportFacility& GlobalMerovanReportFacility;
extern CReportFacility* gGlobalReportFacility;
// The "VGA" facility made by the program's entry; null while it does not
// exist, which every user checks.
extern CReportFacility* gVGAReportFacility;
