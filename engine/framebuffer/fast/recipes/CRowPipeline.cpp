/*
 * Runs a chain of recipes over the rows of up to four connected buffers, passing intermediate
 * results through two temporary rows. Steps are added first; Finalize then drops needless copies,
 * fixes each step's count and allocates scratch memory, after which the chain cannot change.
 * Errors gather in one validity flag, so a failed connection or step shows up at the latest when
 * Finalize or Run returns false. Where a kernel would step past the end of a source or destination
 * row, that row goes through a scratch copy.
 */
#include "engine/framebuffer/fast/recipes/CRowPipeline.h"

#include "engine/framebuffer/fast/recipes/Recipes.h"

using Chain = CUlFastFrameBuffer::CRowPipeline;
using CountMode = FastRecipe::CountMode;
using enum Chain::Row;

namespace {

constexpr size_t Index(Chain::Row row)
{
    return static_cast<size_t>(row);
}

// Relies on the temporary rows being the last values of the enumeration.
constexpr bool IsTemporary(Chain::Row row)
{
    return row >= TempA;
}

uint32_t VectorsFor(uint32_t bytes)
{
    return (bytes + kFastVectorBytes - 1) / kFastVectorBytes;
}

// Width and sample type may differ, since scaling and conversion change them; the rows must still
// pair up one to one.
bool HaveSameRows(const CUlFastFrameBuffer& a, const CUlFastFrameBuffer& b)
{
    return a.IsAllocated() && b.IsAllocated() && a.GetHeight() == b.GetHeight() &&
           a.GetShape().planar == b.GetShape().planar &&
           a.GetShape().GetChannelCount() == b.GetShape().GetChannelCount();
}

} // namespace

Chain::CRowPipeline(CUlFastFrameBuffer& destination, const CUlFastFrameBuffer& source,
                    const CUlFastFrameBuffer* third, uint32_t channelMask)
    : mValid(HaveSameRows(destination, source)), mRowCount(destination.GetHeight()),
      mPlaneCount(destination.GetShape().GetPlaneCount()),
      mChannelMask(destination.GetShape().planar ? channelMask : kAllChannels)
{
    // Connect checks against the row and plane counts, so these must be set before it runs.
    Connect(Destination, destination);
    Connect(Source, source);
    if (third) {
        mValid = mValid && HaveSameRows(*third, source) && third->GetWidth() == source.GetWidth();
        Connect(Third, *third);
    }
}

// A negative stride is accepted for rows stored bottom up, with callerRows at the row written
// first. Its size must still cover a whole row, or neighbouring rows would overlap.
Chain::CRowPipeline(void* callerRows, const CUlFastFrameBuffer& source, ptrdiff_t callerStride,
                    uint32_t callerRowBytes)
    : mValid(callerRows && callerStride != 0 && std::abs(callerStride) >= callerRowBytes &&
             source.GetShape().GetPlaneCount() == 1),
      mRowCount(source.GetHeight())
{
    mFirstRows[Index(Destination)][0] = static_cast<uint8_t*>(callerRows);
    GetEnd(Destination) = {callerRowBytes, callerStride};
    Connect(Source, source);
}

// Only sizes are given here; the row pointers come later through RunRow.
Chain::CRowPipeline(SRowSize destination, SRowSize source)
{
    GetEnd(Destination).size = destination;
    GetEnd(Source).size = source;
}

void Chain::Connect(Row row, const CUlFastFrameBuffer& buffer)
{
    const SFastShape& shape = buffer.GetShape();
    // A buffer of height 1 fits any row count: its stride becomes zero, so every row of the run
    // uses that same row.
    mValid = mValid && buffer.IsAllocated() && shape.GetPlaneCount() >= mPlaneCount &&
             (shape.height == 1 || shape.height >= mRowCount);
    mFirstRows[Index(row)] = buffer.GetPlaneData();
    GetEnd(row) = {shape, shape.height > 1 ? shape.GetRowStride() : 0};
}

void Chain::SetFourthBuffer(const CUlFastFrameBuffer& buffer)
{
    Connect(Fourth, buffer);
}

bool Chain::AddStep(Row destination, Row source, const COpRecipe& recipe)
{
    // A step that is refused also invalidates the whole pipeline, so an incomplete chain cannot
    // run.
    if (mSteps.size() == kMaxSteps || mFinalized)
        return mValid = false;
    mSteps.push_back({destination, source, recipe});
    // One recipe that needs all planes at once switches the whole chain to handling them together.
    mPlaneByPlane = mPlaneByPlane && !recipe.planeArrays;
    return mValid;
}

