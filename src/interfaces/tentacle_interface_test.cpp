#include "interfaces/tentacle_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crt/crt.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "entity/polytube/polytube.h"
#include "entity/actor/actor_services.h"
#include "entity/polytube/tube_layer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"

namespace {

// The effects of the tests: started looping effects get ids from 100; the
// stops are recorded.
struct effects_log {
  static inline uint32_t next_id = 100;
  static inline std::vector<uint32_t> started;  // name hashes
  static inline std::vector<uint32_t> stopped;  // ids
};
uint32_t fake_ise_request(entity_base*, const ise_effect_request& r) {
  if (r.kind == 3) {
    effects_log::stopped.push_back(r.id);
    return 0;
  }
  effects_log::started.push_back(r.name.value);
  return effects_log::next_id++;
}

// The animation state of the tests: its float parameters by name hash.
struct anim_state {
  static inline bool has_state = false;
  static inline std::map<uint32_t, std::pair<float, float>> params;
};

// Members "t0" to "t3" along x (at 0, 1, 2 and 3) of a conglomerate at
// the origin, hung under it; ids in hash order for the look-ups.
conglomerate_image_contents four_member_body() {
  conglomerate_image_contents c;
  c.base.id = string_hash("creature").value;
  c.base.flags = entity_base::flag_visible;
  std::vector<std::pair<uint32_t, float>> members;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "t" + std::to_string(i);
    members.emplace_back(string_hash(name.c_str()).value, static_cast<float>(i));
  }
  conglomerate_image_add_flat_members(c, members);
  return c;
}

// A run-time description: its point names, widths and default percentage.
tentacle_interface::tentacle_info* description(const std::vector<std::string>& points, float default_pct,
                                               float start_width = 0.2f, float end_width = 0.0f) {
  auto* info = new tentacle_interface::tentacle_info();
  for (const std::string& name : points) info->point_names.push_back(string_hash(name.c_str()).value);
  info->default_pct = info->target_pct = info->start_pct = default_pct;
  info->start_width = start_width;
  info->end_width = end_width;
  return info;
}

class TentacleInterface : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    effects_log::started.clear();
    effects_log::stopped.clear();
    anim_state::has_state = false;
    anim_state::params.clear();
    entity_interface_services effects = entity_interfaces();
    effects.ise_request = fake_ise_request;
    effects_.emplace(entity_interfaces, effects);
    interfaces_game_services hooks{};
    hooks.has_anim_state = [](entity_base*) { return anim_state::has_state; };
    hooks.state_float_param = [](entity_base*, uint32_t name, float* value, float* second) {
      auto it = anim_state::params.find(name);
      if (it == anim_state::params.end()) return false;
      *value = it->second.first;
      *second = it->second.second;
      return true;
    };
    hooks_.emplace(interfaces_game, hooks);

    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(four_member_body()));
    body_ = as_conglomerate(
        create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
    ASSERT_NE(body_, nullptr);
    body_->set_visible(true, false);
    generic_interface* made = interface_table_get_or_create(
        body_, interface_type_tentacle, []() -> generic_interface* { return new tentacle_interface(); });
    ifc_ = static_cast<tentacle_interface*>(made);
  }
  void TearDown() override {
    if (body_ != nullptr) body_->release_members();  // its interface table goes with it
    hooks_.reset();
    effects_.reset();
    world_fixture::TearDown();
  }

  // Adds the descriptions and sets the owner again, which makes the tubes.
  void own(std::initializer_list<tentacle_interface::tentacle_info*> infos) {
    for (tentacle_interface::tentacle_info* info : infos) ifc_->add_tentacle(info);
    ifc_->set_owner(body_);
    // Effects are stopped only on an entity that has an effect interface.
    for (polytube* p : ifc_->tubes)
      interface_table_get_or_create(p, interface_type_ise, []() -> generic_interface* {
        return new entity_test::test_interface(interface_type_ise);
      });
  }
  // A tentacle with no points of its own.
  void bare(float default_pct) { own({description({}, default_pct)}); }

  std::unique_ptr<fixture_buffer> image_;
  conglomerate* body_ = nullptr;
  tentacle_interface* ifc_ = nullptr;
  std::optional<scoped_install<entity_interface_services>> effects_;
  std::optional<scoped_install<interfaces_game_services>> hooks_;
};

