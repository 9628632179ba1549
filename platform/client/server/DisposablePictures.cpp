#include "platform/client/server/DisposablePictures.h"

#include "platform/client/server/StreamBits.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace LobrinServer {
namespace {

/// The bytes before each unit's length in a packet: those of the description's 'avcC' or 'hvcC'
/// record, or nothing where the units follow start codes.
std::optional<size_t> LengthSize(int codecId, std::span<const uint8_t> extradata)
{
    // A record begins with its version, 1; start-code streams begin with 0.
    if (extradata.empty() || extradata[0] != 1) {
        return std::nullopt;
    }
    const size_t at = codecId == AV_CODEC_ID_H264 ? 4 : 21;
    return at < extradata.size() ? std::optional<size_t>((extradata[at] & 3) + 1) : std::nullopt;
}

/// The first bytes of each unit: after their lengths, or after their start codes.
std::vector<std::span<const uint8_t>> SplitUnits(std::span<const uint8_t> packet,
                                                 std::optional<size_t> lengthSize, bool& whole)
{
    std::vector<std::span<const uint8_t>> units;
    whole = true;
    if (lengthSize) {
        for (size_t at = 0; at < packet.size();) {
            if (packet.size() - at < *lengthSize) {
                whole = false;
                break;
            }
            size_t size = 0;
            for (size_t byte = 0; byte < *lengthSize; ++byte) {
                size = size << 8 | packet[at + byte];
            }
            at += *lengthSize;
            if (size == 0 || size > packet.size() - at) {
                whole = false;
                break;
            }
            units.push_back(packet.subspan(at, size));
            at += size;
        }
        return units;
    }
    size_t start = SIZE_MAX;
    for (size_t at = 0; at + 3 <= packet.size(); ++at) {
        if (packet[at] == 0 && packet[at + 1] == 0 && packet[at + 2] == 1) {
            if (start != SIZE_MAX) {
                units.push_back(packet.subspan(start, at - start));
            }
            start = at + 3;
            at += 2;
        }
    }
    if (start == SIZE_MAX) {
        whole = false;
    } else {
        units.push_back(packet.subspan(start));
    }
    return units;
}

/// The number of HEVC temporal sub-layers: from the 'hvcC' record, or from the sequence parameter
/// sets among start-code delimited units; 0 where neither tells.
int SubLayers(std::span<const uint8_t> extradata, std::optional<size_t> lengthSize)
{
    if (lengthSize) {
        return extradata.size() > 21 ? (extradata[21] >> 3) & 7 : 0;
    }
    bool whole = false;
    int most = 0;
    for (const std::span<const uint8_t> unit : SplitUnits(extradata, std::nullopt, whole)) {
        // After the two header bytes: sps_video_parameter_set_id (4 bits), then
        // sps_max_sub_layers_minus1 (3).
        if (unit.size() > 2 && ((unit[0] >> 1) & 0x3f) == 33) {
            most = std::max(most, ((unit[2] >> 1) & 7) + 1);
        }
    }
    return most;
}

/// Whether the unit is a slice of a picture, and then whether it is one that no other picture
/// refers to. A unit whose header cannot be so, as a damaged one may read, is a slice that is kept.
struct UnitKind
{
    bool isSlice = false;
    bool isDisposable = false;
};

UnitKind ReadUnit(int codecId, int subLayers, std::span<const uint8_t> unit)
{
    if (unit.empty()) {
        return {};
    }
    if ((unit[0] & 0x80) != 0) {
        return {.isSlice = true};
    }
    if (codecId == AV_CODEC_ID_H264) {
        // An IDR picture is always kept, whatever its nal_ref_idc reads.
        const int type = unit[0] & 0x1f;
        return {.isSlice = type == 1 || type == 5,
                .isDisposable = type == 1 && (unit[0] & 0x60) == 0};
    }
    // HEVC: the video coding layer's types below 16 that are even are sub-layer non-reference
    // pictures (TRAIL_N, TSA_N, STSA_N, RADL_N, RASL_N and the reserved ones). Pictures of higher
    // sub-layers may still be decoded from them: only those of the highest are spared.
    const int type = (unit[0] >> 1) & 0x3f;
    if (type >= 32) {
        return {};
    }
    const int temporalId = unit.size() > 1 ? (unit[1] & 7) - 1 : -1;
    return {.isSlice = true,
            .isDisposable =
                type < 16 && type % 2 == 0 && subLayers > 0 && temporalId == subLayers - 1};
}

/// Reads the bits of a unit's payload, without its emulation prevention bytes; past the end it
/// reads ones, which no field of the units read here may end in, and is then spent.
class BitReader
{
public:
    explicit BitReader(std::span<const uint8_t> payload)
        : mBytes(WithoutEmulationPrevention(payload)), mBits(mBytes, 1)
    {}
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    bool IsSpent() const { return mBits.IsSpent(); }

