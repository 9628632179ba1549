// Frames read through the movie server in a given order, for the tests that compare them with
// ffmpeg's decoding.
#pragma once

#include "platform/client/LobrinClient.h"
#include "platform/client/ServerConnection.h"
#include "platform/client/Trim.h"
#include "tests/support/FrameOrders.h"
#include "tests/support_movies/Ffmpeg.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

/// Reads the frames in the order through one server, and gives for each its picture or, where it
/// fails, nothing. With `announced`, each request tells the server the frames that follow it, as
/// the client does for requests that run ahead.
inline std::vector<std::optional<std::string>> ReadServerFrames(const std::filesystem::path& movie,
                                                                const std::vector<int>& order,
                                                                bool announced = false)
{
    LobrinClient::ServerConnection server;
    LobrinProtocol::MovieFacts facts;
    EXPECT_EQ(server.Open(movie, facts), LobrinProtocol::Status::Ok);
    std::vector<std::optional<std::string>> pictures;
    for (size_t at = 0; at < order.size(); ++at) {
        LobrinProtocol::UpcomingFrames upcoming;
        if (announced) {
            upcoming.count = 0;
            for (size_t next = at + 1;
                 next < order.size() && upcoming.count < LobrinProtocol::kMostUpcoming; ++next)
                upcoming.frames[upcoming.count++] = order[next];
        }
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        if (server.ReadFrame(order[at], layout, pixels, upcoming) == LobrinProtocol::Status::Ok)
            pictures.emplace_back(
                std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
        else
            pictures.emplace_back();
    }
    return pictures;
}

/// Each order from a movie just opened, as the last one's decoder might hide a fault; asked for
/// one at a time, and with the frames that follow each announced, as requests that run ahead are:
/// frame n is picture n of `expected`, which holds `count` of them.
inline void ExpectEveryOrderGives(const std::filesystem::path& movie, const std::string& expected,
                                  int count)
{
    ASSERT_EQ(expected.size() % size_t(count), 0u);
    const size_t frameSize = expected.size() / size_t(count);
    for (const auto& [orderName, order] : FrameOrders(count))
        for (const bool announced : {false, true}) {
            const std::string name = orderName + (announced ? ", announced" : "");
            const std::vector<std::optional<std::string>> pictures =
                ReadServerFrames(movie, order, announced);
            int wrong = 0;
            for (size_t at = 0; at < order.size(); ++at) {
                const int frame = order[at];
                const bool right =
                    pictures[at] && *pictures[at] == std::string_view(expected).substr(
                                                         size_t(frame) * frameSize, frameSize);
                if (!right && wrong++ < 3)
                    ADD_FAILURE() << name << ": frame " << frame << " of " << count
                                  << " asked for as number " << at
                                  << (pictures[at] ? ", another picture" : ", failed");
            }
            EXPECT_EQ(wrong, 0) << name;
        }
}

/// The movie's facts as the server opens it: as many frames as ffprobe counts, at `rate` in
/// lowest terms, or where it is empty at ffprobe's r_frame_rate.
inline LobrinProtocol::MovieFacts ExpectProbedCountAndRate(const std::filesystem::path& movie,
                                                           std::string rate = {})
{
    LobrinProtocol::MovieFacts facts;
    EXPECT_EQ(LobrinClient::ServerConnection().Open(movie, facts), LobrinProtocol::Status::Ok);
    EXPECT_EQ(std::to_string(facts.frameCount), ProbeStreams(movie, "nb_frames").at(0));
    const int32_t common = std::gcd(facts.rateNumerator, facts.rateDenominator);
    EXPECT_GT(common, 0);
    if (common > 0) {
        EXPECT_EQ(
            fmt::format("{}/{}", facts.rateNumerator / common, facts.rateDenominator / common),
            rate.empty() ? ProbeStreams(movie, "r_frame_rate").at(0) : rate);
    }
    return facts;
}

/// The server's trim of `count` frames from `start` of `movie` into `trimmed`, at the rate of
/// `rate.second` units of `rate.first`: its result.
inline int32_t TrimFrames(const std::filesystem::path& movie, const std::filesystem::path& trimmed,
                          int start, int count, std::pair<uint32_t, uint32_t> rate)
{
    return LobrinClient::TrimFile({.startFrame = uint32_t(start),
                                   .frameCount = uint32_t(count),
                                   .timeScale = rate.first,
                                   .sampleDuration = rate.second,
                                   .sourcePath = movie.u16string(),
                                   .destinationPath = trimmed.u16string()});
}

/// Trims `count` frames from `start` at the rate into `trimmed`, which must not exist: the copy
/// holds `expected`, ffmpeg's pictures of them, as `options` read the copy, or the trim is
/// refused for its source and leaves nothing. Whether the copy was made.
inline bool ExpectTrimHoldsOrIsRefused(const std::filesystem::path& movie,
                                       const std::filesystem::path& trimmed, int start, int count,
                                       std::pair<uint32_t, uint32_t> rate,
                                       const std::vector<std::string>& expected,
                                       std::string_view options)
{
    const int32_t result = TrimFrames(movie, trimmed, start, count, rate);
    if (result != LobrinServer::TrimExit::kOk) {
        EXPECT_EQ(result, LobrinServer::TrimExit::kBadSource);
        EXPECT_FALSE(std::filesystem::exists(trimmed));
        return false;
    }
    EXPECT_EQ(FrameChecksums(trimmed, options), expected);
    return true;
}

} // namespace Testing
