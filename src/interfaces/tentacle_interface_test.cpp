#include "interfaces/tentacle_interface.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <memory>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_effect_services.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"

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

class TentacleInterface : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    effects_log::started.clear();
    effects_log::stopped.clear();
    anim_state::has_state = false;
    anim_state::params.clear();
    entity_effect_services effects{};
    effects.ise_request = fake_ise_request;
    effects_.emplace(entity_effects, effects);
    tentacle_interface_services hooks{};
    hooks.has_anim_state = [](entity_base*) { return anim_state::has_state; };
    hooks.state_float_param = [](entity_base*, uint32_t name, float* value, float* second) {
      auto it = anim_state::params.find(name);
      if (it == anim_state::params.end()) return false;
      *value = it->second.first;
      *second = it->second.second;
      return true;
    };
    hooks_.emplace(tentacle_interface_hooks, hooks);

    owner_ = std::make_unique<entity>(string_hash("creature"), 0u);
    owner_->set_visible(true, false);
    generic_interface* made = interface_table_get_or_create(
        owner_.get(), interface_type_tentacle, []() -> generic_interface* { return new tentacle_interface(); });
    ifc_ = static_cast<tentacle_interface*>(made);
  }
  void TearDown() override {
    owner_.reset();  // its interface table goes with it
    members_.clear();
    tubes_.clear();
    hooks_.reset();
    effects_.reset();
    world_fixture::TearDown();
  }

  // A member entity at a world position; its handle.
  uint32_t member(const vector3d& at) {
    members_.push_back(std::make_unique<entity>(string_hash("member"), 0u));
    members_.back()->set_abs_position(at);
    return members_.back()->handle;
  }
  // A tentacle with its polytube of `points` points at the origin.
  uint32_t tentacle(uint32_t points, const std::vector<uint32_t>& chain, float default_pct) {
    tubes_.push_back(std::make_unique<polytube>(string_hash("tentacle_ifc"), 0u));
    for (uint32_t i = 0; i < points; ++i) tubes_.back()->add_control_pt(vector3d(0, 0, 0));
    // Effects are stopped only on an entity that has an effect interface.
    interface_table_get_or_create(tubes_.back().get(), interface_type_ise, []() -> generic_interface* {
      return new entity_test::test_interface(interface_type_ise);
    });
    return ifc_->add_tentacle(tubes_.back().get(), chain, default_pct);
  }

  std::unique_ptr<entity> owner_;
  tentacle_interface* ifc_ = nullptr;
  std::vector<std::unique_ptr<entity>> members_;
  std::vector<std::unique_ptr<polytube>> tubes_;
  std::optional<scoped_install<entity_effect_services>> effects_;
  std::optional<scoped_install<tentacle_interface_services>> hooks_;
};

TEST_F(TentacleInterface, IsTheOwnersTentacleInterfaceAndRegistered) {
  EXPECT_EQ(entity_tentacle_interface(owner_.get()), ifc_);
  EXPECT_EQ(ifc_->get_type_id(), 21u);
  EXPECT_GE(tentacle_interface_registry_count(), 1u);
  const uint32_t before = tentacle_interface_registry_count();
  owner_.reset();
  EXPECT_EQ(tentacle_interface_registry_count(), before - 1);
}

// At 30000 points a second a 1 ms frame moves 30 points: 0, 30, then the
// target of 50. The tube is laid along its chain, scaled and shown.
TEST_F(TentacleInterface, ExtendsOverFramesAndLaysItsPolytube) {
  const uint32_t a = member(vector3d(1, 2, 3));
  const uint32_t b = member(vector3d(4, 5, 6));
  tentacle(2, {a, b}, 50.0f);
  polytube* p = ifc_->tube(0);
  ifc_->frame_advance(0.001f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].current_pct, 30.0f);
  EXPECT_FLOAT_EQ(p->width_scale, 0.3f);
  EXPECT_TRUE(p->is_visible_now());
  EXPECT_FLOAT_EQ(p->geometry.points[1].y, 5.0f);
  EXPECT_FLOAT_EQ(p->geometry.points[0].x, 1.0f);
  EXPECT_EQ(p->geometry.bounds_dirty, 0);
  tentacle_interfaces_frame_advance(0.001f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].current_pct, 50.0f);
  tentacle_interfaces_frame_advance(0.001f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].current_pct, 50.0f);
  EXPECT_FLOAT_EQ(p->width_scale, 0.5f);
}

// An owner that is no longer visible draws every tentacle in within a frame;
// the slow flag withdraws them at 600 points a second.
TEST_F(TentacleInterface, HiddenOwnerWithdrawsItsTentacles) {
  tentacle(2, {}, 100.0f);
  ifc_->frame_advance(0.01f);
  ASSERT_FLOAT_EQ(ifc_->infos[0].current_pct, 100.0f);
  owner_->flags2 |= 0x40000;
  owner_->set_visible(false, false);
  ifc_->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].current_pct, 40.0f);
  owner_->flags2 &= ~0x40000u;
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].current_pct, 0.0f);
  EXPECT_FALSE(ifc_->tube(0)->is_visible_now());
}

// The chain is read only up to its real length: a tube of four points on a
// chain of two moves its first two points and leaves the others.
TEST_F(TentacleInterface, ShortChainMovesOnlyThePointsItReaches) {
  const uint32_t a = member(vector3d(1, 0, 0));
  const uint32_t b = member(vector3d(2, 0, 0));
  tentacle(4, {a, b}, 100.0f);
  polytube* p = ifc_->tube(0);
  p->geometry.points[3] = vector3d(9, 9, 9);
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(p->geometry.points[1].x, 2.0f);
  EXPECT_FLOAT_EQ(p->geometry.points[2].x, 0.0f);
  EXPECT_FLOAT_EQ(p->geometry.points[3].z, 9.0f);
  // A longer chain than the tube has points stops at the points.
  const uint32_t c = member(vector3d(3, 0, 0));
  tentacle(1, {a, b, c}, 100.0f);
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(ifc_->tube(1)->geometry.points[0].x, 1.0f);
  EXPECT_EQ(ifc_->tube(1)->point_count(), 1u);
}