TEST_F(TentacleInterface, IsTheOwnersTentacleInterfaceAndRegistered) {
  EXPECT_EQ(entity_tentacle_interface(body_), ifc_);
  EXPECT_EQ(ifc_->get_type_id(), 21u);
  EXPECT_EQ(tentacle_interface_registry_count(), 1u);
  {
    tentacle_interface other;
    EXPECT_EQ(tentacle_interface_registry_count(), 2u);
  }
  EXPECT_EQ(tentacle_interface_registry_count(), 1u);
  body_->release_members();
  body_ = nullptr;
  EXPECT_EQ(tentacle_interface_registry_count(), 0u);
}

// One tube per tentacle, its points at the members named, in the tube's
// frame; a name the body lacks places no point and leaves its slot null.
TEST_F(TentacleInterface, SettingTheOwnerMakesATubeAlongTheNamedMembers) {
  own({description({"t1", "gone", "t3"}, 0.0f, 0.3f), description({"t0"}, 0.0f)});
  ASSERT_EQ(ifc_->tubes.size(), 2u);
  EXPECT_EQ(ifc_->end_targets.size(), 2u);
  EXPECT_EQ(ifc_->effect_ids.size(), 2u);
  EXPECT_EQ(ifc_->tentacle_count_at_start, 2u);
  polytube* p = ifc_->tube(0);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->point_count(), 2u);
  EXPECT_FLOAT_EQ(p->geometry.points[0].x, 1.0f);
  EXPECT_FLOAT_EQ(p->geometry.points[1].x, 3.0f);
  const tentacle_interface::tentacle_info* info = ifc_->info(0);
  ASSERT_EQ(info->point_members.size(), 3u);
  EXPECT_EQ(info->point_members[0], body_->get_member_by_name(string_hash("t1").value));
  EXPECT_EQ(info->point_members[1], nullptr);
  EXPECT_NE(info->point_members[2], nullptr);
  EXPECT_FLOAT_EQ(p->tube_radius, 0.3f);
  EXPECT_FLOAT_EQ(p->tiles_per_meter, 5.0f);
  EXPECT_EQ(p->geometry.mode, 2u);
  EXPECT_EQ(p->geometry.segments, 2u);
  EXPECT_EQ(p->get_render_color(), 0xFFFFFFFFu);
  EXPECT_TRUE(p->is_visible_now());
  EXPECT_EQ(p->strands_used, 1) << "no layer descriptions: one plain layer";
  EXPECT_EQ(ifc_->tube(1)->point_count(), 1u);
  // A second owner lets the first tubes go and makes its own.
  ifc_->set_owner(body_);
  EXPECT_EQ(ifc_->tubes.size(), 2u);
  EXPECT_EQ(ifc_->end_targets.size(), 2u);
}

// w_k = (1 - t) end + t start, t = (steps - k) / steps, steps = n - 1, or
// n - 2 with the open end; the pointed ends force 0.
TEST_F(TentacleInterface, TubeWidthsTaperFromStartToEnd) {
  struct taper_case {
    const char* what;
    uint8_t open_end, pointed_start, pointed_end;
    uint32_t points;
    std::vector<float> widths;
  };
  const taper_case cases[] = {
      {"closed", 0, 0, 0, 4, {0.2f, 0.13333334f, 0.06666667f, 0.0f}},
      {"open end runs past the end width", 1, 0, 0, 4, {0.2f, 0.1f, 0.0f, -0.1f}},
      {"open end, pointed end", 1, 0, 1, 4, {0.2f, 0.1f, 0.0f, 0.0f}},
      {"pointed start", 0, 1, 0, 4, {0.0f, 0.13333334f, 0.06666667f, 0.0f}},
      {"one point takes the start width", 0, 0, 0, 1, {0.2f}},
      {"two points, open end: no step", 1, 0, 0, 2, {0.2f, 0.2f}},
  };
  const std::vector<std::string> names = {"t0", "t1", "t2", "t3"};
  std::vector<tentacle_interface::tentacle_info*> infos;
  for (const taper_case& c : cases) {
    tentacle_interface::tentacle_info* info =
        description(std::vector<std::string>(names.begin(), names.begin() + c.points), 0.0f);
    info->open_end_minus_one = c.open_end;
    info->pointed_start = c.pointed_start;
    info->pointed_end = c.pointed_end;
    ifc_->add_tentacle(info);
  }
  ifc_->set_owner(body_);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    polytube* p = ifc_->tube(i);
    ASSERT_EQ(p->strands_used, 1);
    const polytube_strand& s = *p->strand_ptrs[0];
    ASSERT_EQ(s.widths.size(), cases[i].widths.size());
    for (size_t k = 0; k < s.widths.size(); ++k) {
      EXPECT_NEAR(s.widths[k].a, cases[i].widths[k], 1e-6f) << k;
      EXPECT_EQ(s.widths[k].b, s.widths[k].a);
    }
  }
}

