// A console reporter that, after the run, prints each of our figures beside
// the reference figures of the same run: a benchmark named "<group>/ruvade/…"
// is compared with "<group>/<reference>/…" for every reference name given.
// With repetitions only the medians are compared. Real time and CPU time are
// both given: on a machine shared with other work the CPU time of one thread
// is the steadier figure, while real time also shows threads waiting.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class bench_ratio_reporter : public benchmark::ConsoleReporter {
 public:
  explicit bench_ratio_reporter(std::vector<std::string> references) : references_(std::move(references)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.str();
      // A plain run stands for itself only when no median comes for it.
      if (!aggregate && medians_.count(name)) continue;
      medians_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      units_[name] = benchmark::GetTimeUnitString(run.time_unit);
      if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-48s %20s  %s\n", "ours against the references (medians)", "ours: real, cpu",
                "reference: real, cpu; ours / it in real and cpu time");
    for (const std::string& name : order_) {
      const size_t at = name.find("/ruvade");
      if (at == std::string::npos) continue;
      const figures ours = medians_[name];
      std::printf("%-48s %9.1f %8.1f %-2s", name.c_str(), ours.real, ours.cpu, units_[name].c_str());
      bool any = false;
      for (const std::string& reference : references_) {
        std::string other = name;
        other.replace(at + 1, 6, reference);
        auto found = medians_.find(other);
        if (found == medians_.end()) continue;
        std::printf("  | %s %.1f, %.1f %s; %.2fx, %.2fx", reference.c_str(), found->second.real, found->second.cpu,
                    units_[other].c_str(), ours.real / found->second.real, ours.cpu / found->second.cpu);
        any = true;
      }
      if (!any) std::printf("  (no reference in this build)");
      std::printf("\n");
    }
    std::fflush(stdout);
  }

 private:
  std::vector<std::string> references_;
  struct figures {
    double real, cpu;
  };
  std::map<std::string, figures> medians_;
  std::map<std::string, std::string> units_;
  std::vector<std::string> order_;
};

// The benchmark's main: runs every registered benchmark with the reporter.
inline int bench_ratio_main(int argc, char** argv, std::vector<std::string> references) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_ratio_reporter reporter(std::move(references));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// The same with the cases interleaved over nine repetitions, so that the
// load of a shared machine falls on a case and its reference alike (flags
// given on the command line come later and win).
inline int bench_ratio_interleaved_main(int argc, char** argv, std::vector<std::string> references) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char repetitions[] = "--benchmark_repetitions=9";
  args.insert(args.begin() + 1, {interleave, repetitions});
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return bench_ratio_main(count, args.data(), std::move(references));
}
