// Every benchmark is a comparison: one job, done by us and by a peer in the same run.
//
//     COMPARISON("Copy 8 MiB", "memcpy", 0.9)
//     {
//         std::vector<char> from(1 << 23), to(1 << 23);
//         return Bench::Race([&] { Copy(to, from); }, [&] { std::memcpy(...); });
//     }
#pragma once

#include <functional>
#include <string>

namespace Bench {

/// The wall-clock seconds that one round of the job takes.
struct Times
{
    double ours = 0;
    double peer = 0;
};

/// Runs the two in turn, again and again, and keeps the best time of each.
Times Race(const std::function<void()>& ours, const std::function<void()>& peer);

/// `goal` is the ratio aimed at, the peer's time over ours; 0 for a figure that is only shown.
bool Register(const std::string& job, const std::string& peer, double goal,
              std::function<Times()> run);

} // namespace Bench

#define COMPARISON_JOIN(a, b) a##b
#define COMPARISON_AT(line, ...)                                                                   \
    static Bench::Times COMPARISON_JOIN(Comparison, line)();                                       \
    static const bool COMPARISON_JOIN(kRegistered, line) =                                         \
        Bench::Register(__VA_ARGS__, COMPARISON_JOIN(Comparison, line));                           \
    static Bench::Times COMPARISON_JOIN(Comparison, line)()
#define COMPARISON(job, peer, goal) COMPARISON_AT(__LINE__, job, peer, goal)
