// What the importer answers to a selector.
#pragma once

#include <cstdint>

enum class ImportResult : int32_t
{
    Failed = -1,
    Ok = 0,
    Declined = 1,    ///< Nothing to give: no alias, no data-rate records, audio beyond the end.
    BadFile = 2,     ///< The file, or one that it refers to, is missing or unusable.
    Unsupported = 3, ///< Also "not yet" from the asynchronous importer.
    OutOfMemory = 4,
    OtherError = 5, ///< Among others: no instance, no such sample, a sample that does not decode.
    NoUsableTrack = 6,
    BadCodec = 9,
    NoTimecode = 12,
    FileSetFailed = 14,
    NoMetadata = 16,
    MoreStreams = 18,   ///< Described; the next stream index has a stream too.
    NoMoreStreams = 19, ///< Natively: no such stream. From the movie client: the last stream.
    FileTypeRefused = 20,
    ReadFailed = 22,
    MoreFrameSizes = 24, ///< Answered; the next size index has a size too.
    ProtectedContent = 26,
    DecodeFailed = 28,
    WrongFileType = 29,
    BadHeader = 30,
    OpenFailed = 31,
    NoStreams = 32,
    ReaderFailed = 33,
    AudioIncomplete = 36,
    NoSamples = 38,
    NoHostParams = 39,
    NoCaptions = 40, ///< Also the end of a caption scan.
    InternalError = 99,
    WideRecordsSupported = 100,
    TickTimesSupported = 101,
    IndexPastEnd = 301,
};
