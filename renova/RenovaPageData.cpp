#include "renova/RenovaPageData.h"

#include "frame/FrameMain.h"
#include "frame/StatusPages.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"

namespace {

class CUpdateStatusPageData : public CStatusPageData {
public:
    explicit CUpdateStatusPageData(const CFrameProgram& program) : mProgram(program) {}

    // The titles are the default whatever the EEPROM holds.
    std::string frameName() override { return ""; }
    // Only the frame's row: this program's version and build time.
    bool versionOf(int processor, std::string* version, std::string* date, std::string* time) override {
        if (processor != 0) return false;
        *version = mProgram.version ? mProgram.version : "";
        *date = mProgram.buildDate ? mProgram.buildDate : "";
        *time = mProgram.buildTime ? mProgram.buildTime : "";
        return true;
    }
    // No panel connects to this program.
    void forEachPanel(const std::function<void(const std::string&, uint32_t)>&) override {}
    // Straight to the chassis's system name, which main's system
    // configuration reads at its next start.
    bool renameFrame(const char* name, std::string* why) override {
        if (!name || !*name) {
            *why = "the name is empty";
            return false;
        }
        if (CChassisInfoServices().setSystemName(name)) return true;
        *why = "the chassis EEPROM did not take it";
        return false;
    }
    bool listsUnknownVersions() override { return false; }
    bool showsChassisSections() override { return false; }

private:
    const CFrameProgram& mProgram;
};

}  // namespace

CStatusPageData* updateStatusPageData(const CFrameProgram& program) {
    static CUpdateStatusPageData data(program);
    return &data;
}

void installUpdateStatusPageData(const CFrameProgram& program) { setStatusPageData(updateStatusPageData(program)); }
