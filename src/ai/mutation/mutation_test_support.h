#pragma once
// A small mutating actor for the tests of the mutation module: a
// conglomerate loaded from a pack image, one member entity ("prop") and a
// skeleton of named bones with identity axes,
//   pelvis (0, 1, 0)
//     spine (0, 2, 0)
//       arm (1, 2, 0)
//         hand (2, 2, 0)
//           finger (3, 2, 0)
//       head (0, 3, 0)
// placed at a world position, with an AI core of its own that it is the
// owner of. frame() plays one frame as the game does: the animation writes
// the rest pose again, the world frame clears the pass mark, then the
// module's post-frame pass runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/mutation/ai_mutation_inode.h"
#include "ai/mutation/mutation_bone_anims.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"

namespace mutation_test {

struct bone_place {
  const char* name;
  int parent;  // index in the list, -1 for a root
  float x, y, z;
};

inline const std::vector<bone_place>& default_bones() {
  static const std::vector<bone_place> bones = {{"pelvis", -1, 0, 1, 0}, {"spine", 0, 0, 2, 0},
                                               {"arm", 1, 1, 2, 0},     {"hand", 2, 2, 2, 0},
                                               {"finger", 3, 3, 2, 0},  {"head", 1, 0, 3, 0}};
  return bones;
}

inline uint32_t key(const char* name) { return compute_string_hash(name); }

// The bone table sorted by name hash, as the conglomerate looks bones up,
// with its links turned into member indices (after `members` members).
inline conglomerate_image_contents actor_image(const std::vector<bone_place>& bones_in, float world_x, uint32_t members,
                                               uint32_t id) {
  conglomerate_image_contents c;
  c.base.id = id;
  c.base.flags = entity_base::flag_visible;
  c.base.position[0] = world_x;
  if (members > 0) conglomerate_image_add_flat_members(c, {{compute_string_hash("prop"), 0.5f}});
  std::vector<size_t> order(bones_in.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(bones_in[a].name) < key(bones_in[b].name); });
  std::vector<uint16_t> place(bones_in.size());
  for (size_t i = 0; i < order.size(); ++i) place[order[i]] = static_cast<uint16_t>(i);
  const auto index = [&](size_t s) { return static_cast<uint16_t>(members + place[s]); };
  c.has_skeleton = true;
  c.bones.resize(bones_in.size());
  for (size_t s = 0; s < bones_in.size(); ++s) {
    conglomerate_image_bone& b = c.bones[place[s]];
    b = {key(bones_in[s].name), place[s], 0, index(s), static_cast<int16_t>(bones_in[s].parent < 0 ? -1 : index(bones_in[s].parent)),
         bone_link_end, bone_link_end};
  }
  // Children in list order: each new child goes to the end of its parent's chain.
  for (size_t s = 0; s < bones_in.size(); ++s) {
    if (bones_in[s].parent < 0) continue;
    uint16_t* link = &c.bones[place[bones_in[s].parent]].first_child;
    while (*link != bone_link_end) link = &c.bones[*link - members].next_sibling;
    *link = index(s);
  }
  c.bone_matrices.resize(bones_in.size());
  for (size_t s = 0; s < bones_in.size(); ++s) c.bone_matrices[place[s]] = image_matrix_at(bones_in[s].x, bones_in[s].y, bones_in[s].z);
  return c;
}

class mutation_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    mutation_pass_clear();
  }
  void TearDown() override {
    for (auto& a : actors_) a.reset();
    mutation_pass_clear();
    world_fixture::TearDown();
  }

  struct loaded_actor {
    std::unique_ptr<fixture_buffer> image;
    conglomerate* g = nullptr;
    ai_holder holder{};
    std::unique_ptr<ai_core> core;
    std::vector<matrix4x4> rest;
    ~loaded_actor() { reset(); }
    void reset() {
      core.reset();
      if (g != nullptr) {
        g->ai_holder = nullptr;
        g->release_members();
      }
      g = nullptr;
    }
  };

  // A new actor; the first one made is the fixture's default.
  conglomerate* make_actor(const std::vector<bone_place>& bones = default_bones(), float world_x = 10.0f,
                           uint32_t members = 1) {
    auto a = std::make_unique<loaded_actor>();
    a->image = std::make_unique<fixture_buffer>(conglomerate_image_write(actor_image(bones, world_x, members, 0x5EED + static_cast<uint32_t>(actors_.size()))));
    a->g = as_conglomerate(
        create_entity_from_image(0, &(*a->image)[0], static_cast<uint32_t>(a->image->size()), nullptr, nullptr, 0));
    if (a->g == nullptr) return nullptr;
    a->core = std::make_unique<ai_core>();
    a->core->owner = a->g;
    a->holder.core = a->core.get();
    a->g->ai_holder = &a->holder;
    a->rest.assign(a->g->bone_matrices.data, a->g->bone_matrices.data + a->g->bone_matrices.count);
    show(a->g);
    actors_.push_back(std::move(a));
    return actors_.back()->g;
  }
  conglomerate* actor() const { return actors_.empty() ? nullptr : actors_.front()->g; }
  ai_core* core_of(const conglomerate* g) const {
    for (const auto& a : actors_)
      if (a->g == g) return a->core.get();
    return nullptr;
  }
  ai_mutation_inode* module_of(const conglomerate* g) const {
    ai_core* core = core_of(g);
    return core != nullptr ? static_cast<ai_mutation_inode*>(core->get_inode(ai_inode_mutation)) : nullptr;
  }
  // A module added to the actor's AI (the AI owns it).
  ai_mutation_inode* add_module(conglomerate* g) {
    auto* m = new ai_mutation_inode();
    if (core_of(g)->add_inode(m) == nullptr) {
      delete m;
      return nullptr;
    }
    return m;
  }
  static void show(conglomerate* g) { g->last_visible_frame = entity_test::g_render_frame; }
  static void hide(conglomerate* g) { g->last_visible_frame = entity_test::g_render_frame - 1; }

  void restore_rest_pose(conglomerate* g) const {
    for (const auto& a : actors_)
      if (a->g == g) std::copy(a->rest.begin(), a->rest.end(), g->bone_matrices.data);
  }
  const matrix4x4& rest_matrix(const conglomerate* g, uint32_t i) const {
    for (const auto& a : actors_)
      if (a->g == g) return a->rest.at(i);
    return actors_.front()->rest.at(i);
  }
  // One game frame of the actor's module.
  void frame(conglomerate* g, float dt) {
    restore_rest_pose(g);
    mutation_pass_clear();
    if (ai_mutation_inode* m = module_of(g)) m->post_frame_advance(dt);
  }

  int16_t index_of(const conglomerate* g, const char* name) const { return g->find_member_index(key(name)); }
  matrix4x4& bone(conglomerate* g, const char* name) const {
    return g->bone_matrices.data[skeleton_bone(g->skeleton_of(), index_of(g, name))->matrix];
  }
  vector3d position(conglomerate* g, const char* name) const { return po_position(bone(g, name)); }
  vector3d world_position(conglomerate* g, const char* name) const {
    vector3d p;
    g->get_member_abs_position(index_of(g, name), p);
    return p;
  }
  static float row_length(const matrix4x4& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
  }

 private:
  std::vector<std::unique_ptr<loaded_actor>> actors_;
};

inline void expect_near(const vector3d& a, const vector3d& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace mutation_test
