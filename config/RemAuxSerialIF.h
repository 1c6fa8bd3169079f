// The serial line of the remote aux panels: the channel their multidrop bus
// hangs on and its line settings. Assigning the port hands both to the
// serial remote aux controller, which opens the line; a channel the
// assignment refuses is reported, and the controller stays closed.
#pragma once

#include "config/SerialBusDevice.h"

class CRemAuxSerialIF : public CSerialBusDevice {
public:
    // The interface type of the serial channel table.
    static constexpr uint32_t kInterfaceType = 11;
    static CDeviceID deviceID() { return CDeviceID(kDIDExternalIF, kInterfaceType, 0); }

    CRemAuxSerialIF(const CDeviceID& did, const CFrameID& fid, ObjMap* registry);

    // As the base, and a refusal is reported with the channel.
    void assignPort() override;
    // The port (only when not -1) and the line settings as object "1".
    void writeXml(CNVXmlNodeRef element) override;
    // A missing port gives -1; the port is assigned once, after the load.
    void readXml(CNVXmlNodeRef element) override;
};
