// The entry of every benchmark program. It prints one row of a Markdown table for each comparison,
// two for a comparison with two peers.
#include "bench/support/Compare.h"
#include "bench/support/PeakMemory.h"
#include "tests/support/Scratch.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace Bench {
namespace {

// A race goes on until both limits are met.
constexpr int kLeastRounds = 3;
constexpr double kLeastSeconds = 1.0;

struct Peer
{
    std::string name;
    double goal = 0;
};

/// The peers of each job, by its name.
std::map<std::string, std::vector<Peer>>& Peers()
{
    // Comparisons register while static objects are still being initialised, in no fixed order
    // across source files. A static inside the function is built at its first use, whichever comes
    // first.
    static std::map<std::string, std::vector<Peer>> peers;
    return peers;
}

struct Side
{
    // Infinity lets the first measured round replace it.
    double seconds = std::numeric_limits<double>::infinity();
    double peak = 0;

    void Measure(const std::function<void()>& job)
    {
        // Clears what the previous side's programs left, so the peak read below belongs to this
        // job.
        ResetSidePeak();
        const auto start = std::chrono::steady_clock::now();
        job();
        // Makes the compiler treat memory as read here, so the job's writes are not dropped or
        // moved past the clock.
        benchmark::ClobberMemory();
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds = std::min(seconds, spent);
        peak = std::max(peak, GetSidePeak());
        // The sum decides only when the race may stop; the reported figure is the best round.
        total += spent;
    }

    double total = 0;
};

std::string Peak(double mebibytes)
{
    return mebibytes > 0 ? fmt::format("{:.0f}", mebibytes) : "";
}

class TableReporter : public benchmark::BenchmarkReporter
{
public:
    // Returning false would stop the benchmarks from running.
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // This is the name as registered, without the iteration suffix of the full name, so it
            // matches the key in Peers().
            const std::string& job = run.run_name.function_name;
            const auto& counters = run.counters;
            const double ours = counters.at("ours");
            const std::vector<Peer>& peers = Peers().at(job);
            // The first peer reads the "peer" counters and the second the "other" ones, so the
            // order given at registration matters. Times are shown in milliseconds; 10 for us
            // against 8 for the peer gives a ratio of 0.80.
            for (size_t i = 0; i < peers.size(); ++i) {
                const double peer = counters.at(i == 0 ? "peer" : "other");
                const double peak = counters.at(i == 0 ? "peerPeak" : "otherPeak");
                GetOutputStream() << fmt::format(
                                         "| {} | {:.3f} | {} | {} | {:.3f} | {} | {:.2f} | {} |",
                                         job, ours * 1e3, Peak(counters.at("oursPeak")),
                                         peers[i].name, peer * 1e3, Peak(peak), peer / ours,
                                         peers[i].goal > 0 ? fmt::format("{:.2f}", peers[i].goal)
                                                           : "")
                                  << std::endl;
            }
        }
    }
};

bool RegisterPeers(const std::string& job, std::vector<Peer> peers, std::function<Times()> run)
{
    // Jobs are keyed by name alone, so a second job of the same name would replace the peers of
    // the first.
    Peers()[job] = std::move(peers);
    const auto measure = [=](benchmark::State& state) {
        Times times;
        for (auto _ : state)
            times = run();
        state.counters = {{"ours", times.ours},         {"peer", times.peer},
                          {"other", times.other},       {"oursPeak", times.oursPeak},
                          {"peerPeak", times.peerPeak}, {"otherPeak", times.otherPeak}};
    };
    // One iteration is enough, because Race does the repeating itself.
    benchmark::RegisterBenchmark(job.c_str(), measure)->Iterations(1);
    return true;
}

} // namespace

Times Race(const std::function<void()>& ours, const std::function<void()>& peer,
           const std::function<void()>& other)
{
    Side us, them, third;
    // The sides alternate within a round, so a slow spell of the machine touches them all. Two
    // sides of 10 ms each need about 50 rounds to fill a second; two of 400 ms stop after three.
    for (int round = 0; round < kLeastRounds || us.total + them.total + third.total < kLeastSeconds;
         ++round) {
        us.Measure(ours);
        them.Measure(peer);
        if (other)
            third.Measure(other);
    }
    // The values follow the field order of Times. Without a second peer its time is given as 0,
    // not as the untouched infinity.
    return {us.seconds, them.seconds, us.peak, them.peak, other ? third.seconds : 0, third.peak};
}

Times Race(const std::function<void()>& ours, const std::function<void()>& peer)
{
    return Race(ours, peer, {});
}

bool Register(const std::string& job, const std::string& peer, double goal,
              std::function<Times()> run)
{
    return RegisterPeers(job, {{peer, goal}}, std::move(run));
}

bool Register(const std::string& job, const std::string& peer, double goal,
              const std::string& other, double otherGoal, std::function<Times()> run)
{
    return RegisterPeers(job, {{peer, goal}, {other, otherGoal}}, std::move(run));
}

} // namespace Bench

// The user folders are redirected before any benchmark runs. By now the static initialisers have
// registered the comparisons, and the reporter replaces the library's own console output.
int main(int argc, char** argv)
{
    Testing::RedirectUserFolders();
    benchmark::Initialize(&argc, argv);
    Bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
