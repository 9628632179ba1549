// The CUDA side of KernelImages.h.
#pragma once

#include "engine/gpu/device/textures/KernelImages.h"

namespace Kestrine {

/// The source's pitch and height are the real ones, not 0.
bool BindCUDATexture(HX::Texture& texture, HX::Device& device, const char* moduleName,
                     const char* textureName, const ImageSource& source,
                     TextureAddressMode addressMode, TextureFilterMode filterMode);

/// Enqueues the copy of a table of floats into a new array; null on failure.
std::shared_ptr<void> CopyTableToCUDAArray(const HX::Device& device, const ImageSource& table);

} // namespace Kestrine
