// NV text format: header, section, search and skip readers and the copy/swap
// load over any bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "nv/NVTextFile.h"

namespace {

class CFuzzState : public CTextStateIface {
public:
    void writeText(std::ostream& out) override { out << mValue << "\n"; }
    bool readText(std::istream& in) override
    {
        in >> mValue;
        // A token that is not a number sets failbit, and false then reports that no value was
        // read.
        return !in.fail();
    }
    int mValue = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        TextHeader header;
        readTextHeader(in, header);
        TextSection peek{"", "", 1};
        readTextSectionBegin(in, peek);
        skipTextSection(in);
        readTextSectionEnd(in);
    }
    {
        std::istringstream in(text);
        findTextSection(in, TextSection{"Keyer", size % 2 == 0 ? "" : "Key 1", 0});
        // The section search can leave the end-of-file or fail bit set, and every later read would
        // then fail. clear() resets the bits but not the position, so reading goes on from where
        // the search stopped.
        in.clear();
        findTextLine(in, "<END>");
        const TextSection identity{"Keyer", "Key 1", 0};
        CFuzzState state;
        // mSection takes the address, so identity has to outlive both load calls.
        state.mSection = &identity;
        copySwapLoad(in, CopySwapItem{&state, 1, 2, 3, 4});
        copySwapParamsOnly(in, CopySwapItem{&state, 1, 2, 3, 4});
    }
    return 0;
}
