// The entry of every benchmark program. It prints one row of a Markdown table for each comparison.
#include "bench/support/Compare.h"
#include "tests/support/Scratch.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace Bench {
namespace {

constexpr int kLeastRounds = 3;
constexpr double kLeastSeconds = 1.0;

double Seconds(const std::function<void()>& job)
{
    const auto start = std::chrono::steady_clock::now();
    job();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class TableReporter : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const double ours = run.counters.at("ours");
            const double peer = run.counters.at("peer");
            const double goal = run.counters.at("goal");
            GetOutputStream() << fmt::format("| {} | {:.3f} | {} | {:.3f} | {:.2f} | {} |",
                                             run.run_name.function_name, ours * 1e3,
                                             run.report_label, peer * 1e3, peer / ours,
                                             goal > 0 ? fmt::format("{:.2f}", goal) : "")
                              << std::endl;
        }
    }
};

} // namespace

Times Race(const std::function<void()>& ours, const std::function<void()>& peer)
{
    constexpr double kNever = std::numeric_limits<double>::infinity();
    Times best{kNever, kNever};
    double spent = 0;
    for (int round = 0; round < kLeastRounds || spent < kLeastSeconds; ++round) {
        const Times times{Seconds(ours), Seconds(peer)};
        best = {std::min(best.ours, times.ours), std::min(best.peer, times.peer)};
        spent += times.ours + times.peer;
    }
    return best;
}

bool Register(const std::string& job, const std::string& peer, double goal,
              std::function<Times()> run)
{
    const auto measure = [=](benchmark::State& state) {
        Times times;
        for (auto _ : state)
            times = run();
        state.SetLabel(peer);
        state.counters = {{"ours", times.ours}, {"peer", times.peer}, {"goal", goal}};
    };
    benchmark::RegisterBenchmark(job.c_str(), measure)->Iterations(1);
    return true;
}

} // namespace Bench

int main(int argc, char** argv)
{
    Testing::RedirectUserFolders();
    benchmark::Initialize(&argc, argv);
    Bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
