// A crowd on a generated block: a dozen peds, each with an AI core, the
// wander and fear modules, the walking layer and the ped machine under the
// fear and civilian transitions, advanced by the AI frame (and the
// spectacle frame before it) while the locomotion kit's mover walks them.
// They walk their sidewalk legs; a violent scene among some of them sends
// those running and leaves the far ones walking on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/fear_inode.h"
#include "ai/behaviours/flee_cower_states.h"
#include "ai/civilian/attraction_points.h"
#include "ai/civilian/sidewalk_link.h"
#include "ai/civilian/ped_states.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/ai_frame.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/states/layer_control_states.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_signals.h"
#include "render/city/world_clock.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "fixtures/roads/street_ped_graph.h"

namespace {

using namespace wander_flag;

uint32_t h(const char* s) { return compute_string_hash(s); }

const char* const ped_graph = street_ped_graph_text;
const resource_key ped_graph_key(h("STREET_PED"), state_graph_resource_type);

std::vector<uint32_t> g_slots;
uint32_t slot_region(uint32_t slot) { return slot < g_slots.size() ? g_slots[slot] : sidewalk_no_region; }
uint32_t no_hero() { return 0; }
uint32_t g_rank = 0;
uint32_t ped_rank(const entity_base*) { return g_rank; }

world_clock g_crossing_clock;
float& g_clock = g_crossing_clock.game_time;
bool world_ready() { return true; }
bool no_lights(uint32_t) { return false; }
void no_light_models(uint32_t, uint32_t, uint32_t, int32_t, int32_t) {}

// The first time in the signals' cycle (half-second steps) at which the
// crossing's light reads `light`; -1 when it never does.
float first_time_showing(const sidewalk_link& crossing, int32_t light) {
  for (g_clock = 0.0f; g_clock < 300.0f; g_clock += 0.5f) {
    traffic_signals_update();
    if (crossing.segment_query() == light) return g_clock;
  }
  return -1.0f;
}
void show_time(float t) {
  g_clock = t;
  traffic_signals_update();
}

float flat_distance(const vector3d& a, const vector3d& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// How far the point lies from the walking band of the nearest sidewalk leg
// (0 inside it).
float off_the_sidewalk(const vector3d& p) {
  sidewalk_link link = nearest_sidewalk_link(p);
  if (!link.valid()) return 1e9f;
  const vector3d a = link.get_start(), b = link.get_end();
  const float lx = b.x - a.x, lz = b.z - a.z;
  const float len2 = lx * lx + lz * lz;
  const float t = len2 > 0.0f ? std::clamp(((p.x - a.x) * lx + (p.z - a.z) * lz) / len2, 0.0f, 1.0f) : 0.0f;
  const vector3d on(a.x + lx * t, 0.0f, a.z + lz * t);
  return std::max(0.0f, flat_distance(p, on) - 0.5f * link.get_width());
}

// A point a fraction of the way along a leg's walking line.
vector3d along(sidewalk_link link, float f) {
  const vector3d a = link.get_start(), b = link.get_end();
  return vector3d(a.x + (b.x - a.x) * f, a.y, a.z + (b.z - a.z) * f);
}

// One ped: the kit's walker (core, animation, walking layer, path module)
// with the wander and fear modules and the street ped's machine.
struct street_ped {
  explicit street_ped(const vector3d& at) : walker(options(at)) {
    actor& a = walker.actor;
    a.flags |= entity_base::flag_visible;
    a.set_culled(false);
    walker.core->alive = 1;
    // The scene's actors stand in no region of a world; the frame must not
    // put them to sleep for it.
    walker.core->flags |= ai_core_flags::region_exempt;
    wander = static_cast<ai_wander_inode*>(walker.core->add_inode(new ai_wander_inode()));
    fear = static_cast<std_fear_inode*>(walker.core->add_inode(new std_fear_inode()));
  }
  static loco_kit_options options(const vector3d& at) {
    loco_kit_options o;
    o.start = at;
    o.facing = vector3d(1.0f, 0.0f, 0.0f);
    o.keep_animation_writes = false;
    return o;
  }
  void start_behaviour() {
    ai_core* core = walker.core;
    core->create_machine(nullptr, ped_graph_key, &core->base_machine);
  }
  uint32_t node() const {
    const state_machine* m = walker.core->base_machine;
    return m != nullptr && m->get_current_node() != nullptr ? m->get_current_node()->name : 0;
  }
  bool fleeing() const { return node() == h("begin") || node() == h("away") || node() == h("flee"); }
  vector3d position() const { return walker.position(); }

  loco_walker walker;
  ai_wander_inode* wander = nullptr;
  std_fear_inode* fear = nullptr;
};

class CrowdBlock : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    entity_test::world_start();
    install_actor_ai_services();
    bind_wander_module_mash_class();
    bind_fear_inode_mash_class();
    bind_ped_state_classes();
    bind_flee_cower_state_classes();
    bind_layer_control_state_classes();
    spectacle_table_clear();
    ai_set_hero_handle_source(no_hero);
    g_rank = 0;
    traffic_signals_reset();

    g_slots = {0};
    road_test::regions() = {{{-500, -10, -500}, {500, 10, 500}}};
    ASSERT_TRUE(load_and_build(road_grid(grid)));
    sidewalk_candidates_mark_dirty();
    ASSERT_TRUE(sidewalk_candidates_rebuild());

    world = std::make_unique<loco_world>([](pack_writer& w) {
      w.add("STREET_PED.ASG", state_graph_resource_type, state_graph_image_from_text(ped_graph));
    });
  }
  void TearDown() override {
    peds.clear();
    world.reset();
    // The kit's world took the resource handlers with it; the road's pack
    // still needs the world data's to unload.
    install_world_data_resource_handlers();
    spectacle_table_clear();
    destroy_hero_target();
    ai_set_hero_handle_source(nullptr);
    traffic_signals_reset();
    g_sidewalk_candidates.count = 0;
    g_sidewalk_candidates.overflow = 0;
    sidewalk_candidates_mark_dirty();
    entity_test::world_stop();
    road_network_test::TearDown();
  }

