// Readers of the older colour-lookup texts that describe one curve for each channel.
#pragma once

#include "engine/settings/curves/CUlAnimation.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace CurveFormats {

/// Red, green, blue and alpha, from normalised inputs to normalised outputs.
using Curves = std::array<CUlAnimation, 4>;
inline constexpr size_t kColourChannels = 3;

/// Empty colour curves, and the identity for alpha.
Curves CreateCurves();
Curves MakeIdentity();

// Each gives nothing for a text that is not, or not wholly, in its format.

/// Film-log parameters, such as "ReferenceWhite 685".
std::optional<Curves> ReadParameterFile(std::string_view text);
/// "LUT: channels entries", then one value on each line. When the text is such a table but cannot
/// be read, `why`, if given, says what is wrong.
std::optional<Curves> ReadLutTable(std::string_view text, std::string* why = nullptr);
/// "Lookup(image, curve, curve, curve, curve)".
std::optional<Curves> ReadLookupCurves(std::string_view text);
/// Three whole numbers on each line.
std::optional<Curves> ReadIntegerTable(std::string_view text);

} // namespace CurveFormats