    uint32_t Read(int bits) { return mBits.Read(bits); }

    /// An Exp-Golomb code, ue(v); nullopt past 31 leading zeros.
    std::optional<uint32_t> ReadCode()
    {
        int zeros = 0;
        while (Read(1) == 0) {
            if (++zeros > 31) {
                return std::nullopt;
            }
        }
        return uint32_t((uint64_t(1) << zeros) - 1 + Read(zeros));
    }

private:
    /// The first 256 bytes of the payload, which hold every field read here.
    static std::vector<uint8_t> WithoutEmulationPrevention(std::span<const uint8_t> payload)
    {
        std::vector<uint8_t> bytes;
        bool dropped = false;
        for (const uint8_t byte : payload.first(std::min<size_t>(payload.size(), 256))) {
            if (byte == 3 && bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 &&
                bytes[bytes.size() - 2] == 0 && !dropped) {
                dropped = true;
                continue;
            }
            dropped = false;
            bytes.push_back(byte);
        }
        return bytes;
    }

    std::vector<uint8_t> mBytes;
    StreamBits mBits;
};

/// From an H.264 sequence parameter set's payload: the bits of frame_num and whether the colour
/// planes are coded apart, which puts two bits before it in each slice header.
struct FrameNumberLayout
{
    int bits = 0;
    bool hasColourPlane = false;
    bool allowsGaps = true; ///< gaps_in_frame_num_value_allowed_flag
    /// The bits of pic_order_cnt_lsb where the order count is of type 0 and every picture is a
    /// frame; else 0.
    int orderBits = 0;
};

std::optional<FrameNumberLayout> ReadLayout(std::span<const uint8_t> payload)
{
    BitReader bits(payload);
    const uint32_t profile = bits.Read(8);
    bits.Read(16);
    bits.ReadCode();
    FrameNumberLayout layout;
    constexpr uint32_t kChromaProfiles[] = {100, 110, 122, 244, 44,  83, 86,
                                            118, 128, 138, 139, 134, 135};
    if (std::ranges::find(kChromaProfiles, profile) != std::end(kChromaProfiles)) {
        const std::optional<uint32_t> chroma = bits.ReadCode();
        if (!chroma || *chroma > 3) {
            return std::nullopt;
        }
        layout.hasColourPlane = *chroma == 3 && bits.Read(1) == 1;
        bits.ReadCode();
        bits.ReadCode();
        bits.Read(1);
        if (bits.Read(1) == 1) {
            for (int list = 0; list < (*chroma == 3 ? 12 : 8); ++list) {
                if (bits.Read(1) == 0) {
                    continue;
                }
                for (int at = 0, last = 8, next = 8; at < (list < 6 ? 16 : 64) && next != 0; ++at) {
                    const std::optional<uint32_t> code = bits.ReadCode();
                    if (!code || bits.IsSpent()) {
                        return std::nullopt;
                    }
                    // se(v): 1, 2, 3, 4 ... read 1, -1, 2, -2 ...
                    const int64_t delta =
                        *code % 2 ? (int64_t(*code) + 1) / 2 : -int64_t(*code) / 2;
                    next = int((last + delta + 256) % 256);
                    last = next == 0 ? last : next;
                }
            }
        }
    }
    const std::optional<uint32_t> log2Minus4 = bits.ReadCode();
    if (!log2Minus4 || *log2Minus4 > 12 || bits.IsSpent()) {
        return std::nullopt;
    }
    layout.bits = int(*log2Minus4) + 4;
    // Then the picture order count's fields and the number of reference frames.
    const std::optional<uint32_t> countType = bits.ReadCode();
    std::optional<uint32_t> orderMinus4;
    if (countType == 0u) {
        orderMinus4 = bits.ReadCode();
    } else if (countType == 1u) {
        bits.Read(1);
        bits.ReadCode();
        bits.ReadCode();
        const std::optional<uint32_t> cycle = bits.ReadCode();
        for (uint32_t at = 0; cycle && at < *cycle && at < 256 && !bits.IsSpent(); ++at) {
            bits.ReadCode();
        }
    }
    bits.ReadCode();
    const bool allowsGaps = bits.Read(1) == 1;
    layout.allowsGaps = allowsGaps || !countType || *countType > 2 || bits.IsSpent();
    // The picture's size in macroblocks, then whether every picture is a frame.
    bits.ReadCode();
    bits.ReadCode();
    const bool isFramesOnly = bits.Read(1) == 1;
    if (orderMinus4 && *orderMinus4 <= 12 && isFramesOnly && !bits.IsSpent()) {
        layout.orderBits = int(*orderMinus4) + 4;
    }
    return layout;
}

/// The layout of the description's sequence parameter sets, where they all agree.
std::optional<FrameNumberLayout> DescribedLayout(std::span<const uint8_t> extradata)
{
    std::vector<std::span<const uint8_t>> sets;
    if (!extradata.empty() && extradata[0] == 1) {
        const size_t count = extradata.size() > 5 ? extradata[5] & 0x1f : 0;
        for (size_t at = 6, set = 0; set < count && at + 2 <= extradata.size(); ++set) {
            const size_t size = size_t(extradata[at]) << 8 | extradata[at + 1];
            at += 2;
            if (size > extradata.size() - at) {
                break;
            }
            sets.push_back(extradata.subspan(at, size));
            at += size;
        }
    } else {
        bool whole = false;
        sets = SplitUnits(extradata, std::nullopt, whole);
    }
    std::optional<FrameNumberLayout> layout;
    for (const std::span<const uint8_t> set : sets) {
        if (set.size() < 2 || (set[0] & 0x1f) != 7) {
            continue;
        }
        const std::optional<FrameNumberLayout> own = ReadLayout(set.subspan(1));
        if (!own ||
            (layout &&
             (layout->bits != own->bits || layout->hasColourPlane != own->hasColourPlane ||
              layout->allowsGaps != own->allowsGaps || layout->orderBits != own->orderBits))) {
            return std::nullopt;
        }
        layout = own;
    }
    return layout;
}

} // namespace

