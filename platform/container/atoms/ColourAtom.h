// The matrix that a picture's sample description names for its YUV, in its 'colr' atoms.
#pragma once

#include "platform/container/atoms/ByteReader.h"

#include <cstdint>

namespace QT {

/// What a description that names no matrix is taken to name: unspecified.
inline constexpr int32_t kUnnamedMatrix = 2;

/// The matrix that the 'colr' atoms of the kind 'nclc' or 'nclx' among a sample description's
/// extension atoms name, numbered as the atom numbers it (which is libav's AVColorSpace). A
/// description may hold an ICC profile's 'colr' ('prof', 'rICC') beside the one that names the
/// matrix; such atoms, and ones cut short, name none and are passed over. Of two that name one,
/// the later counts, as the demuxer reads them in turn. kUnnamedMatrix where none names one.
int32_t ReadColourMatrix(Bytes extensions);

} // namespace QT
