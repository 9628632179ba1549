// Where each packet of a video stream stands in display order, and from which key frame a picture
// can be decoded so that its identity follows from counting: the packet list decides which
// picture the decoder gives, never the decoder's timestamps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace LobrinServer {

/// What the demuxer's one reading of the whole stream says of a packet, in decode order.
struct PacketFacts
{
    int64_t pts = 0; ///< the presentation time after the movie's edits
    /// The decode time, which falls back where the next edit begins: each edit is decoded, and
    /// shown by the decoder, after the last, whatever their times.
    int64_t dts = 0;
    bool isKey = false;
    bool isHidden = false; ///< decoded for the others only: it lies outside the movie's edits
};

class DisplayOrder
{
public:
    DisplayOrder() = default;
    explicit DisplayOrder(const std::vector<PacketFacts>& packets);

    size_t GetPacketCount() const { return mPlaceOf.size(); }
    /// The pictures that linear play shows, in order: their places among all pictures.
    const std::vector<int32_t>& GetShown() const { return mShown; }
    int32_t GetPlace(int32_t packet) const { return mPlaceOf[size_t(packet)]; }
    /// The packet whose picture stands at the place.
    int32_t GetPacket(int32_t place) const { return mPacketAt[size_t(place)]; }
    bool IsHidden(int32_t packet) const { return mIsHidden[size_t(packet)] != 0; }

    /// The latest start whose run of pictures reaches the place, or -1. A start is a key frame
    /// (or the first packet) that no packet before it in decode order follows in display order.
    /// Decoded from a fresh decoder, a start and every packet after it but those shown before it
    /// (which may lean on pictures before the start, and are not given to the decoder) come out
    /// as the pictures from the start's place on, one place after the other.
    int32_t FindStart(int32_t place) const;
    /// The start before the given one, or -1.
    int32_t FindEarlierStart(int32_t start) const;
    /// Whether every packet is a start: each picture decodes from its own packet alone, in
    /// display order.
    bool IsAllStarts() const { return !mStarts.empty() && mStarts.size() == mPlaceOf.size(); }
    /// The first start after the packet, or -1, also for -1.
    int32_t FindLaterStart(int32_t packet) const;
    bool IsStart(int32_t packet) const { return std::ranges::binary_search(mStarts, packet); }

    /// Puts the packet's picture at the earlier place, where the decoder shows it before the
    /// pictures between, which move one place on; the starts follow. False, and nothing moves,
    /// where the place is not earlier or a hidden picture stands in the way.
    bool MoveTo(int32_t packet, int32_t place);

    /// Whether a run that began at `start` gives the packet to the decoder.
    bool IsGiven(int32_t start, int32_t packet) const
    {
        return packet >= start && mPlaceOf[size_t(packet)] >= mPlaceOf[size_t(start)];
    }

private:
    void FindShownAndStarts();

    std::vector<uint8_t> mIsKey;
    std::vector<uint8_t> mIsHidden;
    std::vector<int32_t> mPlaceOf;
    std::vector<int32_t> mPacketAt;
    std::vector<int32_t> mShown;
    /// In decode order, and so in display order too.
    std::vector<int32_t> mStarts;
};

} // namespace LobrinServer
