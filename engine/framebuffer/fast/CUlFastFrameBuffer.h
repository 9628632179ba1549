// The engine's working image for fast pixel work: up to four planes of shared memory, on which
// every operation runs as row kernels (recipes/Recipes.h). It belongs to one thread at a time.
//
// Operations give false when they refuse or memory runs out. Those that keep the size of the planes
// work in place, and every sharer of the memory sees that: call `MakeUnique` first to prevent it.
#pragma once

#include "engine/foundation/files/CUlSharedBuffer.h"
#include "engine/foundation/geometry/CUlResampleDefinition.h"
#include "engine/foundation/geometry/Matrices.h"
#include "engine/framebuffer/CUlFrameBuffer.h"
#include "engine/framebuffer/fast/ExternalFormats.h"

#include <span>
#include <vector>

class CUlPropertyList;
class CUlSimpleFrameBuffer;

namespace Kestrine {
class CUlComplexFrameBuffer;
}

class CUlFastFrameBuffer
{
public:
    class COpRecipe;
    class CRowPipeline;

    enum class State : uint32_t
    {
        Empty,
        LaidOut,
        Allocated,
    };

    enum class CloneMode : uint32_t
    {
        LayoutOnly,
        CopyPlanes,
        SharePlanes,
    };

    enum class FlipMode : uint32_t
    {
        None,
        ByFlag,      ///< Flips the picture by reading the memory the other way.
        ByMoving,    ///< Flips the picture by moving its pixels.
        StorageOnly, ///< Both, so that the picture stays as it is.
    };

    enum MatrixSlot : uint32_t
    {
        kToYCbCr,
        kToRGB,
    };

    struct SRange
    {
        float minimum = 0;
        float maximum = 1;
    };

    struct SImportDescriptor
    {
        FastImportCode sourceCode = FastImportCode::Native;
        /// None for the buffer's. The codes that fix a type ignore it.
        CUlFastDataType sourceType = CUlFastDataType::None;
        bool byteSwap = false;
        const uint16_t* lookupTable = nullptr; ///< 65536 entries that every sample passes through.
        /// Of every four samples; None for the identity.
        CUlFastPixelFormat sourceOrder = CUlFastPixelFormat::None;
        uint32_t planeMask = 0; ///< The kind of the plane to fill; 0 when there is only one.
        const void* sourceData = nullptr; ///< The source of stored row 0, whatever `firstRow` is.
        uint32_t sourceStride = 0;
        FastRangeMode rangeMode = FastRangeMode::None;
        bool halfWidth = false; ///< The source fills only the first half of each row.
        const void* const* rowPointers =
            nullptr; ///< One for each stored row, in place of the data.
        FastSwapKind swapKind = FastSwapKind::Automatic;
        /// The 16-bit type that 8-bit and float samples take on for the lookup table.
        CUlFastDataType secondaryType = CUlFastDataType::None;
        uint32_t firstRow = 0;
        uint32_t lastRow = UINT32_MAX;
        std::array<float, 4> ranges{1, 1, 1, 1}; ///< The factors of `rangeMode`.
    };

    struct SExportDescriptor
    {
        FastExportCode targetCode = FastExportCode::Native;
        CUlFastDataType targetType = CUlFastDataType::None; ///< None for the buffer's.
        bool byteSwap = false;
        void* targetData = nullptr;
        uint32_t targetStride = 0;
        bool bottomRowFirst = false; ///< Stored row 0 goes to the target's last row.
        FastSwapKind swapKind = FastSwapKind::Automatic;
    };

    /// The size at which a picture will be shown.
    struct SResampleRequest
    {
        CUlResampleDefinition definition;
        bool active = false;
    };

    CUlFastFrameBuffer();
    /// These two leave the buffer empty where `Create` or `AttachComplexFrameBuffer` fails.
    CUlFastFrameBuffer(uint32_t width, uint32_t height, bool planar, CUlFastDataType dataType,
                       CUlFastChannelLayout channelLayout, CUlFastPixelFormat pixelFormat,
                       bool bottomUp = false, bool mirrored = false);
    explicit CUlFastFrameBuffer(const Kestrine::CUlComplexFrameBuffer& source);
    /// A copy shares the planes.
    CUlFastFrameBuffer(const CUlFastFrameBuffer& other);
    CUlFastFrameBuffer& operator=(const CUlFastFrameBuffer& other);
    ~CUlFastFrameBuffer();

