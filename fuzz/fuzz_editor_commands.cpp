// Packets of any bytes from an edit controller through the interpreter's
// dispatcher and command handlers, with a hub that records what reaches
// it: every set and event carries the editor's surface, every file request
// names a file inside the E-MEM folder.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "devices/editor/EditorInterpreter.h"
#include "fuzz/QuietReports.h"
#include "nv/PIEventData.h"
#include "nv/PIFileData.h"
#include "nv/PISetData.h"
#include "suite/ExtDeviceSrcMaps.h"

namespace {

constexpr uint16_t kSurface = 2;

class Hub : public ObjMapBase {
public:
    std::atomic<uint32_t> reads{0};
    int16_t processSetMessage(CPISetData* d) override {
        if (d->mControlPoint != kSurface) std::abort();
        return 0;
    }
    int32_t getAppEventObject(CpiEventData* e) override {
        if (e->mControlPoint != kSurface) std::abort();
        return 1;
    }
    // Every other read comes back defined.
    int16_t processGetMessage(CPISetData* d) override {
        if (++reads % 2) return -1;
        d->setUInt16(uint16_t(reads.load()));
        return 0;
    }
    int32_t queueFileSave(CPIFileData* f) override { return check(*f); }
    int32_t queueFileLoad(CPIFileData* f) override { return check(*f); }

private:
    static int32_t check(const CPIFileData& f) {
        const std::string& name = f.getFileName();
        static const std::string kFolder = "C:\\EMEM\\";
        if (name.compare(0, kFolder.size(), kFolder) != 0 || name.size() > 255) std::abort();
        const std::string rest = name.substr(kFolder.size());
        if (rest.empty() || rest.find_first_of("\\/:") != std::string::npos || rest.find("..") != std::string::npos)
            std::abort();
        if (f.mControlPoint != kSurface || f.getDID() > 999) std::abort();
        return 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    quietConsoleLines();
    static Hub hub;
    static ObjMap registry;
    static CEditorSrcMappingPrefs* prefs = [] {
        auto* p = new CEditorSrcMappingPrefs(registry);
        p->getEditorIfOn().set(true);
        return p;
    }();
    static CEditorInterpreter* editor = [] {
        auto* e = new CEditorInterpreter(nullptr, CDeviceID(kDIDProtocol, 2, 0), CFrameID(), &hub, kSurface);
        e->setMappingPrefs(prefs);
        return e;
    }();
    // The input as packets: a length byte, then that many bytes (or what is
    // left) after a count byte that matches them.
    std::vector<uint8_t> packet;
    for (size_t pos = 0; pos < size;) {
        const size_t n = data[pos++];
        const size_t take = n < size - pos ? n : size - pos;
        packet.assign(1, uint8_t(take));
        packet.insert(packet.end(), data + pos, data + pos + take);
        pos += take;
        editor->handlePacket(packet.data(), uint32_t(packet.size()));
    }
    while (editor->getScheduledCount() != 0) std::this_thread::yield();
    return 0;
}
