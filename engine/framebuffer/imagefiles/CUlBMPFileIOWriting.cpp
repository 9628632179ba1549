// How frames are written as bitmaps.
#include "engine/foundation/text/CUlLocalization.h"
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/framebuffer/imagefiles/BitmapHeader.h"
#include "engine/framebuffer/imagefiles/CUlBMPFileIO.h"
#include "engine/settings/storage/CUlStorage.h"

namespace {

// The pixels start at this offset. The header has to stay shorter than it, because the length of
// the zero gap is the difference of the two.
constexpr uint32_t kWrittenDataOffset = 64;

} // namespace

CUlString CUlBMPFileIO::GetOptionsMarkup() const
{
    return "<p><tab><checkbox name=\"StripAlpha\" align=\"center\" default=\"0\"> " +
           TranslateKeyString(
               "$$$/BMPFilePreset/Options/Checkboxes/StripAlpha=Strip Alpha channel") +
           "</p>";
}

// Null options keep the alpha, as does a missing StripAlpha. A false return may come after part of
// the data has gone to the sink, so a caller that needs all or nothing must collect the bytes
// first, as WriteFile does.
bool CUlBMPFileIO::Write(CUlByteSink& sink, const Frame& frame, const CUlStorage* options) const
{
    const bool grey = !frame.GetFormat().HasColor();
    const bool alpha = frame.HasAlpha() && !(options && options->GetBool("StripAlpha", false));
    const PixelType type = grey ? PixelType::Intensity : alpha ? PixelType::RGBA : PixelType::RGB;
    const auto bytes =
        frame.ConvertedCopy({type, SamplePrecision::Int8, ChannelOrder::BGR, false, false});
    if (!bytes || !bytes->GetConstData())
        return false;

    const uint32_t width = bytes->GetWidth(), height = bytes->GetHeight();
    SBitmapHeader header{.dataOffset = kWrittenDataOffset,
                         .width = static_cast<int32_t>(width),
                         .height = static_cast<int32_t>(height),
                         .bitsPerPixel = static_cast<uint16_t>(alpha ? 32 : 24)};
    // The bound leaves room for the offset, so the sum in fileSize cannot wrap in 32 bits.
    if (header.GetRowSize() * height > UINT32_MAX - kWrittenDataOffset)
        return false;
    header.imageSize = static_cast<uint32_t>(header.GetRowSize() * height);
    header.fileSize = header.imageSize + kWrittenDataOffset;
    constexpr uint8_t kGap[kWrittenDataOffset - sizeof header]{};
    if (!sink.WriteAll(&header, sizeof header) || !sink.WriteAll(kGap, sizeof kGap))
        return false;

    // Starts as zeros and is reused for each row. Bytes past the pixels are never overwritten, so
    // the padding stays zero.
    std::vector<uint8_t> row(header.GetRowSize());
    // A positive height in a bitmap means that the bottom row comes first. With a height of 3, y
    // takes 2, 1 and 0.
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* const pixels = bytes->GetConstRows()[y];
        if (grey) {
            // Samples 10 and 200 become 10, 10, 10, 200, 200, 200.
            for (size_t x = 0; x < width; ++x)
                std::fill_n(&row[3 * x], 3, pixels[x]);
        } else {
            std::copy_n(pixels, size_t{width} * bytes->GetBytesPerPixel(), row.begin());
        }
        if (!sink.WriteAll(row.data(), row.size()))
            return false;
    }
    return true;
}

// Works on a copy, because this method is const and planes may have to be interleaved first.
bool CUlFastFrameBuffer::SaveBMP(const CUlString& path) const
{
    CUlFastFrameBuffer interleaved = *this;
    if (mShape.planar && !interleaved.SetPlanar(false))
        return false;
    const auto frame = interleaved.ToComplexFrameBuffer(false);
    return frame && CUlBMPFileIO().WriteFile(path, *frame, nullptr);
}