    // Layout and memory.

    /// Resets the buffer and lays it out, without memory. An invalid shape changes nothing.
    bool Create(const SFastShape& shape);
    /// Lays the buffer out anew, keeping its attributes, and hands back the old content.
    std::unique_ptr<CUlFastFrameBuffer> Recreate(const SFastShape& shape, bool allocate);
    void Reset();
    /// Only for a buffer that is laid out. The samples are not initialised.
    bool AllocateBuffers();
    /// Makes the plane unless it exists. A `kinds` of 0 keeps its mask. `initialise` sets alpha to
    /// one and all else to zero.
    bool AllocatePlane(uint32_t plane, uint32_t kinds, bool initialise);
    /// Takes a reference on one buffer for each plane, unless one is small, misaligned or wasteful.
    bool AttachBuffers(const std::array<Kestrine::CUlSharedBuffer*, 4>& buffers);
    static bool CanShareBuffer(const Kestrine::CUlSharedBuffer* buffer, uint32_t width,
                               uint32_t height, uint32_t stride, CUlFastDataType type, bool planar);
    void ReleaseBuffers();
    bool MakeUnique();
    std::unique_ptr<CUlFastFrameBuffer> Clone(CloneMode mode) const;
    void Swap(CUlFastFrameBuffer& other);

    State GetState() const { return mState; }
    bool IsAllocated() const { return mState == State::Allocated; }
    const SFastShape& GetShape() const { return mShape; }
    uint32_t GetWidth() const { return mShape.width; }
    uint32_t GetHeight() const { return mShape.height; }
    /// The kinds that a plane holds.
    uint32_t GetChannelMask(uint32_t plane) const { return mChannelMasks[plane]; }
    /// Borrowed; null where absent.
    Kestrine::CUlSharedBuffer* GetPlane(uint32_t plane) const { return mPlanes[plane].Get(); }
    /// Rows count as they are stored. The plane must exist.
    uint8_t* GetRow(uint32_t plane, uint32_t row) const
    {
        return mPlanes[plane]->GetData() + size_t{row} * mShape.GetRowStride();
    }
    /// That row of every plane; null where absent.
    std::array<uint8_t*, 4> GetPlaneData(uint32_t row = 0) const;

    // Attributes.

    void SetColorMatrix(const CUlMatrix3x4& matrix, MatrixSlot slot);
    const CUlMatrix3x4& GetColorMatrix(MatrixSlot slot) const { return mColorMatrices[slot]; }
    /// Only for the raw layouts.
    bool SetBayerPattern(BayerPattern pattern);
    BayerPattern GetBayerPattern() const { return mBayerPattern; }
    /// Makes a one-channel raw mosaic of planar RGB, or of RGBA with `acceptFourChannels`: each
    /// photosite keeps its colour's plane. In place it is written over the green plane. A raw
    /// buffer only takes a pattern that it does not contradict.
    bool MosaicToBayer(BayerPattern pattern, bool inPlace, bool acceptFourChannels);
    /// Half-size planes of red, the mean of the greens and blue, one pixel from each 2 x 2 cell as
    /// it is stored, in the buffer's own type. For a planar mosaic of 8-bit samples, or of 9 to 15
    /// bits.
    bool PrepareDebayer(BayerPattern stored, CUlFastFrameBuffer& result) const;
    /// Turns a raw mosaic into colours: by shader steps of the quality that the shown size calls
    /// for, into float RGBA, with the white balance of `properties`; or, for an inactive request,
    /// natively from its 2 x 2 cells into half-size planes of its own type. Defined with the shader
    /// machine. A failure leaves the raw content, white-balanced if that step ran.
    bool Debayer(const SResampleRequest* request, const CUlPropertyList* properties,
                 bool planarResult, bool halfSize, bool skipArtifactRemoval);
    /// Chooses the channel that stays when the colours are reduced to one.
    bool SetKeyChannel(uint32_t kind);
    uint32_t GetKeyPlane() const;
    uint32_t GetDefaultKeyPlane() const;

