// One file, opened and described through the plug-in's selectors as an editor would do it. The
// importer serves one audio stream to an instance, so each stream needs a Movie of its own; the
// video belongs to stream 0's.
//
// Whatever has no result code of its own throws ImportError on failure.
#pragma once

#include "host/driver/Plugin.h"
#include "host/suites/HostServices.h"
#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/MediaRecords.h"
#include "platform/abi/MetadataRecords.h"
#include "platform/framework/IVideoFrame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace Solvane {

struct Caption
{
    uint64_t time;
    uint64_t timeScale;
    CaptionStandard standard;
    std::vector<uint8_t> data;
};

struct SourceSettings
{
    std::string matchName; ///< Of the effect that applies the data.
    /// Not cleared before the plug-in fills it: a large cube's look is hundreds of MiB, and zeros
    /// written first would hold it a second time beside the plug-in's own copy.
    std::unique_ptr<char[]> bytes;
    /// Where the data is: in `bytes`, or in the room that the caller gave for it.
    const char* place = nullptr;
    size_t size = 0;

    std::string_view Data() const { return {place, size}; }
};

/// Room for the data of that many bytes, or an empty span for a buffer of the Movie's own.
using RoomForData = std::function<std::span<uint8_t>(size_t size)>;

class Movie
{
public:
    Movie(const Plugin& plugin, const std::filesystem::path& path, int32_t streamIndex = 0);
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;
    ~Movie();

    const Plugin& GetPlugin() const { return mPlugin; }
    /// As it was given, for messages.
    const std::string& GetName() const { return mName; }
    /// The absolute path and the type, as the plug-in got them.
    FileAccessRecord GetAccessRecord() const;
    void* GetInstance() const { return mInstance; }
    uint32_t GetPoolId() const { return mPoolId; }

    const FileInfoRecord& GetInfo() const { return mInfo; }
    const std::string& GetCodecDescription() const { return mCodecDescription; }
    bool HasMoreStreams() const { return mHasMoreStreams; }
    /// The importer described the sound, but refused the video, which then counts as absent.
    bool IsVideoRefused() const { return mVideoRefused; }

    /// Has the importer let go of its file handles, until Reopen.
    void Quiet();
    void Reopen();

    /// Sends a selector that has its record as the second parameter, with the instance filled in.
    template <class Record>
    ImportResult Send(Selector selector, Record& record) const
    {
        record.privateData = mInstance;
        return mPlugin.Send(selector, reinterpret_cast<void*>(mFileReference), &record);
    }

    /// The same for a selector that has its record as the first parameter.
    template <class Record>
    ImportResult SendAsFirst(Selector selector, Record& record) const
    {
        record.privateData = mInstance;
        return mPlugin.Send(selector, &record, nullptr);
    }

    // Pictures (MovieVideo.cpp)

    int32_t GetFrameCount() const;
    SvTime GetFrameTime(int32_t frame) const;
    std::vector<SvPixelFormat> GetPixelFormats() const;
    /// The full size, then the draft sizes.
    std::vector<FrameFormat> GetFrameSizes(SvPixelFormat pixelFormat) const;
    /// `Any` stands for the importer's first format, and draft 0 for the full size.
    FrameFormat ChooseFrameFormat(SvPixelFormat pixelFormat = SvPixelFormat::Any,
                                  int32_t draft = 0) const;

    /// Both ask synchronously. A frame that is marked as failed is a failure.
    ImportResult TryReadFrame(int32_t frame, const FrameFormat& format,
                              TV::VideoFrameRef& picture) const;
    TV::VideoFrameRef ReadFrame(int32_t frame, const FrameFormat& format) const;

    // What else the file holds (MovieMetadata.cpp)

    /// Texts that the file lacks are empty.
    TimeInfoRecord GetTimeInfo() const;
    std::optional<DVInfoRecord> GetDVInfo() const;
    std::optional<std::string> GetMetadataItem(FourCC key) const;
    /// The camera look; nothing when there is none to apply, for which `answer` gets the reason.
    std::optional<SourceSettings> GetSourceSettings(ImportResult* answer = nullptr,
                                                    const RoomForData& room = {}) const;
    /// Whether there is a camera look to apply, by the importer's answer to the question of its
    /// size alone; `answer` as for GetSourceSettings.
    bool OffersSourceSettings(ImportResult* answer = nullptr) const;
    std::vector<Caption> ReadCaptions() const;

    // The files behind the movie (MovieFiles.cpp)

    /// Copies or moves the movie to a path where nothing is yet, and follows it there. On failure
    /// the importer stays with the source. Either way the file is described again, as the
    /// importer reads it afresh.
    void Relocate(const std::filesystem::path& destination, bool move);
    /// The files that the movie's samples lie in; the movie itself when they all lie in it.
    std::vector<std::string> ListInputFiles() const;
    /// Writes the frames `start` to `start + count - 1` into a new movie, without re-encoding.
    void Trim(uint32_t start, uint32_t count, const std::filesystem::path& output) const;

    // Reports (MovieReports.cpp)

    /// The details report, its line breaks as the importer wrote them; times as `displayFlags`
    /// ask (DisplayFlags).
    std::string GetReport(uint32_t displayFlags) const;
    /// One record for each video sample; none when the importer gives no data-rate graph.
    std::vector<DataRateSample> GetDataRates() const;

private:
    void Describe(int32_t streamIndex);
    void Close();
    /// Why the native road serves no video, or neither video nor audio, with the importer's
    /// reasons when it gave them, when the movie client is not there to serve it.
    std::string ExplainWithoutClient(bool withAudio) const;

    const Plugin& mPlugin;
    const std::string mName;
    std::u16string mPath;
    const FourCC mFileType;
    const uint32_t mPoolId;
    void* mInstance = nullptr;
    FileReference mFileReference = 0;
    FileInfoRecord mInfo{};
    std::string mCodecDescription;
    bool mHasMoreStreams = false;
    bool mVideoRefused = false;
    std::vector<DecodeFallback> mFallbacks;
};

} // namespace Solvane
