// What a movie holds besides pictures and sound: metadata items, timecode, DV dates and captions.
#include "Src/frontend/HostText.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/QTNativeReader.h"
#include "Src/native/tracks/QTNativeClosedCaptionTrackReader.h"
#include "Src/native/tracks/Timecode.h"
#include "platform/foundation/StringUtils.h"

#include <charconv>

namespace {

/// The big-endian numbers in the items that the host reads as records.
struct ItemField
{
    // Four characters and the terminator, the array form that MakeFourCC takes.
    char key[5];
    size_t offset;
    size_t size;
};

// A key has one row for each number in its item, so a "FIEL" item of 18 bytes is turned in five
// pieces: 4, 2, 4, 4 and 4 bytes.
constexpr ItemField kItemFields[] = {
    {"Fiel", 0, 2}, {"Fiel", 2, 4}, {"ALFA", 0, 2},  {"ALFA", 2, 4},  {"FIEL", 0, 4},
    {"FIEL", 4, 2}, {"FIEL", 6, 4}, {"FIEL", 10, 4}, {"FIEL", 14, 4},
};

// Reverses the bytes of each listed number in place. Items under other keys stay as they are.
void ToHostOrder(FourCC key, std::span<uint8_t> item)
{
    for (const ItemField& field : kItemFields) {
        // A number that the item is too short to hold whole is left alone: of a "Fiel" item of 4
        // bytes, only the first two are reversed, as the second number would end at 6.
        if (MakeFourCC(field.key) == key && field.offset + field.size <= item.size()) {
            std::ranges::reverse(item.subspan(field.offset, field.size));
        }
    }
}

/// `name` is the key without its leading copyright sign.
std::optional<std::string> GetTextItem(const QT::IQTMovieRef& movie, const char (&name)[4])
{
    TV::BinaryData item;
    if (!movie->GetMetadataItem(MakeFourCC({'\xA9', name[0], name[1], name[2], 0}), item)) {
        return std::nullopt;
    }
    return std::string(item.GetBytes().begin(), item.GetBytes().end());
}

// Reads the leading decimal number and ignores what follows it, so " +24 fps" gives 24. Text
// without a number, or with one too large for 32 bits, gives 0.
int32_t ReadNumber(std::string_view text)
{
    // from_chars accepts neither leading blanks nor a plus sign. For text of nothing else the
    // search returns npos, which min turns into the full length, leaving an empty view.
    text.remove_prefix(std::min(text.find_first_not_of(" \t+"), text.size()));
    int32_t number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// An item that the movie lacks leaves its field in the record untouched.
void WriteTextItems(const QT::IQTMovieRef& movie, TimeInfoRecord& record)
{
    if (const auto text = GetTextItem(movie, "COM")) {
        CopyRecordText(*text, record.comment);
    }
    if (const auto text = GetTextItem(movie, "REL")) {
        CopyRecordText(*text, record.reelName);
    }
    if (const auto text = GetTextItem(movie, "TIM")) {
        CopyRecordText(*text, record.sourceTimecode);
    }
    if (const auto text = GetTextItem(movie, "TSC")) {
        record.sourceTimeScale = ReadNumber(*text);
    }
    if (const auto text = GetTextItem(movie, "TSZ")) {
        record.sourceFrameDuration = ReadNumber(*text);
    }
}

} // namespace

// Serves both a question for the size and the copy itself: without a buffer, or with a size of 0,
// only the item's size is returned.
ImportResult QTNativeReader::GetMetadataItem(MetadataItemRecord& record) const
{
    TV::BinaryData item;
    if (!mMovie || !mMovie->GetMetadataItem(record.key, item)) {
        return ImportResult::NoMetadata;
    }
    if (record.buffer && record.size != 0) {
        // A buffer that is too small gets no partial copy, and record.size keeps the caller's
        // value.
        if (item.GetSize() > record.size) {
            return ImportResult::NoMetadata;
        }
        const std::span copy(static_cast<uint8_t*>(record.buffer), item.GetSize());
        std::ranges::copy(item.GetBytes(), copy.begin());
        // The numbers are turned in the caller's copy, once it is complete.
        ToHostOrder(record.key, copy);
    }
    // After a copy this is the count of bytes written, which may be less than the buffer's size.
    record.size = uint32_t(item.GetSize());
    return ImportResult::Ok;
}

void QTNativeReader::OpenTimecodeTrack()
{
    // Read into a local record, so that a failed read leaves nothing half filled in mTimecode,
    // whose presence decides the result of GetTimeInfo.
    TimecodeRecord record;
    if (mTimecodeTrack && !KVL::Failed(ReadTimecodeSample(*this, mTimecodeTrack, record))) {
        mTimecode = std::move(record);
    }
}

ImportResult QTNativeReader::GetTimeInfo(TimeInfoRecord& record) const
{
    if (mTimecode) {
        const std::optional<std::string> start = FormatStartTimecode(*mTimecode, *mSuites.legacy);
        if (!start) {
            // Returns before the text items are written, unlike the case of a movie without a
            // timecode.
            return ImportResult::NoTimecode;
        }
        CopyRecordText(*start, record.trackTimecode);
        record.trackTimeScale = int32_t(mTimecode->description.timeScale);
        record.trackFrameDuration = int32_t(mTimecode->description.frameDuration);
        CopyRecordText(KVL::MakeStdString(mTimecode->reelName), record.trackReelName,
                       sizeof record.trackReelName);
    }
    // Done with or without a timecode, so a record that comes back with NoTimecode may still carry
    // the comment, reel name and source values.
    WriteTextItems(mMovie, record);
    FillTimeInfoFromTrack(record);
    return mTimecode ? ImportResult::Ok : ImportResult::NoTimecode;
}

ImportResult QTNativeReader::GetDVInfo(DVInfoRecord& record) const
{
    return GetDVRecordingTime(mDVInformation, record);
}

void QTNativeReader::OpenCaptionTrack()
{
    if (!mCaptionTrack) {
        return;
    }
    mCaptionReader = std::make_unique<QTNativeClosedCaptionTrackReader>();
    // A track without a path of its own is read from the movie's file.
    if (mCaptionReader->Initialize(GetTrackPath(mCaptionTrack).value_or(mMoviePath),
                                   mCaptionTrack) != ImportResult::Ok) {
        // A reader that failed to initialize is dropped, so the scan methods need only test the
        // pointer to know that captions can be read.
        mCaptionReader.reset();
    }
}

ImportResult QTNativeReader::StartClosedCaptionScan(CaptionScanRecord* record)
{
    if (!record) {
        return ImportResult::OtherError;
    }
    return mCaptionReader ? mCaptionReader->StartClosedCaptionScan(*record)
                          : ImportResult::NoCaptions;
}

ImportResult QTNativeReader::GetNextClosedCaption(CaptionRecord* record)
{
    return record && mCaptionReader ? mCaptionReader->GetNextClosedCaption(*record)
                                    : ImportResult::NoCaptions;
}

ImportResult QTNativeReader::EndClosedCaptionScan(CaptionScanEndRecord* record)
{
    // A missing reader gives OtherError here, where starting a scan or asking for the next caption
    // gives NoCaptions.
    return record && mCaptionReader ? mCaptionReader->EndClosedCaptionScan(*record)
                                    : ImportResult::OtherError;
}
