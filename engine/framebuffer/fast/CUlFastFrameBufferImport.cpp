// How pixel rows from outside get into a fast frame buffer.
#include "engine/framebuffer/fast/recipes/CRowPipeline.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using Code = FastImportCode;
using Descriptor = CUlFastFrameBuffer::SImportDescriptor;
using Order = CUlFastPixelFormat;
using Type = CUlFastDataType;

namespace {

// Decides whether the planes picked by the mask can take what the format yields. An interleaved
// target needs a zero mask, and a format whose layout is None fits whichever interleaved layout
// the buffer has. A chroma target needs exactly the Cb or the Cr bit, as one call writes one
// plane.
bool CanFill(const SImportFormat& format, const SFastShape& shape, uint32_t planeMask)
{
    using enum SImportFormat::Target;
    switch (format.target) {
    case Interleaved:
        return !shape.planar && planeMask == 0 &&
               (format.layout == CUlFastChannelLayout::None ||
                format.layout == shape.channelLayout);
    case ChromaPlane:
        return shape.planar && GetLayoutFamily(shape.channelLayout) == format.layout &&
               (planeMask == kKindCb || planeMask == kKindCr);
    case FewPlanes:
        // Relies on the order of the layout enumerators, with RawAlpha as the first one accepted.
        // The mask is left to ImportPixels, which fails if FindPlane returns nothing for it.
        return shape.channelLayout >= CUlFastChannelLayout::RawAlpha;
    default:
        return shape.planar;
    }
}

/// None where the descriptor's type does not suit the code.
Type SourceTypeOf(const Descriptor& d, const SImportFormat& format, Type bufferType)
{
    // Native means the buffer's own form, so a type given along with it is ignored.
    const Type given = d.sourceCode == Code::Native ? Type::None : d.sourceType;
    // The range test depends on UInt16 to UInt9 being neighbours in the enumeration. Without a
    // given type the code falls through to the format's type or the buffer's.
    if (d.sourceCode == Code::Raw16FromOne && given != Type::None)
        return given >= Type::UInt16 && given <= Type::UInt9 ? given : Type::None;
    // A format with a fixed type wins over the type in the descriptor, without an error.
    if (format.type != Type::None)
        return format.type;
    if (given == Type::None)
        return bufferType;
    // Types past UInt9 become None, which AreOptionsValid turns down.
    return given <= Type::UInt9 ? given : Type::None;
}

Order SourceOrderOf(const Descriptor& d, Order bufferOrder)
{
    if (d.sourceOrder == Order::None && d.sourceCode == Code::Native)
        return bufferOrder;
    const Order order =
        d.sourceOrder == Order::GR ? Order::GRAB : ResizePixelFormat(d.sourceOrder, 4);
    if (d.sourceCode != Code::YCbCrA10Mixed && d.sourceCode != Code::YCbCr10Mixed)
        return order;
    const FastLanes p = PixelFormatLanes(order);
    // The mixed codes need the first three lanes rotated: lanes {0, 1, 2, 3} become {1, 2, 0, 3}.
    return PixelFormatFromLanes({p[1], p[2], p[0], p[3]});
}

bool AreOptionsValid(const Descriptor& d, Type type, uint32_t bufferWidth)
{
    // The table is indexed with two-byte samples. Other samples are acceptable if secondaryType
    // names a type that LookUp can convert them to first.
    const bool hasTableType = GetBytesPerSample(type) == 2 ||
                              (d.secondaryType >= Type::Float16 && d.secondaryType <= Type::UInt9);
    const bool canScale = type != Type::Float32 && !d.rowPointers && d.sourceCode != Code::YCCK &&
                          d.sourceCode != Code::Chroma420;
    // Comparing the two negations demands exactly one source: row pointers or one block of data.
    // Half width needs an even buffer width and a block of data.
    return type != Type::None && !d.rowPointers != !d.sourceData &&
           (!d.halfWidth || (!d.rowPointers && bufferWidth % 2 == 0)) &&
           (!d.lookupTable || hasTableType) && (d.rangeMode == FastRangeMode::None || canScale) &&
           (d.sourceCode != Code::Pairs || type != Type::Float32);
}

// Handed to RepeatHalfPair as raw bytes, so it must stay trivially copyable.
struct SRepeatConstants
{
    size_t at, bytes;
};

/// Copies the row, and then gives `bytes` of it the values that lie twice as far before them.
void RepeatHalfPair(void* destination, const void* source, uint32_t count, const void* constants)
{
    SRepeatConstants c;
    std::memcpy(&c, constants, sizeof c);
    auto* const row = static_cast<uint8_t*>(destination);
    // A memmove, because source and destination may be the same row.
    std::memmove(row, source, size_t{count} * kFastVectorBytes);
    // Needs `at` to be at least twice `bytes`, which the test for a width above 1 guarantees. With
    // width 3 and 2 bytes per pixel, `at` is 6, so bytes 2 and 3 are repeated at 6 and 7.
    std::memcpy(row + c.at, row + c.at - 2 * c.bytes, c.bytes);
}

/// Collects the recipes for one row, keeping track of what the samples are after each.
class ImportSteps
{
public:
    // The source code must already be known to FindImportFormat, since the result is dereferenced
    // unchecked. Descriptor and shape are held by reference and must outlive this object. Recipes
    // run in the order in which they are pushed here.
    ImportSteps(const Descriptor& descriptor, const SFastShape& shape, Type sourceType, bool oddRow)
        : d(descriptor), mFormat(*FindImportFormat(d.sourceCode)), mShape(shape), mType(sourceType),
          mOrder(SourceOrderOf(d, shape.pixelFormat))
    {
        // Some formats store odd rows differently, so the code for the row may differ from the
        // descriptor's.
        const Code code = oddRow ? mFormat.oddRows.value_or(d.sourceCode) : d.sourceCode;
        if (d.byteSwap)
            mRecipes.push_back(
                BuildByteSwap(ChooseSwapKind(d.swapKind, mType, code >= Code::PairsWordsFromBit0)));
        mRecipes.push_back(BuildImportUnpack(code));
        if (d.lookupTable)
            LookUp();
        mRecipes.push_back(BuildImportReorder(code, mType));
        if (const FastRecipe spread = BuildImportTwoChannel(code, mType))
            SpreadPairs(spread);
        if (d.rangeMode != FastRangeMode::None)
            Scale(oddRow);
        if (code == Code::YCCK)
            ConvertYCCK();
        Finish();
    }