// Layer descriptions: one strand each, the render kinds, collision and the
// material reach the tube, and a layer's first flag marks the tube animated.
TEST_F(TentacleInterface, LayerDescriptionsDressTheTube) {
  static std::vector<uint32_t> looked_up;
  looked_up.clear();
  actor_render_services render = actor_render();
  render.polytube_find_material = [](uint32_t hash) -> void* {
    looked_up.push_back(hash);
    return nullptr;
  };
  scoped_install<actor_render_services> drawing(actor_render, render);
  tentacle_interface::tentacle_info* info = description({"t0", "t1", "t2"}, 0.0f);
  info->set_material("tentacle_skin");
  info->render_kind_a = 3;
  info->render_kind_b = 1;
  info->collide = 1;
  tube_layer_description plain{};
  plain.width_a = plain.width_b = 1.0f;
  plain.width_factor = 1.0f;
  plain.shrink_base = 1.0f;
  tube_layer_description flagged = plain;
  flagged.flag_a = 1;
  info->layers.push_back(plain);
  info->layers.push_back(flagged);
  own({info});
  polytube* p = ifc_->tube(0);
  EXPECT_EQ(p->strands_used, 2);
  EXPECT_EQ(p->render_kind_a, 3u);
  EXPECT_EQ(p->render_kind_b, 1u);
  EXPECT_EQ(p->collide, 1);
  EXPECT_EQ(p->strands_animated, 1);
  EXPECT_EQ(p->strand_ptrs[1]->animated_flag, 1);
  ASSERT_FALSE(looked_up.empty());
  EXPECT_EQ(looked_up.back(), string_hash("tentacle_skin").value);
}

// At 30000 points a second a 1 ms frame moves 30 points: 0, 30, then the
// target of 50. The tube is laid along its members, scaled and shown.
TEST_F(TentacleInterface, ExtendsOverFramesAndLaysItsPolytube) {
  own({description({"t1", "t2"}, 50.0f)});
  tentacle_interface::tentacle_info* info = ifc_->info(0);
  info->current_pct = 0.0f;
  polytube* p = ifc_->tube(0);
  // The members moved since the tube was made.
  body_->set_member_abs_position(body_->find_member_index(string_hash("t2").value), vector3d(4, 5, 6));
  ifc_->frame_advance(0.001f);
  EXPECT_FLOAT_EQ(info->current_pct, 30.0f);
  EXPECT_FLOAT_EQ(p->width_scale, 0.3f);
  EXPECT_TRUE(p->is_visible_now());
  EXPECT_FLOAT_EQ(p->geometry.points[1].y, 5.0f);
  EXPECT_FLOAT_EQ(p->geometry.points[0].x, 1.0f);
  EXPECT_EQ(p->geometry.bounds_dirty, 0);
  tentacle_interfaces_frame_advance(0.001f);
  EXPECT_FLOAT_EQ(info->current_pct, 50.0f);
  tentacle_interfaces_frame_advance(0.001f);
  EXPECT_FLOAT_EQ(info->current_pct, 50.0f);
  EXPECT_FLOAT_EQ(p->width_scale, 0.5f);
}

