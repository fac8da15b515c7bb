// Tree models (type 96, the tree kit's text) through the kit's reader and
// the game's species set-up: the first input byte picks the variant, the
// rest is the model as the game pack hands it over (no terminator). A model
// that loads is computed from the species' seed, its geometry fetched into
// the species' buffers and the kit's transient data dropped; the geometry's
// strips name only its own vertices, and a tree made an instance of the
// kit's tree reads its levels of detail at a few distances.
#include <cstdint>

#include "fuzz_support.h"
#include "render/trees/tree_manager.h"
#include "speedtree/speedtree_tree.h"

namespace {

void check(const tree_kit_indexed_geometry& g) {
  if (g.positions.size() != size_t{g.vertex_count} * 3) __builtin_trap();
  for (const auto& level : g.levels) {
    uint64_t total = 0;
    for (uint32_t n : level.strip_lengths) total += n;
    if (level.strip_lengths.size() != level.strip_count || total != level.indices.size()) __builtin_trap();
    for (uint32_t i : level.indices)
      if (i >= g.vertex_count) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const uint32_t variant = in.byte() & 1u;
  fuzz_buffer buf(in.data, in.size);
  SpeedTreeManager manager;
  tree_species* s = manager.load_species_from("redmaple_rt", variant, buf.data(), buf.size());
  if (s == nullptr || !s->has_geometry) return 0;
  check(s->geometry.branches);
  check(s->geometry.fronds);
  for (const tree_kit_leaf_level& l : s->geometry.leaves)
    if (l.positions.size() != size_t{l.leaf_count} * 3 || l.cards.size() != l.leaf_count) __builtin_trap();
  tree_kit_tree placed;
  placed.make_instance_of(*s->kit);
  for (float level : {1.0f, 0.5f, 0.0f}) {
    placed.set_lod_level(level);
    tree_kit_lod_values values;
    placed.get_lod_values(values);
  }
  return 0;
}
