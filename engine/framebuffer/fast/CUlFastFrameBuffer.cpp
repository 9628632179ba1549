// The fast frame buffer's layout, memory, attributes and recipe list.
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"

#include "engine/framebuffer/fast/recipes/CRowPipeline.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using namespace Kestrine;
using Layout = CUlFastChannelLayout;

namespace {

constexpr uintptr_t kPlaneAlignment = 32;

bool CanHoldPlane(const CUlSharedBuffer* buffer, uint64_t bytes)
{
    if (!buffer || !buffer->GetData())
        return false;
    // Room counts from the data pointer, not from the start of the block: a capacity of 4128 with
    // data 32 bytes in leaves 4096.
    const uint64_t room = buffer->GetCapacity() - (buffer->GetData() - buffer->GetBlock());
    return room >= bytes && reinterpret_cast<uintptr_t>(buffer->GetData()) % kPlaneAlignment == 0;
}

CUlSharedRef<CUlSharedBuffer> MakePlane(uint64_t bytes)
{
    const auto plane = MakeSharedRef<CUlSharedBuffer>(bytes);
    // A buffer without memory or with misaligned data becomes a null reference, so callers need to
    // test only the reference.
    return CanHoldPlane(plane.Get(), bytes) ? plane : nullptr;
}

} // namespace

CUlFastFrameBuffer::CUlFastFrameBuffer() = default;
CUlFastFrameBuffer::CUlFastFrameBuffer(const CUlFastFrameBuffer&) = default;
CUlFastFrameBuffer& CUlFastFrameBuffer::operator=(const CUlFastFrameBuffer&) = default;
CUlFastFrameBuffer::~CUlFastFrameBuffer() = default;

CUlFastFrameBuffer::CUlFastFrameBuffer(uint32_t width, uint32_t height, bool planar,
                                       CUlFastDataType dataType, Layout channelLayout,
                                       CUlFastPixelFormat pixelFormat, bool bottomUp, bool mirrored)
{
    Create({width, height, planar, dataType, channelLayout, pixelFormat, bottomUp, mirrored});
}

// A valid shape above kFastMaxBytes gives false too, but empties the buffer. The assignment also
// drops old planes, attributes and recipes; it comes after the last use of shape, which may
// therefore refer to this buffer's own.
bool CUlFastFrameBuffer::Create(const SFastShape& shape)
{
    if (!shape.IsValid())
        return false;
    CUlFastFrameBuffer fresh;
    if (shape.GetPlaneCount() * shape.GetPlaneBytes() <= kFastMaxBytes) {
        fresh.SetShape(shape);
        fresh.mState = State::LaidOut;
    }
    *this = fresh;
    return mState == State::LaidOut;
}

void CUlFastFrameBuffer::SetShape(const SFastShape& shape)
{
    mShape = shape;
    const auto kinds = GetChannelKinds(shape.channelLayout);
    mChannelMasks = kinds;
    // Interleaved storage has a single plane, so its mask joins the kinds of all channels and the
    // other three masks become 0.
    if (!shape.planar)
        mChannelMasks = {kinds[0] | kinds[1] | kinds[2] | kinds[3]};
}

// Moves no samples and leaves mPlanes alone, so the planes must already lie in the order of the
// new layout.
void CUlFastFrameBuffer::Relabel(Layout layout)
{
    SetShape(mShape.WithChannels(mShape.planar, layout,
                                 ResizePixelFormat(mShape.pixelFormat, GetChannelCount(layout))));
}

std::unique_ptr<CUlFastFrameBuffer> CUlFastFrameBuffer::Recreate(const SFastShape& shape,
                                                                 bool allocate)
{
    CUlFastFrameBuffer next;
    // The steps that can be refused work on next, so a null result leaves this buffer unchanged.
    // The clone then takes its references before TakePixels drops this buffer's, which keeps the
    // old planes alive.
    if (!next.Create(shape) || (allocate && !next.AllocateBuffers()))
        return nullptr;
    auto old = Clone(CloneMode::SharePlanes);
    TakePixels(next);
    return old;
}

void CUlFastFrameBuffer::TakePixels(const CUlFastFrameBuffer& other)
{
    mPlanes = other.mPlanes;
    mChannelMasks = other.mChannelMasks;
    mState = other.mState;
    mShape = other.mShape;
}

void CUlFastFrameBuffer::CopyAttributes(const CUlFastFrameBuffer& other)
{
    mColorMatrices = other.mColorMatrices;
    mBayerPattern = other.mBayerPattern;
    mSelectedChannel = other.mSelectedChannel;
}

void CUlFastFrameBuffer::Reset()
{
    *this = CUlFastFrameBuffer();
}

void CUlFastFrameBuffer::Swap(CUlFastFrameBuffer& other)
{
    // The declared copy operations suppress moves, so this swaps through copies, which share
    // planes and copy no pixels.
    std::swap(*this, other);
}