// The frame's walk passes over an interface whose owner is marked for
// removal, which stays registered, and moves it again once the mark is off.
TEST_F(TentacleInterface, TheFrameWalkSkipsAnOwnerMarkedForRemoval) {
  own({description({"t1", "t2"}, 50.0f)});
  tentacle_interface::tentacle_info* info = ifc_->info(0);
  info->current_pct = 0.0f;
  body_->flags |= entity_base::flag_in_limbo;
  tentacle_interfaces_frame_advance(0.001f);
  EXPECT_FLOAT_EQ(info->current_pct, 0.0f);
  EXPECT_EQ(tentacle_interface_registry_count(), 1u);
  body_->flags &= ~entity_base::flag_in_limbo;
  tentacle_interfaces_frame_advance(0.001f);
  EXPECT_FLOAT_EQ(info->current_pct, 30.0f);
}

// An owner that is no longer visible draws every tentacle in within a frame;
// the slow flag withdraws them at 600 points a second.
TEST_F(TentacleInterface, HiddenOwnerWithdrawsItsTentacles) {
  bare(100.0f);
  ifc_->frame_advance(0.01f);
  ASSERT_FLOAT_EQ(ifc_->info(0)->current_pct, 100.0f);
  body_->flags2 |= 0x40000;
  body_->set_visible(false, false);
  ifc_->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(ifc_->info(0)->current_pct, 40.0f);
  body_->flags2 &= ~0x40000u;
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(ifc_->info(0)->current_pct, 0.0f);
  EXPECT_FALSE(ifc_->tube(0)->is_visible_now());
}

// Point j follows the j-th member found, and no further than the tube's
// points.
TEST_F(TentacleInterface, PointsFollowOnlyTheMembersFound) {
  own({description({"t1", "gone", "t2"}, 100.0f)});
  polytube* p = ifc_->tube(0);
  ASSERT_EQ(p->point_count(), 2u);
  body_->set_member_abs_position(body_->find_member_index(string_hash("t2").value), vector3d(2, 7, 0));
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(p->geometry.points[0].x, 1.0f);
  EXPECT_FLOAT_EQ(p->geometry.points[1].y, 7.0f);
  EXPECT_EQ(p->point_count(), 2u);
}

TEST_F(TentacleInterface, EffectStartsWhileOutAndStopsAtZero) {
  bare(100.0f);
  ifc_->set_effect(0, string_hash("tentacle_drip"));
  ifc_->frame_advance(0.01f);
  ASSERT_EQ(effects_log::started, std::vector<uint32_t>{string_hash("tentacle_drip").value});
  const uint32_t id = ifc_->effect_id(0);
  EXPECT_NE(id, 0u);
  ifc_->frame_advance(0.01f);
  EXPECT_EQ(effects_log::started.size(), 1u);
  // A new effect stops the playing one and starts at the next update.
  ifc_->set_effect(0, string_hash("tentacle_glow"));
  EXPECT_EQ(effects_log::stopped, std::vector<uint32_t>{id});
  ifc_->frame_advance(0.01f);
  EXPECT_EQ(effects_log::started.back(), string_hash("tentacle_glow").value);
  ifc_->set_default_pct(0, 0.0f);
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(ifc_->info(0)->current_pct, 0.0f);
  EXPECT_EQ(effects_log::stopped.size(), 2u);
  EXPECT_EQ(ifc_->effect_id(0), 0u);
  EXPECT_FALSE(ifc_->tube(0)->is_visible_now());
}

// Stopping the owner's effects stops each playing tube effect; the tentacle
// still out starts it again at its next update rather than keeping a dead id.
TEST_F(TentacleInterface, StoppedEffectsStartAgainWhileOut) {
  bare(100.0f);
  ifc_->set_effect(0, string_hash("tentacle_drip"));
  ifc_->frame_advance(0.01f);
  const uint32_t id = ifc_->effect_id(0);
  ASSERT_NE(id, 0u);
  ifc_->stop_effects();
  EXPECT_EQ(effects_log::stopped, std::vector<uint32_t>{id});
  EXPECT_EQ(ifc_->effect_id(0), 0u);
  ifc_->stop_effects();  // nothing playing: nothing stopped
  EXPECT_EQ(effects_log::stopped.size(), 1u);
  ifc_->frame_advance(0.01f);
  EXPECT_EQ(effects_log::started.size(), 2u);
  EXPECT_NE(ifc_->effect_id(0), 0u);
}

