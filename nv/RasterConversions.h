// Positions in aspect units to video lines and pixels, per raster. Vertical
// positions run from -R (bottom) to +R (top), horizontal ones from -S (left)
// to +S (right): R:S is 3:4 for 4:3 pictures and 9:16 for 16:9 pictures.
// The results are not clamped; callers clamp where they need to.
#pragma once

#include <cstdint>

int32_t rasterLine525(const float& y);
int32_t rasterLine625(const float& y);
int32_t rasterLine525Wide(const float& y);
int32_t rasterLine625Wide(const float& y);
int32_t rasterLine720(const float& y);
int32_t rasterLine1080(const float& y);

int32_t rasterPixel525(const float& x);
int32_t rasterPixel625(const float& x);
int32_t rasterPixel525Wide(const float& x);
int32_t rasterPixel625Wide(const float& x);
int32_t rasterPixel720(const float& x);
int32_t rasterPixel1080(const float& x);
