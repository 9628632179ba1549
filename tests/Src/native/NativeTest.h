// The plug-in, loaded without the movie client, and what tests of the native road keep asking it.
#pragma once

#include "host/driver/FrameStream.h"
#include "host/driver/ImportError.h"
#include "host/output/FrameWriter.h"
#include "host/suites/FrameCache.h"
#include "host/suites/HostServices.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/DebugDatabase.h"
#include "platform/core/Executors.h"
#include "platform/core/Trace.h"
#include "platform/frames/VideoFrames.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <gmock/gmock.h>

namespace Testing {

using Solvane::Movie;

/// A '2vuy' track of 8 by 4 pixels, whose frame n is Noise(kTinyFrameSize, n).
constexpr size_t kTinyFrameSize = 64;
inline TestTrack TinyTrack(unsigned frameCount = 5)
{
    std::vector<std::string> frames;
    for (unsigned frame = 0; frame < frameCount; ++frame)
        frames.push_back(Noise(kTinyFrameSize, frame));
    return VideoTrack("2vuy", 8, 4, frames);
}

/// The answer of a call that throws ImportError on failure.
template <class Call>
int32_t ResultOfCall(Call call)
{
    try {
        call();
        return 0;
    } catch (const Solvane::ImportError& error) {
        return int32_t(error.GetResult());
    }
}

/// The usage events that the importer traces while it lives, one line after the other; whatever
/// assertion ends a test, nothing writes to them after it.
class UsageLines
{
public:
    UsageLines()
    {
        Solvane::InstallUsageLogger();
        vodurav::debug::SetTraceLevel("Usage", 1);
        vodurav::debug::SetTraceSink([this](std::string_view line) { mLines += line; });
    }
    ~UsageLines()
    {
        vodurav::debug::SetTraceLevel("Usage", vodurav::debug::kTraceOff);
        vodurav::debug::SetTraceSink({});
    }
    UsageLines(const UsageLines&) = delete;
    UsageLines& operator=(const UsageLines&) = delete;

    const std::string& Get() const { return mLines; }
    void Clear() { mLines.clear(); }

private:
    std::string mLines;
};

/// Every test also checks that no frame handle is left over.
class NativeTest : public testing::Test
{
protected:
    NativeTest() { SetFlag(LobrinClient::kDisabledFlag, "true"); }

    ~NativeTest() override
    {
        vodurav::threads::WaitUntilExecutorsAreIdle();
        EXPECT_EQ(QB::CountLiveSvPix(), 0u);
        for (const std::string& key : mFlags)
            vodurav::debug::DebugDatabase::Instance().RemoveEntry(key);
    }

    void SetFlag(std::string_view key, std::string_view value)
    {
        vodurav::debug::DebugDatabase::Instance().SetEntry(mFlags.emplace_back(key), value);
    }

    Movie Open(TestMovie movie, int32_t stream = 0)
    {
        return Movie(mPlugin, WriteMovie(mPath, movie), stream);
    }

    /// What opening and describing answer.
    int32_t ResultOf(const std::filesystem::path& path, int32_t stream = 0) const
    {
        try {
            return Movie(mPlugin, path, stream).HasMoreStreams() ? 18 : 0;
        } catch (const Solvane::ImportError& error) {
            return int32_t(error.GetResult());
        }
    }

    /// Top row first and unpadded; empty for no frame, or one that is marked as failed.
    std::string BytesOf(const TV::VideoFrameRef& frame) const
    {
        if (!frame || QB::IsFrameFailed(frame))
            return {};
        Solvane::OutputFile file(mFolder / "frame", mPath);
        Solvane::WriteRawFrame(frame, file);
        file.Commit();
        return ReadFile(mFolder / "frame");
    }

    std::string ReadNow(const Movie& movie, int32_t frame, const FrameFormat& format) const
    {
        TV::VideoFrameRef picture;
        movie.TryReadFrame(frame, format, picture);
        return BytesOf(picture);
    }

    /// Asks for all the frames at once and gives whatever has come when the importer is idle.
    std::vector<TV::VideoFrameRef> ReadAhead(const Movie& movie, const std::vector<int32_t>& frames,
                                             const FrameFormat& format) const
    {
        const Solvane::AsyncImporter importer(movie);
        for (const int32_t frame : frames)
            importer.InitiateRead(frame, format);
        vodurav::threads::WaitUntilExecutorsAreIdle();
        std::vector<TV::VideoFrameRef> pictures;
        for (const int32_t frame : frames)
            importer.GetFrame(frame, format, pictures.emplace_back());
        return pictures;
    }

    /// The frame in the first format, after checking that both ways of asking agree on it.
    std::string Read(const Movie& movie, int32_t frame) const
    {
        const FrameFormat format = movie.ChooseFrameFormat();
        const std::string bytes = ReadNow(movie, frame, format);
        EXPECT_TRUE(BytesOf(ReadAhead(movie, {frame}, format).front()) == bytes) << frame;
        return bytes;
    }

    const ScratchFolder mFolder;
    const std::filesystem::path mPath = mFolder / "movie.mov";
    const Solvane::Plugin mPlugin;

private:
    std::vector<std::string> mFlags;
};

} // namespace Testing
