#include "renova/RenovaMain.h"

#include "frame/FrameMain.h"
#include "frame/Ravelnet.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "renova/RenovaDevice.h"
#include "renova/RenovaFrame.h"
#include "renova/RenovaPageData.h"
#include "renova/UpdateHardware.h"

const CFrameProgram kUpdateProgram = {"ReportLogTask", -15, "software update program", "V1.5.0",
                                      __DATE__,        __TIME__, true};

void installUpdateProgram() {
    installUpdateStatusPageData(kUpdateProgram);
    setFrameMaker(createUpdateFrame);
    setRavelnetDeviceMaker(makeRenovaRavelnetDevice);
    CCorvantaChassis::sPciSetUp = false;
    CControlProcessorBoard::sImageStoreLoad = false;
    installUpdateHardware();
}

CVirtualFrame* renovaStart() {
    installUpdateProgram();
    return frameStart(kUpdateProgram);
}

int renovaMain() {
    installUpdateProgram();
    return frameMain(kUpdateProgram);
}