  street_ped& add_ped(const vector3d& at) {
    peds.push_back(std::make_unique<street_ped>(at));
    return *peds.back();
  }
  // One frame of the game's order: the ped frame's spectacles, the AI
  // frame, then the mover standing in for the animation.
  void frame(float dt) {
    spectacle_frame_advance(dt);
    ai_frame_advance(dt);
    for (auto& p : peds) p->walker.move_after_ai_frame(dt);
  }
  sidewalk_link leg(bool horizontal, uint32_t i, uint32_t j) {
    return sidewalk_link::from_segment(road_grid_street(grid, horizontal, i, j), 0);
  }

  road_grid_desc grid;
  scoped_install<ai_world_services> slots{ai_world, [] {
    ai_world_services s = ai_world();
    s.loaded_region = slot_region;
    return s;
  }()};
  std::unique_ptr<loco_world> world;
  std::vector<std::unique_ptr<street_ped>> peds;
};

TEST_F(CrowdBlock, ACrowdWalksItsSidewalksAndScattersFromAViolentScene) {
  std::srand(2024);
  constexpr float dt = 1.0f / 30.0f;
  constexpr float scene_radius = 10.0f;

  // Six peds close together on one leg, where the scene will be, and six
  // on a leg of another street far off.
  const sidewalk_link near_leg = leg(true, 0, 1);
  const sidewalk_link far_leg = leg(false, 1, 0);
  const vector3d scene_at = along(near_leg, 0.5f);
  const float near_leg_length = flat_distance(along(near_leg, 0.0f), along(near_leg, 1.0f));
  for (int k = 0; k < 6; ++k) add_ped(along(near_leg, 0.5f + (static_cast<float>(k) - 2.5f) * 2.0f / near_leg_length));
  for (int k = 0; k < 6; ++k) add_ped(along(far_leg, 0.1f + 0.06f * static_cast<float>(k)));
  const size_t near_count = 6;
  ASSERT_GT(flat_distance(along(far_leg, 0.4f), scene_at), 6.0f * scene_radius);
  for (auto& p : peds) {
    ASSERT_NE(p->wander, nullptr);
    ASSERT_NE(p->fear, nullptr);
    p->start_behaviour();
    ASSERT_NE(p->walker.core->base_machine, nullptr);
  }

  // Three seconds of walking.
  std::vector<vector3d> before;
  for (auto& p : peds) before.push_back(p->position());
  for (int f = 0; f < 90; ++f) {
    frame(dt);
    for (size_t i = 0; i < peds.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(peds[i]->node(), h("wander")) << "frame " << f;
      ASSERT_LT(off_the_sidewalk(peds[i]->position()), 0.25f) << "frame " << f;
    }
  }
  for (size_t i = 0; i < peds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(peds[i]->wander->has(IN_WANDER_STATE));
    EXPECT_GT(flat_distance(peds[i]->position(), before[i]), 0.5f) << "the ped walks";
  }

  // The scene among the near peds: every one of them within its reach
  // (the smallest perception reaches 0.8 of the radius).
  ASSERT_GE(spectacle_add_point_of_interest(scene_at.x, scene_at.y, scene_at.z, spectacle_violence, scene_radius, 0.0f,
                                            0, 0.0f),
            0);
  std::vector<float> from_scene;
  std::vector<vector3d> at_scene;
  for (size_t i = 0; i < peds.size(); ++i) {
    from_scene.push_back(flat_distance(peds[i]->position(), scene_at));
    at_scene.push_back(peds[i]->position());
    if (i < near_count) {
      ASSERT_LT(from_scene[i], 0.8f * scene_radius) << i;
    }
  }
  std::vector<bool> fled(peds.size(), false);
  for (int f = 0; f < 150; ++f) {
    frame(dt);
    for (size_t i = 0; i < peds.size(); ++i) {
      if (peds[i]->fleeing()) fled[i] = true;
      if (i >= near_count) {
        SCOPED_TRACE(i);
        ASSERT_EQ(peds[i]->node(), h("wander")) << "a far ped walks on, frame " << f;
        ASSERT_LT(off_the_sidewalk(peds[i]->position()), 0.25f) << "frame " << f;
      }
    }
  }
  for (size_t i = 0; i < peds.size(); ++i) {
    SCOPED_TRACE(i);
    const float now = flat_distance(peds[i]->position(), scene_at);
    if (i < near_count) {
      EXPECT_TRUE(fled[i]) << "a ped in reach runs";
      EXPECT_GT(now, from_scene[i] + 5.0f) << "and away from the scene";
    } else {
      EXPECT_FALSE(fled[i]);
      EXPECT_GT(flat_distance(peds[i]->position(), at_scene[i]), 1.0f) << "a far ped keeps walking";
      EXPECT_EQ(peds[i]->fear->scared, 0);
    }
  }
}

