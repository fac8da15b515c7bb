// Read + decompress throughput of the file library: one request for a
// compressed file of 100 MB of pack data already in the page cache, against
// lzo1x_decompress_safe run over the same blocks in memory. Bytes per second
// count the uncompressed output.
//
// The payload is the pack images our own writers make (the district packs
// of a generated city: entity lists, scripts, merged mesh packages, static
// collision and lego maps, as the demo data's district packs hold), one
// after another and repeated to 100 MB, in 64 KB blocks each compressed on
// its own: it compresses like pack data (the stored_MB and ratio counters
// give the stored size and uncompressed / stored).
//
// Like for like: the reference decodes the same blocks on as many threads as
// decode in the library. Those are the W job workers and, in thread mode 0,
// the thread that updates the library (nflUpdate decompresses a block itself
// while every staging buffer waits, and reads the file between): W + 1. In
// thread mode 1 the driver thread decompresses a block while every staging
// buffer waits, and the updating thread, polling nflUpdate with nothing to
// report, runs a queued block: W + 2.
//
//   raw_decompress/threads:T        the blocks decoded in memory on T threads
//   library/thread_mode:0/workers:W nflUpdate drives the reads (as the loading waits do)
//   library/thread_mode:1/workers:W the driver thread reads
//
// Each library iteration follows one of the reference on as many decoding
// threads (the decoders counter; outside the benchmark's timing):
// raw_GBps and ratio_to_raw compare their totals over the same iterations,
// median_ratio_to_raw is the median of the iterations' own ratios,
// best_ratio_to_raw the fastest of each.
//
// The reference moves no file bytes, and the library cannot do without them:
// it reads the whole stored file, one piece after another, on one thread. So
// each iteration also times the floor, the reads and the decodes alone in
// their cheapest form: the file read in staging-sized pieces into one buffer
// on a thread of its own while the reference decodes on as many threads
// beside it, nothing waiting on anything (the reads get a thread more than
// the library has, so the floor is, if anything, too fast). floor_GBps,
// ratio_to_floor and median_ratio_to_floor compare the library with it as
// above.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/nfl.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/packs/lzo_blocks.h"

namespace {

constexpr size_t uncompressed_size = 100u << 20;

// The district packs of a generated city (8 x 8 districts of 3 x 3 plots,
// ground slabs, facades), each as the writer makes its file, one after
// another: about a MB of pack data, which the payload repeats.
std::vector<uint8_t> pack_images() {
  city_layout_desc desc;
  desc.columns = 8;
  desc.rows = 8;
  desc.plots_per_side = 3;
  desc.material = "building";
  desc.ground_slabs = true;
  desc.facade_styles = {255, 0, 1, 9};
  const city_layout city = city_generate(desc);
  std::vector<uint8_t> images;
  for (const city_region_layout& region : city.regions) {
    const pack_build pack = city_district_pack_resources(city, region).build();
    images.insert(images.end(), pack.file.begin(), pack.file.end());
  }
  return images;
}

struct data_set {
  lzo_section section;
  std::string folder;
  std::string path;
  size_t unit_size = 0;  // the pack images repeated

  data_set() {
    const std::vector<uint8_t> images = pack_images();
    unit_size = images.size();
    std::vector<uint8_t> data(uncompressed_size);
    for (size_t at = 0; at < data.size(); at += images.size())
      memcpy(data.data() + at, images.data(), std::min(images.size(), data.size() - at));
    section = lzo_blocks_write(data.data(), data.size());
    char name[] = "/tmp/file_read_bench_XXXXXX";
    folder = mkdtemp(name);
    path = folder + "/section.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(section.bytes.data()), static_cast<std::streamsize>(section.bytes.size()));
    // Read it once so it sits in the page cache.
    std::vector<char> sink(1 << 20);
    std::ifstream in(path, std::ios::binary);
    while (in.read(sink.data(), static_cast<std::streamsize>(sink.size()))) {
    }
  }
  ~data_set() { std::filesystem::remove_all(folder); }
};

data_set& data() {
  static data_set d;
  return d;
}

uint32_t word(const uint8_t* p, uint32_t w) {
  uint32_t v;
  memcpy(&v, p + 4 * w, 4);
  return v;
}

// Decodes every n-th block from `first` on.
void decode_blocks(const lzo_section& s, uint8_t* out, size_t first, size_t step) {
  for (size_t i = first; i < s.blocks.size(); i += step) {
    const lzo_block_info& b = s.blocks[i];
    const uint8_t* header = s.bytes.data() + b.header_offset;
    const uint32_t payload = word(header, 1), size = word(header, 3);
    const uint8_t* src = header + word(header, 6) - payload;
    if (payload == size) {
      memcpy(out + word(header, 4), src, size);
    } else {
      lzo_uint n = size;
      lzo1x_decompress_safe(src, payload, out + word(header, 4), &n, nullptr);
    }
  }
}

// The reference: the blocks dealt round-robin to `threads` threads (the
// calling one among them), as the library deals them to its workers.
void raw_decode(const lzo_section& s, uint8_t* out, int threads) {
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) helpers.emplace_back(decode_blocks, std::cref(s), out, size_t(t), size_t(threads));
  decode_blocks(s, out, 0, size_t(threads));
  for (std::thread& h : helpers) h.join();
}