TEST_F(TentacleInterface, KeptRangeAndRetractHoldTentaclesIn) {
  own({description({}, 100.0f), description({}, 100.0f)});
  ifc_->set_kept_range(1, 1);
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(ifc_->info(0)->current_pct, 0.0f);
  EXPECT_FLOAT_EQ(ifc_->info(1)->current_pct, 100.0f);
  // The retract flag of a dead owner stays and pulls in at 600 a second.
  struct dead_entity : entity {
    using entity::entity;
    bool is_alive() const override { return false; }
  };
  dead_entity dead(string_hash("dead"), 0u);
  dead.set_visible(true, false);
  ifc_->set_owner(&dead);
  ifc_->retract = 1;
  ifc_->frame_advance(0.05f);
  EXPECT_FLOAT_EQ(ifc_->info(1)->current_pct, 70.0f);
  EXPECT_EQ(ifc_->retract, 1);
  ifc_->set_owner(body_);
  ifc_->frame_advance(0.0f);
  EXPECT_EQ(ifc_->retract, 0);
}

// The animation state: a parameter missing from the state sends its tentacle
// back to its default; a rising parameter sets the start, a falling one
// blends the target towards it.
TEST_F(TentacleInterface, AnimationStateGatesAndBlends) {
  own({description({}, 20.0f), description({}, 40.0f)});
  tentacle_interface::tentacle_info* first_info = ifc_->info(0);
  anim_state::has_state = true;
  first_info->target_pct = 90.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(first_info->target_pct, 20.0f);

  const uint32_t first = string_hash("TENTACLE_1").value;
  anim_state::params[first] = {0.5f, 70.0f};
  first_info->target_pct = 90.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(first_info->target_pct, 90.0f);
  ifc_->blend_by_state(0.01f);
  EXPECT_FLOAT_EQ(first_info->start_pct, 70.0f);
  EXPECT_FLOAT_EQ(first_info->last_param, 0.5f);
  // Falling from 0.5 to 0.25: target + (start - target) × (0.5 - 0.25) / 0.5.
  anim_state::params[first] = {0.25f, 0.0f};
  ifc_->blend_by_state(0.01f);
  EXPECT_FLOAT_EQ(first_info->target_pct, 80.0f);

  // A cut scene leaves the state alone.
  scoped_game_state cut({.cut_scene_playing = true});
  ifc_->info(1)->target_pct = 5.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(ifc_->info(1)->target_pct, 5.0f);
}

// The seventeenth tentacle and beyond ignore the parameters.
TEST_F(TentacleInterface, OnlySixteenTentaclesFollowTheState) {
  for (int i = 0; i < 17; ++i) ifc_->add_tentacle(description({}, 10.0f));
  anim_state::has_state = true;
  for (tentacle_interface::tentacle_info* info : ifc_->tentacles) info->target_pct = 77.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(ifc_->info(15)->target_pct, 10.0f);
  EXPECT_FLOAT_EQ(ifc_->info(16)->target_pct, 77.0f);
}

TEST_F(TentacleInterface, SettersIgnoreIndicesWithoutATentacle) {
  bare(10.0f);
  ifc_->set_default_pct(5, 99.0f);
  ifc_->set_end_target(5, 1234);
  ifc_->set_effect(5, string_hash("x"));
  ifc_->update_tentacle(5, true);
  ifc_->set_end_target(0, 1234);
  EXPECT_EQ(ifc_->end_target(0), 1234u);
  ifc_->set_default_pct(0, 60.0f);
  EXPECT_FLOAT_EQ(ifc_->info(0)->target_pct, 60.0f);
  EXPECT_FLOAT_EQ(ifc_->info(0)->start_pct, 60.0f);
  // Before an owner made the tubes, the frame has nothing to lay.
  tentacle_interface loose;
  loose.add_tentacle(description({}, 50.0f));
  loose.update_tentacle(0, true);
  EXPECT_EQ(loose.tube(0), nullptr);
}

