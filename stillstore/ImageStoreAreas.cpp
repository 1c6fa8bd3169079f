#include "stillstore/ImageStoreAreas.h"

#include <algorithm>

#include "nv/RasterConversions.h"
#include "stillstore/ImageStoreLink.h"

namespace {

using Conversion = int32_t (*)(const float&);

// By standard: the 4:3 and the 16:9 conversion (one each for 720 and 1080).
const Conversion kLines[imagestore::kStandards][2] = {{rasterLine525, rasterLine525Wide},
                                                      {rasterLine625, rasterLine625Wide},
                                                      {rasterLine720, rasterLine720},
                                                      {rasterLine1080, rasterLine1080}};
const Conversion kPixels[imagestore::kStandards][2] = {{rasterPixel525, rasterPixel525Wide},
                                                       {rasterPixel625, rasterPixel625Wide},
                                                       {rasterPixel720, rasterPixel720},
                                                       {rasterPixel1080, rasterPixel1080}};

int32_t convert(const Conversion (&table)[imagestore::kStandards][2], uint32_t limit, int32_t wide,
                uint32_t standard, float value, bool clamp) {
    if (standard >= static_cast<uint32_t>(imagestore::kStandards)) return 0;
    const int32_t v = table[standard][wide != 0 ? 1 : 0](value);
    return clamp ? std::min(std::max(v, 0), static_cast<int32_t>(limit)) : v;
}

// Half-extents of the full picture in screen units: vertical, horizontal.
struct HalfExtent {
    float v;
    float h;
};

HalfExtent halfExtent(bool fieldFlag, int32_t wide, uint32_t standard) {
    switch (standard) {
        case 0:
            if (wide) return {fieldFlag ? 9.15f : 9.1125f, 16.271187f};
            return {fieldFlag ? 3.05f : 3.0375f, 4.0677967f};
        case 1:
            return wide ? HalfExtent{9.159011f, 16.695652f} : HalfExtent{3.0530035f, 4.173913f};
        case 2:
            return {9.230769f, 16.410257f};
        case 3:
            return {9.152542f, 16.271187f};
        default:
            return {0.0f, 0.0f};
    }
}

void area(int32_t (&out)[4], bool fieldFlag, int32_t wide, uint32_t standard, int32_t sizeMode, float y, float x) {
    HalfExtent e = halfExtent(fieldFlag, wide, standard);
    if (sizeMode == 1) e.v *= 1.0f / 3.0f;
    if (sizeMode == 2) e.h *= 1.0f / 3.0f;
    if (sizeMode == 3) {
        e.v *= 0.5f;
        e.h *= 0.5f;
    }
    out[0] = toFieldLines(wide, standard, y + e.v, false);
    out[1] = toFieldPixels(wide, standard, x - e.h, false);
    out[2] = toFieldLines(wide, standard, y - e.v, false);
    out[3] = toFieldPixels(wide, standard, x + e.h, false);
}

}  // namespace

int32_t toFieldLines(int32_t wide, uint32_t standard, float value, bool clamp) {
    return convert(kLines, imagestore::fieldLines(standard), wide, standard, value, clamp);
}

int32_t toFieldPixels(int32_t wide, uint32_t standard, float value, bool clamp) {
    return convert(kPixels, imagestore::fieldPixels(standard), wide, standard, value, clamp);
}

void setCaptureArea(CImageStoreInputRecord& record, bool fieldFlag, int32_t wide, uint32_t standard,
                    int32_t sizeMode, float y, float x) {
    area(record.mArea, fieldFlag, wide, standard, sizeMode, y, x);
}

void setLayerArea(CImageStoreLayerRecord& record, bool fieldFlag, int32_t wide, uint32_t standard, int32_t sizeMode,
                  float y, float x) {
    area(record.mPosition, fieldFlag, wide, standard, sizeMode, y, x);
}
