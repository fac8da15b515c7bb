// Trees per frame: 2,000 tree instances added over 16 regions, the regions
// retired and the retired lists recycled back into the pool, against the
// steps that cannot be left out written inline (the pool pop, the search of
// the 16 bucket keys, the front link and the record's writes, the list
// handed back). And the far-tree build of 50,000 seeds against the same
// bucket choice and vertex writes inline. Goal for each: within 1.5x of its
// floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/city/tree_collection_writer.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_buffers.h"
#include "render/trees/tree_forest.h"
#include "render/trees/tree_manager.h"

namespace {

// Runs two pairs of benchmarks, each setting the engine's code beside hand-written loops over the
// same input. The instance pair reads its positions from one forest built on first use; the engine
// side fills and empties the manager's pool, while the floor keeps a private pool and bucket
// table. The far-tree pair reads one shared set of seeds, which the floor groups by counting,
// laying out start offsets and then writing vertices. An iteration of either instance benchmark
// has to give back what it took, because the next one draws from the same pool.
constexpr uint32_t per_frame = 2000;
constexpr uint32_t regions = 16;
constexpr uint32_t seed_count = 50000;

struct forest {
  SpeedTreeManager manager;
  std::vector<uint8_t> model = text_bytes(tree_model_text());
  tree_species* species = nullptr;
  std::vector<vector3d> positions;

  forest() {
    manager.create_instance_pool();
    species = manager.load_species_from("redmaple_rt", 0, model.data(), static_cast<uint32_t>(model.size()));
    std::mt19937 rng(148);
    std::uniform_real_distribution<float> across(-500.0f, 500.0f);
    for (uint32_t i = 0; i < per_frame; ++i) positions.emplace_back(across(rng), 0.0f, across(rng));
  }
};

forest& the_forest() {
  static forest f;
  return f;
}

// Makes a distinct non-null key per region, 0x1000 for 0 up to 0x10F0 for 15. It is only an
// identity and points at no object; the floor relies on it never being 0.
void* region_key(uint32_t i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + i * 16)); }

void instances_ruvade(benchmark::State& state) {
  forest& f = the_forest();
  for (auto _ : state) {
    // The modulo deals the instances out in turn, so each of the 16 regions ends up with 125.
    for (uint32_t i = 0; i < per_frame; ++i)
      benchmark::DoNotOptimize(
          f.manager.create_instance(f.species, region_key(i % regions), f.positions[i], 90.0f, 1.2f));
    for (uint32_t r = 0; r < regions; ++r) f.manager.remove_region(region_key(r));
    f.manager.recycle_instances();
    f.manager.recycle_instances();
  }
  state.SetItemsProcessed(state.iterations() * per_frame);
}

// The floor: the same record, pool and buckets, every step inline.
struct alignas(16) plain_instance {
  float position[4];
  float sphere[4];
  float rotation, scale;
  uint32_t wind_group;
  void* region;
  // Links the record into either the free list or one bucket's chain, never both at once.
  plain_instance* next;
};
struct plain_bucket {
  // 0 marks a bucket that no region has claimed.
  uint32_t key;
  plain_instance* first;
  uint32_t count;
};

void instances_floor(benchmark::State& state) {
  forest& f = the_forest();
  std::vector<plain_instance> pool(SpeedTreeManager::pool_capacity);
  plain_instance* free_list = nullptr;
  // Threads the whole pool onto the free list, last element at the head. The vector is never
  // resized afterwards, so the links stay valid.
  for (auto& p : pool) {
    p.next = free_list;
    free_list = &p;
  }
  plain_bucket buckets[16] = {};
  const float box[6] = {-1, -1, 0, 1, 1, 4};
  for (auto _ : state) {
    for (uint32_t i = 0; i < per_frame; ++i) {
      uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region_key(i % regions)));
      plain_bucket* b = nullptr;
      for (auto& c : buckets)
        if (c.key == key) {
          b = &c;
          break;
        }
      // Only the first 16 instances of an iteration get here, each claiming the next empty bucket.
      // There are as many buckets as regions, so b is set by the end.
      if (b == nullptr)
        for (auto& c : buckets)
          if (c.key == 0) {
            c.key = key;
            b = &c;
            break;
          }
      // The pop has no empty check: it needs a pool of at least per_frame records, all handed back
      // by the previous iteration.
      plain_instance* r = free_list;
      free_list = r->next;
      r->next = b->first;
      b->first = r;
      ++b->count;
      const vector3d& p = f.positions[i];
      r->position[0] = p.x;
      // The record keeps the height third, so y and z trade places; the array at below uses the
      // same order.
      r->position[1] = p.z;
      r->position[2] = p.y;
      r->position[3] = 0.0f;
      r->rotation = 90.0f;
      r->scale = 1.2f;
      r->wind_group = static_cast<uint32_t>(rand()) % 7u;
      r->region = region_key(i % regions);
      float half[3];
      const float at[3] = {p.x, p.z, p.y};
      // The centre is the box's middle moved to the tree, and the radius is the half diagonal
      // times the scale and a 1.1 margin. Half sizes 1, 1 and 2 give sqrt(6) * 1.2 * 1.1, about
      // 3.23.
      for (int a = 0; a < 3; ++a) {
        half[a] = (box[a + 3] - box[a]) * 0.5f;
        r->sphere[a] = box[a] + at[a] + half[a];
      }
      r->sphere[3] = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]) * 1.2f * 1.1f;
      benchmark::DoNotOptimize(r);
    }
    for (auto& b : buckets) {
      if (b.first != nullptr) {
        // The walk to the tail lets the whole chain be spliced onto the free list with one link.
        // Clearing the bucket then frees its key for the next iteration.
        plain_instance* last = b.first;
        while (last->next != nullptr) last = last->next;
        last->next = free_list;
        free_list = b.first;
      }
      b = {};
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * per_frame);
}

