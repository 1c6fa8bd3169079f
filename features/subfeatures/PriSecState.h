// The source-memory record of one chroma-key suppression channel.
#pragma once

// Primary or secondary suppression of the chroma key.
struct PriSecState {
    float mSupHue = 230.0f;
    float mSupChroma = 0.6f;
    float mSupLuma = 0.5f;
    float mSupSelect = 0.2f;
    float mSupAuxHue = 230.0f;
};
