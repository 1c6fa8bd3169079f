// Screen units to the field lines and pixels of the still store's video
// standards, and the captured area of a record input or the picture of a
// playback layer from its centre and a size mode.
#pragma once

#include <cstdint>

class CImageStoreInputRecord;
class CImageStoreLayerRecord;

// Standard above 3: 0. With clamp the result stays within 0 and the
// raster's lines (or pixels); without it the conversion stands as it is.
int32_t toFieldLines(int32_t wide, uint32_t standard, float value, bool clamp);
int32_t toFieldPixels(int32_t wide, uint32_t standard, float value, bool clamp);

// Size mode 1: a third of the height, 2: a third of the width, 3: half of
// both, otherwise the full picture. The field flag picks the taller 525
// picture. Never clamped.
void setCaptureArea(CImageStoreInputRecord& record, bool fieldFlag, int32_t wide, uint32_t standard,
                    int32_t sizeMode, float y, float x);
void setLayerArea(CImageStoreLayerRecord& record, bool fieldFlag, int32_t wide, uint32_t standard, int32_t sizeMode,
                  float y, float x);
