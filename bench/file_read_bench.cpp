// Read + decompress throughput of the file library: one request for a 64 MB
// compressed file already in the page cache, against lzo1x_decompress_safe
// run over the same blocks in memory on one thread. Bytes per second count
// the uncompressed output.
//
//   raw_decompress            the same blocks decoded in memory, one thread
//   library/thread_mode:0     nflUpdate drives the reads (as the loading waits do)
//   library/thread_mode:1     the driver thread reads, 5 ms between its passes
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/nfl.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "fixtures/lzo_blocks.h"

namespace {

// About half of every 4 KB compresses well and half does not, so a 120 MB
// payload stores as a little over 64 MB.
constexpr size_t uncompressed_size = 120u << 20;

struct data_set {
  lzo_section section;
  std::string folder;
  std::string path;

  data_set() {
    std::vector<uint8_t> data(uncompressed_size);
    static const char words[] = "packs are read in pieces into staging buffers and decompressed as jobs; ";
    uint32_t x = 12345;
    for (size_t i = 0; i < data.size(); ++i) {
      if ((i & 4095) < 2048) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<uint8_t>(x >> 16);
      } else {
        data[i] = static_cast<uint8_t>(words[(i * 5 + i / 71) % (sizeof words - 1)]);
      }
    }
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

void BM_raw_decompress(benchmark::State& state) {
  const lzo_section& s = data().section;
  std::vector<uint8_t> out(s.uncompressed_size);
  for (auto _ : state) {
    for (const lzo_block_info& b : s.blocks) {
      const uint8_t* header = s.bytes.data() + b.header_offset;
      const uint32_t payload = word(header, 1), size = word(header, 3);
      const uint8_t* src = header + word(header, 6) - payload;
      if (payload == size) {
        memcpy(out.data() + word(header, 4), src, size);
      } else {
        lzo_uint n = size;
        lzo1x_decompress_safe(src, payload, out.data() + word(header, 4), &n, nullptr);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * s.uncompressed_size);
  state.counters["stored_MB"] = double(s.bytes.size()) / (1 << 20);
}
BENCHMARK(BM_raw_decompress)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int32_t finished_status = -1;
void on_done(int32_t status, int32_t, void*) { finished_status = status; }

void BM_library(benchmark::State& state) {
  const lzo_section& s = data().section;
  const uint32_t thread_mode = static_cast<uint32_t>(state.range(0));
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(256);
  jq_set_worker_count(static_cast<int32_t>(std::min<long>(processors, 3)));
  const nflInitParams params = {128, 64, 64, 3, thread_mode};
  void* block = heap_alloc(nflInit(&params));
  nfl_start(block);
  const int32_t file = nfl_open_read(nfl_driver_mask_pc, data().path.c_str());
  std::vector<uint8_t> out(s.uncompressed_size);
  nfl_request_params request = {file, on_done, 0, 2, 0, out.data(), 1, s.uncompressed_size,
                                static_cast<uint32_t>(s.bytes.size()), 0, nullptr};
  for (auto _ : state) {
    finished_status = -1;
    if (nfl_submit(&request) < 0) {
      state.SkipWithError("nfl_submit refused the request");
      break;
    }
    while (finished_status < 0) nflUpdate();
    if (finished_status != nfl_status_done) {
      state.SkipWithError("the request failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * s.uncompressed_size);
  nfl_close(file);
  for (int i = 0; i < 4; ++i) nflUpdate();
  nflShutdown();
  heap_free(block);
  jq_stop();
  jq_shutdown();
}
BENCHMARK(BM_library)->ArgName("thread_mode")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_library)->ArgName("thread_mode")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