// At a crossing whose light reads 1 (finishing) a ped hurries across: the
// step onto the crossing takes a run speed unless the speed is scripted, and
// the wander state speeds up a walker still on it when the ped manager
// ranks the ped among its nearest 16.
TEST_F(CrowdBlock, APedHurriesOverACrossingWhoseLightIsFinishing) {
  ai_world_services lit = ai_world();
  lit.world_ready = world_ready;
  lit.region_has_lights = no_lights;
  lit.region_lights_set = no_light_models;
  scoped_install<ai_world_services> lights{ai_world, lit};
  scoped_game_state clock{{.clock = &g_crossing_clock}};
  ai_world_services ranked = ai_world();
  ranked.ped_detail_rank = ped_rank;
  scoped_install<ai_world_services> ranks{ai_world, ranked};
  sidewalk_link crossing;
  {
    recursive_lock_guard held(&sidewalk_link_results_lock);
    const uint32_t n = sidewalk_links_from_node(leg(true, 0, 1), true);
    for (uint32_t i = 0; i < n; ++i)
      if (sidewalk_link_results[i].kind() == sidewalk_link::kind_crossing) crossing = sidewalk_link_results[i];
  }
  ASSERT_TRUE(crossing.valid());
  const float finishing = first_time_showing(crossing, 1);
  const float green = first_time_showing(crossing, 0);
  ASSERT_GE(finishing, 0.0f);
  ASSERT_GE(green, 0.0f);

  // The step onto the crossing.
  struct row {
    const char* name;
    float time;
    float scripted;  // 0: none
    bool runs;
  } rows[] = {
      {"finishing light", finishing, 0.0f, true},
      {"finishing light, scripted speed", finishing, 0.4f, false},
      {"green light", green, 0.0f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    show_time(r.time);
    ai_wander_inode w;
    if (r.scripted > 0.0f) w.set_wander_speed(r.scripted);
    const float speed_before = w.speed;
    w.set_sidewalk_location(crossing, 0.0f);
    w.clear_bits(FIRST_STEP | RETARGET_PENDING);
    std::srand(77);
    const float expected_run = wander_run_speed(static_cast<double>(std::rand()) / 32767.0);
    std::srand(77);
    const vector3d target = w.next_target();
    EXPECT_FALSE(w.has(WAITING_AT_CROSSING));
    EXPECT_TRUE(w.has(AT_SEGMENT_END));
    EXPECT_LT(flat_distance(target, w.get_location().get_end()), 1e-3f) << "straight on across, no wait";
    EXPECT_FLOAT_EQ(w.speed, r.runs ? expected_run : speed_before);
    if (r.runs) {
      EXPECT_GE(w.speed, 1.0f);
    }
  }

  // A walker on the crossing: the wander state speeds it up by rank.
  show_time(finishing);
  for (uint32_t rank : {15u, 16u}) {
    SCOPED_TRACE(rank);
    g_rank = rank;
    street_ped& p = add_ped(along(crossing, 0.1f));
    p.start_behaviour();
    frame(1.0f / 30.0f);
    ASSERT_EQ(p.node(), h("wander"));
    p.wander->set_sidewalk_location(crossing, 0.0f);
    p.wander->clear_bits(FIRST_STEP | RETARGET_PENDING);
    p.wander->speed = 0.6f;
    frame(1.0f / 30.0f);
    ASSERT_TRUE(p.wander->on_crossing());
    if (rank < 16) {
      EXPECT_GE(p.wander->speed, 1.0f);
      EXPECT_FLOAT_EQ(p.walker.biped->get_goto_speed(), p.wander->speed) << "and the layer walks at it";
    } else {
      EXPECT_FLOAT_EQ(p.wander->speed, 0.6f);
    }
    peds.clear();
  }
}

}  // namespace