std::optional<FrameNumber> ReadFrameNumber(int codecId, std::span<const uint8_t> extradata,
                                           std::span<const uint8_t> packet)
{
    if (codecId != AV_CODEC_ID_H264) {
        return std::nullopt;
    }
    const std::optional<FrameNumberLayout> layout = DescribedLayout(extradata);
    if (!layout) {
        return std::nullopt;
    }
    bool whole = false;
    for (const std::span<const uint8_t> unit :
         SplitUnits(packet, LengthSize(codecId, extradata), whole)) {
        if (unit.size() < 2 || ((unit[0] & 0x1f) != 1 && (unit[0] & 0x1f) != 5)) {
            continue;
        }
        BitReader bits(unit.subspan(1));
        for (int code = 0; code < 3; ++code) {
            if (!bits.ReadCode()) {
                return std::nullopt;
            }
        }
        if (layout->hasColourPlane) {
            bits.Read(2);
        }
        const uint32_t value = bits.Read(layout->bits);
        if (bits.IsSpent()) {
            return std::nullopt;
        }
        const bool isKey = (unit[0] & 0x1f) == 5;
        FrameNumber number{.value = value,
                           .bits = layout->bits,
                           .isKey = isKey,
                           .allowsGaps = layout->allowsGaps,
                           .isReference = (unit[0] & 0x60) != 0};
        // idr_pic_id, then the order count.
        if (layout->orderBits > 0 && (!isKey || bits.ReadCode())) {
            const uint32_t order = bits.Read(layout->orderBits);
            if (!bits.IsSpent()) {
                number.orderCount = order;
                number.orderBits = layout->orderBits;
            }
        }
        return number;
    }
    return std::nullopt;
}