    // The span points into this object. A temporary is enough in ImportPixels because AddSteps
    // ends before the temporary does.
    std::span<const FastRecipe> GetRecipes() const { return mRecipes; }

private:
    void Convert(Type type, const float* scale = nullptr)
    {
        // The exchange passes the old type to the recipe while recording the new one for the steps
        // that follow.
        mRecipes.push_back(BuildConvertDataType(std::exchange(mType, type), type, scale));
    }

    void Reorder(Order order)
    {
        mRecipes.push_back(BuildChannelReorder(GetReorderPixelFormat(mOrder, order), mType));
        mOrder = order;
    }

    void LookUp()
    {
        if (GetBytesPerSample(mType) != 2)
            Convert(d.secondaryType);
        mRecipes.push_back(BuildLookup16(d.lookupTable));
        // The later recipes are chosen by mType, so a byte format has to return to bytes after the
        // lookup.
        if (mFormat.type == Type::UInt8)
            Convert(Type::UInt8);
    }

    void SpreadPairs(const FastRecipe& spread)
    {
        // An odd row may end in half a pair. It borrows the chroma that it lacks.
        const uint32_t width = mShape.width;
        // If one more pixel would need no more source bytes, the row already ends in a whole pair
        // and nothing has to be borrowed.
        if (width % 2 == 1 && width > 1 && mFormat.regrouping == SImportFormat::Regrouping::None &&
            mFormat.GetRowBytes(width + 1, mType) > mFormat.GetRowBytes(width, mType)) {
            const size_t bytes =
                GetBytesPerSample(mType) * (d.sourceCode == Code::PairsAlphaWords ? 4 : 2);
            mRecipes.push_back(
                FastRecipe(RepeatHalfPair).SetConstants(SRepeatConstants{width * bytes, bytes}));
        }
        Reorder(Order::RGBA);
        mRecipes.push_back(spread);
    }

