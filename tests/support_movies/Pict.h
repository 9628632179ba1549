// PICT stills, which ffmpeg reads but does not write.
#pragma once

#include <string>

namespace Testing {

/// A PICT file of one picture: the 512 bytes that precede it on disk, a version 2 header and one
/// direct-colour run, whose rows are R, G and B (and A first, when `withAlpha`), each in
/// PackBits runs that hold their bytes as they are. Another `shade` is another picture.
std::string MakePict(int width, int height, bool withAlpha, int shade = 0);

} // namespace Testing
