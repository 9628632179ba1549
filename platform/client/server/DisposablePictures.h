// Which packets hold pictures that no other picture is decoded from, as the stream itself says:
// damage in such a packet spoils its own picture and no other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace LobrinServer {

/// Whether every picture in the packet is one that the decoder keeps for no other: an H.264 slice
/// whose nal_ref_idc is 0, or an HEVC slice of a sub-layer non-reference type. The units' own
/// headers say so, as the decoder reads them; what a container or demuxer says of the samples is
/// not taken, since a sample table shifted by an edit names other samples. `extradata` is the
/// sample description's, which tells whether the packet's units are length-prefixed (and by how
/// many bytes) or start-code delimited. False for other codecs, and wherever the packet cannot be
/// read to its end as such units: it may then hold anything.
bool IsDisposablePacket(int codecId, std::span<const uint8_t> extradata,
                        std::span<const uint8_t> packet);

/// Whether the packet's picture begins the stream afresh, as its first slice of the base layer
/// says: an H.264 IDR picture, or an HEVC IDR picture (IDR_W_RADL or IDR_N_LP). No picture decoded
/// after it refers to one before it, and from it the decoder shows every picture that it is given.
/// False for other codecs, and wherever the packet cannot be read to its end as units.
bool IsRefreshPacket(int codecId, std::span<const uint8_t> extradata,
                     std::span<const uint8_t> packet);

/// Whether the HEVC packet holds more than one slice segment of video: a picture coded in several
/// slices. False for other codecs.
bool HoldsSeveralSlices(int codecId, std::span<const uint8_t> extradata,
                        std::span<const uint8_t> packet);

/// An H.264 picture's frame_num, as its first slice says, read with the description's sequence
/// parameter sets.
struct FrameNumber
{
    uint32_t value = 0;
    int bits = 0;
    bool isKey = false;     ///< an IDR picture, which counts from 0 again
    bool allowsGaps = true; ///< the sequence allows numbers to be skipped
    /// pic_order_cnt_lsb, where the sequence counts the order of display so (type 0) and codes
    /// frames only, with the bits that it takes; the decoder shows the pictures in this order.
    std::optional<uint32_t> orderCount;
    int orderBits = 0;
    bool isReference = true; ///< nal_ref_idc is not 0
};

/// Nullopt for other codecs, and where the description or the packet cannot be read so far.
std::optional<FrameNumber> ReadFrameNumber(int codecId, std::span<const uint8_t> extradata,
                                           std::span<const uint8_t> packet);

/// Clears the mark of each disposable H.264 packet, in decode order, whose frame_num does not
/// follow from those of the pictures kept for others around it: a kept picture whose header was
/// damaged may read as disposable, and the pictures decoded from it would then go on unjudged.
/// `numbers` are those of the packets, where known: without one a packet is not disposable. Gives
/// the packets whose header is so shown to be damaged: the next kept picture counts one on from
/// theirs, in a sequence that allows no gaps.
/// Whether the decoder's order of display, as the pictures' order counts give it from each key
/// picture on, differs from that of their shown times by more than `near` units: a writer changed
/// the samples' durations and left their composition offsets, so that the times order nothing.
/// `numbers` and `shown` (the shown times) are those of the packets in decode order; false where
/// some order count is not known.
bool ContradictsOrderCounts(const std::vector<std::optional<FrameNumber>>& numbers,
                            const std::vector<int64_t>& shown, int64_t near);

/// Where the decoder shows each of the packets, in decode order, by their order counts: the key
/// picture that it follows, then its full count; the decoder shows them in the order of these.
/// Empty where some order count is not known.
std::vector<std::pair<int64_t, int64_t>>
DecoderOrders(const std::vector<std::optional<FrameNumber>>& numbers);

std::vector<int32_t> CheckFrameNumbers(std::vector<uint8_t>& disposable,
                                       const std::vector<std::optional<FrameNumber>>& numbers);

} // namespace LobrinServer