std::vector<std::pair<int64_t, int64_t>>
DecoderOrders(const std::vector<std::optional<FrameNumber>>& numbers)
{
    // The full count from its low bits, as the decoder finds it: near the last reference
    // picture's, which a key picture sets to 0. Pictures compare by the key picture that they
    // follow, then by count.
    std::vector<std::pair<int64_t, int64_t>> orders;
    int64_t period = -1;
    int64_t previous = 0;
    for (const std::optional<FrameNumber>& number : numbers) {
        if (!number || !number->orderCount || number->orderBits == 0) {
            return {};
        }
        const int64_t most = int64_t{1} << number->orderBits;
        const auto low = int64_t(*number->orderCount);
        if (number->isKey) {
            ++period;
            previous = 0;
        }
        const int64_t high = previous - previous % most - (previous % most < 0 ? most : 0);
        int64_t count = high + low;
        if (count - previous > most / 2) {
            count -= most;
        } else if (previous - count >= most / 2) {
            count += most;
        }
        if (number->isReference) {
            previous = count;
        }
        orders.emplace_back(period, count);
    }
    return orders;
}

bool ContradictsOrderCounts(const std::vector<std::optional<FrameNumber>>& numbers,
                            const std::vector<int64_t>& shown, int64_t near)
{
    if (numbers.empty() || numbers.size() != shown.size()) {
        return false;
    }
    const std::vector<std::pair<int64_t, int64_t>> orders = DecoderOrders(numbers);
    if (orders.empty()) {
        return false;
    }
    std::vector<size_t> byTime(shown.size());
    std::iota(byTime.begin(), byTime.end(), 0);
    std::ranges::stable_sort(byTime, {}, [&](size_t at) { return shown[at]; });
    // Pictures shown within `near` of each other are ordered by the decoder all the same, as
    // where their times jitter: only a picture that the decoder shows after one shown further
    // after it belies the times.
    std::optional<std::pair<int64_t, int64_t>> latest;
    for (size_t at = 0, before = 0; at < byTime.size(); ++at) {
        for (; before < at && shown[byTime[before]] < shown[byTime[at]] - near; ++before) {
            latest = std::max(latest.value_or(orders[byTime[before]]), orders[byTime[before]]);
        }
        if (latest && orders[byTime[at]] < *latest) {
            return true;
        }
    }
    return false;
}