void BM_raw_decompress(benchmark::State& state) {
  const lzo_section& s = data().section;
  const int threads = static_cast<int>(state.range(0));
  std::vector<uint8_t> out(s.uncompressed_size);
  for (auto _ : state) {
    raw_decode(s, out.data(), threads);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * s.uncompressed_size);
  state.counters["stored_MB"] = double(s.bytes.size()) / (1 << 20);
  state.counters["ratio"] = double(s.uncompressed_size) / double(s.bytes.size());
  state.counters["packs_MB"] = double(data().unit_size) / (1 << 20);
}
// Two to five: the decoding threads of the library's four configurations.
BENCHMARK(BM_raw_decompress)->ArgName("threads")->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The file read through once in staging-sized pieces, each into the same
// buffer (it stays in the caches): the cheapest way to move its bytes.
void read_file(const std::string& path, std::vector<uint8_t>* piece) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  off_t at = 0;
  ssize_t n;
  while ((n = pread(fd, piece->data(), piece->size(), at)) > 0) at += n;
  close(fd);
}

// The floor: the reads beside the reference's decodes, overlapped in full.
void read_and_decode(const lzo_section& s, const std::string& path, uint8_t* out, int threads,
                     std::vector<uint8_t>* piece) {
  std::thread reader(read_file, std::cref(path), piece);
  raw_decode(s, out, threads);
  reader.join();
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The threads that decode in the library (see the header comment).
int decoding_threads(uint32_t thread_mode, int workers) { return workers + (thread_mode == 1 ? 2 : 1); }

int32_t finished_status = -1;
void on_done(int32_t status, int32_t, void*) { finished_status = status; }

// Each iteration decodes the section with the reference on as many threads
// as decode in the library (outside the benchmark's timing, timed here),
// times the floor, and then reads it through the library, so they alternate
// and see the same state of the machine.
void BM_library(benchmark::State& state) {
  const lzo_section& s = data().section;
  const uint32_t thread_mode = static_cast<uint32_t>(state.range(0));
  const int workers = static_cast<int>(state.range(1));
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(256);
  jq_set_worker_count(workers);
  const nflInitParams params = {128, 64, 64, 3, thread_mode};
  void* block = heap_alloc(nflInit(&params));
  nfl_start(block);
  const int32_t file = nfl_open_read(nfl_driver_mask_pc, data().path.c_str());
  const int decoders = decoding_threads(thread_mode, workers);
  std::vector<uint8_t> out(s.uncompressed_size);
  nfl_request_params request = {file, on_done, 0, 2, 0, out.data(), 1, s.uncompressed_size,
                                static_cast<uint32_t>(s.bytes.size()), 0, nullptr};
  raw_decode(s, out.data(), decoders);  // the output touched once before either is timed
  std::vector<uint8_t> piece(0x80000);
  double library_seconds = 0.0, raw_seconds = 0.0, floor_seconds = 0.0;
  double best_library = 1e30, best_raw = 1e30;
  std::vector<double> ratios;        // per iteration: reference time over library time
  std::vector<double> floor_ratios;  // per iteration: floor time over library time
  for (auto _ : state) {
    state.PauseTiming();
    const auto r0 = std::chrono::steady_clock::now();
    raw_decode(s, out.data(), decoders);
    benchmark::ClobberMemory();
    const double raw = seconds_since(r0);
    const auto f0 = std::chrono::steady_clock::now();
    read_and_decode(s, data().path, out.data(), decoders, &piece);
    benchmark::ClobberMemory();
    const double floored = seconds_since(f0);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    finished_status = -1;
    if (nfl_submit(&request) < 0) {
      state.SkipWithError("nfl_submit refused the request");
      break;
    }
    // A read that takes hundreds of times its usual time has stalled (a
    // stalled library cannot be shut down either): the run ends, saying so,
    // rather than wait for ever.
    while (finished_status < 0) {
      nflUpdate();
      if (seconds_since(t0) > 10.0) {
        std::fprintf(stderr, "file_read_bench: the read has not finished after 10 s (thread mode %u, %d workers)\n",
                     thread_mode, workers);
        std::abort();
      }
    }
    const double library = seconds_since(t0);
    if (finished_status != nfl_status_done) {
      state.SkipWithError("the request failed");
      break;
    }
    raw_seconds += raw;
    floor_seconds += floored;
    library_seconds += library;
    best_raw = std::min(best_raw, raw);
    best_library = std::min(best_library, library);
    ratios.push_back(raw / library);
    floor_ratios.push_back(floored / library);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * s.uncompressed_size);
  state.counters["decoders"] = decoders;
  if (library_seconds > 0.0) {
    state.counters["raw_GBps"] = double(ratios.size()) * s.uncompressed_size / raw_seconds / 1e9;
    // The totals of the same iterations, the median of the iterations' own
    // ratios (which a few disturbed iterations do not move), and the fastest
    // iteration of each against each other.
    state.counters["ratio_to_raw"] = raw_seconds / library_seconds;
    state.counters["median_ratio_to_raw"] = median(ratios);
    state.counters["best_ratio_to_raw"] = best_raw / best_library;
    state.counters["floor_GBps"] = double(floor_ratios.size()) * s.uncompressed_size / floor_seconds / 1e9;
    state.counters["ratio_to_floor"] = floor_seconds / library_seconds;
    state.counters["median_ratio_to_floor"] = median(floor_ratios);
  }
  nfl_close(file);
  for (int i = 0; i < 4; ++i) nflUpdate();
  nflShutdown();
  heap_free(block);
  jq_stop();
  jq_shutdown();
}
BENCHMARK(BM_library)
    ->ArgNames({"thread_mode", "workers"})
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace
