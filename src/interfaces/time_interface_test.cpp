#include "interfaces/time_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/interfaces/interface_writer.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_frames.h"
#include "render/city/world_clock.h"

namespace {

// The writer's schema is the class's layout.
static_assert(time_interface_layout::size == sizeof(time_interface));
static_assert(time_interface_layout::dilation == offsetof(time_interface, dilation));
static_assert(time_interface_layout::base_scale == offsetof(time_interface, base_scale));
static_assert(time_interface_layout::effect_scale == offsetof(time_interface, effect_scale));
static_assert(time_interface_layout::effect_target == offsetof(time_interface, effect_target));
static_assert(time_interface_layout::hold_timer == offsetof(time_interface, hold_timer));
static_assert(time_interface_layout::delay_timer == offsetof(time_interface, delay_timer));
static_assert(time_interface_layout::ramp_in_timer == offsetof(time_interface, ramp_in_timer));
static_assert(time_interface_layout::ramp_in_time == offsetof(time_interface, ramp_in_time));
static_assert(time_interface_layout::ramp_out_time == offsetof(time_interface, ramp_out_time));
static_assert(time_interface_layout::ramp_out_timer == offsetof(time_interface, ramp_out_timer));
static_assert(time_interface_layout::time_mode == offsetof(time_interface, time_mode));
static_assert(time_interface_layout::effect_phase == offsetof(time_interface, effect_phase));
static_assert(time_interface_layout::ignore_last_world_factor == offsetof(time_interface, ignore_last_world_factor));

TEST(TimeInterface, JoinsTheListAndLeavesItInOrder) {
  ASSERT_EQ(time_interface_list(), nullptr);
  auto a = std::make_unique<time_interface>();
  auto b = std::make_unique<time_interface>();
  auto c = std::make_unique<time_interface>();
  ASSERT_NE(time_interface_list(), nullptr);
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{a.get(), b.get(), c.get()}));

  b->leave_global_list();
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{a.get(), c.get()}));
  // Leaving twice finds nothing the second time.
  b->leave_global_list();
  EXPECT_EQ(time_interface_list()->size(), 2u);

  a.reset();
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{c.get()}));
  // The last to leave frees the list; the next to join makes a new one.
  c.reset();
  EXPECT_EQ(time_interface_list(), nullptr);
  b->leave_global_list();  // no list: nothing
  EXPECT_EQ(time_interface_list(), nullptr);
  auto d = std::make_unique<time_interface>();
  ASSERT_NE(time_interface_list(), nullptr);
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{d.get()}));
  d.reset();
  b.reset();
  EXPECT_EQ(time_interface_list(), nullptr);
}

// A world clock the tests set, installed as the world's.
class TimeWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    game_state_record s = g_game_state;
    s.clock = nullptr;
    state_.emplace(s);
  }
  void TearDown() override { state_.reset(); }
  void use_clock() { g_game_state.clock = &clock; }
  world_clock clock;
  std::optional<scoped_game_state> state_;
};

TEST_F(TimeWorld, ModesCombineDilationWorldAndBaseScale) {
  use_clock();
  clock.dilation = 0.5f;  // the global dilation
  clock.factor_c = 0.8f;
  clock.owner_scale = 0.5f;  // the fifth factor
  time_interface t;
  // A default interface runs as an entity without one.
  EXPECT_FLOAT_EQ(t.get_frame_delta(), clock.global_time_scale());
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 0.2f);
  t.dilation = 0.5f;
  t.base_scale = 2.0f;
  struct row {
    int32_t mode;
    uint8_t ignore_last;
    float expected;
  };
  const row rows[] = {
      {0, 0, 0.2f * 2.0f}, {1, 0, 0.5f * 2.0f}, {2, 0, 0.5f * 0.2f * 2.0f},
      {0, 1, 0.4f * 2.0f}, {2, 1, 0.5f * 0.4f * 2.0f}, {3, 0, 2.0f}, {-1, 1, 2.0f},
  };
  for (const row& r : rows) {
    t.time_mode = r.mode;
    t.ignore_last_world_factor = r.ignore_last;
    EXPECT_FLOAT_EQ(t.get_frame_delta(), r.expected) << r.mode << " " << int(r.ignore_last);
  }
  // The weapon's form leaves the fifth factor out whatever the flag says.
  t.time_mode = 2;
  t.ignore_last_world_factor = 0;
  EXPECT_FLOAT_EQ(t.get_frame_delta_weapon(), 0.5f * 0.4f * 2.0f);
}

// Only the world's product is floored at 0.01; the entity's own dilation
// may take it lower, and a negative one stored through the named value
// gives 0, never a step backwards.
TEST_F(TimeWorld, TheWorldProductIsFlooredTheResultOnlyAtZero) {
  use_clock();
  clock.dilation = 0.001f;
  time_interface t;
  t.time_mode = 0;
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 0.01f);
  t.ignore_last_world_factor = 1;
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 0.01f);
  t.time_mode = 1;
  t.dilation = 0.001f;
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 0.001f);
  ASSERT_TRUE(t.set_num(string_hash("TIME_DILATION"), -2.0f, 0));
  EXPECT_EQ(t.dilation, -2.0f);  // stored as given
  EXPECT_EQ(t.get_frame_delta(), 0.0f);
  t.time_mode = 2;
  EXPECT_EQ(t.get_frame_delta(), 0.0f);
}