bool Chain::AddSteps(std::span<const COpRecipe> recipes)
{
    Row current = Source;
    for (const COpRecipe& recipe : recipes) {
        // Empty recipes are skipped without an error, so callers must notice an unsupported case
        // before passing it in.
        if (!recipe)
            continue;
        // An accumulating step only observes the data, so the next recipe reads the same row as
        // this one did.
        if (recipe.countMode == CountMode::Accumulate) {
            AddStep(Fourth, current, recipe);
        } else {
            // Alternating the temporaries keeps input and output apart. Three recipes give Source
            // to TempA, TempA to TempB, and TempB to Destination.
            const Row next = current == TempA ? TempB : TempA;
            AddStep(next, current, recipe);
            current = next;
        }
    }
    // With no steps, or with an accumulating step last, nothing has reached the destination yet.
    // An empty recipe stands for a plain copy there.
    if (mSteps.empty() || !IsTemporary(mSteps.back().destination))
        return AddStep(Destination, current, {});
    mSteps.back().destination = Destination;
    return mValid;
}

void Chain::RemoveStep(size_t index)
{
    if (index >= mSteps.size() || mFinalized)
        return;
    // Copied by value, because erasing moves the later steps into its place.
    const SStep removed = mSteps[index];
    mSteps.erase(mSteps.begin() + static_cast<ptrdiff_t>(index));
    if (!IsTemporary(removed.destination)) {
        if (index > 0 && mSteps[index - 1].destination == removed.source)
            mSteps[index - 1].destination = removed.destination;
        return;
    }
    // Later readers of the lost temporary take the removed step's source instead, until some step
    // writes that temporary anew. The source is checked before the destination because a step
    // reads its input before it overwrites the row.
    for (size_t i = index; i < mSteps.size(); ++i) {
        if (mSteps[i].source == removed.destination)
            mSteps[i].source = removed.source;
        if (mSteps[i].destination == removed.destination)
            break;
    }
}

// Walks the steps in order, because the length of a temporary row is known only once the step that
// writes it is planned. Returns the longest row in vectors, which sizes the scratch rows.
uint32_t Chain::PlanCounts()
{
    std::array<uint32_t, 6> vectors{};
    for (size_t i = 0; i < mEnds.size(); ++i)
        vectors[i] = VectorsFor(mEnds[i].size.room);
    uint32_t longest = std::max(vectors[Index(Destination)], vectors[Index(Source)]);

    for (SStep& step : mSteps) {
        const uint32_t available = vectors[Index(step.source)];
        const SEnd* const to = IsTemporary(step.destination) ? nullptr : &GetEnd(step.destination);
        mValid = mValid && available != 0 && (!to || to->size.room != 0);
        if (!step.recipe) {
            // Finalize has removed the plain copies into temporaries, so this pointer is set. The
            // copy is limited by both ends; whole vectors become the count and the remaining bytes
            // go into the recipe.
            uint32_t bytes = std::min(to->size.bytes, available * kFastVectorBytes);
            if (!IsTemporary(step.source))
                bytes = std::min(bytes, GetEnd(step.source).size.room);
            step.recipe = BuildRowCopy(bytes % kFastVectorBytes);
            step.count = bytes / kFastVectorBytes;
            continue;
        }

        const COpRecipe& recipe = step.recipe;
        const bool countsOutput = recipe.countMode == CountMode::Destination;
        step.count = static_cast<uint32_t>(RoundUpToMultiple(
            countsOutput ? vectors[Index(Destination)] : available, recipe.inputUnits));
        if (to && recipe.countMode != CountMode::Accumulate) {
            // Rounding up may overshoot the destination, so a smaller count is tried first. With
            // steps of 4, a count of 8 and room for 6 vectors, 4 fit: enough for a row of 4
            // vectors, but a row of 5 must go through the copy.
            const uint32_t fitting = recipe.FitCount(step.count, to->size.room / kFastVectorBytes);
            if (fitting == step.count ||
                recipe.GetDestinationCount(fitting) >= VectorsFor(to->size.bytes))
                step.count = fitting;
            else
                GetEnd(step.destination).needsCopy = true;
        }
        // The count has been shortened by now, so the source is copied only if the kernel would
        // still read past its room.
        if (!IsTemporary(step.source) && !countsOutput &&
            step.count > GetEnd(step.source).size.room / kFastVectorBytes)
            GetEnd(step.source).needsCopy = true;

        const auto written = static_cast<uint32_t>(recipe.GetDestinationCount(step.count));
        if (!to)
            vectors[Index(step.destination)] = written;
        longest = std::max({longest, step.count, written});
    }
    return longest;
}

