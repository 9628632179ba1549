// The headers at the start of a frame of MPEG-2 video.
#pragma once

#include "platform/container/atoms/MediaFile.h"

#include <optional>

namespace QT {

enum class PictureType
{
    I = 1,
    P = 2,
    B = 3,
};

/// The byte that follows 00 00 01.
enum class StartCode : uint8_t
{
    Picture = 0x00,
    FirstSlice = 0x01,
    LastSlice = 0xAF,
    SequenceHeader = 0xB3,
    Extension = 0xB5,
    Gop = 0xB8,
};

inline constexpr size_t kStartCodeSize = 4;

/// A set of the four quantiser matrices: intra and non-intra, for luma and for chroma.
using MatrixSet = uint8_t;

struct MpegHeaders
{
    bool hasSequenceHeader = false;
    uint32_t pictureSize = 0; ///< width and height as the sequence header packs them
    bool isProgressiveSequence = true;
    /// The sequence extension's chroma_format: 1 for 4:2:0 (also without the extension, as in
    /// MPEG-1), 2 for 4:2:2, 3 for 4:4:4.
    uint32_t chromaFormat = 1;
    bool isClosedGop = false;
    bool hasBrokenLink = false;
    PictureType type = PictureType::I;
    uint32_t temporalPosition = 0; ///< the place in display order within the GOP
    bool isFieldPicture = false;   ///< the frame's other field follows as a picture of its own
    /// The picture coding extension's progressive_frame: its two fields are of one instant. Set
    /// where the picture has no such extension, as in MPEG-1.
    bool isProgressiveFrame = true;
    /// Whether the picture coding extension was read as far as progressive_frame: of a sequence
    /// that is not progressive, a frame without it is cut short.
    bool hasPictureCodingExtension = false;
    /// Which field of an interlaced frame is shown first, as a decoder flags it: the extension's
    /// top_field_first, or of a field picture whether it is the upper field.
    bool isTopFieldFirst = true;
    MatrixSet loadedMatrices = 0;
    /// The sequence display extension's matrix_coefficients, numbered as AVColorSpace numbers
    /// them; 2 (unspecified) where no extension describes the colour.
    int32_t colourMatrix = 2;
    /// Whether a sequence display extension describes the colour. Its word stands even where it
    /// is "unspecified": a decoder takes it over the container's.
    bool describesColour = false;

    /// Whether the sequence's word on its matrix stands over the container's 'colr' atom, as the
    /// decoder takes it: where it names one, and where it says "unspecified" of pictures of
    /// standard definition, which the decoder then converts by BT.601, as their height tells. Of
    /// taller pictures, which name no matrix where they are taken as BT.709 by their height,
    /// "unspecified" says nothing over the atom's word: BT.601 there is the decoder's, and the
    /// atom's.
    bool NamesMatrixOverContainer(bool isHighDefinition) const
    {
        return describesColour && (colourMatrix != 2 || !isHighDefinition);
    }

    int32_t Width() const { return static_cast<int32_t>(pictureSize >> 12); }
    int32_t Height() const { return static_cast<int32_t>(pictureSize & 0xFFF); }
};

/// A quantiser matrix stays in force until another is loaded, so a frame can depend on a B frame
/// after all. This follows frames in storage order and knows which matrices a B frame loaded last.
class MatricesOfBFrames
{
public:
    bool AreUsedBy(const MpegHeaders& frame) const { return mMatrices & ~frame.loadedMatrices; }
    void Follow(const MpegHeaders& frame);

private:
    MatrixSet mMatrices = 0;
};

/// The bytes from the first whole start code on; empty when there is none.
Bytes FindStartCode(Bytes bytes);

inline StartCode StartCodeAt(Bytes bytes)
{
    return StartCode{bytes[kStartCodeSize - 1]};
}

/// Reads up to the first slice. Nothing unless that comes after the header of an I, P or B picture.
std::optional<MpegHeaders> ParseMpegHeaders(Bytes frame);

/// Nothing when the sample does not begin with a start code that leads to a picture header.
std::optional<MpegHeaders> ReadMpegHeaders(const MediaFile& file, uint64_t offset, uint32_t size);

} // namespace QT