std::vector<int32_t> CheckFrameNumbers(std::vector<uint8_t>& disposable,
                                       const std::vector<std::optional<FrameNumber>>& numbers)
{
    std::vector<int32_t> belied;
    // A picture kept for others counts one on from the last such picture; one that is not takes
    // the number that the next kept picture will take. Where the damaged header of a kept picture
    // reads as not kept, the number of the next kept picture belies it.
    const auto isKept = [&](size_t at) { return at >= disposable.size() || !disposable[at]; };
    std::vector<uint8_t> checked = disposable;
    for (size_t at = 0; at < disposable.size(); ++at) {
        if (!disposable[at]) {
            continue;
        }
        checked[at] = false;
        if (at >= numbers.size() || !numbers[at]) {
            continue;
        }
        const FrameNumber own = *numbers[at];
        size_t next = at + 1;
        while (!isKept(next)) {
            ++next;
        }
        if (next < numbers.size() && numbers[next] && !numbers[next]->isKey) {
            checked[at] = numbers[next]->value == own.value && numbers[next]->bits == own.bits;
            // Where the stream allows no gaps, the next kept picture's number says that this one
            // was kept too: its header is damaged.
            // Not where the last kept picture has its number: a kept first field may be followed
            // by a second that is not.
            size_t last = at;
            while (last > 0 && !isKept(last - 1)) {
                --last;
            }
            const bool followsField = last > 0 && last - 1 < numbers.size() && numbers[last - 1] &&
                                      numbers[last - 1]->value == own.value;
            if (!checked[at] && !followsField && !own.allowsGaps && !numbers[next]->allowsGaps &&
                numbers[next]->bits == own.bits &&
                numbers[next]->value == ((own.value + 1) & ((uint32_t(1) << own.bits) - 1))) {
                belied.push_back(int32_t(at));
            }
            continue;
        }
        // Before a key picture, or at the end: the last kept picture's number, one on.
        size_t last = at;
        while (last > 0 && !isKept(last - 1)) {
            --last;
        }
        if (last > 0 && last - 1 < numbers.size() && numbers[last - 1] &&
            numbers[last - 1]->bits == own.bits) {
            const uint32_t mask = (uint32_t(1) << own.bits) - 1;
            checked[at] = ((numbers[last - 1]->value + 1) & mask) == own.value;
        }
    }
    disposable = std::move(checked);
    return belied;
}

bool IsDisposablePacket(int codecId, std::span<const uint8_t> extradata,
                        std::span<const uint8_t> packet)
{
    if (codecId != AV_CODEC_ID_H264 && codecId != AV_CODEC_ID_HEVC) {
        return false;
    }
    bool whole = false;
    const std::optional<size_t> lengthSize = LengthSize(codecId, extradata);
    const auto units = SplitUnits(packet, lengthSize, whole);
    const int subLayers = codecId == AV_CODEC_ID_HEVC ? SubLayers(extradata, lengthSize) : 0;
    bool hasSlice = false;
    for (const std::span<const uint8_t> unit : units) {
        const UnitKind kind = ReadUnit(codecId, subLayers, unit);
        if (kind.isSlice && !kind.isDisposable) {
            return false;
        }
        hasSlice = hasSlice || kind.isSlice;
    }
    return whole && hasSlice;
}

bool HoldsSeveralSlices(int codecId, std::span<const uint8_t> extradata,
                        std::span<const uint8_t> packet)
{
    if (codecId != AV_CODEC_ID_HEVC) {
        return false;
    }
    bool whole = false;
    const auto units = SplitUnits(packet, LengthSize(codecId, extradata), whole);
    return std::ranges::count_if(units, [](std::span<const uint8_t> unit) {
               return !unit.empty() && ((unit[0] >> 1) & 0x3f) < 32;
           }) > 1;
}

bool IsRefreshPacket(int codecId, std::span<const uint8_t> extradata,
                     std::span<const uint8_t> packet)
{
    if (codecId != AV_CODEC_ID_H264 && codecId != AV_CODEC_ID_HEVC) {
        return false;
    }
    bool whole = false;
    const auto units = SplitUnits(packet, LengthSize(codecId, extradata), whole);
    for (const std::span<const uint8_t> unit : units) {
        if (unit.size() < 2 || (unit[0] & 0x80) != 0) {
            continue;
        }
        if (codecId == AV_CODEC_ID_H264) {
            const int type = unit[0] & 0x1f;
            if (type == 1 || type == 5) {
                return whole && type == 5;
            }
            continue;
        }
        const int type = (unit[0] >> 1) & 0x3f;
        const int layer = (unit[0] & 1) << 5 | unit[1] >> 3;
        if (type < 32 && layer == 0) {
            return whole && (type == 19 || type == 20);
        }
    }
    return false;
}

} // namespace LobrinServer
