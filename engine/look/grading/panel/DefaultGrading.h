// The stack that a new look starts from: the host colour group, with every control at rest.
#pragma once

#include "engine/look/grading/model/CUlGradingParamStorage.h"

namespace Kestrine {

inline constexpr const char* kHostGroupTitle = "Solvane Color";
/// The panel's controls work on light made linear with this gamma.
inline constexpr double kPanelGamma = 2.2;
/// The preset's strength, in percent, at which it is applied exactly once.
inline constexpr double kFullIntensity = 100;

/// The values by which a group's last layer tells which section of the panel the group holds.
namespace SectionTag {
inline constexpr const char* kBasic = "__Basic";
inline constexpr const char* kLook = "__Look";
inline constexpr const char* kCurves = "__Curves";
inline constexpr const char* kWheels = "__Wheels";
inline constexpr const char* kSecondaries = "__Secondaries";
inline constexpr const char* kEffects = "__Effects";
} // namespace SectionTag

CUlGradingParamStorage::Ref BuildDefaultGrading(uint32_t lookVersion);

std::unique_ptr<CUlShaderParamStorage> MakeGammaLayer(const char* shaderName,
                                                      const char* customName, double gamma);

} // namespace Kestrine
