// The serial line of the frame's serial tally stream: its port and line
// settings, nothing else. Assigning the port hands both to the tally side.
#pragma once

#include "config/SerialBusDevice.h"

class ConTallyIF : public CSerialBusDevice {
public:
    // did: kDIDExternalIF interface 9, index 0.
    ConTallyIF(const CDeviceID& did, const CFrameID& fid, ObjMap* registry);

    // The port (only when not 6, or when the set-up asks for it) and the
    // line settings as object "1".
    void writeXml(CNVXmlNodeRef element) override;
    // Set by the set-up before it saves: an interface it loads before this
    // one names the same port. Loaded, that one takes the channel and this
    // one loses it; only a stored port takes it back, and its default
    // would leave the element empty, so not stored at all.
    void setPortNamedBefore(bool named) { mPortNamedBefore = named; }
    // A missing port gives 6; the port is assigned before the listener
    // takes reports again.
    void readXml(CNVXmlNodeRef element) override;

private:
    bool mPortNamedBefore = false;
};
