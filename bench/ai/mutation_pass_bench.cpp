// The bone mutation pass of 64 conglomerate actors, each with 20 animated
// scale records on a 20-bone skeleton (four limbs of five bones; every
// limb's first record carries its descendants, child mode 2), against the
// same 64 actors with modules whose lists are empty (the render scale reset,
// the pass mark and the refresh of the attached entities), in the same run.
// Each frame writes the rest pose back first, as the animation does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/mutation/ai_mutation_inode.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity_world_bench_scope.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"

namespace {

constexpr int actor_count = 64;
constexpr int limbs = 4;
constexpr int limb_length = 5;
constexpr int bone_count = limbs * limb_length;
// Serves both as the frame number the region service reports and as each actor's last visible
// frame, so the two agree and the actors count as seen in the current frame.
constexpr uint32_t rendered_frame = 100;
constexpr float dt = 1.0f / 30.0f;

uint32_t bone_name(int bone) { return compute_string_hash(("bone_" + std::to_string(bone)).c_str()); }

// Bones sorted by name hash, each limb a chain hung from the first bone.
conglomerate_image_contents actor_image(float x, uint32_t id) {
  conglomerate_image_contents c;
  c.base.id = id;
  c.base.flags = entity_base::flag_visible;
  c.base.position[0] = x;
  std::vector<int> order(bone_count);
  for (int i = 0; i < bone_count; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](int a, int b) { return bone_name(a) < bone_name(b); });
  // The inverse of order: if bone 7 sorts first, order[0] is 7 and place[7] is 0. Every index
  // written into the image must go through place, because b is the logical bone and not its slot.
  std::vector<uint16_t> place(bone_count);
  for (int i = 0; i < bone_count; ++i) place[order[i]] = static_cast<uint16_t>(i);
  c.has_skeleton = true;
  c.bones.resize(bone_count);
  c.bone_matrices.resize(bone_count);
  for (int b = 0; b < bone_count; ++b) {
    const int limb = b / limb_length, step = b % limb_length;
    // Bone 0 is the root with parent -1, bones 5, 10 and 15 hang from bone 0, and any other bone
    // hangs from the one before it, as 7 does from 6.
    const int parent = step == 0 ? (b == 0 ? -1 : 0) : b - 1;
    c.bones[place[b]] = {bone_name(b), place[b], 0, place[b], static_cast<int16_t>(parent < 0 ? -1 : place[parent]),
                         bone_link_end, bone_link_end};
    c.bone_matrices[place[b]] =
        image_matrix_at(static_cast<float>(limb), 1.0f + 0.3f * static_cast<float>(step), 0.0f);
  }
  // Links children in a second pass, once every bone's links hold the end mark that stops the
  // walk. Each child is appended to its parent's sibling chain, so bone 0 lists 1, 5, 10 and 15 in
  // that order.
  for (int b = 1; b < bone_count; ++b) {
    const int step = b % limb_length;
    const int parent = step == 0 ? 0 : b - 1;
    uint16_t* link = &c.bones[place[parent]].first_child;
    while (*link != bone_link_end) link = &c.bones[*link].next_sibling;
    *link = place[b];
  }
  return c;
}

// The entity keeps a pointer to holder, so an actor must not move once set up; holding it by
// unique_ptr keeps its address fixed while the vectors grow.
struct mutating_actor {
  std::unique_ptr<fixture_buffer> image;
  conglomerate* g = nullptr;
  ai_holder holder{};
  std::unique_ptr<ai_core> core;
  ai_mutation_inode* module = nullptr;
  std::vector<matrix4x4> rest;
};

struct scene {
  scene() {
    for (auto* set : {&animated, &empty}) {
      for (int i = 0; i < actor_count; ++i) {
        auto a = std::make_unique<mutating_actor>();
        // The second set's ids start 64 higher, so the two sets never share one: 0x1000 to 0x103F
        // for animated, 0x1040 to 0x107F for empty.
        a->image = std::make_unique<fixture_buffer>(conglomerate_image_write(
            actor_image(static_cast<float>(i), 0x1000 + static_cast<uint32_t>(set == &animated ? i : actor_count + i))));
        a->g = as_conglomerate(create_entity_from_image(0, &(*a->image)[0], static_cast<uint32_t>(a->image->size()),
                                                        nullptr, nullptr, 0));
        // An actor whose entity was not created is left out of its set, so the frame loop and the
        // destructor can use g without a null test.
        if (a->g == nullptr) continue;
        a->core = std::make_unique<ai_core>();
        a->core->owner = a->g;
        a->holder.core = a->core.get();
        a->g->ai_holder = &a->holder;
        a->g->last_visible_frame = rendered_frame;
        a->module = new ai_mutation_inode();
        a->core->add_inode(a->module);
        // Copies the pose before any pass has run; frame() restores from this copy.
        a->rest.assign(a->g->bone_matrices.data, a->g->bone_matrices.data + a->g->bone_matrices.count);
        if (set == &animated) {
          for (int b = 0; b < bone_count; ++b) {
            const int16_t member = a->g->find_member_index(bone_name(b));
            // Bones 0, 5, 10 and 15 get child mode 2. As the other limbs hang from bone 0, its
            // descendants are all 19 other bones, so the records overlap.
            a->module->set_scale_anim(member, vector3d(0.2f, 0.1f, 0.2f), 1.0f + 0.1f * static_cast<float>(b % 7),
                                      true, b % limb_length == 0 ? 2 : 0);
          }
        }
        set->push_back(std::move(a));
      }
    }
  }
  ~scene() {
    for (auto* set : {&animated, &empty})
      for (auto& a : *set) {
        // The core goes first, while its owner is still whole. The entity's holder pointer is then
        // cleared before its members are released, as the holder dies with the actor.
        a->core.reset();
        a->g->ai_holder = nullptr;
        a->g->release_members();
      }
  }
  static void frame(std::vector<std::unique_ptr<mutating_actor>>& set) {
    for (auto& a : set) {
      // Without the restore, each pass would work on the matrices the last one left. Both sets pay
      // for this copy, so it weighs on both timings alike.
      std::copy(a->rest.begin(), a->rest.end(), a->g->bone_matrices.data);
      a->module->post_frame_advance(dt);
    }
  }
  std::vector<std::unique_ptr<mutating_actor>> animated;
  std::vector<std::unique_ptr<mutating_actor>> empty;
};

// Set by main only while its scene is alive; the benchmarks read it without a null test, so they
// must run inside that span.
scene* current = nullptr;

void BM_mutation_pass_scale_records(benchmark::State& state) {
  for (auto _ : state) {
    scene::frame(current->animated);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * actor_count);
}
BENCHMARK(BM_mutation_pass_scale_records)->Name("mutation_pass/ruvade/64x20");

void BM_mutation_pass_empty_lists(benchmark::State& state) {
  for (auto _ : state) {
    scene::frame(current->empty);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * actor_count);
}
BENCHMARK(BM_mutation_pass_empty_lists)->Name("mutation_pass/empty_lists/64x20");

}  // namespace

int main(int argc, char** argv) {
  entity_world_scope world;
  entity_world_services s = {};
  s.world_exists = [] { return true; };
  // Both services are installed before the scene is built, so they are in place while its entities
  // are created and its passes run.
  entity_world.install(s);
  entity_region_services frames = {};
  frames.render_frame_number = [] { return rendered_frame; };
  entity_regions.install(frames);
  int result = 0;
  {
    // The inner block destroys the scene, and with it the entities, before the world scope ends.
    scene sc;
    current = &sc;
    result = bench_ratio_main(argc, argv, {"empty_lists"});
    current = nullptr;
  }
  return result;
}
