// Reads the packs of one DV frame. A frame repeats each value many times, and a vote decides among
// them, so that a few damaged packs do no harm.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct DVTime
{
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;

    bool operator==(const DVTime&) const = default;
};

struct DVTimeCode
{
    DVTime time;
    uint32_t frames = 0;
    bool dropFrame = false;

    /// The drop-frame flag has no say in the vote.
    bool operator==(const DVTimeCode& other) const
    {
        return time == other.time && frames == other.frames;
    }
};

struct DVDate
{
    uint32_t day = 0;
    uint32_t month = 0;
    uint32_t year = 0;

    bool operator==(const DVDate&) const = default;
};

/// All but the first are 16:9 pictures.
enum class DVDisplayMode
{
    Normal,
    Letterbox,
    Squeezed,
    Letterbox14By9,
    Squeezed14By9
};

/// A view: the caller keeps the bytes.
class CDVFrame
{
public:
    /// Bytes of one DIF sequence; a frame holds 10 of them for 525 lines, 12 for 625, and twice
    /// as many at 50 Mbit/s. A frame of fewer bytes tells nothing.
    static constexpr uint32_t kSequenceSize = 12000;

    /// A size of 0 trusts the frame's header, and takes it for a whole DV25 frame.
    CDVFrame(const uint8_t* data, uint32_t size) : mData(data), mSize(size) {}

    bool Has525Lines() const;
    uint32_t GetSequenceCount() const;
    const uint8_t* GetSequence(uint32_t index) const;

    /// `lenient` is content with fewer agreeing packs. 00:00:00:00 counts as no time code.
    std::optional<DVTimeCode> GetTimeCode(bool lenient) const;
    std::optional<DVTime> GetRecordingTime() const;
    std::optional<DVDate> GetRecordingDate() const;
    std::optional<DVDisplayMode> GetDisplayMode() const;

    /// Whether the camera shot 24 frames a second, and if so with the advanced pulldown.
    bool Get24pInfo(bool& advanced) const;
    uint32_t GetPulldownPhase() const;

private:
    /// The pack's ID, then its four data bytes.
    using Pack = std::span<const uint8_t, 5>;

    Pack GetSubcodePack(uint32_t sequence, uint32_t index) const;
    Pack GetVauxPack(uint32_t sequence, uint32_t index) const;
    std::vector<Pack> FindSubcodePacks(uint8_t id) const;
    std::optional<Pack> FindPulldownPack() const;

    const uint8_t* mData;
    uint32_t mSize;
};
