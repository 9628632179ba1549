#include "platform/client/server/DisposablePictures.h"

#include <algorithm>
#include <optional>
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

} // namespace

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

} // namespace LobrinServer