TEST_F(TentacleInterface, EffectStartsWhileOutAndStopsAtZero) {
  tentacle(2, {}, 100.0f);
  ifc_->set_effect(0, string_hash("tentacle_drip"));
  ifc_->frame_advance(0.01f);
  ASSERT_EQ(effects_log::started, std::vector<uint32_t>{string_hash("tentacle_drip").value});
  const uint32_t id = ifc_->effect_ids[0];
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
  EXPECT_FLOAT_EQ(ifc_->infos[0].current_pct, 0.0f);
  EXPECT_EQ(effects_log::stopped.size(), 2u);
  EXPECT_EQ(ifc_->effect_ids[0], 0u);
  EXPECT_FALSE(ifc_->tube(0)->is_visible_now());
}

TEST_F(TentacleInterface, KeptRangeAndRetractHoldTentaclesIn) {
  tentacle(2, {}, 100.0f);
  tentacle(2, {}, 100.0f);
  ifc_->set_kept_range(1, 1);
  ifc_->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].current_pct, 0.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[1].current_pct, 100.0f);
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
  EXPECT_FLOAT_EQ(ifc_->infos[1].current_pct, 70.0f);
  EXPECT_EQ(ifc_->retract, 1);
  ifc_->set_owner(owner_.get());
  ifc_->frame_advance(0.0f);
  EXPECT_EQ(ifc_->retract, 0);
}

// The animation state: a parameter missing from the state sends its tentacle
// back to its default; a rising parameter sets the start, a falling one
// blends the target towards it.
TEST_F(TentacleInterface, AnimationStateGatesAndBlends) {
  tentacle(2, {}, 20.0f);
  tentacle(2, {}, 40.0f);
  anim_state::has_state = true;
  ifc_->infos[0].target_pct = 90.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(ifc_->infos[0].target_pct, 20.0f);

  const uint32_t first = string_hash("TENTACLE_1").value;
  anim_state::params[first] = {0.5f, 70.0f};
  ifc_->infos[0].target_pct = 90.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(ifc_->infos[0].target_pct, 90.0f);
  ifc_->blend_by_state(0.01f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].start_pct, 70.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].last_param, 0.5f);
  // Falling from 0.5 to 0.25: target + (start - target) × (0.5 - 0.25) / 0.5.
  anim_state::params[first] = {0.25f, 0.0f};
  ifc_->blend_by_state(0.01f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].target_pct, 80.0f);

  // A cut scene leaves the state alone.
  tentacle_interface_services hooks = tentacle_interface_hooks();
  hooks.cut_scene_playing = [] { return true; };
  scoped_install<tentacle_interface_services> cut(tentacle_interface_hooks, hooks);
  ifc_->infos[1].target_pct = 5.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(ifc_->infos[1].target_pct, 5.0f);
}

// The seventeenth tentacle and beyond ignore the parameters.
TEST_F(TentacleInterface, OnlySixteenTentaclesFollowTheState) {
  for (int i = 0; i < 17; ++i) tentacle(2, {}, 10.0f);
  anim_state::has_state = true;
  for (tentacle_interface::tentacle_info& info : ifc_->infos) info.target_pct = 77.0f;
  ifc_->gate_by_state();
  EXPECT_FLOAT_EQ(ifc_->infos[15].target_pct, 10.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[16].target_pct, 77.0f);
}

TEST_F(TentacleInterface, SettersIgnoreIndicesWithoutATentacle) {
  tentacle(2, {}, 10.0f);
  ifc_->set_default_pct(5, 99.0f);
  ifc_->set_end_target(5, 1234);
  ifc_->set_effect(5, string_hash("x"));
  ifc_->update_tentacle(5, true);
  ifc_->set_end_target(0, 1234);
  EXPECT_EQ(ifc_->end_targets[0], 1234u);
  ifc_->set_default_pct(0, 60.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].target_pct, 60.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].start_pct, 60.0f);
  // A tentacle whose polytube is gone does nothing.
  tubes_.clear();
  ifc_->frame_advance(0.01f);
  EXPECT_EQ(ifc_->tube(0), nullptr);
}

}  // namespace

namespace {

class TentacleInterfaceEvents : public TentacleInterface {};

// An animation event's write: target and start, the last value cleared, the
// changed mark; a record past the last, or an entity without tentacles,
// writes nothing.
TEST_F(TentacleInterfaceEvents, EventWritesARecord) {
  tentacle(2, {}, 10.0f);
  tentacle(2, {}, 10.0f);
  ifc_->set_kept_range(1, 1);
  uint32_t first = 0, count = 0;
  ASSERT_TRUE(tentacle_interface_span(owner_.get(), &first, &count));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(count, 2u);
  ifc_->infos[1].last_param = 3.0f;
  tentacle_interface_write(owner_.get(), 1, 64.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[1].target_pct, 64.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[1].start_pct, 64.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[1].last_param, 0.0f);
  EXPECT_EQ(ifc_->infos[1].changed, 1);
  tentacle_interface_write(owner_.get(), 2, 64.0f);
  entity plain(string_hash("plain"), 0u);
  EXPECT_FALSE(tentacle_interface_span(&plain, &first, &count));
  tentacle_interface_write(&plain, 0, 1.0f);
}

}  // namespace
