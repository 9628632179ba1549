// Decoded pictures in blocks of the recycler, for a decoder that has many of them in use at once
// beside the host frames that they are written to.
#pragma once

#include <cstddef>

extern "C" {
#include <libavcodec/avcodec.h>
}

/// For AVCodecContext::get_buffer2, set before the decoder opens. All the planes of a picture lie
/// in one block; a format that it cannot lay out goes to libavcodec's own pool.
int GetRecycledPicture(AVCodecContext* context, AVFrame* picture, int flags);
/// Those that decoders have and have not given back yet, in the whole process.
size_t CountRecycledPictures();
