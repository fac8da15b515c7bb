// 1,000 find_crossfire_attackline calls through the native's body on a
// script stack, over a generated grid of 10 x 10 blocks of 100, each from a
// point on a north-south street driving north, against the floor of the
// same road queries written out: the nearest segment by a scan of the
// segment table, the intersection ahead, the crossing segment that scores
// lowest along the side, its straight continuation, the chain's points and
// the array filled with them. Both fill the same points; the run refuses to
// report when they differ.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "bench_ratio.h"
#include "fixtures/roads/road_network_builder.h"
#include "natives/road_line_natives.h"
#include "resources/mash/mash_object.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_value.h"

namespace {

// One iteration of either benchmark makes this many searches, one from each start point, and all
// of them append to the same script array.
constexpr int calls = 1000;
constexpr uint32_t side = 10;

// The grid's road network in use for the run (no lanes: the search asks only
// the segments and intersections).
struct road_grid_world {
  // The steps build on each other: the image is copied to 16-byte aligned memory, fixed up there
  // into a map, and the map is put in use as the road network. aligned_alloc wants a size that is
  // a multiple of the alignment, so 100 bytes would be rounded up to 112. The script ref table is
  // created before the array.
  road_grid_world() {
    road_grid_desc desc;
    desc.columns = desc.rows = side;
    image = road_map_image(road_grid(desc));
    bytes = static_cast<uint8_t*>(std::aligned_alloc(16, (image.size() + 15) / 16 * 16));
    std::memcpy(bytes, image.data(), image.size());
    map = mash_fixup_resource<gb_map>(bytes, static_cast<uint32_t>(image.size()));
    ok = map != nullptr && road_network_use(map, "bench", static_cast<uint32_t>(image.size())) != nullptr;
    create_script_ref_table();
    array = create_script_array(nullptr);
    // Points spread over the inner north-south streets, short of a crossing.
    for (int i = 0; i < calls; ++i) {
      // Column 1 + i % 9 keeps to streets 1 to 9, off the grid's outer edge, and 2 units beside
      // the line. For i = 100, x is 100 * 2 + 2 = 202 and z is 100 * 2 + 10 + 2 * 10 = 230. The
      // offset into a block runs from 10 to 70, so a crossing is still ahead.
      const float x = 100.0f * static_cast<float>(1 + i % (side - 1)) + 2.0f;
      const float z = 100.0f * static_cast<float>((i / (side - 1)) % (side - 1)) + 10.0f + static_cast<float>(i % 7) * 10.0f;
      starts.emplace_back(x, 0.0f, z);
    }
  }
  // The network is unloaded before the map it uses gives up its members, and the bytes under the
  // map are freed last. The map can be null after a failed fixup, so it is tested here.
  ~road_grid_world() {
    destroy_script_ref_table();
    unload_road_network();
    if (map != nullptr) map->release_members();
    std::free(bytes);
  }
  std::vector<uint8_t> image;
  uint8_t* bytes = nullptr;
  gb_map* map = nullptr;
  // True only when the fixup and the network both succeeded. Both benchmarks test it before they
  // touch a segment.
  bool ok = false;
  script_ref_item* array = nullptr;
  std::vector<vector3d> starts;
};

const vector3d north(0.0f, 0.0f, 1.0f);

// Copies the points out, since the array goes away with its world while the result must outlive
// it. Each element has to hold a whole vector3d.
std::vector<vector3d> array_points(const script_ref_item* array) {
  std::vector<vector3d> out(array->count);
  for (uint32_t i = 0; i < array->count; ++i) std::memcpy(&out[i], array->elements[i].bytes, sizeof(vector3d));
  return out;
}

// The points of each benchmark's last iteration, kept past its road_grid_world so that the floor
// can compare the two sets.
std::vector<vector3d> g_native_points, g_floor_points;

void BM_crossfire_native(benchmark::State& state) {
  road_grid_world world;
  if (!world.ok) {
    state.SkipWithError("the grid did not load");
    return;
  }
  std::unique_ptr<script_library_function> body;
  for (const script_core_native& entry : road_line_natives())
    if (std::string(entry.name) == "slf__find_crossfire_attackline__vector3d__vector3d__dynamic_array__t")
      body.reset(entry.make(nullptr));
  native_test_thread t;
  // Arguments travel as 32-bit stack words, so the array's address is narrowed to one.
  const uint32_t array_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(world.array));
  for (auto _ : state) {
    float sum = 0.0f;
    // Emptied on each pass; otherwise the array would grow with the iteration count, and the
    // points kept at the end would depend on how long the run was.
    script_array_resize(world.array, 0);
    for (const vector3d& p : world.starts) {
      t.vector(p).vector(north).word(array_word);
      t.call(body.get());
      // The returned number is the last 4 bytes below the top. Setting the top back to the base
      // then drops it, so the next call's arguments start on an empty stack.
      sum += script_slot_read<float>(t.thread.stack.top - 4);
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  g_native_points = array_points(world.array);
  state.SetItemsProcessed(state.iterations() * calls);
}

// The floor: the road queries of the search, in the order it makes them.
vector3d direction_of(const road_segment* s) {
  vector3d a, b;
  road_segment_points(s, a, b);
  const vector3d d = vector3d_sub(b, a);
  const float l = d.length();
  // A segment of no length keeps its zero vector rather than dividing by zero, and so scores 0 in
  // each dot product.
  return l > 0.0f ? vector3d_scale(d, 1.0f / l) : d;
}

// Finds the segment that carries on from the far end of `from`, seen along `toward`, or -1 when
// there is no intersection or no segment straight enough.
int32_t straight_on(int32_t from, const vector3d& toward) {
  const road_segment* s = road_network_segment(static_cast<uint32_t>(from));
  const uint32_t end = vector3d_dot(direction_of(s), toward) >= 0.0f ? 1 : 0;
  const road_intersection* x = road_network_intersection(s->intersection[end]);
  if (x == nullptr) return -1;
  int32_t best = -1;
  // With unit vectors, a dot above 0.5 means less than 60 degrees off `toward`. On the grid the
  // street straight ahead gives 1 and the cross streets give 0.
  float best_dot = 0.5f;
  for (uint32_t k = 0; k < x->segments.count; ++k) {
    const int32_t c = x->segments.data[k];
    if (c == from) continue;
    const road_segment* cs = road_network_segment(static_cast<uint32_t>(c));
    vector3d d = direction_of(cs);
    // A segment that ends at this intersection is stored pointing into it, so it is turned round
    // to compare the way one would leave along it.
    if (cs->intersection[1] == s->intersection[end]) d = vector3d_scale(d, -1.0f);
    if (const float dot = vector3d_dot(d, toward); dot > best_dot) {
      best_dot = dot;
      best = c;
    }
  }
  return best;
}

float crossfire_floor(vm_thread* owner, script_ref_item* array, const vector3d& p, const vector3d& d) {
  int32_t start = -1;
  // The strict comparison lets the lowest index win a tie, which matters because the resulting
  // points are compared byte for byte. The network must hold at least one segment, or start stays
  // -1.
  float best_d2 = FLT_MAX;
  for (uint32_t i = 0; i < g_road_network->segments.count; ++i)
    if (const float d2 = road_segment_distance_sq(road_network_segment(i), p.x, p.y, p.z); d2 < best_d2) {
      best_d2 = d2;
      start = static_cast<int32_t>(i);
    }
  const road_segment* seg = road_network_segment(static_cast<uint32_t>(start));
  const road_intersection* x =
      road_network_intersection(seg->intersection[vector3d_dot(direction_of(seg), d) >= 0.0f ? 1 : 0]);
  if (x == nullptr) return 0.0f;
  // A quarter turn of the driving direction on the ground: north (0, 0, 1) gives (-1, 0, 0).
  const vector3d side_of(-d.z, 0.0f, d.x);
  int32_t best = -1;
  float best_score = 1.0f;
  for (uint32_t k = 0; k < x->segments.count; ++k) {
    const int32_t c = x->segments.data[k];
    if (c == start) continue;
    // The stored direction is scored as it is, not turned away from the crossing as in
    // straight_on. A street stored as (1, 0, 0) scores -1 against (-1, 0, 0) and beats the
    // north-south one at 0; among equals the first listed stays.
    if (const float score = vector3d_dot(direction_of(road_network_segment(static_cast<uint32_t>(c))), side_of);
        score < best_score) {
      best_score = score;
      best = c;
    }
  }
  if (best < 0) return 0.0f;
  int32_t chain[2] = {best, straight_on(best, side_of)};
  const int links = chain[1] >= 0 ? 2 : 1;
  float count = 0.0f;
  for (int i = 0; i < links; ++i) {
    vector3d a, b;
    const road_segment* s = road_network_segment(static_cast<uint32_t>(chain[i]));
    road_segment_points(s, a, b);
    // Orders the ends so that the line runs along side_of whichever way the segment is stored.
    if (vector3d_dot(direction_of(s), side_of) < 0.0f) std::swap(a, b);
    // Only the first link adds its near end, because the second starts where the first stops. Two
    // links thus give 3 points and one link gives 2.
    if (i == 0) {
      script_array_append(owner, array, &a, sizeof a);
      count += 1.0f;
    }
    script_array_append(owner, array, &b, sizeof b);
    count += 1.0f;
  }
  return count;
}

void BM_crossfire_floor(benchmark::State& state) {
  road_grid_world world;
  if (!world.ok) {
    state.SkipWithError("the grid did not load");
    return;
  }
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    script_array_resize(world.array, 0);
    for (const vector3d& p : world.starts) sum += crossfire_floor(&t.thread, world.array, p, north);
    benchmark::DoNotOptimize(sum);
  }
  g_floor_points = array_points(world.array);
  // The check is passed over when the native has left no points, as when only the floor is run.
  // Sizes are compared first so that memcmp stays inside both buffers, and the floats must then
  // match bit for bit.
  if (!g_native_points.empty() &&
      (g_native_points.size() != g_floor_points.size() ||
       std::memcmp(g_native_points.data(), g_floor_points.data(), g_floor_points.size() * sizeof(vector3d)) != 0))
    state.SkipWithError("the native and the floor laid other lines");
  state.SetItemsProcessed(state.iterations() * calls);
}

}  // namespace

// The middle part of the name tells the pair apart; "floor" is the one handed to main as the
// baseline.
BENCHMARK(BM_crossfire_native)->Name("find_crossfire_attackline/ruvade/calls")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_crossfire_floor)->Name("find_crossfire_attackline/floor/calls")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