TEST_F(TimeWorld, NamedValues) {
  time_interface t;
  float out = 7.0f;
  EXPECT_TRUE(t.get_num(string_hash("TIME_MODE"), out, 0));
  EXPECT_EQ(out, 2.0f);
  EXPECT_TRUE(t.set_num(string_hash("TIME_MODE"), 1.9f, 0));
  EXPECT_EQ(t.time_mode, 1);
  EXPECT_TRUE(t.set_num(string_hash("TIME_DILATION"), 0.25f, 0));
  EXPECT_TRUE(t.get_num(string_hash("TIME_DILATION"), out, 0));
  EXPECT_EQ(out, 0.25f);
  out = 7.0f;
  EXPECT_FALSE(t.get_num(string_hash("TIME_SCALE"), out, 0));
  EXPECT_FALSE(t.set_num(string_hash("TIME_SCALE"), 1.0f, 0));
  EXPECT_EQ(out, 7.0f);
  EXPECT_EQ(t.get_type_id(), 10u);
  EXPECT_STREQ(t.get_name(), "entity");
  EXPECT_EQ(t.get_owner_level(), 2u);
}

// The hit slow-down: 0.2 for 0.2 s of the interface's steps, then 1.0.
TEST_F(TimeWorld, AHoldOnlyEffectLastsItsHoldTime) {
  time_interface t;
  t.start_effect(0.2f, 0.2f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(t.effect_phase, time_interface::phase_hold);
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 0.2f);
  t.frame_advance(0.05f);
  t.frame_advance(0.05f);
  t.frame_advance(0.05f);
  EXPECT_FLOAT_EQ(t.effect_scale, 0.2f);
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 0.2f);
  t.frame_advance(0.06f);
  EXPECT_EQ(t.effect_phase, time_interface::phase_none);
  EXPECT_EQ(t.effect_scale, 1.0f);
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 1.0f);
}