// ---- far trees ----

struct seeds {
  std::vector<tree_record> records;
  std::vector<const tree_record*> pointers;
  seeds() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-30000, 30000), bucket(0, 799), variant(0, 1);
    for (uint32_t i = 0; i < seed_count; ++i) {
      // The bucket sits in the low 11 bits, the variant in bit 11 and species 3 from bit 12 up:
      // bucket 5 with variant 1 gives 0x3805.
      tree_record r = {static_cast<int16_t>(coord(rng)), static_cast<int16_t>(coord(rng) / 100),
                       static_cast<int16_t>(coord(rng)),
                       static_cast<uint16_t>(bucket(rng) | variant(rng) << 11 | 3u << 12),
                       {static_cast<uint8_t>(i), 40, 80, 255}};
      records.push_back(r);
    }
    // Addresses are taken only once records is full, since a push_back that reallocates would
    // leave earlier pointers dangling.
    for (const auto& r : records) pointers.push_back(&r);
  }
};

seeds& the_seeds() {
  static seeds s;
  return s;
}

void far_ruvade(benchmark::State& state) {
  seeds& s = the_seeds();
  static std::vector<uint8_t> bytes[tree_far_bucket_count];
  static tree_far_bucket buckets[tree_far_bucket_count];
  for (auto _ : state) {
    // The 3, 0, 6.0f and 8.0f are the same species, variant and sizes that far_floor writes out,
    // so the two must be changed together.
    tree_far_build(s.pointers.data(), seed_count, 3, 0, 6.0f, 8.0f, bytes, buckets);
    benchmark::DoNotOptimize(buckets[0].colour);
  }
  state.SetItemsProcessed(state.iterations() * seed_count);
}

void far_floor(benchmark::State& state) {
  seeds& s = the_seeds();
  // Room for four vertices of six floats per seed, as if all passed the filter, so the fill needs
  // no bounds check.
  std::vector<float> vertices(static_cast<size_t>(seed_count) * 4 * 6);
  uint32_t counts[tree_far_bucket_count];
  uint32_t starts[tree_far_bucket_count];
  uint32_t sums[tree_far_bucket_count][4];
  uint32_t colours[tree_far_bucket_count];
  for (auto _ : state) {
    std::memset(counts, 0, sizeof(counts));
    std::memset(sums, 0, sizeof(sums));
    for (const tree_record* r : s.pointers)
      if (r->species_index() == 3 && r->variant() == 0) ++counts[r->bits & 0x7FFu];
    uint32_t at = 0;
    // Turns counts into first slots: counts of 3, 0 and 2 give starts of 0, 3 and 3.
    for (uint32_t b = 0; b < tree_far_bucket_count; ++b) {
      starts[b] = at;
      at += counts[b];
    }
    for (const tree_record* r : s.pointers) {
      if (r->species_index() != 3 || r->variant() != 0) continue;
      const uint32_t b = r->bits & 0x7FFu;
      const float x = r->x * 0.25f, y = r->y * 0.25f, z = r->z * 0.25f;
      const float scale = static_cast<float>(tree_position_hash(x, y, z) + 75) * 0.01f;
      // The increment moves the bucket's start on to its next free slot, so seeds keep their order
      // within a bucket. counts stays untouched for the averages below.
      float* v = &vertices[static_cast<size_t>(starts[b]++) * 24];
      const float corners[4][3] = {
          {x, z + 1.0f, y - 2.7f}, {x, z, y - 2.7f}, {x, z, y - 0.7f}, {x, z + 1.0f, y - 0.7f}};
      for (int k = 0; k < 4; ++k) {
        v[k * 6 + 0] = corners[k][0];
        v[k * 6 + 1] = corners[k][1];
        v[k * 6 + 2] = corners[k][2];
        v[k * 6 + 3] = static_cast<float>(k);
        v[k * 6 + 4] = 6.0f * scale;
        v[k * 6 + 5] = 8.0f * scale;
      }
      for (int k = 0; k < 4; ++k) sums[b][k] += r->plain[k];
    }
    for (uint32_t b = 0; b < tree_far_bucket_count; ++b) {
      uint32_t c = 0;
      // An empty bucket keeps colour 0 and avoids a division by zero. Otherwise each channel's
      // mean is truncated and put in byte k: a sum of 301 over 3 seeds is 100, which for k = 1
      // adds 0x6400.
      if (counts[b] != 0)
        for (int k = 0; k < 4; ++k) c |= (sums[b][k] / counts[b]) << (8 * k);
      colours[b] = c;
    }
    benchmark::DoNotOptimize(colours[0]);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * seed_count);
}

}  // namespace

BENCHMARK(instances_ruvade)->Name("tree_instances/ruvade");
BENCHMARK(instances_floor)->Name("tree_instances/floor");
BENCHMARK(far_ruvade)->Name("far_trees/ruvade");
BENCHMARK(far_floor)->Name("far_trees/floor");

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor"}); }
