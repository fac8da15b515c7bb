// In-place fix-up speed: a 10 MB mashed image of polymorphic objects, each
// with a vector and a string, restored and walked once per iteration, cold
// (the image out of the cache, as a pack just read is) and warm (the image
// just copied in). The figure is ratio_to_floor: the fix-up's time over its
// floor's, the same image walked with its layout known and every check left
// out, measured in the same run and the same state of the caches.
// ratio_to_checked_floor is the fix-up over the floor of its required steps:
// the same known-layout walk that also makes every check the fix-up must
// make (each read against its stream, the counts, the class word, the
// string terminators; a failed check stops the walk). memcpy of the same
// bytes is a contrast only (ratio_to_memcpy, the fix-up's bytes per second
// over memcpy's): the fix-up touches far fewer bytes than a copy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/strings/mstring.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

namespace {

class bench_item : public mash_virtual_base {
  MASH_CLASS_GLUE(bench_item, "bench_item", mash_virtual_base)
 public:
  explicit bench_item(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}
  void unmash(mash_info& info, void* owner, uint32_t section) override {
    values.unmash_count(info, this, section);
    values.unmash(info, this, section);
    name.unmash(info, this, section);
  }
  uint32_t id;
  mash_vector<uint32_t> values;
  mString name;
};

struct bench_root {
  uint32_t word;
  mash_ptr_vector<bench_item> items;
  void unmash(mash_info& info, void* owner, uint32_t section) {
    items.unmash_count(info, this, section);
    items.unmash(info, this, section);
  }
};

std::vector<uint8_t> build_image(size_t target_bytes, uint32_t* objects) {
  mash_writer w;
  w.place(4, sizeof(bench_root));
  const uint32_t per_item = 4 + sizeof(bench_item) + 16 * 4 + 16 + 12;  // slot, object, values, text, prefixes
  uint32_t n = static_cast<uint32_t>(target_bytes / per_item);
  w.ptr_vector(n);
  std::vector<uint32_t> values(16, 7);
  for (uint32_t i = 0; i < n; ++i) {
    size_t at = w.object(bench_item::mash_class_hash, sizeof(bench_item));
    w.m.patch_u32(at + 4, i);
    w.vector_of(values);
    w.string("item_name_text");
  }
  *objects = n;
  return w.finish();
}

// Pushes everything else out of the caches (the last level is 32 MB here).
void evict_caches() {
  static std::vector<uint8_t> sweep(96u << 20);
  for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<uint8_t>(sweep[i] + 1);
  benchmark::DoNotOptimize(sweep.data());
  benchmark::ClobberMemory();
}

// Seconds of one memcpy of `bytes`, out of the cache or with the source
// just touched: best of five.
double memcpy_seconds_of(uint8_t* to, const uint8_t* from, size_t bytes, bool cold) {
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    if (cold)
      evict_caches();
    else
      std::memcpy(to, from, bytes);
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The floor of a fix-up: the same image walked with its layout known and
// every check left out, so that only the words a fix-up must read (the
// prefixes) and write (class tables, vector and string words, slots) are
// touched.
bench_root* floor_fixup(uint8_t* bytes, uint32_t size, const void* table) {
  mash_info info(2, bytes, size, true);
  auto* root = reinterpret_cast<bench_root*>(info.take(0, 4, sizeof(bench_root)));
  uint8_t* d = info.here(0);
  const uint8_t* pre = info.here(1);
  pre += (0u - reinterpret_cast<uintptr_t>(pre)) & 3u;
  auto next_prefix = [&pre] {
    uint32_t v;
    std::memcpy(&v, pre, 4);
    pre += 4;
    return v;
  };
  const uint32_t n = next_prefix();
  auto** slots = reinterpret_cast<bench_item**>(d);
  root->items.count = n;
  root->items.data = slots;
  root->items.capacity = n;
  d += 4 * n;
  for (uint32_t i = 0; i < n; ++i) {
    auto* item = reinterpret_cast<bench_item*>(d);
    slots[i] = item;
    std::memcpy(d, &table, sizeof(table));
    d += sizeof(bench_item);
    const uint32_t count = next_prefix();
    item->values.count = count;
    item->values.capacity = count;
    item->values.data = count != 0 ? reinterpret_cast<uint32_t*>(d) : nullptr;
    d += 4 * count;
    item->values.in_place_extent = static_cast<uint32_t>(d - reinterpret_cast<uint8_t*>(&item->values));
    const uint32_t length = next_prefix();
    const uint32_t words[3] = {length, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d)), mString::mashed_text_mark};
    std::memcpy(static_cast<void*>(&item->name), words, sizeof(words));
    d += (length + 4) & ~3u;
  }
  root->items.in_place_extent = static_cast<uint32_t>(d - reinterpret_cast<uint8_t*>(&root->items));
  return root;
}

// The floor of the fix-up's required steps: the walk above with, in their
// cheapest form, the checks the fix-up makes on every read (room in the
// stream for it, counts whose bytes cannot exist, the class word of each
// object, a text's terminator). Null when one fails, as the fix-up's walk
// stops at its first fault.
bench_root* checked_floor_fixup(uint8_t* bytes, uint32_t size, const void* table) {
  static const char empty_text[1] = {0};
  mash_info info(2, bytes, size, true);
  if (!info.ok()) return nullptr;
  info.header->in_use = 1;
  auto* root = reinterpret_cast<bench_root*>(info.take(0, 4, sizeof(bench_root)));
  if (root == nullptr) return nullptr;
  uint8_t* d = info.here(0);
  uint8_t* const end = info.base[0] + info.size[0];
  const uint8_t* pre = info.here(1);
  const uint8_t* const pre_end = info.base[1] + info.size[1];
  pre += (0u - reinterpret_cast<uintptr_t>(pre)) & 3u;
  // Every prefix of this image is a 32-bit word, so the prefix cursor stays
  // 4-aligned after the first.
  uint32_t v;
  auto next_prefix = [&pre, pre_end, &v] {
    if (pre > pre_end || pre_end - pre < 4) return false;
    std::memcpy(&v, pre, 4);
    pre += 4;
    return true;
  };
  if (!next_prefix()) return nullptr;
  const uint32_t n = v;
  if (n > static_cast<uint32_t>(end - d) / 4) return nullptr;
  auto** slots = reinterpret_cast<bench_item**>(d);
  d += 4 * n;
  for (uint32_t i = 0; i < n; ++i) {
    if (static_cast<uint32_t>(end - d) < sizeof(bench_item)) return nullptr;
    uint32_t hash;
    std::memcpy(&hash, d, 4);
    if (hash != bench_item::mash_class_hash) return nullptr;
    auto* item = reinterpret_cast<bench_item*>(d);
    slots[i] = item;
    std::memcpy(d, &table, sizeof(table));
    d += sizeof(bench_item);
    if (!next_prefix()) return nullptr;
    const uint32_t count = v;
    if (count > static_cast<uint32_t>(end - d) / 4) return nullptr;
    item->values.count = count;
    item->values.capacity = count;
    item->values.data = count != 0 ? reinterpret_cast<uint32_t*>(d) : nullptr;
    d += 4 * count;
    item->values.in_place_extent = static_cast<uint32_t>(d - reinterpret_cast<uint8_t*>(&item->values));
    if (!next_prefix()) return nullptr;
    const int32_t length = static_cast<int32_t>(v);
    uint32_t words[3] = {0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(empty_text)), mString::mashed_text_mark};
    if (length >= 1) {
      const uint32_t room = static_cast<uint32_t>(end - d);
      if (static_cast<uint32_t>(length) >= room || d[length] != 0) return nullptr;
      words[0] = static_cast<uint32_t>(length);
      words[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d));
      // The step to the next 4-aligned address stops at the end.
      const uint32_t step = (static_cast<uint32_t>(length) + 4) & ~3u;
      d = step <= room ? d + step : end;
    }
    std::memcpy(static_cast<void*>(&item->name), words, sizeof(words));
  }
  root->items.count = n;
  root->items.data = n != 0 ? slots : nullptr;
  root->items.capacity = n;
  root->items.in_place_extent = static_cast<uint32_t>(d - reinterpret_cast<uint8_t*>(&root->items));
  return root;
}