bool CUlFastFrameBuffer::AllocateBuffers()
{
    if (mState != State::LaidOut)
        return false;
    for (uint32_t plane = 0; plane < mShape.GetPlaneCount(); ++plane) {
        if (!AllocatePlane(plane, 0, false)) {
            ReleaseBuffers();
            return false;
        }
    }
    mState = State::Allocated;
    return true;
}

// The limit is the array's size, not the layout's plane count. mState stays as it is, so a plane
// made here does not by itself make the buffer allocated.
bool CUlFastFrameBuffer::AllocatePlane(uint32_t plane, uint32_t kinds, bool initialise)
{
    if (mState == State::Empty || plane >= mPlanes.size())
        return false;
    if (!mPlanes[plane] && !(mPlanes[plane] = MakePlane(mShape.GetPlaneBytes())))
        return false;
    if (kinds != 0)
        mChannelMasks[plane] = kinds;
    if (initialise) {
        const uint32_t v = EncodeSample(mShape.dataType, mChannelMasks[plane] == kKindAlpha);
        BuildMaskedSet(RepeatSamples(mShape.dataType, {v, v, v, v}))
            .Run(GetRow(plane, 0), nullptr, mShape.GetPlaneVectors());
    }
    return true;
}

bool CUlFastFrameBuffer::AttachBuffers(const std::array<CUlSharedBuffer*, 4>& buffers)
{
    if (mState != State::LaidOut)
        return false;
    const uint64_t bytes = mShape.GetPlaneBytes();
    for (uint32_t plane = 0; plane < buffers.size(); ++plane) {
        const CUlSharedBuffer* buffer = buffers[plane];
        // Every entry is checked before one is taken, so a refusal leaves the planes as they were.
        // Entries beyond the plane count must be null, and a capacity of kFastMaxSlack times the
        // needed bytes or more is refused.
        const bool suits =
            plane < mShape.GetPlaneCount()
                ? CanHoldPlane(buffer, bytes) && buffer->GetCapacity() < kFastMaxSlack * bytes
                : !buffer;
        if (!suits)
            return false;
    }
    std::ranges::transform(buffers, mPlanes.begin(), Plane::Share);
    mState = State::Allocated;
    return true;
}

bool CUlFastFrameBuffer::CanShareBuffer(const CUlSharedBuffer* buffer, uint32_t width,
                                        uint32_t height, uint32_t stride, CUlFastDataType type,
                                        bool planar)
{
    const uint64_t bytes = ComputePlaneSize(width, height, type, planar);
    // The stride must match exactly because GetRow computes addresses from the shape alone. The
    // slack limit of AttachBuffers is not tested here.
    return bytes != 0 && stride == ComputeRowStride(width, type, planar) &&
           CanHoldPlane(buffer, bytes);
}

void CUlFastFrameBuffer::ReleaseBuffers()
{
    mPlanes = {};
    // This relies on the order of State: Allocated falls to LaidOut, while Empty stays Empty.
    mState = std::min(mState, State::LaidOut);
}

// Planes are replaced one by one, so a failure can leave some unique and others still shared; the
// pixels are the same either way.
bool CUlFastFrameBuffer::MakeUnique()
{
    for (Plane& plane : mPlanes) {
        if (!plane || plane->GetRefCount() == 1)
            continue;
        const Plane copy = MakePlane(mShape.GetPlaneBytes());
        if (!copy)
            return false;
        BuildRowCopy().Run(copy->GetData(), plane->GetData(), mShape.GetPlaneVectors());
        plane = copy;
    }
    return true;
}

std::unique_ptr<CUlFastFrameBuffer> CUlFastFrameBuffer::Clone(CloneMode mode) const
{
    // The copy starts out sharing the planes; the mode then decides whether they are duplicated,
    // kept or let go. Attributes and recipes come along in each mode.
    auto clone = std::make_unique<CUlFastFrameBuffer>(*this);
    if (mode == CloneMode::CopyPlanes)
        return clone->MakeUnique() ? std::move(clone) : nullptr;
    if (mode != CloneMode::SharePlanes)
        clone->ReleaseBuffers();
    return clone;
}

std::array<uint8_t*, 4> CUlFastFrameBuffer::GetPlaneData(uint32_t row) const
{
    std::array<uint8_t*, 4> rows{};
    for (uint32_t plane = 0; plane < rows.size(); ++plane)
        rows[plane] = mPlanes[plane] ? GetRow(plane, row) : nullptr;
    return rows;
}

void CUlFastFrameBuffer::SetColorMatrix(const CUlMatrix3x4& matrix, MatrixSlot slot)
{
    mColorMatrices[slot] = matrix;
}

bool CUlFastFrameBuffer::SetBayerPattern(BayerPattern pattern)
{
    if (GetChannelKinds(mShape.channelLayout)[0] != kKindRaw)
        return false;
    mBayerPattern = pattern;
    return true;
}

