// Reads the 'chan' atom, which names the loudspeakers by a layout tag, a bitmap or one label each.
#include "platform/container/reading/Readers.h"

#include <array>

namespace QT {
namespace {

enum Label : uint32_t
{
    kEnd = 0,
    kL = 1,
    kR = 2,
    kC = 3,
    kLfe = 4,
    kLs = 5,
    kRs = 6,
    kLc = 7,
    kRc = 8,
    kCs = 9,
    kSideLeft = 10,
    kSideRight = 11,
    kRearLeft = 33,
    kRearRight = 34,
    kLt = 38,
    kRt = 39,
};

constexpr uint32_t kTagForLabels = 0;
constexpr uint32_t kTagForBitmap = 1;
constexpr size_t kLabelRecordSize = 20;

struct NamedLayout
{
    uint32_t tag; ///< the upper half of the stored tag; the lower is the channel count
    std::array<Label, 8> labels;
};

constexpr NamedLayout kNamedLayouts[] = {
    {100, {kC}},
    {101, {kL, kR}},
    {102, {kL, kR}},
    {103, {kLt, kRt}},
    {108, {kL, kR, kLs, kRs}},
    {109, {kL, kR, kLs, kRs, kC}},
    {113, {kL, kR, kC}},
    {114, {kC, kL, kR}},
    {115, {kL, kR, kC, kCs}},
    {116, {kC, kL, kR, kCs}},
    {117, {kL, kR, kC, kLs, kRs}},
    {118, {kL, kR, kLs, kRs, kC}},
    {119, {kL, kC, kR, kLs, kRs}},
    {120, {kC, kL, kR, kLs, kRs}},
    {121, {kL, kR, kC, kLfe, kLs, kRs}},
    {122, {kL, kR, kLs, kRs, kC, kLfe}},
    {123, {kL, kC, kR, kLs, kRs, kLfe}},
    {124, {kC, kL, kR, kLs, kRs, kLfe}},
    {125, {kL, kR, kC, kLfe, kLs, kRs, kCs}},
    {126, {kL, kR, kC, kLfe, kLs, kRs, kLc, kRc}},
    {127, {kC, kLc, kRc, kL, kR, kLs, kRs, kLfe}},
    {128, {kL, kR, kC, kLfe, kLs, kRs, kRearLeft, kRearRight}},
    {129, {kL, kR, kLs, kRs, kC, kLfe, kLc, kRc}},
    {130, {kL, kR, kC, kLfe, kLs, kRs, kLt, kRt}},
    {131, {kL, kR, kCs}},
    {132, {kL, kR, kLs, kRs}},
    {133, {kL, kR, kLfe}},
};

/// For each place of a layout the labels that may fill it, the best first.
constexpr std::array<Label, 3> kPlaces[] = {
    {kL, kLt}, {kR, kRt}, {kC}, {kLfe}, {kLs, kSideLeft, kRearLeft}, {kRs, kSideRight, kRearRight},
};

std::vector<uint32_t> ReadLabels(ByteReader reader)
{
    reader.Version();
    const uint32_t tag = reader.U32() >> 16;
    const uint32_t bitmap = reader.U32();

    std::vector<uint32_t> labels;
    if (tag == kTagForLabels) {
        labels.resize(reader.Count(kLabelRecordSize));
        for (uint32_t& label : labels)
            label = ByteReader(reader.Take(kLabelRecordSize)).U32();
    } else if (tag == kTagForBitmap) {
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (bitmap >> bit & 1)
                labels.push_back(bit + 1);
        }
    }
    for (const NamedLayout& layout : kNamedLayouts) {
        if (layout.tag == tag)
            labels.assign(layout.labels.begin(), std::ranges::find(layout.labels, kEnd));
    }
    return labels;
}

int32_t ChannelFor(const std::array<Label, 3>& place, const std::vector<uint32_t>& labels)
{
    for (const uint32_t wanted : place) {
        const auto found = std::ranges::find(labels, wanted);
        if (wanted != kEnd && found != labels.end())
            return static_cast<int32_t>(found - labels.begin());
    }
    return kNoChannel;
}

} // namespace

std::optional<std::vector<int32_t>> ReadChannelLayout(Bytes chan, uint16_t channelCount)
{
    const std::vector<uint32_t> labels = ReadLabels(ByteReader(chan));
    if (labels.empty() || labels.size() != channelCount)
        return std::nullopt;
    if (channelCount == 1)
        return std::vector<int32_t>{0};

    std::vector<int32_t> layout;
    for (const auto& place : kPlaces)
        layout.push_back(ChannelFor(place, labels));
    const std::vector<int32_t> placed = layout;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        if (std::ranges::find(placed, channel) == placed.end())
            layout.push_back(channel);
    }
    layout.resize(channelCount);

    // A pair such as Ls and Rs is played as it is stored; mapped to L and R it would be silent.
    if (channelCount == 2 && std::ranges::count(layout, kNoChannel) > 0)
        return std::nullopt;
    return layout;
}

} // namespace QT
