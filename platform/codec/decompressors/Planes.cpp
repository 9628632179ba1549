/*
 * Works on decoded pictures plane by plane: one function turns a picture by 180 degrees in place,
 * the other averages it down into a smaller draft. Both refuse pictures without planes of two-byte
 * samples, then wrap each component in a Plane, which supplies the size and rows that the loops
 * run over.
 */
#include "platform/codec/decompressors/Planes.h"

#include <algorithm>
#include <vector>

namespace Varnel {
namespace {

bool HasWidePlanes(const AVFrame& picture)
{
    const AVPixFmtDescriptor& format = Libav::Describe(picture.format);
    return (format.flags & AV_PIX_FMT_FLAG_PLANAR) && format.comp[0].step == sizeof(uint16_t);
}

struct Plane
{
    Plane(const AVFrame& picture, int index) : frame(picture), plane(index)
    {
        const AVPixFmtDescriptor& format = Libav::Describe(picture.format);
        const bool isChroma = index == 1 || index == 2;
        // Chroma sizes round up, so a 4:2:2 picture 1921 wide has 961 chroma columns; alpha, index
        // 3, keeps the full size.
        width = AV_CEIL_RSHIFT(picture.width, isChroma ? format.log2_chroma_w : 0);
        height = AV_CEIL_RSHIFT(picture.height, isChroma ? format.log2_chroma_h : 0);
    }

    uint16_t* Row(int y) const { return reinterpret_cast<uint16_t*>(Libav::Row(frame, plane, y)); }

    const AVFrame& frame;
    int plane;
    int width = 0;
    int height = 0;
};

template <int kSide>
void AverageSquares(const Plane from, const Plane to)
{
    std::vector<uint32_t> columnSums(from.width);
    uint32_t* const sums = columnSums.data();
    for (int y = 0; y < to.height; ++y) {
        std::copy_n(from.Row(y * kSide), from.width, sums);
        for (int below = 1; below < kSide; ++below) {
            const uint16_t* row = from.Row(y * kSide + below);
            for (int x = 0; x < from.width; ++x)
                sums[x] += row[x];
        }
        uint16_t* out = to.Row(y);
        for (int x = 0; x < to.width; ++x) {
            // Starting at half the divisor rounds to nearest: samples 1, 2, 2, 2 give (2 + 7) / 4
            // = 2, not 1.
            uint32_t sum = kSide * kSide / 2;
            for (int beside = 0; beside < kSide; ++beside)
                sum += sums[x * kSide + beside];
            out[x] = static_cast<uint16_t>(sum / (kSide * kSide));
        }
    }
}

} // namespace

bool TurnUpsideDown(AVFrame& picture)
{
    // A picture whose buffers are shared is copied first, so that the turn does not change it for
    // other holders.
    if (!HasWidePlanes(picture) || av_frame_make_writable(&picture) < 0)
        return false;
    for (int index = 0; index < Libav::Describe(picture.format).nb_components; ++index) {
        const Plane plane(picture, index);
        for (int top = 0, bottom = plane.height - 1; top < bottom; ++top, --bottom) {
            // Reading the bottom row backwards mirrors both rows as they trade places. Of five
            // rows, 0 and 4 trade, then 1 and 3; row 2 is reversed by itself below.
            std::swap_ranges(plane.Row(top), plane.Row(top) + plane.width,
                             std::reverse_iterator(plane.Row(bottom) + plane.width));
        }
        if (uint16_t* middle = plane.Row(plane.height / 2); plane.height % 2)
            std::reverse(middle, middle + plane.width);
    }
    return true;
}

bool MakeDraft(const AVFrame& picture, int width, int height, AVFrame& draft)
{
    const int side = width > 0 ? picture.width / width : 0;
    const auto average = side == 2   ? AverageSquares<2>
                         : side == 4 ? AverageSquares<4>
                         : side == 8 ? AverageSquares<8>
                                     : nullptr;
    const AVPixFmtDescriptor& format = Libav::Describe(picture.format);
    // The products are checked because 1920 / 900 also gives 2. The draft must divide evenly by
    // the chroma subsampling too: in 4:2:0, 135 rows would round up to 68 chroma rows, and
    // averaging by 8 would read 544 rows of 540.
    const bool isWholeFraction = width * side == picture.width && height * side == picture.height &&
                                 width % (1 << format.log2_chroma_w) == 0 &&
                                 height % (1 << format.log2_chroma_h) == 0;
    if (!average || !isWholeFraction || !HasWidePlanes(picture) ||
        !Libav::EnsurePixels(draft, AVPixelFormat(picture.format), width, height))
        return false;

    draft.colorspace = picture.colorspace;
    draft.color_range = picture.color_range;
    for (int index = 0; index < format.nb_components; ++index)
        average(Plane(picture, index), Plane(draft, index));
    return true;
}

} // namespace Varnel
