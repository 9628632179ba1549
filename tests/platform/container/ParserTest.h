// Opens the movies that the parser's tests make.
#pragma once

#include "platform/abi/FourCC.h"
#include "platform/container/Atomwise.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <gmock/gmock.h>

namespace Testing {

// Base of the parser tests. A movie goes through a real file: it is written to mPath, opened by
// path and asked for its tracks.
class ParserTest : public testing::Test
{
protected:
    static QT::IQTMovieRef Open(const std::filesystem::path& path)
    {
        QT::IQTMovieRef movie;
        // A failure is recorded but does not stop the test, which goes on with whatever movie
        // holds.
        EXPECT_EQ(QT::MakeParser()->OpenMovie(path.u16string(), movie), QT::kOk) << path;
        return movie;
    }

    // Overwrites the movie of an earlier call.
    QT::IQTMovieRef Open(TestMovie movie) { return Open(WriteMovie(mPath, movie)); }
    QT::IQTTrackRef OpenTrack(TestTrack track) { return Open({.tracks = {track}})->GetTrack(0); }

    static QT::SampleTable Table(const QT::IQTTrackRef& track, bool asShown, bool inDecodeOrder)
    {
        QT::SampleTable table;
        EXPECT_EQ(track->GetSampleTable(asShown, inDecodeOrder, table), QT::kOk);
        return table;
    }

    /// The frames "frame 0", "frame 1" and so on, at 25 a second.
    static TestTrack NumberedFrames(int count)
    {
        std::vector<std::string> frames;
        for (int frame = 0; frame < count; ++frame)
            frames.push_back("frame " + std::to_string(frame));
        return VideoTrack("apcn", 64, 48, frames);
    }

    std::string BytesAt(uint64_t offset, size_t size) const
    {
        // An offset past the file's end throws, while a size past it merely gives fewer bytes.
        return ReadFile(mPath).substr(offset, size);
    }

    static std::string Text(const TV::BinaryData& data)
    {
        return {data.GetBytes().begin(), data.GetBytes().end()};
    }

    // Must stay declared before mPath, which is built from it: members are initialised in the
    // order of declaration.
    ScratchFolder mFolder;
    const std::filesystem::path mPath = mFolder / "movie.mov";
};

} // namespace Testing
