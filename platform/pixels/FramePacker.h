// Writes pictures that libav has decoded into frames of our pixel formats.
#pragma once

#include "platform/pixels/Pixwell.h"

#include <memory>

struct AVFrame;

namespace Pixwell {

/// Pixels that belong to someone else. A planar picture lies as PW_GetPlanarBuffers says.
struct Picture
{
    uint8_t* firstRow = nullptr; ///< the top row
    ptrdiff_t rowBytes = 0;      ///< negative when the rows run upwards in memory
    PWPixelFormat format = kPWFormat_Unknown;
    int32_t width = 0;
    int32_t height = 0;

    uint8_t* Row(int32_t y) const { return firstRow + y * rowBytes; }
};

/// YUV that does not name its matrix is taken for BT.709 when this holds, and else for BT.601.
constexpr bool IsHighDefinition(int32_t height)
{
    return height > 576;
}

/// Keeps its scaler and its scratch picture from one frame to the next; for one thread at a time.
class FramePacker
{
public:
    FramePacker();
    ~FramePacker();

    /// Samples that the picture's format holds as they are go straight into it. Otherwise size,
    /// depth, range, chroma and colour model are converted first; YUV keeps its matrix, though.
    bool Pack(const AVFrame& frame, const Picture& picture);

    /// Some rows of a packed picture whose frame needs no conversion. Nothing is kept from one
    /// call to the next, so bands of one picture may be written on several threads at once. False
    /// when the frame would need converting, or the picture is planar.
    static bool PackRows(const AVFrame& frame, const Picture& picture, int firstRow, int rowCount);

private:
    class Scaler;
    std::unique_ptr<Scaler> mScaler;
};

} // namespace Pixwell
