/*
 * Asks the plug-in what it knows about a movie beyond its frames, by sending selectors with
 * records that the plug-in fills in. Contents of unknown length take two calls, one to learn the
 * size and one to fetch the bytes. Captions are read as a scan that is started, stepped through
 * and ended. Where the plug-in has nothing to give, most of these calls return an empty result,
 * while a failure after it has offered something goes to Check.
 */
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "host/suites/HostServices.h"

#include <algorithm>

namespace Solvane {

TimeInfoRecord Movie::GetTimeInfo() const
{
    // Even with the answer NoTimecode the record may hold a reel name or a comment.
    TimeInfoRecord record{};
    Send(Selector::GetTimeInfo, record);
    return record;
}

std::optional<DVInfoRecord> Movie::GetDVInfo() const
{
    DVInfoRecord record{};
    const bool found = mPlugin.Send(Selector::GetDVInfo, &record, mInstance) == ImportResult::Ok;
    return found ? std::optional(record) : std::nullopt;
}

std::optional<std::string> Movie::GetMetadataItem(FourCC key) const
{
    MetadataItemRecord record{.key = key};
    if (Send(Selector::GetMetadataItem, record) != ImportResult::Ok) {
        return std::nullopt;
    }
    // The first call was made before a buffer was set and served to learn record.size. The string
    // is the buffer for the second call, and its length stays that first size.
    std::string item(record.size, '\0');
    record.buffer = item.data();
    Check(Send(Selector::GetMetadataItem, record), mName, "cannot read a metadata item");
    return item;
}

bool Movie::OffersSourceSettings(ImportResult* answer) const
{
    // No data pointer is set, so this only asks for the size. An Ok answer with zero bytes does
    // not count as an offer.
    SourceSettingsRecord record{.privateData = mInstance};
    const ImportResult offer = mPlugin.SendIndexed(Selector::GetSourceSettings, 0, &record);
    if (answer) {
        *answer = offer;
    }
    return offer == ImportResult::Ok && record.dataSize > 0;
}

std::optional<SourceSettings> Movie::GetSourceSettings(ImportResult* answer,
                                                       const RoomForData& room) const
{
    SourceSettingsRecord record{.privateData = mInstance};
    const ImportResult offer = mPlugin.SendIndexed(Selector::GetSourceSettings, 0, &record);
    if (answer) {
        *answer = offer;
    }
    if (offer != ImportResult::Ok || record.dataSize == 0) {
        return std::nullopt;
    }
    SourceSettings settings;
    ImportResult result = ImportResult::Ok;
    try {
        const std::span<uint8_t> given = room ? room(record.dataSize) : std::span<uint8_t>();
        // Room that is empty or too small is passed over for memory that settings.bytes owns.
        // Otherwise settings.place points into the caller's room, which must then outlive the
        // settings.
        if (given.size() >= record.dataSize) {
            settings.place = reinterpret_cast<const char*>(given.data());
        } else {
            settings.bytes = std::make_unique_for_overwrite<char[]>(record.dataSize);
            settings.place = settings.bytes.get();
        }
        settings.size = record.dataSize;
        record.data = const_cast<char*>(settings.place);
        result = mPlugin.SendIndexed(Selector::GetSourceSettings, 0, &record);
        // Taken before Check, so that a failing second call does not skip it.
        settings.matchName = TakeHostString(record.matchName);
    } catch (const std::bad_alloc&) {
        // The importer has the look: it is the host that cannot hold it.
        throw ImportError(mName, "cannot read the camera look: the memory for it cannot be had",
                          ImportResult::Ok);
    }
    Check(result, mName, "cannot read the camera look");
    return settings;
}

std::vector<Caption> Movie::ReadCaptions() const
{
    CaptionScanRecord scan{};
    ImportResult result = Send(Selector::StartCaptionScan, scan);
    if (result == ImportResult::NoCaptions || result == ImportResult::Unsupported) {
        return {};
    }
    Check(result, mName, "cannot scan the captions");

    std::vector<Caption> captions;
    std::vector<uint8_t> buffer(kCaptionBufferSize);
    CaptionRecord record{.cursor = scan.cursor, .data = buffer.data()};
    while ((result = Send(Selector::GetNextCaption, record)) == ImportResult::Ok) {
        // The plug-in sets dataSize, so the copy is held to the length of the buffer.
        const auto size = std::min(size_t{record.dataSize}, buffer.size());
        captions.push_back({record.time,
                            record.timeScale,
                            record.standard,
                            {buffer.data(), buffer.data() + size}});
    }
    CaptionScanEndRecord end{.cursor = scan.cursor};
    // Sent before the result is checked, so that a failed read ends the scan too. NoCaptions is
    // the normal way out of the loop.
    Send(Selector::EndCaptionScan, end);
    if (result != ImportResult::NoCaptions) {
        Check(result, mName, "cannot read a caption");
    }
    return captions;
}

} // namespace Solvane
