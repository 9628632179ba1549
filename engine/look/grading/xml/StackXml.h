// What the readers of keyframes, gradings and look files share.
#pragma once

#include "engine/look/grading/model/CUlGradingParamStorage.h"

namespace Kestrine {

/// Reads a <shader> element and appends its layer, unless that has no shader name or, without
/// `keepColorSpace`, is the colour-space layer. False for an empty element, and for one more layer
/// than `CUlGradingParamStorage::kMaxLayers` in the stack, or than `kMaxLookLayers` with the
/// `layersBefore` that the look's other keys took, which `error` then names.
bool ReadShaderElement(CUlGradingParamStorage& stack, CUlXMLFile& xml,
                       std::unique_ptr<CUlError>& error, bool keepColorSpace = false,
                       uint32_t layersBefore = 0);

/// The answer to a <base> element, which only an older format has: always false.
bool ReportOldBaseElement(std::unique_ptr<CUlError>& error);

/// Reads the mask in the current element; null for one that is empty or has a fault.
CUlSharedRef<CUlShadingMask> ReadUsableMask(CUlXMLFile& xml, std::unique_ptr<CUlError>& error);

} // namespace Kestrine