    // Recording. A recording buffer only stands in for a picture: the operations that go row by row
    // over its one plane note their recipes for `ApplyRecipeList` instead of running them, and
    // those that cannot be noted are refused.

    void SetRecipeState(bool recording, std::span<const COpRecipe> recipes);
    void AppendRecipe(const COpRecipe& recipe);
    std::span<const COpRecipe> GetRecipes() const;
    /// Runs recipes from the rows of `source` into this buffer's. A range recipe among them makes
    /// the empty `statistics` a block for `GetChannelRange`.
    bool ApplyRecipeList(const CUlFastFrameBuffer& source, std::span<const COpRecipe> recipes,
                         CUlFastFrameBuffer* statistics = nullptr);

    // Geometry. Coordinates are those of the picture, however it is stored.

    /// `minify` serves the directions that shrink and `magnify` those that grow. With `keepFloat`
    /// halves stay the floats that they are filtered as. A failure changes nothing.
    bool Resize(uint32_t width, uint32_t height, FastFilter minify, FastFilter magnify,
                bool keepFloat = false);
    bool ResampleStep(uint32_t width, uint32_t height, FastFilter horizontal, FastFilter vertical);
    /// Of an odd size, the bottom row and the last stored column are dropped.
    bool HalveSize(CUlFastDataType outputType, bool halveWidth, bool halveHeight);
    bool DoubleSize(CUlFastDataType outputType);
    /// `CopyTo`, at the target's own size and type. A failure leaves the target as it was.
    bool ResampleInto(FastFilter minify, FastFilter magnify, CUlFastFrameBuffer& target,
                      bool makeUnique, bool flipByFlag);
    /// Centres the picture on an opaque black canvas without attributes.
    bool ResizeCanvas(uint32_t width, uint32_t height);
    /// A null target is this buffer; an empty one is made to fit.
    bool CopyRegion(const CUlRect& region, CUlFastFrameBuffer* target, int32_t x, int32_t y);
    /// Gives a target without memory these pixels: shared where it has the same format, converted
    /// where it wants float planes of HLS or YCbCr. With `flipByFlag` no row moves for its row
    /// order.
    bool CopyTo(CUlFastFrameBuffer& target, bool makeUnique, bool flipByFlag) const;
    bool Flip(FlipMode vertical, FlipMode horizontal);
    /// Breaks the stored sequence of pixels into other rows.
    bool Reshape(uint32_t width, uint32_t height);

    // Formats.

    bool ChangeDataType(CUlFastDataType type);
    /// With `keepFloat`, a conversion that computes in float leaves the samples so.
    bool ConvertLayout(CUlFastChannelLayout layout, bool keepFloat = false);
    /// False when the storage is that already.
    bool SetPlanar(bool planar);
    bool SetPixelFormat(CUlFastPixelFormat format, bool relabelOnly = false);
    /// A failure leaves the result of the steps done so far.
    bool ConvertFormat(CUlFastDataType type, CUlFastChannelLayout layout, CUlFastPixelFormat format,
                       bool planar);

    // Values. Bit c of a mask, and element c of an array, belong to channel c.

    bool Fill(uint32_t channelMask, const std::array<float, 4>& values);
    bool Clear();
    /// One recipe for each plane that the mask touches.
    std::array<COpRecipe, 4> BuildFillRecipes(uint32_t channelMask,
                                              const std::array<float, 4>& values) const;
    /// Zeroes the odd stored rows in a range that includes both ends.
    void ClearAlternateRows(uint32_t plane, uint32_t firstRow, uint32_t lastRow);
    bool ApplyColorMatrix(const CUlMatrix3x4& matrix, bool keepFloat = false);
    /// Every colour becomes the weighted sum of all three.
    bool ApplyChannelWeights(const std::array<double, 3>& weights, bool keepFloat = false);
    /// Runs a recipe for floats. `layout` is that of the result with `keepFloat`.
    bool ApplyRecipeViaFloat(const COpRecipe& recipe, CUlFastChannelLayout layout, bool keepFloat);
    /// Interleaved buffers only.
    bool Clamp(const std::array<SRange, 4>& ranges);
    std::unique_ptr<CUlFastFrameBuffer> ClampCopy(const std::array<SRange, 4>& ranges) const;
    bool Invert(uint32_t channelMask);
    /// Raises interleaved floats to a power for each channel, keeping their signs.
    bool ApplyChannelVector(const std::array<float, 4>& exponents);
    /// Of the colours of interleaved floats or halves, leaving out NaNs.
    bool GetChannelRange(std::array<SRange, 3>& ranges, bool isStatisticsBlock = false);

