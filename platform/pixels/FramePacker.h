// Writes pictures that libav has decoded into frames of our pixel formats.
#pragma once

#include "platform/pixels/Pixwell.h"

#include <memory>
#include <optional>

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

/// The matrices that YUV is converted to RGB by, numbered as libav numbers them (AVColorSpace and
/// the scaler's SWS_CS_ codes alike).
enum class YuvMatrix : int32_t
{
    BT709 = 1,
    FCC = 4,
    BT601 = 5,
    SMPTE240M = 7,
    BT2020 = 9,
};

/// The matrix of YUV pictures that name `named` (an AVColorSpace) and are stored `storedHeight`
/// rows high. One that the conversion holds is taken as named, as ffmpeg converts such pictures:
/// BT.601 (named as BT.470 BG or SMPTE 170M), BT.709, BT.2020 (its constant-luminance form by
/// the same matrix, as ffmpeg takes it), FCC and SMPTE 240M. Pictures that name none, or one that
/// no matrix converts (YCgCo, ICtCp, ...; ffmpeg then falls back on its own default for them),
/// take BT.709 or BT.601 by their stored height.
YuvMatrix ChooseYuvMatrix(int32_t named, int32_t storedHeight);

/// The matrix that `named` (an AVColorSpace) is converted by, as ChooseYuvMatrix takes it; none
/// where it names none that the conversion holds.
std::optional<YuvMatrix> NamedYuvMatrix(int32_t named);

/// Of BT.601 and BT.709, the two that the host's YUV layouts name, the one whose conversion lies
/// nearest that of `matrix`: FCC's coefficients are within a hundredth of BT.601's (a step or two
/// of 8-bit RGB), SMPTE 240M's and BT.2020's nearer BT.709's.
constexpr YuvMatrix NearestLayoutMatrix(YuvMatrix matrix)
{
    return matrix == YuvMatrix::BT601 || matrix == YuvMatrix::FCC ? YuvMatrix::BT601
                                                                  : YuvMatrix::BT709;
}

/// Keeps its scalers and its scratch picture from one frame to the next; for one thread at a
/// time. A picture that needs the scaler is converted in bands of rows at once on several
/// threads, each band with a scaler of its own; the result is the same whatever the bands.
class FramePacker
{
public:
    /// Rows of output to a band: enough that a band's scaler, which reads the rows of chroma
    /// around its first row again, spends little on them.
    static constexpr int32_t kBandRows = 64;

    explicit FramePacker(int32_t bandRows = kBandRows);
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
