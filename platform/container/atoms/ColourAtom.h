// The matrix that a picture's sample description names for its YUV, in its 'colr' atom.
#pragma once

#include "platform/container/atoms/ByteReader.h"

#include <cstdint>

namespace QT {

/// What a description that names no matrix is taken to name: unspecified.
inline constexpr int32_t kUnnamedMatrix = 2;

/// The matrix that the body of a 'colr' atom of the kind 'nclc' or 'nclx' names, numbered as the
/// atom numbers it (which is libav's AVColorSpace); kUnnamedMatrix for an atom of another kind
/// (an ICC profile) or one cut short.
int32_t ReadColourMatrix(Bytes colr);

} // namespace QT
