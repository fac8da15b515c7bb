// The crowd scene: two hundred capsule actors walk for two seconds into the
// thin walls of the test city and into each other, through the frame's
// moved-entity pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/events/entity_collision_event.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision_frame.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/sweep/trajectory_grouping.h"
#include "physics/sweep/trajectory_support.h"
#include "physics/sweep/trajectory_test_support.h"

namespace {

constexpr float frame_time = 1.0f / 30.0f;
constexpr int frames = 60;
constexpr float speed = 3.0f;
constexpr float radius = 0.4f;

uint32_t g_heard = 0;
void heard(event*, uint32_t, uint32_t) { ++g_heard; }

// The squared distance from a point to a box.
float box_distance_squared(const vector3d& p, const float centre[3], const float half[3]) {
  const float q[3] = {p.x, p.y, p.z};
  float d2 = 0;
  for (int k = 0; k < 3; ++k) {
    const float excess = std::fabs(q[k] - centre[k]) - half[k];
    if (excess > 0) d2 += excess * excess;
  }
  return d2;
}
// The least distance from the capsule's axis (sampled) to the box.
float capsule_box_distance(const vector3d& a, const vector3d& b, const float centre[3], const float half[3]) {
  float best = 3.0e38f;
  for (int i = 0; i <= 16; ++i) {
    const float s = static_cast<float>(i) / 16.0f;
    const vector3d p(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
    best = std::min(best, std::sqrt(box_distance_squared(p, centre, half)));
  }
  return best;
}

struct crowd_result {
  std::vector<float> state;  // every actor's final transform, in order
  uint32_t events = 0;
  float deepest_in_wall = 0;  // how far the deepest capsule reached into a wall
  uint32_t crossed = 0;       // actors found on the far side of the wall they walked at
  float hero_advance = 0, follower_advance = 0;
};

crowd_result run_crowd() {
  crowd_result out;
  entity_handle_table_init();
  event_registry_setup();
  the_entity_grid().clear();
  collision_arena_create();
  moved_entity_list_process();
  actor_physics_services physics{};
  physics.radius = [](const collision_geometry* g) { return g->get_radius(); };
  physics.local_centre = [](const collision_geometry* g, vector3d& c) { c = g->get_centre(); };
  scoped_install<actor_physics_services> physics_install(actor_physics, physics);
  g_heard = 0;
  {
    city_layout_desc desc;
    desc.ground_slabs = true;
    desc.walls = true;
    query_test::city_world city(desc);
    const city_region_layout& region = city.layout.regions[city.centre_region()];
    const city_box& wall = region.walls[0];  // along x
    trajectory_test::capsule_actors actors;
    struct walker {
      actor* a;
      float direction;  // +1 walks +z, -1 walks -z
      vector3d start;
    };
    std::vector<walker> walkers;
    // Ten columns, ten rows on each side of the wall, 1.5 apart, walking at it.
    for (int side = 0; side < 2; ++side)
      for (int rowk = 0; rowk < 10; ++rowk)
        for (int col = 0; col < 10; ++col) {
          const float dir = side == 0 ? 1.0f : -1.0f;
          const vector3d p(wall.centre[0] - 6.75f + 1.5f * static_cast<float>(col), 0.0f,
                           wall.centre[2] - dir * (1.5f + 1.5f * static_cast<float>(rowk)));
          actor* a = actors.add(p, radius);
          trajectory_store_previous_record(a, nullptr, *a->world_po,
                                           motion_capsule{{0, radius, 0}, {0, 1.8f - radius, 0}, radius});
          walkers.push_back({a, dir, p});
        }
    // The middle front walker of the first side is the hero (class 1: it
    // pushes the others, class 0); every tenth actor listens for contacts.
    walkers[5].a->set_hero(true);
    const uint32_t collide = string_hash("COLLIDE_ENTITY").value;
    for (size_t i = 0; i < walkers.size(); i += 10) {
      walkers[i].a->flags2 |= entity_base::flags2_collide_entity_callbacks;
      walkers[i].a->add_callback(collide, heard, 0, false);
    }

    for (int f = 0; f < frames; ++f) {
      for (walker& w : walkers) {
        matrix4x4 m = *w.a->world_po;
        m.m[3][2] += w.direction * speed * frame_time;
        actors.move_to(w.a, vector3d(m.m[3][0], m.m[3][1], m.m[3][2]));
        entity_mark_moved(w.a->handle);
      }
      moved_entities_trajectory_pass(frame_time);
      moved_entity_list_process();
      for (walker& w : walkers) {
        entity_grid_update(w.a);
        const matrix4x4& m = *w.a->world_po;
        const vector3d base(m.m[3][0], m.m[3][1], m.m[3][2]);
        const float d = capsule_box_distance(vector3d(base.x, base.y + radius, base.z),
                                             vector3d(base.x, base.y + 1.8f - radius, base.z), wall.centre,
                                             wall.half_extents);
        out.deepest_in_wall = std::max(out.deepest_in_wall, radius - d);
        const bool far_side = (base.z - wall.centre[2]) * w.direction > 0;
        const bool in_span = std::fabs(base.x - wall.centre[0]) < wall.half_extents[0] - radius;
        if (far_side && in_span) ++out.crossed;
      }
    }
    for (const walker& w : walkers)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.state.push_back(w.a->world_po->m[r][c]);
    out.events = g_heard;
    out.hero_advance = walkers[5].a->world_po->m[3][2] - walkers[5].start.z;
    out.follower_advance = walkers[15].a->world_po->m[3][2] - walkers[15].start.z;
    EXPECT_EQ(trajectory_groups_in_use(), 0u);
    EXPECT_EQ(intraframe_collision_normals_in_use(), 0u);
  }
  the_entity_grid().clear();
  event_registry_shutdown();
  entity_handle_table_free();
  return out;
}

TEST(trajectory_crowd, two_hundred_walkers_never_end_inside_the_wall_and_run_the_same_twice) {
  const crowd_result first = run_crowd();
  ASSERT_EQ(first.state.size(), 200u * 12u);
  // The walkers pressed against the wall: none ends more than a push-out
  // margin inside it, none got through.
  EXPECT_LE(first.deepest_in_wall, 0.02f);
  EXPECT_EQ(first.crossed, 0u);
  // The listeners heard their neighbours.
  EXPECT_GT(first.events, 0u);
  // The hero (class 1) in the front row walked up to the wall: about 1.5 - r
  // of its 6 units of walking. The one behind it was held back by it.
  EXPECT_NEAR(first.hero_advance, 1.5f - 0.125f - radius, 0.1f);
  EXPECT_LT(first.follower_advance, first.hero_advance + 1.5f);
  const crowd_result second = run_crowd();
  ASSERT_EQ(second.state.size(), first.state.size());
  EXPECT_EQ(std::memcmp(first.state.data(), second.state.data(), first.state.size() * sizeof(float)), 0);
  EXPECT_EQ(first.events, second.events);
}

}  // namespace