    // Exchange.

    /// Shares the frame's memory, where its rows lie as ours do.
    bool AttachComplexFrameBuffer(const Kestrine::CUlComplexFrameBuffer& source);
    /// Fills an empty buffer: by sharing where possible, else by copying.
    bool ImportComplexFrameBuffer(const Kestrine::CUlComplexFrameBuffer& source);
    /// These two touch no byte outside the caller's rows, which need no alignment. Export takes one
    /// plane and writes its channels in the identity order.
    bool ImportPixels(const SImportDescriptor& descriptor);
    bool ExportPixels(const SExportDescriptor& descriptor) const;
    /// A frame over the same memory. `normalize` first rearranges pixels that are mirrored or in an
    /// order that such a frame cannot have.
    std::unique_ptr<Kestrine::CUlComplexFrameBuffer> ToComplexFrameBuffer(bool normalize);
    /// Of 8-bit RGBA or BGRA. It shares the memory unless the rows are padded.
    std::unique_ptr<CUlSimpleFrameBuffer> ToSimpleFrameBuffer() const;
    /// Defined with the image files.
    bool SaveBMP(const CUlString& path) const;
    static CUlFastDataType DataTypeFromPrecision(SamplePrecision precision);

private:
    using Plane = Kestrine::CUlSharedRef<Kestrine::CUlSharedBuffer>;

    /// For the operations that cannot be recorded.
    bool HasPixels() const { return IsAllocated() && !mRecording; }
    bool CreateAllocated(const SFastShape& shape) { return Create(shape) && AllocateBuffers(); }
    /// Takes the other's shape and planes, and keeps the attributes.
    void TakePixels(const CUlFastFrameBuffer& other);
    void CopyAttributes(const CUlFastFrameBuffer& other);
    void SetShape(const SFastShape& shape);
    /// Names the planes anew; the order follows their number.
    void Relabel(CUlFastChannelLayout layout);
    std::optional<uint32_t> FindPlane(uint32_t kinds) const;

    bool Record(std::initializer_list<COpRecipe> recipes);
    bool RunInPlace(const COpRecipe& recipe, uint32_t planeMask = kAllChannels);
    bool RunAsFloat(const COpRecipe& recipe, uint32_t planeMask = kAllChannels);

    bool ResizeInSteps(uint32_t width, uint32_t height, FastFilter minify, FastFilter magnify,
                       bool keepFloat);
    bool ResizeByPowersOfTwo(uint32_t width, uint32_t height, bool keepFloat);
    bool ShrinkByBoxes(uint32_t width, uint32_t height, FastFilter filter);
    bool ShrinkByPyramid(uint32_t width, uint32_t height);
    bool ConvertIntoFloatPlanes(CUlFastFrameBuffer& target) const;
    bool DebayerNatively(bool planarResult, bool halfSize);

    bool ConvertColorModel(CUlFastChannelLayout layout, bool keepFloat);
    bool SelectPlanes(CUlFastChannelLayout layout);
    bool Deinterleave(CUlFastChannelLayout layout);
    bool Interleave(CUlFastPixelFormat format, CUlFastDataType type);
    bool Rearrange(CUlFastPixelFormat format, bool planar);
    bool ConvertSubsampledToRGBA(CUlFastDataType type, CUlFastPixelFormat format);
    bool CreateStatisticsBlock(const SFastShape& of);

    std::array<Plane, 4> mPlanes;
    std::array<uint32_t, 4> mChannelMasks{};
    State mState = State::Empty;
    SFastShape mShape;
    std::array<CUlMatrix3x4, 2> mColorMatrices;
    BayerPattern mBayerPattern = BayerPattern::None;
    uint32_t mSelectedChannel = 0;
    bool mRecording = false;
    std::vector<COpRecipe> mRecipes;
};
