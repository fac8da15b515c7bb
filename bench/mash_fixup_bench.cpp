// In-place fix-up speed: a 10 MB mashed image of polymorphic objects, each
// with a vector and a string, restored and walked once per iteration.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/strings/mstring.h"
#include "fixtures/mash_writer.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

namespace {

// Each object in the image has this layout. The in-place constructor only tags the base and the
// name, because the field contents are already in the mashed bytes when it runs over them.
class bench_item : public mash_virtual_base {
  MASH_CLASS_GLUE(bench_item, "bench_item", mash_virtual_base)
 public:
  explicit bench_item(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}
  // The payloads are taken in the order build_image appends them after each object: the values
  // first, then the name. A new field with a payload needs its call here and its write there at
  // the same position.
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
  // The text takes 16 bytes because "item_name_text" has 14 characters plus a terminator, rounded
  // up to a multiple of four. The sum only picks the item count, rounded down; throughput uses the
  // finished image's real size.
  const uint32_t per_item = 4 + sizeof(bench_item) + 16 * 4 + 16 + 12;  // slot, object, values, text, prefixes
  uint32_t n = static_cast<uint32_t>(target_bytes / per_item);
  w.ptr_vector(n);
  std::vector<uint32_t> values(16, 7);
  for (uint32_t i = 0; i < n; ++i) {
    size_t at = w.object(bench_item::mash_class_hash, sizeof(bench_item));
    // Offset 4 is the id, the first field after the object's leading 4-byte word.
    w.m.patch_u32(at + 4, i);
    w.vector_of(values);
    w.string("item_name_text");
  }
  *objects = n;
  return w.finish();
}

void BM_MashFixup10MB(benchmark::State& state) {
  alignas(16) unsigned char scratch[sizeof(bench_item)];
  bench_item::mash_construct_in_place(scratch);
  // The class is registered under the same hash that build_image stores with each object, so this
  // has to come before the first fix-up.
  mash_class_registry::register_class(&bench_item::mash_class_hash, reinterpret_cast<mash_virtual_base*>(scratch));

  uint32_t objects = 0;
  const std::vector<uint8_t> image = build_image(10u << 20, &objects);
  fixture_buffer work(image, 64);
  for (auto _ : state) {
    state.PauseTiming();
    // Fix-up rewrites the buffer in place, so each iteration needs a fresh copy of the untouched
    // image; the copy is kept out of the timing.
    std::memcpy(work.data(), image.data(), image.size());
    state.ResumeTiming();
    bench_root* root = mash_fixup_resource<bench_root>(work.data(), work.size());
    benchmark::DoNotOptimize(root);
    if (root == nullptr || root->items.count != objects) state.SkipWithError("fix-up failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
  state.counters["objects"] = objects;
}
BENCHMARK(BM_MashFixup10MB)->Unit(benchmark::kMillisecond);

}  // namespace
