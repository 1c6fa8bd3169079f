// A GPI output's register record as an E-MEM file holds it: any bytes as an
// NV file on drive C, read into one of the output's registers (the input's
// size picks it, and the object load mode and live flag), then that
// register copied and recalled.
#include <cstdint>

#include "devices/FrFeatureGpiOutput.h"
#include "fuzz/QuietReports.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "fuzz/TempDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietReports();
    static CFrFeatureGpiOutput* gpi = [] {
        makeTempDrive("gpi-output-regxml");
        return new CFrFeatureGpiOutput(CDeviceID(kDIDGPIOut, 2, 0), CFrameID());
    }();
    loadFuzzRegisterXml("C:\\fuzz_gpi_output.xml", data, size, [&](CNVXmlNodeRef root) {
        gpi->readRegisterXml(root);
        const CEMemReg reg(gRegisterTarget.mRegister, 0);
        gpi->copyRegister(reg, CEMemReg(0, 0));
        gpi->recallRegister(reg);
    });
    return 0;
}
