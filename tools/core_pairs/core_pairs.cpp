// core_pairs: how far from each other the processors this process may run
// on are, as the round trip of one cache line passed between two threads
// pinned to them, and the set of processors nearest each other. The capacity bench
// pins its runs to such a set: on a virtual machine the processors can lie
// in different core groups of the host (a round trip of some 100 ns within
// a group, some 500 ns across), and the groups change while the machine
// runs, so a fixed list of cores measures the host's placement as much as
// the engine.
//
//   ruvade_core_pairs [--pick K] [--trips N] [--quiet]
//
// Prints each pair's round trip in ns, then "pick: a,b,c,d max M ns" for
// the K processors (4) whose largest pairwise round trip is least. With
// --quiet only the pick line's cores are printed ("a,b,c,d").
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct alignas(64) line {
  std::atomic<int> turn{0};
};

bool pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// The mean round trip between two processors, in ns; a negative value when
// either cannot be pinned.
double round_trip(int a, int b, int trips) {
  line l;
  bool pinned_b = true;
  std::thread other([&] {
    pinned_b = pin(b);
    for (int i = 0; i < trips; ++i) {
      while (l.turn.load(std::memory_order_acquire) != 1) {
      }
      l.turn.store(0, std::memory_order_release);
    }
  });
  const bool pinned_a = pin(a);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < trips; ++i) {
    l.turn.store(1, std::memory_order_release);
    while (l.turn.load(std::memory_order_acquire) != 0) {
    }
  }
  const auto end = std::chrono::steady_clock::now();
  other.join();
  if (!pinned_a || !pinned_b) return -1.0;
  return std::chrono::duration<double, std::nano>(end - start).count() / trips;
}

}  // namespace

int main(int argc, char** argv) {
  int pick = 4;
  int trips = 20000;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pick") == 0 && i + 1 < argc) {
      pick = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--trips") == 0 && i + 1 < argc) {
      trips = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
    } else {
      std::fprintf(stderr, "usage: %s [--pick K] [--trips N] [--quiet]\n", argv[0]);
      return 2;
    }
  }
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    std::perror("sched_getaffinity");
    return 1;
  }
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  const int n = static_cast<int>(cpus.size());
  if (pick < 1 || trips < 1 || pick > n) {
    std::fprintf(stderr, "core_pairs: %d processors, cannot pick %d\n", n, pick);
    return 1;
  }
  std::vector<double> ns(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const double t = round_trip(cpus[i], cpus[j], trips);
      ns[i * n + j] = ns[j * n + i] = t < 0.0 ? 1e9 : t;
      if (!quiet) std::printf("%d-%d %.0f ns\n", cpus[i], cpus[j], t);
    }
  // Every set of `pick` processors (few enough here: at most a few
  // thousand), the one whose largest round trip is least.
  std::vector<int> chosen(pick), best;
  double best_max = 1e18;
  for (int i = 0; i < pick; ++i) chosen[i] = i;
  for (;;) {
    double worst = 0.0;
    for (int i = 0; i < pick; ++i)
      for (int j = i + 1; j < pick; ++j) worst = std::max(worst, ns[chosen[i] * n + chosen[j]]);
    if (worst < best_max) {
      best_max = worst;
      best = chosen;
    }
    int k = pick - 1;
    while (k >= 0 && chosen[k] == n - pick + k) --k;
    if (k < 0) break;
    ++chosen[k];
    for (int i = k + 1; i < pick; ++i) chosen[i] = chosen[i - 1] + 1;
  }
  std::string list;
  for (int i : best) list += (list.empty() ? "" : ",") + std::to_string(cpus[i]);
  if (quiet)
    std::printf("%s\n", list.c_str());
  else
    std::printf("pick: %s max %.0f ns\n", list.c_str(), best_max);
  return 0;
}
