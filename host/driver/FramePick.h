// A sequence of frame numbers, kept as ranges so that a long movie costs no memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Solvane {

class FramePick
{
public:
    FramePick() = default;
    explicit FramePick(std::span<const int32_t> frames);

    static FramePick All(int32_t frameCount);

    /// Reads a list like "7,0,10-19"; "19-10" runs backwards. Nothing when it is malformed.
    static std::optional<FramePick> Parse(std::string_view list);

    int64_t GetCount() const { return mCount; }
    /// The frame at a position of the sequence, which must be below the count.
    int32_t At(int64_t position) const;
    /// -1 for an empty pick.
    int32_t GetHighestFrame() const;
    /// Whether the frame at `position` comes up again later.
    bool Recurs(int64_t position) const;

private:
    struct Range
    {
        int64_t position; ///< Of `first` in the sequence.
        int32_t first;
        int32_t last;
    };

    void Append(int32_t first, int32_t last);
    std::vector<Range>::const_iterator FindRange(int64_t position) const;

    std::vector<Range> mRanges;
    int64_t mCount = 0;
};

} // namespace Solvane