// The fix-up out of line, so a profile counts its instructions apart from
// the floor's walk and the copies around it.
[[gnu::noinline]] bench_root* fixup_image(uint8_t* bytes, uint32_t size) {
  return mash_fixup_resource<bench_root>(bytes, size);
}

// cold: the image pushed out of the caches before each fix-up; warm: the
// image just copied in, so it lies in the last-level cache as a pack read a
// moment ago does.
void mash_fixup_10mb(benchmark::State& state, bool cold) {
  alignas(16) unsigned char scratch[sizeof(bench_item)];
  bench_item::mash_construct_in_place(scratch);
  mash_class_registry::register_class(&bench_item::mash_class_hash, reinterpret_cast<mash_virtual_base*>(scratch));

  uint32_t objects = 0;
  const std::vector<uint8_t> image = build_image(10u << 20, &objects);
  fixture_buffer work(image, 64);
  double fixing = 0.0;
  double floor_seconds = 0.0;
  double checked_floor_seconds = 0.0;
  const void* table;
  std::memcpy(&table, scratch, sizeof(table));
  for (auto _ : state) {
    // The floor's walk over the same bytes, in the same state of the caches.
    state.PauseTiming();
    std::memcpy(work.data(), image.data(), image.size());
    if (cold) evict_caches();
    const auto f0 = std::chrono::steady_clock::now();
    bench_root* floor_root = floor_fixup(work.data(), static_cast<uint32_t>(work.size()), table);
    benchmark::DoNotOptimize(floor_root);
    floor_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count();
    bench_item* last = floor_root->items.data[objects - 1];
    if (last->name.length() != 14 || std::strcmp(last->name.c_str(), "item_name_text") != 0 ||
        last->values.count != 16 || last->values[15] != 7)
      state.SkipWithError("floor walk misread the image");
    std::memcpy(work.data(), image.data(), image.size());
    if (cold) evict_caches();
    const auto c0 = std::chrono::steady_clock::now();
    bench_root* checked_root = checked_floor_fixup(work.data(), static_cast<uint32_t>(work.size()), table);
    benchmark::DoNotOptimize(checked_root);
    checked_floor_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    if (checked_root == nullptr || checked_root->items.count != objects ||
        checked_root->items.data[objects - 1]->name.length() != 14 ||
        std::strcmp(checked_root->items.data[objects - 1]->name.c_str(), "item_name_text") != 0)
      state.SkipWithError("checked floor walk misread the image");
    state.ResumeTiming();
    state.PauseTiming();
    std::memcpy(work.data(), image.data(), image.size());
    if (cold) evict_caches();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    bench_root* root = fixup_image(work.data(), static_cast<uint32_t>(work.size()));
    benchmark::DoNotOptimize(root);
    fixing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (root == nullptr || root->items.count != objects) state.SkipWithError("fix-up failed");
  }
  std::vector<uint8_t> copy(image.size());
  const double memcpy_seconds = memcpy_seconds_of(copy.data(), work.data(), image.size(), cold);
  const double per_fixup = fixing / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
  state.counters["objects"] = objects;
  state.counters["ns_per_object"] = per_fixup * 1e9 / objects;
  state.counters["memcpy_GBps"] = static_cast<double>(image.size()) / memcpy_seconds / 1e9;
  state.counters["ratio_to_memcpy"] = memcpy_seconds / per_fixup;
  state.counters["floor_ratio_to_memcpy"] = memcpy_seconds * static_cast<double>(state.iterations()) / floor_seconds;
  state.counters["ratio_to_floor"] = per_fixup * static_cast<double>(state.iterations()) / floor_seconds;
  state.counters["ratio_to_checked_floor"] =
      per_fixup * static_cast<double>(state.iterations()) / checked_floor_seconds;
  state.counters["checked_floor_ratio_to_floor"] = checked_floor_seconds / floor_seconds;
}
void BM_MashFixup10MB(benchmark::State& state) { mash_fixup_10mb(state, true); }
void BM_MashFixup10MBWarm(benchmark::State& state) { mash_fixup_10mb(state, false); }
BENCHMARK(BM_MashFixup10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MashFixup10MBWarm)->Unit(benchmark::kMillisecond);

}  // namespace
