// The colours panel buttons can show, as the panel preferences name them in
// their colour settings. Equal texts stay separate constants: each names
// the default of a different setting.
#pragma once

namespace panelcolour {

inline constexpr const char kPanelGlobalColour[] = "WHITE";  // also the M/E bus colour
inline constexpr const char kCategoryColourA[] = "YELLOW";
inline constexpr const char kCategoryColourB[] = "LIGHT_BLUE";  // two categories
inline constexpr const char kCategoryColourC[] = "LIGHT_GREEN";  // two categories
inline constexpr const char kCategoryColourD[] = "LIGHT_BLUE";
inline constexpr const char kOnAirColour[] = "TALLY_RED";
inline constexpr const char kME1Colour[] = "GREEN";
inline constexpr const char kME1LightColour[] = "LIGHT_GREEN";
inline constexpr const char kME2Colour[] = "YELLOW";
inline constexpr const char kME2LightColour[] = "LIGHT_YELLOW";
inline constexpr const char kME3Colour[] = "ORANGE";
inline constexpr const char kME3LightColour[] = "LIGHT_ORANGE";
inline constexpr const char kME4Colour[] = "MAGENTA";
inline constexpr const char kME4LightColour[] = "LIGHT_MAGENTA";
inline constexpr const char kME5Colour[] = "RED";
inline constexpr const char kME5LightColour[] = "LIGHT_RED";
inline constexpr const char kButtonCategory0Colour[] = "WHITE";
inline constexpr const char kButtonCategory1Colour[] = "GREEN";
inline constexpr const char kButtonCategory2Colour[] = "CYAN";
inline constexpr const char kButtonCategory3Colour[] = "PURPLE";
inline constexpr const char kButtonCategory4Colour[] = "LIGHT_ORANGE";
inline constexpr const char kButtonCategory5Colour[] = "BLUE";
inline constexpr const char kFallbackColour[] = "WHITE";
// No colour: where no M/E colour applies.
inline constexpr const char kNoColour[] = "INV";

// All of them in declaration order.
inline constexpr const char* const kAll[] = {
    kPanelGlobalColour, kCategoryColourA,  kCategoryColourB,  kCategoryColourC,      kCategoryColourD,
    kOnAirColour,       kME1Colour,        kME1LightColour,   kME2Colour,            kME2LightColour,
    kME3Colour,         kME3LightColour,   kME4Colour,        kME4LightColour,       kME5Colour,
    kME5LightColour,    kButtonCategory0Colour, kButtonCategory1Colour, kButtonCategory2Colour,
    kButtonCategory3Colour, kButtonCategory4Colour, kButtonCategory5Colour, kFallbackColour, kNoColour,
};

}  // namespace panelcolour
