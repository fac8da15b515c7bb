/*
 * Runs the meters, their manager, the black quell behaviour and the quell reflexes through their
 * limits. The first test drives one meter through its base class and compares the clamped result.
 * The edge-case table shares one fixture among its rows: each row sets the state it needs, acts
 * and checks, and the loop at the end puts the shared state back before the next row. Rows that
 * look meters up by type must register them first, and they register addresses of locals, so the
 * manager has to be emptied before a later row uses it.
 */
#include "hero/progression/game_meter_base.h"

#include <gtest/gtest.h>

#include <functional>

#include "hero/progression/meters_test_support.h"

namespace {

using meters_test::set_range;

// The minimum is 2 and not 0, so a value held at zero instead of at the meter's own minimum would
// fail here.
TEST(GameMeter, ValueChangesAreClamped) {
  const struct {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers. They take the base
    // class by reference, so the calls go through the virtual methods.
    void (*op)(game_meter_base&, float);
    float start, amount, expected;
  } cases[] = {
      {"set inside", [](game_meter_base& m, float v) { m.set_value(v); }, 5, 7, 7},
      {"set above", [](game_meter_base& m, float v) { m.set_value(v); }, 5, 12, 10},
      {"set below", [](game_meter_base& m, float v) { m.set_value(v); }, 5, -3, 2},
      {"add", [](game_meter_base& m, float d) { m.add(d); }, 5, 3, 8},
      {"add past the maximum", [](game_meter_base& m, float d) { m.add(d); }, 5, 30, 10},
      {"add a negative amount", [](game_meter_base& m, float d) { m.add(d); }, 5, -30, 2},
      {"subtract", [](game_meter_base& m, float d) { m.subtract(d); }, 5, 1, 4},
      {"subtract past the minimum", [](game_meter_base& m, float d) { m.subtract(d); }, 5, 9, 2},
      {"subtract a negative amount", [](game_meter_base& m, float d) { m.subtract(d); }, 5, -9, 10},
  };
  for (const auto& c : cases) {
    dvx_meter m;
    // The arguments after the meter are the value, the minimum and the maximum. A new meter per
    // row keeps one row's result out of the next.
    set_range(m, c.start, 2, 10);
    c.op(m, c.amount);
    // A negative amount has to respect the opposite limit too: adding -30 to 5 gives -25, held at
    // 2, and subtracting -9 gives 14, held at 10.
    EXPECT_FLOAT_EQ(m.value, c.expected) << c.what;
  }
}

using MeterEdges = meters_test::meters_fixture;

// The meters' edge cases, one row each: the row sets its meters up, acts
// and checks.
TEST_F(MeterEdges, EachEdgeCase) {
  struct edge_case {
    const char* what;
    // A failed ASSERT inside a row returns from that row's lambda only, so the loop still runs the
    // rows after it.
    std::function<void(MeterEdges&)> run;
  };
  const edge_case cases[] = {
      {"a maximum below the minimum swaps the limits and clamps the value",
       [](MeterEdges&) {
         dvx_meter m;
         set_range(m, 5, 2, 10);
         // 1 is below the minimum of 2, so 1 becomes the minimum and 2 the maximum; the value of 5
         // is then held at 2.
         m.set_max(1);
         EXPECT_FLOAT_EQ(m.max_value, 2);
         EXPECT_FLOAT_EQ(m.min_value, 1);
         EXPECT_FLOAT_EQ(m.value, 2);
         set_range(m, 5, 2, 10);
         // 4 is still above the minimum, so nothing swaps and only the value comes down, from 5 to
         // 4.
         m.set_max(4);
         EXPECT_FLOAT_EQ(m.max_value, 4);
         EXPECT_FLOAT_EQ(m.min_value, 2);
         EXPECT_FLOAT_EQ(m.value, 4);
       }},
      {"experience past the maximum overflows; once full, every gain does",
       [](MeterEdges&) {
         unified_xp_meter m;
         set_range(m, 90, 0, 100);
         // There is room for 10 between 90 and 100, so the other 15 of the 25 go to the overflow.
         m.add(25);
         EXPECT_FLOAT_EQ(m.value, 100);
         EXPECT_FLOAT_EQ(m.overflow, 15);
         m.add(5);
         EXPECT_FLOAT_EQ(m.value, 100);
         EXPECT_FLOAT_EQ(m.overflow, 20);
         // Lowering the value makes room again but leaves the overflow alone: the next 10 are
         // counted from 40, and the 20 already set aside are not drawn on.
         m.set_value(40);
         m.add(10);
         EXPECT_FLOAT_EQ(m.value, 50);
         EXPECT_FLOAT_EQ(m.overflow, 20);
       }},
      {"a dual experience gain adds half of it to the unified meter",
       [](MeterEdges& f) {
         unified_xp_meter unified;
         set_range(unified, 0, 0, 100);
         dual_xp_meter red;
         red.meter_type = meter_type_red_xp;
         set_range(red, 0, 0, 100);
         // Both meters are registered before the gain, because the red one reaches the unified one
         // by its type and not through a pointer of its own.
         f.register_meters({&unified, &red});
         red.add(10);
         EXPECT_FLOAT_EQ(red.value, 10);
         EXPECT_FLOAT_EQ(unified.value, 5);
       }},
      {"a dual meter without a unified one keeps its gain to itself",
       [](MeterEdges&) {
         // Nothing is registered in this row, and the loop has emptied the manager, so there is no
         // unified meter to find.
         dual_xp_meter black;
         black.meter_type = meter_type_black_xp;
         set_range(black, 0, 0, 100);
         black.add(10);
         EXPECT_FLOAT_EQ(black.value, 10);
       }},
      {"a dual meter typed as the unified one does not feed itself",
       [](MeterEdges& f) {
         dual_xp_meter odd;
         // A search for the unified type now finds this very meter. Were its half share fed back,
         // the value would end above 10.
         odd.meter_type = meter_type_unified_xp;
         set_range(odd, 0, 0, 100);
         f.register_meters({&odd});
         odd.add(10);
         EXPECT_FLOAT_EQ(odd.value, 10);
       }},
      {"no range: fraction 0, not full, empty",
       [](MeterEdges& f) {
         quell_meter m;
         // Value, minimum and maximum are all 3, so the fraction would divide by zero if the empty
         // range were not caught first.
         set_range(m, 3, 3, 3);
         f.register_meters({&m});
         EXPECT_FLOAT_EQ(f.manager.get_meter_fraction(meter_type_quell), 0);
         EXPECT_FALSE(f.manager.is_meter_full(meter_type_quell));
         EXPECT_TRUE(f.manager.is_meter_empty(meter_type_quell));
       }},
      {"a type without a meter answers the defaults and changes nothing",
       [](MeterEdges& f) {
         f.manager.add_to_meter(meter_type_health, 5);
         f.manager.set_meter_max(meter_type_health, 5);
         EXPECT_EQ(f.manager.find_meter(meter_type_health), nullptr);
         EXPECT_FLOAT_EQ(f.manager.get_meter_value(meter_type_health), 0);
         EXPECT_FALSE(f.manager.is_meter_full(meter_type_health));
         EXPECT_TRUE(f.manager.is_meter_empty(meter_type_health));
       }},
      {"the black quell meter gains nothing while the reflexes run",
       [](MeterEdges& f) {
         quell_meter m;
         set_range(m, 10, 0, 100);
         black_quell_meter_behavior b;
         // Without a drain, any change in the value comes from the hit alone.
         b.drain_rate = 0;
         b.fill_factor = 2;
         m.owner = f.owner;
         b.attach(&m);
         f.damage->flags |= damage_interface::flag_damaged_this_frame;
         f.damage->last_damage.damage = 7;
         f.player->reflexes_on = true;
         b.update(0.5f);
         EXPECT_FLOAT_EQ(m.value, 10);
         f.player->reflexes_on = false;
         // The gain is 7 times 2, so 10 becomes 24. The length of the frame does not scale it: the
         // next row gets the same 14 from a frame of 0.1.
         b.update(0.5f);
         EXPECT_FLOAT_EQ(m.value, 24) << "the hit's damage times the fill factor";
       }},
      {"a black quell hit fills on the frame it lands and again on the next",
       [](MeterEdges& f) {
         quell_meter m;
         set_range(m, 10, 0, 100);
         black_quell_meter_behavior b;
         b.drain_rate = 0;
         b.fill_factor = 2;
         m.owner = f.owner;
         b.attach(&m);
         f.damage->last_damage.damage = 7;
         f.damage->flags |= damage_interface::flag_damaged_this_frame;
         b.update(0.1f);
         EXPECT_FLOAT_EQ(m.value, 24);
         f.damage->flags &= ~damage_interface::flag_damaged_this_frame;
         f.damage->flags |= damage_interface::flag_damaged_last_frame;
         b.update(0.1f);
         EXPECT_FLOAT_EQ(m.value, 38) << "the same hit, seen as last frame's";
         f.damage->flags &= ~damage_interface::flag_damaged_last_frame;
         b.update(0.1f);
         EXPECT_FLOAT_EQ(m.value, 38);
       }},
      {"the black quell meter gains nothing once the hero has no hit points",
       [](MeterEdges& f) {
         quell_meter m;
         set_range(m, 10, 0, 100);
         black_quell_meter_behavior b;
         b.fill_factor = 2;
         m.owner = f.owner;
         b.attach(&m);
         // Last frame's flag is enough for a gain in the row above, so here only the missing hit
         // points can hold it back.
         f.damage->flags |= damage_interface::flag_damaged_last_frame;
         f.damage->last_damage.damage = 7;
         f.damage->hit_points.current = 0;
         b.update(0.5f);
         EXPECT_FLOAT_EQ(m.value, 10);
       }},
      {"ending the reflexes leaves a record locked on unless forced",
       [](MeterEdges& f) {
         quell_reflexes& r = f.reflexes();
         r.active = 1;
         r.lock = reflexes_lock_on;
         // The refused call must leave the clock alone as well, hence the check that no scale was
         // recorded.
         quell_reflexes_end(r, false);
         EXPECT_EQ(r.active, 1);
         EXPECT_TRUE(f.clock_scales.empty());
         quell_reflexes_end(r, true);
         EXPECT_EQ(r.active, 0);
         ASSERT_EQ(f.clock_scales.size(), 1u);
         EXPECT_FLOAT_EQ(f.clock_scales[0], 1.0f);
         EXPECT_FLOAT_EQ(f.time->base_scale, 1.0f);
         EXPECT_EQ(f.time->time_mode, 2);
       }},
  };
  for (const edge_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Registered meters from the previous row are gone by now, so their addresses are dropped
    // before anything can look them up.
    manager.clear_meters();
    file.meters.clear();
    reflexes() = quell_reflexes{};
    // The fresh record assigned above has lost its owner, so it is set again.
    reflexes().owner = player;
    clock_scales.clear();
    damage->flags = 0;
    damage->hit_points.current = 100;
    player->reflexes_on = false;
    c.run(*this);
  }
}

// The health meter hands its initial value to its owner's hit points.
TEST_F(MeterEdges, AnOwnedHealthMeterSetsTheHitPoints) {
  health_meter m;
  set_range(m, 0, 0, 500);
  // The value starts at 0 and the maximum is 500, so a 300 found afterwards can only be the
  // initial value.
  m.initial_value = 300;
  register_meters({&m});
  // The manager hands the owner on to its meters, so the meter has to be registered before this
  // call.
  manager.set_owner(owner);
  EXPECT_FLOAT_EQ(m.value, 300);
  EXPECT_EQ(damage->hit_points.maximum, 300);
  EXPECT_EQ(damage->hit_points.current, 300);
  EXPECT_EQ(m.owner, owner);
  manager.set_owner(nullptr);
  EXPECT_EQ(m.owner, nullptr);
  EXPECT_EQ(damage->hit_points.current, 300) << "letting go changes nothing";
}

}  // namespace
