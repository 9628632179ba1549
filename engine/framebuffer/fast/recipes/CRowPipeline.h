// Runs up to 16 recipes row by row, through scratch rows that stay in the cache.
#pragma once

#include "engine/framebuffer/fast/recipes/COpRecipe.h"

class CUlFastFrameBuffer::CRowPipeline
{
public:
    /// What a step reads or writes.
    enum class Row : uint32_t
    {
        Destination,
        Source,
        Third,
        Fourth,
        TempA,
        TempB,
    };

    /// A row holds `bytes`; up to `room` bytes may be touched. Kernels that would go further work
    /// on a copy.
    struct SRowSize
    {
        SRowSize(uint32_t exactBytes = 0) : bytes(exactBytes), room(exactBytes) {}
        SRowSize(const SFastShape& shape) : bytes(shape.GetRowBytes()), room(shape.GetRowStride())
        {}

        uint32_t bytes;
        uint32_t room;
    };

    static constexpr size_t kMaxSteps = 16;

    /// Valid when the buffers have memory and agree in height, storage and number of channels; the
    /// third also in width. `channelMask` selects among planes.
    CRowPipeline(CUlFastFrameBuffer& destination, const CUlFastFrameBuffer& source,
                 const CUlFastFrameBuffer* third = nullptr, uint32_t channelMask = kAllChannels);
    /// From a buffer of one plane into the caller's rows.
    CRowPipeline(void* callerRows, const CUlFastFrameBuffer& source, ptrdiff_t callerStride,
                 uint32_t callerRowBytes);
    /// Between rows that `RunRow` is given one by one.
    CRowPipeline(SRowSize destination, SRowSize source);

    bool IsValid() const { return mValid; }
    /// A buffer of one row serves every row.
    void SetFourthBuffer(const CUlFastFrameBuffer& buffer);
    /// An empty recipe passes its input on. Gives whether the chain is valid.
    bool AddStep(Row destination, Row source, const COpRecipe& recipe);
    /// Adds the steps that lead from the source through these recipes to the destination. One that
    /// accumulates looks at the row as it passes, and writes the fourth buffer.
    bool AddSteps(std::span<const COpRecipe> recipes);
    /// Its neighbours are joined.
    void RemoveStep(size_t index);

    /// Settles the counts and makes the scratch rows, once all steps are there.
    bool Finalize();
    /// Finalizes and runs. With `flipDestination`, the first row goes to the destination's last.
    bool Run(bool flipDestination = false);
    /// After `Finalize`.
    void RunRow(void* destination, const void* source);

private:
    using Planes = std::array<uint8_t*, 4>;
    /// The planes of every kind of row.
    using Rows = std::array<Planes, 6>;

    struct SStep
    {
        Row destination;
        Row source;
        COpRecipe recipe;
        uint32_t count = 0;
    };

    struct SEnd
    {
        SRowSize size;
        ptrdiff_t stride = 0;
        uint8_t* copy = nullptr; ///< Set where the steps work on a copy of the row.
        bool needsCopy = false;
    };

    void Connect(Row row, const CUlFastFrameBuffer& buffer);
    SEnd& GetEnd(Row row) { return mEnds[static_cast<size_t>(row)]; }
    /// Gives the vectors of the longest row that a step touches.
    uint32_t PlanCounts();
    bool AllocateScratch(uint32_t vectors);
    void RunSteps(Rows rows, uint32_t firstPlane, uint32_t endPlane) const;

    bool mValid = true;
    bool mFinalized = false;
    bool mPlaneByPlane = true;
    uint32_t mRowCount = 0;
    uint32_t mPlaneCount = 1;
    uint32_t mChannelMask = kAllChannels;
    Rows mFirstRows{};
    std::array<SEnd, 4> mEnds;
    std::vector<SStep> mSteps;
    AlignedPtr<uint8_t> mScratch;
};
