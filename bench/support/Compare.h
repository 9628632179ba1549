// Every benchmark is a comparison: one job, done by us and by a peer in the same run.
//
//     COMPARISON("Copy 8 MiB", "memcpy", 0.9)
//     {
//         std::vector<char> from(1 << 23), to(1 << 23);
//         return Bench::Race([&] { Copy(to, from); }, [&] { std::memcpy(...); });
//     }
//
// A job that runs programs through Bench::Run also shows the peak memory of each side, and a job
// may race a second peer (ffmpeg on one thread beside ffmpeg on all cores): it then gives two rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Bench {

/// The wall-clock seconds that one round of the job takes, and the largest resident memory in
/// MiB that a program of that side reached (0 when it ran none).
struct Times
{
    double ours = 0;
    double peer = 0;
    double oursPeak = 0;
    double peerPeak = 0;
    double other = 0; ///< the second peer's, when there is one
    double otherPeak = 0;
};

/// Runs the sides in turn, again and again, and keeps the best time of each.
Times Race(const std::function<void()>& ours, const std::function<void()>& peer);
Times Race(const std::function<void()>& ours, const std::function<void()>& peer,
           const std::function<void()>& other);

/// Runs a program from PATH, its output thrown away, and counts its peak memory to the side
/// that runs it. Throws with its error text when it fails.
void Run(const std::vector<std::string>& arguments);

/// `goal` is the ratio aimed at, the peer's time over ours; 0 for a figure that is only shown.
bool Register(const std::string& job, const std::string& peer, double goal,
              std::function<Times()> run);
/// With a second peer, raced in the same rounds.
bool Register(const std::string& job, const std::string& peer, double goal,
              const std::string& other, double otherGoal, std::function<Times()> run);

} // namespace Bench

#define COMPARISON_JOIN(a, b) a##b
#define COMPARISON_AT(line, ...)                                                                   \
    static Bench::Times COMPARISON_JOIN(Comparison, line)();                                       \
    static const bool COMPARISON_JOIN(kRegistered, line) =                                         \
        Bench::Register(__VA_ARGS__, COMPARISON_JOIN(Comparison, line));                           \
    static Bench::Times COMPARISON_JOIN(Comparison, line)()
#define COMPARISON(job, peer, goal) COMPARISON_AT(__LINE__, job, peer, goal)
/// Against two peers: two rows of one race.
#define COMPARISON2(job, peer, goal, other, otherGoal)                                             \
    COMPARISON_AT(__LINE__, job, peer, goal, other, otherGoal)
