// The shader names and value names that mean something to the grading model itself. They are stored
// in files and compared without regard to case.
#pragma once

namespace Kestrine {

namespace ShaderName {
/// Names that begin so are no shaders: such layers give a stack its structure.
inline constexpr const char* kInternalPrefix = "__";
inline constexpr const char* kGroupBegin = "__GroupBegin";
/// Carries the group's title, visibility and opacity.
inline constexpr const char* kGroupEnd = "__GroupEnd";
inline constexpr const char* kLut = "LUT";
inline constexpr const char* kCdl = "ASC-Combined";
inline constexpr const char* kLinearize = "Linearize";
inline constexpr const char* kHighlightRecovery = "HighlightRecovery";
/// The renderers make this layer themselves.
inline constexpr const char* kColorSpace = "ULVARA.ColorSpace";
} // namespace ShaderName

namespace ValueName {
/// On the first layer of a host colour grading.
inline constexpr const char* kHostMarker = "__RiVodez";
/// On the preset group's first layer: the preset's path.
inline constexpr const char* kPreset = "__Preset";
/// On the preset group's last layer: the preset's strength in percent.
inline constexpr const char* kIntensity = "__Intensity";
/// False when the file in a slot is to be left out of a self-contained look.
inline constexpr const char* kEmbed = "__Embed";
inline constexpr const char* kLut = "LUT";
inline constexpr const char* kGamma = "Gamma";
/// These two show a secondary's key while it is edited.
inline constexpr const char* kGrayOut = "GrayOut";
inline constexpr const char* kNeutralGray = "NeutralGray";
} // namespace ValueName

/// In place of a file name: none is chosen.
inline constexpr const char* kNoFileChosen = "*";
/// A parameter whose default text begins with this letter never gives its layer an effect.
inline constexpr char kNoopMark = 'N';

} // namespace Kestrine
