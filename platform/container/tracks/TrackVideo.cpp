// What a track says about its pictures.
#include "platform/container/tracks/Track.h"

#include "platform/core/Text.h"

#include <cmath>

namespace QT {
namespace {

/// Movies also store 1024, for a lossless compression.
constexpr uint32_t kHighestQuality = 1023;

float FromFixed(uint32_t value)
{
    return static_cast<float>(value) / kFixedOne;
}

// The position in the table is cast straight to the enumeration, so table and enumerators must
// keep the same order. A matrix that is not in the table gives 4, one past the last turn. The
// comparison is exact, so a scaled or skewed matrix is not found.
MatrixKind KindOf(const Matrix& matrix)
{
    constexpr int32_t kOne = kFixedOne;
    constexpr Matrix kQuarterTurns[] = {
        {kOne, 0, 0, kOne}, {0, kOne, -kOne, 0}, {-kOne, 0, 0, -kOne}, {0, -kOne, kOne, 0}};
    const auto* found = std::ranges::find(kQuarterTurns, matrix);
    return static_cast<MatrixKind>(found - kQuarterTurns);
}

} // namespace

uint32_t Track::GetCodecType(uint32_t description) const
{
    return mData.DescriptionAt(description).format;
}

std::u16string Track::GetCodecName(uint32_t description) const
{
    return vodurav::utility::UTF8to16(mData.DescriptionAt(description).video.compressorName);
}

int32_t Track::GetWidth(uint32_t description) const
{
    return mData.DescriptionAt(description).video.width;
}

int32_t Track::GetHeight(uint32_t description) const
{
    return mData.DescriptionAt(description).video.height;
}

int16_t Track::GetDepth(uint32_t description) const
{
    return mData.DescriptionAt(description).video.depth;
}

DisplayRect Track::GetDisplayRect() const
{
    // Rounds to the nearest whole number, with halves going up: 719.5 becomes 720.
    return {.right = static_cast<int32_t>(std::lround(FromFixed(mData.headerWidth))),
            .bottom = static_cast<int32_t>(std::lround(FromFixed(mData.headerHeight)))};
}

Status Track::GetTrackDimensions(float& width, float& height) const
{
    if (mData.mediaType != MakeFourCC("vide"))
        return kNotFound;
    ByteReader encoded = OpenAtom(mData.atoms, {MakeFourCC("tapt"), MakeFourCC("enof")});
    // The version field precedes the two sizes and has to be read past first.
    encoded.Version();
    width = FromFixed(encoded.U32());
    height = FromFixed(encoded.U32());
    // One test after the reads covers a missing atom and a short one; both fall through and the
    // sizes are set again from the header.
    if (encoded.Ok())
        return kOk;

    // Without that atom the header's width is the stored one, or that made square.
    width = FromFixed(mData.headerWidth);
    height = FromFixed(mData.headerHeight);
    uint32_t horizontal = 0;
    uint32_t vertical = 0;
    GetPixelAspect(0, horizontal, vertical);
    // A stored width of 720 with an aspect of 8 to 9 gives 640, so a header width of 640 is
    // replaced by 720. The tolerance absorbs a rounded header: 720 at 10 to 11 is about 654.5 and
    // matches 654 or 655. The leading double keeps the product from overflowing in integers.
    if (vertical != 0 && std::abs(double{1} * GetWidth(0) * horizontal / vertical - width) < 1)
        width = static_cast<float>(GetWidth(0));
    return kOk;
}

void Track::GetPixelAspect(uint32_t description, uint32_t& horizontal, uint32_t& vertical) const
{
    ByteReader pasp = Extension(description, MakeFourCC("pasp"));
    horizontal = pasp.U32();
    vertical = pasp.U32();
    // Zero is the mark for no aspect, also when the atom breaks off after its first number.
    if (!pasp.Ok())
        horizontal = 0;
}

Status Track::GetFieldInfo(uint32_t description, uint8_t& count, uint8_t& detail) const
{
    ByteReader fiel = OpenFieldAtom(mData.DescriptionAt(description).extensions);
    count = fiel.U8();
    detail = fiel.U8();
    // Both outputs have been written by now, so they mean something only with kOk.
    return fiel.Ok() ? kOk : kNotFound;
}

Status Track::GetQuality(uint32_t description, uint32_t& temporal, uint32_t& spatial) const
{
    const Description& chosen = mData.DescriptionAt(description);
    if (mData.mediaType != MakeFourCC("vide") || !chosen.isComplete)
        return kNotFound;
    // A stored 1024 is reported as 1023, so lossless cannot be told from the highest quality here.
    temporal = std::min(chosen.video.temporalQuality, kHighestQuality);
    spatial = std::min(chosen.video.spatialQuality, kHighestQuality);
    return kOk;
}

Status Track::GetExtensionAtom(uint32_t description, uint32_t type, TV::BinaryData& payload) const
{
    const auto atom = FindAtom(mData.DescriptionAt(description).extensions, {type});
    // The payload keeps its former content when the atom is absent.
    if (!atom)
        return kNotFound;
    payload = TV::BinaryData(*atom);
    return kOk;
}

Status Track::GetDescriptionExtensionData(uint32_t description, TV::BinaryData& atoms) const
{
    const Description& chosen = mData.DescriptionAt(description);
    if (!chosen.isComplete)
        return kNotFound;
    atoms = TV::BinaryData(chosen.extensions);
    return kOk;
}

MatrixKind Track::GetMatrixKind() const
{
    const MatrixKind ofTrack = KindOf(mData.matrix);
    const MatrixKind ofMovie = KindOf(mMovie->matrix);
    // Must come before the sum, which makes sense for quarter turns only.
    if (ofTrack == MatrixKind::Other || ofMovie == MatrixKind::Other)
        return MatrixKind::Other;
    // Turns add up and wrap after four: three quarter turns and two more make 5, which is one.
    return static_cast<MatrixKind>((static_cast<int>(ofTrack) + static_cast<int>(ofMovie)) % 4);
}

} // namespace QT