std::optional<uint32_t> CUlFastFrameBuffer::FindPlane(uint32_t kinds) const
{
    // The first plane with at least one of the kinds wins, and a kinds of 0 matches none.
    for (uint32_t plane = 0; plane < mShape.GetPlaneCount(); ++plane) {
        if (mChannelMasks[plane] & kinds)
            return plane;
    }
    return std::nullopt;
}

bool CUlFastFrameBuffer::SetKeyChannel(uint32_t kind)
{
    if (!FindPlane(kind))
        return false;
    mSelectedChannel = kind;
    return true;
}

uint32_t CUlFastFrameBuffer::GetKeyPlane() const
{
    // Plane 0 also serves when no channel was chosen or a later layout lacks the chosen one.
    return FindPlane(mSelectedChannel).value_or(0);
}

uint32_t CUlFastFrameBuffer::GetDefaultKeyPlane() const
{
    // The comparison yields the plane number itself: 1 when the second channel is green or
    // lightness, otherwise 0.
    return (GetChannelKinds(mShape.channelLayout)[1] & (kKindGreen | kKindLightness)) != 0;
}

void CUlFastFrameBuffer::SetRecipeState(bool recording, std::span<const COpRecipe> recipes)
{
    mRecording = recording;
    // The new vector is complete before the old one goes, so recipes may view this buffer's own
    // list.
    mRecipes = std::vector(recipes.begin(), recipes.end());
}

void CUlFastFrameBuffer::AppendRecipe(const COpRecipe& recipe)
{
    // Dropping empty recipes lets RunInPlace record a masked-out operation as a success that adds
    // nothing.
    if (recipe)
        mRecipes.push_back(recipe);
}

std::span<const FastRecipe> CUlFastFrameBuffer::GetRecipes() const
{
    return mRecipes;
}

bool CUlFastFrameBuffer::Record(std::initializer_list<COpRecipe> recipes)
{
    if (mShape.GetPlaneCount() != 1)
        return false;
    for (const COpRecipe& recipe : recipes)
        AppendRecipe(recipe);
    return true;
}

bool CUlFastFrameBuffer::ApplyRecipeList(const CUlFastFrameBuffer& source,
                                         std::span<const COpRecipe> recipes,
                                         CUlFastFrameBuffer* statistics)
{
    CRowPipeline chain(*this, source);
    if (!chain.IsValid() || !HasPixels() || mShape.GetPlaneCount() != 1)
        return false;
    // An empty list succeeds without moving a pixel, even when source is another buffer.
    if (recipes.empty())
        return true;
    if (std::ranges::count(recipes, COpRecipe::CountMode::Accumulate, &COpRecipe::countMode) > 0) {
        if (!statistics || statistics->mState != State::Empty ||
            !statistics->CreateStatisticsBlock(mShape))
            return false;
        chain.SetFourthBuffer(*statistics);
    }
    return chain.AddSteps(recipes) && chain.Run();
}

bool CUlFastFrameBuffer::RunInPlace(const COpRecipe& recipe, uint32_t planeMask)
{
    // Recipes over plane arrays take all the pointers at once, so they need at least three planes
    // and ignore planeMask.
    if (!IsAllocated() || !recipe || (recipe.planeArrays && mShape.GetPlaneCount() < 3))
        return false;
    if (mRecording)
        return Record({planeMask & 1 ? recipe : COpRecipe()});

    auto planes = GetPlaneData();
    if (recipe.planeArrays) {
        recipe.Run(planes.data(), planes.data(), mShape.GetPlaneVectors());
        return true;
    }
    for (uint32_t plane = 0; plane < mShape.GetPlaneCount(); ++plane) {
        // Bit p stands for plane p: a mask of 5 runs planes 0 and 2 and skips plane 1.
        if (planeMask >> plane & 1)
            recipe.Run(planes[plane], planes[plane], mShape.GetPlaneVectors());
    }
    return true;
}

bool CUlFastFrameBuffer::RunAsFloat(const COpRecipe& recipe, uint32_t planeMask)
{
    constexpr auto kFloat = CUlFastDataType::Float32;
    // An unallocated buffer or an empty recipe also goes this way, and RunInPlace refuses it.
    if (mShape.dataType == kFloat || !IsAllocated() || !recipe)
        return RunInPlace(recipe, planeMask);
    const COpRecipe there = BuildConvertDataType(mShape.dataType, kFloat);
    const COpRecipe back = BuildConvertDataType(kFloat, mShape.dataType);
    if (mRecording)
        return planeMask & 1 ? Record({there, recipe, back}) : Record({});

    using enum CRowPipeline::Row;
    // Source and destination are the same buffer, and the float values live only in a temporary
    // row, so the planes keep their type and size.
    CRowPipeline chain(*this, *this, nullptr, planeMask);
    chain.AddStep(TempA, Source, there);
    chain.AddStep(TempA, TempA, recipe);
    chain.AddStep(Destination, TempA, back);
    return chain.Run();
}
