#include "nv/RasterConversions.h"

#include <cmath>

namespace {

// One raster: lines of the picture (of a field where interlaced) and active
// lines, full and active width in pixels, and the reciprocals of the aspect
// half-heights and half-widths, kept single precision as the hardware
// tables were computed with them.
struct CRaster {
    double lines;
    double activeLines;
    double width;
    double activeWidth;
    double halfHeight;
    float inverseHalfHeight;
    double halfWidth;
    float inverseHalfWidth;
};

constexpr float kInverse3 = 1.0f / 3.0f;
constexpr float kInverse4 = 1.0f / 4.0f;
constexpr float kInverse9 = 1.0f / 9.0f;
constexpr float kInverse16 = 1.0f / 16.0f;

const CRaster k525 = {243, 240, 720, 708, 3, kInverse3, 4, kInverse4};
const CRaster k625 = {288, 283, 720, 690, 3, kInverse3, 4, kInverse4};
const CRaster k525Wide = {243, 240, 720, 708, 9, kInverse9, 16, kInverse16};
const CRaster k625Wide = {288, 283, 720, 690, 9, kInverse9, 16, kInverse16};
const CRaster k720 = {720, 702, 1280, 1248, 9, kInverse9, 16, kInverse16};
const CRaster k1080 = {540, 531, 1920, 1888, 9, kInverse9, 16, kInverse16};

// F/2 - A*y/(2R), rounded half up.
int32_t lineOf(const CRaster& r, float y) {
    return static_cast<int32_t>(
        std::floor((r.lines * r.halfHeight - r.activeLines * y) * 0.5 * r.inverseHalfHeight + 0.5));
}

// W/2 + P*x/(2S), rounded half up.
int32_t pixelOf(const CRaster& r, float x) {
    return static_cast<int32_t>(
        std::floor((r.activeWidth * x + r.width * r.halfWidth) * 0.5 * r.inverseHalfWidth + 0.5));
}

}  // namespace

int32_t rasterLine525(const float& y) { return lineOf(k525, y); }
int32_t rasterLine625(const float& y) { return lineOf(k625, y); }
int32_t rasterLine525Wide(const float& y) { return lineOf(k525Wide, y); }
int32_t rasterLine625Wide(const float& y) { return lineOf(k625Wide, y); }
int32_t rasterLine720(const float& y) { return lineOf(k720, y); }
int32_t rasterLine1080(const float& y) { return lineOf(k1080, y); }

int32_t rasterPixel525(const float& x) { return pixelOf(k525, x); }
int32_t rasterPixel625(const float& x) { return pixelOf(k625, x); }
int32_t rasterPixel525Wide(const float& x) { return pixelOf(k525Wide, x); }
int32_t rasterPixel625Wide(const float& x) { return pixelOf(k625Wide, x); }
int32_t rasterPixel720(const float& x) { return pixelOf(k720, x); }
int32_t rasterPixel1080(const float& x) { return pixelOf(k1080, x); }
