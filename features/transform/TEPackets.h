// The transform engines' channel packets: each field every attached
// engine's channel record is packed into the 1400-byte packet block that
// its board's DSPs read (little-endian words and single floats), and the
// packets a trace asks for are printed as they are built. The block table
// and the trace words are the chassis side's (tepackets).
#pragma once

#include <cstdint>

#include "nv/TEImageCalc.h"

struct CTEChannelRecord;

class CTEPackets : public CTEPacketBuilder {
public:
    // Byte offsets of the packets in an engine's block.
    enum Offset : uint32_t {
        kSystemOffset = 0x000,
        kVideoXFormOffset = 0x00C,
        kVideoCropOffset = 0x05C,
        kVideoBorderOffset = 0x080,
        kPictureOffset = 0x0B0,
        kVideoWarpOffset = 0x0D0,
        kVideoSplitsOffset = 0x104,
        kVideoFilterOffset = 0x120,
        kVideoLightingOffset = 0x160,
        kVideoRecursiveOffset = 0x29C,
        kKeyXFormOffset = 0x2C8,
        kKeyCropOffset = 0x318,
        kKeyBorderOffset = 0x33C,
        kMatteOffset = 0x36C,
        kKeyWarpOffset = 0x37C,
        kKeySplitsOffset = 0x3B0,
        kKeyFilterOffset = 0x3CC,
        kKeyLightingOffset = 0x40C,
        kKeyRecursiveOffset = 0x548,
        kUtilityOffset = 0x574,
    };
    static constexpr uint32_t kSystemId = 0x68536F74;

    // The program's builder; its creation fills the block table.
    static CTEPackets& instance();

    void buildEngine(uint32_t engine, const CTEChannelRecord& record, uint32_t referenceType, uint32_t scan,
                     uint32_t frameRate) override;

    // The System packet's mode word for a record and the timing codes.
    static uint32_t modeBits(const CTEChannelRecord& record, uint32_t referenceType, uint32_t scan,
                             uint32_t frameRate);

    // One colour of an engine as last converted: the conversion depends on
    // the colorimetry and the three values alone, so a colour that did not
    // change is not converted again.
    struct CColourMemo {
        bool mValid = false;
        int32_t mColorimetry = 0;
        // Brightness, saturation and hue, compared as bits.
        uint32_t mInputs[3] = {};
        uint16_t mOut[3] = {};
    };
    // The shadow matte, glow, NAM, light shadow and trail colours, the two
    // of each light, the page back.
    static constexpr int kNumColours = 14;

private:
    CTEPackets();

    // Only the field's build reads and writes them (engines 0 to 19).
    CColourMemo mColours[20][kNumColours];
};
