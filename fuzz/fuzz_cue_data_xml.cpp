// Any bytes as an NV document loaded into one register by a started
// machine's cue data (behind it a machine that only records), by the
// substitute of a machine that is not started and by a cue device: the
// loads must end, and what the cue data and the device loaded must come
// back the same through their own files.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "emem/EMemReg.h"
#include "fuzz/QuietReports.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/cue/CueAssignment.h"
#include "machinecontrol/cue/CueData.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"

namespace {

constexpr uint32_t kConfigDID = (64u << 24) | (5u << 4) | 8u;

// The cue data's own messages go to its machine; no one else answers.
class ToMachine : public CMsgDeliveryIface {
public:
    explicit ToMachine(CLogicalSrcMachine& machine) : mMachine(machine) {}
    uint32_t deliver(CFrameMsg& msg) override {
        uint32_t a = 0, m = 0, c = 0;
        msg.mTargetDID.decodeMachine(a, m, c);
        return msg.mTargetDID.getKind() == kDIDMachine && m == 5 ? mMachine.processMsg(msg)
                                                                 : uint32_t(kIOCTargetNotResolved);
    }

private:
    CLogicalSrcMachine& mMachine;
};

class NoOne : public CCueLinks {
public:
    uint32_t deliver(CFrameMsg&) override { return kIOCTargetNotResolved; }
    int surfaceMapID(int16_t) override { return 2; }
    void notifyFileChanged(uint32_t, uint32_t, uint32_t) override {}
};

// The machines' lists need their item kinds before the machines are built.
bool listKinds() {
    if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
    return true;
}

struct Rig {
    bool kinds = listKinds();
    CRecordingMachineMaker maker;
    CSrcMachineConfig config{CDeviceID(kConfigDID), CFrameID(), nullptr};
    CLogicalExternalSrcMachine machine{CDeviceID(kDIDMachine, 2, 5, 0), CFrameID()};
    CLogicalExternalSrcMachine idle{CDeviceID(kDIDMachine, 2, 6, 0), CFrameID()};
    ToMachine router{machine};
    NoOne links;
    CCueAssignment assignment{CDeviceID(kDIDCueDevice, 0, 4), CFrameID(CFrameID(), 4), links};
    Rig() {
        quietReports();
        quietConsoleLines();
        CLogicalSrcMachine::setMachineMaker(&maker);
        startBySerialProtocol(machine, config);
        if (!machine.isStarted()) std::abort();
        machine.getChannel()->getCueData()->setRouter(&router);
    }
};

uint32_t stateAction(CLogicalSrcMachine& machine, bool save, CNVXmlNodeRef node) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 49;
    msg.mArg[0] = save ? 1 : 0;
    msg.mXmlElement = &node;
    msg.mHandlerStatus = 7;
    const uint32_t result = machine.processMsg(msg);
    if (result != kIOCSuccess || msg.mHandlerStatus != 0) std::abort();
    return result;
}

// The register's saved text of the cue data and the device.
std::string saved(Rig& rig) {
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("Cue");
    stateAction(rig.machine, true, doc.getRoot());
    xmlBeginObject(doc.getRoot(), rig.assignment);
    std::ostringstream out;
    doc.getRoot().node().print(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    if (size < 2) return 0;
    const uint32_t reg = (uint32_t(data[0]) << 8 | data[1]) % 1100;
    gRegisterTarget.set(uint16_t(reg), 0, 0);
    pugi::xml_document doc;
    if (!nvxml::parseLatin1(doc, data + 2, size - 2)) return 0;
    CNVXmlNodeRef root;
    root.reset(doc.document_element());
    stateAction(rig->machine, false, root);
    stateAction(rig->idle, false, root);
    rig->assignment.readXml(root);
    xmlFindObject(root, rig->assignment);
    // What was saved loads back to the same register state; a text with a
    // carriage return comes back from its first file with a line feed (the
    // document's line-end rule), so the state must hold from the second.
    std::string previous = saved(*rig);
    for (int round = 0; round < 2; ++round) {
        pugi::xml_document again;
        if (!nvxml::parseLatin1(again, previous.data(), previous.size())) std::abort();
        CNVXmlNodeRef reread;
        reread.reset(again.document_element());
        stateAction(rig->machine, false, reread);
        xmlFindObject(reread, rig->assignment);
        const std::string next = saved(*rig);
        if (round == 1 && next != previous) std::abort();
        previous = next;
    }
    return 0;
}
