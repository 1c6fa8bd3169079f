// Register XML inputs: the bytes as an NV file on drive C, opened through the
// NV XML loader with the object load mode, target register and live flag
// that the input's size picks. The target register and load mode are put
// back afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "emem/EMemReg.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"

template <class Load>
void loadFuzzRegisterXml(const char* path, const uint8_t* data, size_t size, Load&& load)
{
    std::FILE* f = crt::fopen(path, "wb");
    if (f == nullptr) {
        __builtin_trap();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CNVFile file(path);
    gNVLoadMode = size % 2 == 0 ? 1 : 0;
    const CRegisterTarget saved = gRegisterTarget;
    gRegisterTarget = CRegisterTarget();
    gRegisterTarget.set(size % 1004, 0, 0);
    gRegisterTarget.mLive = size % 3 == 0 ? 1 : 0;
    load(file.getRoot());
    gRegisterTarget = saved;
    gNVLoadMode = 0;
}