bool Chain::AllocateScratch(uint32_t vectors)
{
    const size_t rowBytes = RoundUpToMultiple(size_t{vectors} * kFastVectorBytes, kMemoryAlignment);
    const size_t rowsOfEach = mPlaneByPlane ? 1 : mPlaneCount;
    // One row for each of the two end copies, and one for each plane handled at once in both
    // temporaries: three planes together need eight rows.
    const size_t bytes = rowBytes * (2 * rowsOfEach + 2);
    mScratch = AllocateAligned<uint8_t>(bytes);
    if (!mScratch)
        return false;
    // What a kernel reads beyond the copy of a source row is then the same for every row.
    std::fill_n(mScratch.get(), bytes, 0);

    uint8_t* next = mScratch.get();
    for (const Row row : {Destination, Source}) {
        GetEnd(row).copy = GetEnd(row).needsCopy ? next : nullptr;
        next += rowBytes;
    }
    for (const Row row : {TempA, TempB}) {
        // Plane by plane, all planes share one temporary row, because each is finished before the
        // next begins.
        for (size_t plane = 0; plane < 4; ++plane)
            mFirstRows[Index(row)][plane] = next + plane % rowsOfEach * rowBytes;
        next += rowsOfEach * rowBytes;
    }
    return true;
}

bool Chain::Finalize()
{
    if (!mValid || mFinalized)
        return mValid;
    for (size_t i = 0; i < mSteps.size();) {
        const SStep& step = mSteps[i];
        // A plain copy is needless if it fills a temporary, copies a row to itself, or ends the
        // chain by moving what the step before has just written. In the last case that step writes
        // to the destination directly.
        const bool needless = IsTemporary(step.destination) || step.destination == step.source ||
                              (IsTemporary(step.source) && i > 0 && i + 1 == mSteps.size() &&
                               mSteps[i - 1].destination == step.source);
        if (!step.recipe && needless)
            RemoveStep(i);
        else
            ++i;
    }
    // RemoveStep refuses to work once this is set, so the clean-up has to come first.
    mFinalized = true;

    const uint32_t vectors = PlanCounts();
    const bool copies = GetEnd(Destination).needsCopy || GetEnd(Source).needsCopy;
    // Only the source and destination have scratch copies, and each holds a single plane. A third
    // or fourth buffer that needs one, or a chain over all planes that does, is therefore refused.
    // Allocation comes last, once all else holds.
    return mValid = mValid && !GetEnd(Third).needsCopy && !GetEnd(Fourth).needsCopy &&
                    (mPlaneByPlane || (mPlaneCount >= 3 && !copies)) && AllocateScratch(vectors);
}

void Chain::RunSteps(Rows rows, uint32_t firstPlane, uint32_t endPlane) const
{
    const SEnd& from = mEnds[Index(Source)];
    const SEnd& to = mEnds[Index(Destination)];
    uint8_t*& source = rows[Index(Source)][firstPlane];
    uint8_t* const destination = rows[Index(Destination)][firstPlane];
    // Only the row's own bytes are copied; the kernel may then read on into the scratch row beyond
    // them.
    if (from.copy)
        source = static_cast<uint8_t*>(std::memcpy(from.copy, source, from.size.bytes));
    if (to.copy)
        rows[Index(Destination)][firstPlane] = to.copy;

    for (const SStep& step : mSteps) {
        Planes& output = rows[Index(step.destination)];
        const Planes& input = rows[Index(step.source)];
        if (step.recipe.planeArrays) {
            step.recipe.Run(output.data(), input.data(), step.count);
        } else {
            for (uint32_t plane = firstPlane; plane < endPlane; ++plane)
                step.recipe.Run(output[plane], input[plane], step.count);
        }
    }

    // Exactly the row's bytes go back, so what the kernel wrote beyond them never reaches the
    // caller's memory.
    if (to.copy)
        std::memcpy(destination, to.copy, to.size.bytes);
}

// Finalize must have succeeded before, as this does not call it. The scratch rows belong to the
// pipeline, so two threads must not run the same one at once.
void Chain::RunRow(void* destination, const void* source)
{
    Rows rows = mFirstRows;
    rows[Index(Destination)][0] = static_cast<uint8_t*>(destination);
    rows[Index(Source)][0] = static_cast<uint8_t*>(const_cast<void*>(source));
    RunSteps(rows, 0, 1);
}

bool Chain::Run(bool flipDestination)
{
    if (!Finalize())
        return false;
    const uint32_t planesAtOnce = mPlaneByPlane ? 1 : mPlaneCount;
    for (uint32_t first = 0; first < mPlaneCount; first += planesAtOnce) {
        // Planes outside the mask are skipped and keep their content. Chains that take all planes
        // together ignore the mask.
        if (mPlaneByPlane && (mChannelMask >> first & 1) == 0)
            continue;
        for (uint32_t y = 0; y < mRowCount; ++y) {
            Rows rows = mFirstRows;
            for (size_t end = 0; end < mEnds.size(); ++end) {
                // Only the destination is flipped: with four rows, source row 0 goes to row 3.
                const bool flipped = flipDestination && end == Index(Destination);
                for (uint32_t plane = first; plane < first + planesAtOnce; ++plane)
                    rows[end][plane] += mEnds[end].stride * (flipped ? mRowCount - 1 - y : y);
            }
            RunSteps(rows, first, first + planesAtOnce);
        }
    }
    return true;
}
