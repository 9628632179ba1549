// The fixture of the long-GOP and compressed-audio tests: the plug-in without its movie client, a
// folder, and what the plug-in traces. No frame handle may outlive a test.
#pragma once

#include "host/driver/Movie.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/DebugDatabase.h"
#include "platform/core/Trace.h"
#include "platform/frames/VideoFrames.h"
#include "tests/support/Environment.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <gtest/gtest.h>

namespace Testing {

class MpegTest : public testing::Test
{
protected:
    MpegTest()
    {
        SetFlag(LobrinClient::kDisabledFlag, "true");
        vodurav::debug::SetTraceSink([this](std::string_view line) {
            const std::lock_guard lock(mTraceLock);
            mTraced += line;
        });
    }

    ~MpegTest() override
    {
        mPlugin.reset();
        EXPECT_EQ(QB::CountLiveSvPix(), 0u);
        vodurav::debug::SetTraceSink({});
        for (const std::string& channel : mChannels)
            vodurav::debug::SetTraceLevel(channel, vodurav::debug::kTraceOff);
        for (const std::string& flag : mFlags)
            vodurav::debug::DebugDatabase::Instance().RemoveEntry(flag);
    }

    /// Loads the plug-in anew, since it reads some flags only once.
    void SetFlag(std::string_view key, std::string_view value)
    {
        vodurav::debug::DebugDatabase::Instance().SetEntry(mFlags.emplace_back(key), value);
        mPlugin.reset();
        mPlugin.emplace();
    }

    void Trace(std::string channel, int level)
    {
        vodurav::debug::SetTraceLevel(mChannels.emplace_back(std::move(channel)), level);
    }

    /// What follows `text` on each line traced since the last call.
    std::vector<std::string> TakeTraces(std::string_view text)
    {
        const std::lock_guard lock(mTraceLock);
        std::vector<std::string> rests;
        for (size_t at = 0; (at = mTraced.find(text, at)) != std::string::npos;) {
            at += text.size();
            rests.push_back(mTraced.substr(at, mTraced.find('\r', at) - at));
        }
        mTraced.clear();
        return rests;
    }

    /// The files of the host's media cache that have this in their names.
    std::vector<std::filesystem::path> FindCacheFiles(std::string_view namePart) const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder.Path())) {
            if (entry.path().filename().native().find(namePart) != std::string::npos)
                files.push_back(entry.path());
        }
        return files;
    }

    const ScratchFolder mFolder;
    const std::filesystem::path mPath = mFolder / "clip.mov";
    const ScopedVariable mCacheHome{"XDG_CACHE_HOME", mFolder / "cache"};
    std::optional<Solvane::Plugin> mPlugin;

private:
    std::vector<std::string> mFlags;
    std::vector<std::string> mChannels;
    std::mutex mTraceLock;
    std::string mTraced;
};

} // namespace Testing
