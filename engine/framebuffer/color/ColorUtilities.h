// Small colour-space routines that the frame buffers share. Hues are in degrees.
#pragma once

// The weights of luminance. They add up to 0.9999; stored intensity images were made with them.
constexpr float kLumaRed = 0.2989f;
constexpr float kLumaGreen = 0.5866f;
constexpr float kLumaBlue = 0.1144f;

/// Clamps its input to 0..1. Greys have hue and saturation 0.
void RGBToHSL(const float rgb[3], float& hue, float& lightness, float& saturation);

void HSLToRGB(float rgb[3], float hue, float lightness, float saturation);

/// One channel's value at a hue, between its lowest value `p` and its highest `q`.
float HueToChannel(float p, float q, float hue);

/// Reduces the chroma to what a composite NTSC signal can carry. True when the colour was legal
/// already and is unchanged.
bool LegalizeNTSCColor(float rgba[4]);