TEST_F(TimeWorld, ATargetNextToOneStartsNothing) {
  time_interface t;
  t.start_effect(1.00005f, 1.0f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(t.effect_phase, time_interface::phase_none);
  EXPECT_EQ(t.effect_target, 1.0f);
  EXPECT_EQ(t.delay_timer, 0.0f);
}

// Delay and ramp-in, then a step longer than both: it finishes them and
// carries the rest into the hold; the ramps interpolate linearly.
TEST_F(TimeWorld, PhasesRunInOrderAndALongStepCarriesOn) {
  time_interface t;
  t.dilation = 0.00001f;
  t.start_effect(0.5f, 1.0f, 0.2f, 0.4f, 0.4f);
  EXPECT_EQ(t.dilation, 0.0001f);  // raised for the effect
  EXPECT_EQ(t.effect_phase, time_interface::phase_delay);
  EXPECT_EQ(t.get_frame_delta() / t.dilation, 1.0f);  // the delay runs at full speed
  t.frame_advance(0.1f);
  EXPECT_EQ(t.effect_phase, time_interface::phase_delay);
  EXPECT_FLOAT_EQ(t.delay_timer, 0.1f);
  t.frame_advance(0.2f);  // 0.1 finishes the delay, 0.1 of the ramp-in
  EXPECT_EQ(t.effect_phase, time_interface::phase_ramp_in);
  EXPECT_FLOAT_EQ(t.effect_scale, 1.0f + 0.25f * (0.5f - 1.0f));

  time_interface u;
  u.start_effect(0.5f, 1.0f, 0.2f, 0.4f, 0.4f);
  u.frame_advance(0.8f);  // delay 0.2 + ramp-in 0.4, 0.2 into the hold
  EXPECT_EQ(u.effect_phase, time_interface::phase_hold);
  EXPECT_FLOAT_EQ(u.effect_scale, 0.5f);
  EXPECT_FLOAT_EQ(u.hold_timer, 0.8f);
  u.frame_advance(0.9f);  // the hold's 0.8, then 0.1 of the ramp-out
  EXPECT_EQ(u.effect_phase, time_interface::phase_ramp_out);
  EXPECT_FLOAT_EQ(u.effect_scale, 0.5f + 0.25f * 0.5f);
  u.frame_advance(1.0f);
  EXPECT_EQ(u.effect_phase, time_interface::phase_none);
  EXPECT_EQ(u.effect_scale, 1.0f);
}

// A negative delay starts the ramp-in early by the overshoot.
TEST_F(TimeWorld, ANegativeDelayAdvancesIntoTheRampIn) {
  time_interface t;
  t.start_effect(0.0f, 1.0f, -0.1f, 0.4f, 0.0f);
  EXPECT_EQ(t.delay_timer, 0.0f);
  EXPECT_EQ(t.effect_phase, time_interface::phase_ramp_in);
  EXPECT_FLOAT_EQ(t.ramp_in_timer, 0.3f);
  EXPECT_FLOAT_EQ(t.effect_scale, 0.75f);
}

TEST_F(TimeWorld, BaseScaleHasAFloor) {
  time_interface t;
  t.set_base_scale(0.0f);
  EXPECT_EQ(t.base_scale, 0.0001f);
  t.set_base_scale(3.0f);
  EXPECT_EQ(t.base_scale, 3.0f);
}

// A dilation record starts its slow-down; a scale of 1 (or within 0.0001 of
// it) ends the one running, ramps and all, rather than starting another.
TEST_F(TimeWorld, ADilationRecordStartsOrEndsTheSlowDown) {
  time_interface t;
  t.set_dilation({0.15f, 0.25f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(t.effect_phase, time_interface::phase_hold);
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 0.15f);
  EXPECT_FLOAT_EQ(t.hold_timer, 0.25f);
  t.set_dilation({1.00009f, 0.25f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(t.effect_phase, time_interface::phase_none);
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 1.0f);

  t.set_dilation({0.5f, 1.0f, 0.2f, 0.4f, 0.3f});  // the further floats: delay, ramp-in, ramp-out
  EXPECT_EQ(t.effect_phase, time_interface::phase_delay);
  EXPECT_FLOAT_EQ(t.delay_timer, 0.2f);
  EXPECT_FLOAT_EQ(t.ramp_in_time, 0.4f);
  EXPECT_FLOAT_EQ(t.ramp_out_time, 0.3f);
  t.set_dilation({1.0f, -1.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(t.effect_phase, time_interface::phase_none);
  t.frame_advance(0.5f);
  EXPECT_FLOAT_EQ(t.get_frame_delta(), 1.0f);
}

class TimeEntities : public entity_test::world_fixture {};

// The world frame's pass advances every registered interface; the frame
// delta an entity's steps use is its interface's, else the world's.
TEST_F(TimeEntities, TheFramePassAndTheEntityFactor) {
  entity a, b;
  time_interface* ta = create_time_interface_on_demand(&a);
  ASSERT_NE(ta, nullptr);
  EXPECT_EQ(create_time_interface_on_demand(&a), ta);
  EXPECT_EQ(ta->get_owner(), &a);
  EXPECT_EQ(ta->constructed, 1);
  ta->time_mode = 1;
  ta->dilation = 0.5f;
  EXPECT_EQ(entity_time_frame_delta(&a), 0.5f);
  EXPECT_EQ(time_interface_get_frame_delta(entity_get_interface(&a, interface_type_time)), 0.5f);
  EXPECT_EQ(entity_time_frame_delta(&b), 1.0f);

  ta->start_effect(0.2f, 0.1f, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(entity_time_frame_delta(&a), 0.1f);
  time_interfaces_frame_advance(0.2f);
  EXPECT_EQ(ta->effect_phase, time_interface::phase_none);
  EXPECT_EQ(entity_time_frame_delta(&a), 0.5f);
}

// Codes -3 and -4 start the hit slow-down on a victim (made its interface);
// other codes leave it alone.
TEST_F(TimeEntities, HitTimeEffects) {
  entity victim;
  apply_hit_time_effect(&victim, 5, -3);  // on the ground: the first code
  EXPECT_FALSE(interface_table_has(&victim, interface_type_time));
  apply_hit_time_effect(&victim, -3, 0);
  time_interface* t = static_cast<time_interface*>(entity_get_interface(&victim, interface_type_time));
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->effect_target, 0.2f);
  EXPECT_FLOAT_EQ(t->hold_timer, 0.2f);
  apply_hit_time_effect(&victim, -4, 0);
  EXPECT_FLOAT_EQ(t->hold_timer, 0.3f);
  apply_hit_time_effect(nullptr, -3, -3);
}

// An entity image carrying a time interface: loaded in place, stale fields
// back to their defaults, registered, owned by the entity.
TEST_F(TimeEntities, ALoadedInterfaceStartsFromTheDefaults) {
  bind_interface_mash_classes();
  time_interface_desc d;
  d.dilation = 0.25f;
  d.time_mode = 0;
  d.effect_phase = 3;
  entity_image_contents c;
  c.id = 0x7101;
  c.interface_table = true;
  c.interfaces = {time_interface_schema(d).table_entry()};
  fixture_buffer image(entity_image_write(c));
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  auto* t = static_cast<time_interface*>(entity_get_interface(e, interface_type_time));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->constructed, 0);
  EXPECT_EQ(t->owner, e);
  EXPECT_EQ(t->dilation, 1.0f);
  EXPECT_EQ(t->time_mode, 2);
  EXPECT_EQ(t->effect_phase, 0);
  ASSERT_NE(time_interface_list(), nullptr);
  EXPECT_EQ(std::count(time_interface_list()->begin(), time_interface_list()->end(), t), 1);
  e->release_members();
  EXPECT_EQ(time_interface_list(), nullptr);
}

}  // namespace