// ---- styling other tubes ----

class TentacleStyling : public TentacleInterface {
 protected:
  // A loose tube of three points, its own radius 0.5.
  std::unique_ptr<polytube> loose_tube() {
    auto p = std::make_unique<polytube>(string_hash("web"), 0u);
    for (int i = 0; i < 3; ++i) p->add_control_pt(vector3d(static_cast<float>(i), 0, 0));
    p->tube_radius = 0.5f;
    return p;
  }
};

// The tentacle at style_index styles it; a negative radius takes that
// tentacle's start width; the variant's setter picks another tentacle; an
// index past the list styles nothing.
TEST_F(TentacleStyling, StyleIndexChoosesTheTentacle) {
  tentacle_interface::tentacle_info* thin = description({}, 0.0f, 0.05f);
  tentacle_interface::tentacle_info* thick = description({}, 0.0f, 0.4f);
  thick->pointed_end = 1;
  thick->collide = 1;
  thick->render_kind_a = 2;
  own({thin, thick});
  auto p = loose_tube();
  ifc_->style_web_tube(p.get(), -1.0f);
  EXPECT_FLOAT_EQ(p->tube_radius, 0.05f);
  EXPECT_EQ(p->collide, 0);
  ifc_->set_style_index(1);
  ifc_->style_web_tube(p.get(), -1.0f);
  EXPECT_FLOAT_EQ(p->tube_radius, 0.4f);
  EXPECT_EQ(p->collide, 1);
  EXPECT_EQ(p->render_kind_a, 2u);
  ASSERT_EQ(p->strands_used, 1);
  // The plain layer keeps its widths except at the pointed end.
  const polytube_strand& s = *p->strand_ptrs[0];
  EXPECT_FLOAT_EQ(s.widths[0].a, 0.05f);
  EXPECT_FLOAT_EQ(s.widths[2].a, 0.0f);
  ifc_->style_web_tube(p.get(), 0.7f);
  EXPECT_FLOAT_EQ(p->tube_radius, 0.7f);

  auto untouched = loose_tube();
  ifc_->set_style_index(2);
  ifc_->style_web_tube(untouched.get(), -1.0f);
  EXPECT_FLOAT_EQ(untouched->tube_radius, 0.5f);
  EXPECT_EQ(untouched->strands_used, 0);
}

// ---- layer set-up ----

class TubeLayerSetUp : public entity_test::world_fixture {};

// Fixed words out of the run time's generator.
std::vector<float> draws_after_seed(uint32_t seed, int n) {
  srand(seed);
  std::vector<float> r;
  for (int i = 0; i < n; ++i) r.push_back(static_cast<float>(rand()) / 32767.0f);
  return r;
}

