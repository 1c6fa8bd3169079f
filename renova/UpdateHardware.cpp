#include "renova/UpdateHardware.h"

#include "frame/CpuBoardMenu.h"
#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/network/IPConfig.h"
#include "renova/ServiceItems.h"

void installUpdateHardware() {
    CPLX9056DMAHWControl::sNoBridge = true;
    // Only main's application asks for 4 -> 11 and 6 -> 12.
    CVideoStandardTable::setOverrideQuery(nullptr);
    CFiMeSetDefIO::sSecondIOLast = true;
    CPharLapEthernet::sShowAddresses = true;
    setCpuServiceItems(serviceitems::addItems);
}