    void Scale(bool oddRow)
    {
        // Ranges by site hold one pair for even rows and one for odd rows. An odd row takes
        // entries 2 and 3 and repeats them over four lanes. Ranges by channel are in RGBA order,
        // hence the reordering first.
        const float* pair = &d.ranges[oddRow ? 2 : 0];
        const std::array bySite{pair[0], pair[1], pair[0], pair[1]};
        Reorder(Order::RGBA);
        Convert(Type::Float32,
                (d.rangeMode == FastRangeMode::ByChannel ? d.ranges : bySite).data());
    }

    void ConvertYCCK()
    {
        Reorder(Order::RGBA);
        mRecipes.push_back(BuildPlaneConvert(CUlFastChannelLayout::RGBA));
        mType = Type::Float32;
    }

    /// The samples are moved while they are small.
    void Finish()
    {
        // Float32 to UInt8 converts first and then moves bytes. UInt8 to Float32 skips this and
        // converts after the move.
        if (GetBytesPerSample(mShape.dataType) < GetBytesPerSample(mType))
            Convert(mShape.dataType);
        Reorder(mShape.planar ? Order::RGBA : mShape.pixelFormat);
        Convert(mShape.dataType);
    }

    const Descriptor& d;
    const SImportFormat& mFormat;
    const SFastShape& mShape;
    Type mType;
    Order mOrder;
    std::vector<FastRecipe> mRecipes;
};

} // namespace

// Checks the request, builds one chain of steps for even rows and one for odd rows, and then runs
// them row by row. Both chains are complete before a pixel is written, so a refused request leaves
// the buffer as it was.
bool CUlFastFrameBuffer::ImportPixels(const SImportDescriptor& d)
{
    const SImportFormat* const format = FindImportFormat(d.sourceCode);
    if (!HasPixels() || !format || !CanFill(*format, mShape, d.planeMask))
        return false;
    const bool onlyPlane = d.planeMask == 0 && mShape.GetPlaneCount() == 1;
    const std::optional<uint32_t> plane = onlyPlane ? 0 : FindPlane(d.planeMask);
    const Type type = SourceTypeOf(d, *format, mShape.dataType);
    // A last row beyond the end is cut to the buffer's height, but a first row beyond it is
    // refused.
    const uint32_t lastRow = std::min(d.lastRow, mShape.height - 1);
    if (!plane || d.firstRow > lastRow || !AreOptionsValid(d, type, mShape.width))
        return false;

    const SFastShape filled = mShape.WithSize(mShape.width >> d.halfWidth, mShape.height);
    const CRowPipeline::SRowSize to =
        d.halfWidth ? filled.GetRowBytes() : CRowPipeline::SRowSize(mShape);
    const uint32_t rowBytes = format->GetRowBytes(filled.width, type);
    CRowPipeline chains[] = {{to, rowBytes}, {to, rowBytes}};
    for (const bool odd : {false, true}) {
        if (!chains[odd].AddSteps(ImportSteps(d, filled, type, odd).GetRecipes()) ||
            !chains[odd].Finalize())
            return false;
    }

    const bool evenRowsOnly = d.sourceCode == Code::Chroma420;
    // The source has rows for the even lines alone, so the odd ones in the range are cleared
    // instead of keeping old values.
    if (evenRowsOnly)
        ClearAlternateRows(*plane, d.firstRow, lastRow);
    for (uint32_t y = d.firstRow; y <= lastRow; ++y) {
        if (evenRowsOnly && y % 2 == 1)
            continue;
        // Offsets count from row 0 of the picture, not from firstRow, and so do the row pointers.
        // For Chroma420 the rows are packed without sourceStride: row 4 starts at 2 * rowBytes.
        const size_t offset = evenRowsOnly ? size_t{y} / 2 * rowBytes : size_t{y} * d.sourceStride;
        chains[y % 2].RunRow(GetRow(*plane, y),
                             d.rowPointers ? d.rowPointers[y]
                                           : static_cast<const uint8_t*>(d.sourceData) + offset);
    }
    return true;
}