// The draws come in a fixed order: the start pair, then per point the two
// output widths, the two shrinks and the two advances.
TEST_F(TubeLayerSetUp, DrawsInItsFixedOrder) {
  polytube tube(string_hash("layer"), 0u);
  for (int i = 0; i < 2; ++i) tube.add_control_pt(vector3d(static_cast<float>(i), 0, 0));
  tube.tube_radius = 0.1f;
  tube.set_strand_count(1);
  polytube_strand& s = *tube.strand_ptrs[0];
  s.widths = {{0.2f, 0.3f}, {0.4f, 0.5f}};
  tube_layer_description d{};
  d.width_a = 1.0f, d.width_b = 2.0f, d.width_a_range = 0.5f, d.width_b_range = 0.25f;
  d.coord_u_step = 1.0f, d.coord_v_step = 0.5f, d.coord_u_step_range = 0.1f, d.coord_v_step_range = 0.2f;
  d.coord_u_start = 3.0f, d.coord_v_start = 4.0f, d.coord_u_start_range = 1.0f, d.coord_v_start_range = 2.0f;
  d.shrink_a_range = 0.3f, d.shrink_b_range = 0.4f;
  d.radius_factor = 2.0f, d.width_factor = 0.5f, d.shrink_base = 0.9f;
  d.layer_parameters[16] = 6.5f;
  d.colour_a = {1.0f, 0.0f, 0.0f, 1.0f};
  d.flag_c = 1;

  const std::vector<float> r = draws_after_seed(77, 14);
  srand(77);
  tube_layer_set_up(&tube, 0, d);

  float cu = 3.0f + r[0] * 1.0f, cv = 4.0f + r[1] * 2.0f;
  const float a[2] = {0.2f, 0.4f}, b[2] = {0.3f, 0.5f};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const float* q = &r[2 + 6 * k];
    EXPECT_FLOAT_EQ(s.offsets[k].a, cu);
    EXPECT_FLOAT_EQ(s.offsets[k].b, cv);
    EXPECT_FLOAT_EQ(s.animated[k].a, (0.5f * a[k] + 0.1f * 2.0f) * (1.0f + q[0] * 0.5f));
    EXPECT_FLOAT_EQ(s.animated[k].b, (0.5f * b[k] + 0.1f * 2.0f) * (2.0f + q[1] * 0.25f));
    EXPECT_FLOAT_EQ(s.widths[k].a, a[k] * (0.9f - q[2] * 0.3f));
    EXPECT_FLOAT_EQ(s.widths[k].b, b[k] * (0.9f - q[3] * 0.4f));
    cu += 1.0f + q[4] * 0.1f;
    cv += 0.5f + q[5] * 0.2f;
  }
  EXPECT_FLOAT_EQ(s.base_a, 1.0f);
  EXPECT_FLOAT_EQ(s.width_scale_a, 2.0f);
  EXPECT_FLOAT_EQ(s.width_scale_b, 0.5f);
  EXPECT_FLOAT_EQ(s.layer_value, 0.5f);
  EXPECT_FLOAT_EQ(s.layer_parameters[16], 6.5f);
  EXPECT_FLOAT_EQ(s.colour_end.g, 0.0f);
  EXPECT_EQ(s.v_flip, 1);
  EXPECT_EQ(s.taper_end, 0);
  // The two random words follow the fourteen draws.
  srand(77);
  for (int i = 0; i < 14; ++i) rand();
  const uint32_t hi = static_cast<uint32_t>(rand());
  const uint32_t lo = static_cast<uint32_t>(rand());
  EXPECT_EQ(s.seed_a, (hi << 16) | lo);
}

TEST_F(TubeLayerSetUp, ASeedThatIsAMultipleOf23Becomes7919) {
  uint32_t seed = 1;
  for (;; ++seed) {
    srand(seed);
    if (tube_layer_random_word() % 23 == 0) break;
  }
  srand(seed);
  EXPECT_EQ(tube_layer_random_seed(), 7919u);
}

}  // namespace

namespace {

class TentacleInterfaceEvents : public TentacleInterface {};

// An animation event's write: target and start, the last value cleared, the
// changed mark; a record past the last, or an entity without tentacles,
// writes nothing.
TEST_F(TentacleInterfaceEvents, EventWritesARecord) {
  own({description({}, 10.0f), description({}, 10.0f)});
  ifc_->set_kept_range(1, 1);
  uint32_t first = 0, count = 0;
  ASSERT_TRUE(tentacle_interface_span(body_, &first, &count));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(count, 2u);
  ifc_->info(1)->last_param = 3.0f;
  tentacle_interface_write(body_, 1, 64.0f);
  EXPECT_FLOAT_EQ(ifc_->info(1)->target_pct, 64.0f);
  EXPECT_FLOAT_EQ(ifc_->info(1)->start_pct, 64.0f);
  EXPECT_FLOAT_EQ(ifc_->info(1)->last_param, 0.0f);
  EXPECT_EQ(ifc_->info(1)->changed, 1);
  tentacle_interface_write(body_, 2, 64.0f);
  entity plain(string_hash("plain"), 0u);
  EXPECT_FALSE(tentacle_interface_span(&plain, &first, &count));
  tentacle_interface_write(&plain, 0, 1.0f);
}

}  // namespace
