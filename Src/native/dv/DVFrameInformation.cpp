/*
 * Condenses one DV frame into a record and derives from it what the host asks for. AnalyzeDVFrame
 * fills the record; the pulldown code, pixel aspect and recording time are then read from an
 * optional copy, and each has its own answer for when there is none.
 */
#include "Src/native/dv/DVFrameInformation.h"

#include "Src/native/CodecFamilies.h"
#include "Src/native/dv/DVCodecs.h"

#include <cstring>

namespace {

constexpr int32_t kLinesOfNTSC = 480;
constexpr int32_t kLinesOfPAL = 576;

/// In the host's byte order.
struct PulldownItem
{
    uint32_t is24p;
    uint32_t isAdvanced;
    uint32_t phase;
};

} // namespace

DVFrameInformation AnalyzeDVFrame(const CDVFrame& frame, std::span<const uint8_t> pulldownItem)
{
    DVFrameInformation information;
    // An item of exactly 12 bytes replaces the frame's pulldown entirely, even to say that it is
    // not 24p. Any other size, such as an empty span, falls back to the frame's packs.
    if (PulldownItem item; pulldownItem.size() == sizeof item) {
        std::memcpy(&item, pulldownItem.data(), sizeof item);
        information = {item.is24p != 0, item.isAdvanced != 0, item.phase};
    } else {
        information.is24p = frame.Get24pInfo(information.isAdvancedPulldown);
        information.pulldownPhase = frame.GetPulldownPhase();
    }
    information.has525Lines = frame.Has525Lines();
    // A frame without a readable display mode counts as not wide.
    information.isWide =
        frame.GetDisplayMode().value_or(DVDisplayMode::Normal) != DVDisplayMode::Normal;
    information.timeCode = frame.GetTimeCode(false);
    information.recordingTime = frame.GetRecordingTime();
    information.recordingDate = frame.GetRecordingDate();
    return information;
}

bool IsDV24p(const std::optional<DVFrameInformation>& information)
{
    return information && information->is24p;
}

int32_t GetDVPulldownCode(const std::optional<DVFrameInformation>& information)
{
    constexpr int32_t kStandardByPhase[] = {5, 1, 2, 3, 4};
    constexpr int32_t kAdvancedByPhase[] = {7, 8, 9, 10, 6};
    // The phase may be any value from the item or the pack, so 5 and above are turned away before
    // it becomes an index. The one check serves both tables, which must stay equally long.
    if (!IsDV24p(information) || information->pulldownPhase >= std::size(kStandardByPhase)) {
        return 0;
    }
    const auto& codes = information->isAdvancedPulldown ? kAdvancedByPhase : kStandardByPhase;
    // Phase 0 gives 5 for standard and 7 for advanced pulldown; phase 4 gives 4 and 6.
    return codes[information->pulldownPhase];
}

std::optional<zelmediatypes::PixelAspectRatio> GetStandardPixelAspect(int32_t lines, bool isWide)
{
    using namespace zelmediatypes;
    if (lines == kLinesOfNTSC) {
        return isWide ? kPixelAspectRatio_DVNTSCWide : kPixelAspectRatio_DVNTSC;
    }
    if (lines == kLinesOfPAL) {
        return isWide ? kPixelAspectRatio_DVPALWide : kPixelAspectRatio_DVPAL;
    }
    return std::nullopt;
}

std::optional<zelmediatypes::PixelAspectRatio>
GetDVPixelAspect(FourCC codec, const std::optional<DVFrameInformation>& information, int32_t height)
{
    if (IsDVCPROHDCodec(codec)) {
        // The result is not tested for null, so every code that IsDVCPROHDCodec accepts needs a
        // row in the codec table.
        return FindDVCodec(codec)->aspect;
    }
    // A 525-line frame passes with any height, so a track of 486 lines still gets the ratio for
    // 480. A 625-line frame needs exactly 576.
    if (information && (information->has525Lines || height == kLinesOfPAL)) {
        return GetStandardPixelAspect(information->has525Lines ? kLinesOfNTSC : kLinesOfPAL,
                                      information->isWide);
    }
    return std::nullopt;
}

ImportResult GetDVRecordingTime(const std::optional<DVFrameInformation>& information,
                                DVInfoRecord& record)
{
    // Date and time are voted on separately, so one can be there without the other. The record is
    // then left untouched.
    if (!information || !information->recordingDate || !information->recordingTime) {
        return ImportResult::Unsupported;
    }
    const DVDate& date = *information->recordingDate;
    const DVTime& time = *information->recordingTime;
    record = {date.day, date.month, date.year, time.hours, time.minutes, double(time.seconds)};
    return ImportResult::Ok;
}
