/*
 * Runs the links between the hero, the carry prompt and the camera on one side and the UI root's
 * tracker table on the other. The fixtures install the interface and hero HUD answers; a
 * root_scope supplies the table, and dropping it takes the answers back to those of no tracker.
 * One fixture asks the services directly about a prop, while the lock-on fixture drives the hero's
 * update_current_target frame by frame and reads the result from the table, the target list and
 * the health rings. The installs and lists are global, so the teardowns undo them.
 */
#include "ui/trackers/entity_tracker_links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/traffic/evil_car_list.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/game_axis.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_test_support.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/base/interfaces_ui.h"
#include "ui/hud/hero_hud_link.h"
#include "ui/root/ui_game_links.h"
#include "ui/hud/hud_test_support.h"
#include "ui/hud/meters/health_ring.h"
#include "ui/interfaces_ui_link.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/trackers/entity_tracker.h"
#include "world/zombies/zombie_crowd.h"

namespace {

class EntityTrackerLinks : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    interfaces_ui_install();
    install_hero_hud_services();
    prop = std::make_unique<entity>(string_hash("link_prop"), 0u);
  }
  // The root goes first, while the services and the prop are still there, so trackers do not
  // outlive the entity they name; the base fixture's parts come down last.
  void TearDown() override {
    root.reset();
    combat_target_list::instance().clear();
    remove_hero_hud_services();
    interfaces_ui_reset();
    prop.reset();
    hud_fixture::TearDown();
  }
  std::unique_ptr<entity> prop;
  std::unique_ptr<ui_root_test::root_scope> root;
};

TEST_F(EntityTrackerLinks, without_a_ui_root_nothing_has_a_tracker) {
  EXPECT_EQ(ui_entity_trackers(), nullptr);
  EXPECT_EQ(hero_hud().get_or_create_tracker(prop->handle, tracker_kind_by_relation), nullptr);
  EXPECT_EQ(hero_hud().find_tracker(prop->handle), nullptr);
  EXPECT_FALSE(interfaces_ui().tracker_allows_prompt(prop.get()));
  entity_tracker_set_mini_map_active(prop.get(), false);
}

TEST_F(EntityTrackerLinks, the_hero_and_the_carry_prompt_see_the_root_table_and_a_removed_tracker_is_forgotten) {
  root = std::make_unique<ui_root_test::root_scope>();
  ASSERT_NE(ui_entity_trackers(), nullptr);
  prop->set_abs_position(vector3d(3.0f, 4.0f, 5.0f));
  entity_tracker* t = hero_hud().get_or_create_tracker(prop->handle, tracker_kind_by_relation);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(hero_hud().get_or_create_tracker(prop->handle, tracker_kind_by_relation), t) << "made once";
  EXPECT_EQ(hero_hud().find_tracker(prop->handle), t);
  EXPECT_EQ(hero_hud().tracker_entity(t), prop->handle);
  // The prop stands at y 4 and the offset adds 1, which gives the 5 read back below.
  t->set_icon_offset(vector3d(0.0f, 1.0f, 0.0f));
  vector3d at;
  ASSERT_TRUE(hero_hud().tracker_position(t, &at));
  EXPECT_EQ(at.y, 5.0f) << "the entity's position plus the icon offset";
  EXPECT_TRUE(interfaces_ui().tracker_allows_prompt(prop.get()));
  entity_tracker_set_mini_map_active(prop.get(), false);
  EXPECT_EQ(t->marker->shown_on_mini_map, 0);

  entity_tracker_table* table = ui_entity_trackers();
  // From here t points at a tracker that has gone. The services may still be handed it, since they
  // look for the pointer in the table, but nothing here may read through it any more.
  table->remove_tracker(table->find_by_entity(prop->handle));
  EXPECT_EQ(hero_hud().tracker_entity(t), 0u) << "a pointer the table no longer holds answers nothing";
  EXPECT_FALSE(hero_hud().tracker_position(t, &at));
  EXPECT_FALSE(hero_hud().is_valid_tracker_target(t));
  EXPECT_FALSE(interfaces_ui().tracker_allows_prompt(prop.get()));
}

// A tracker that goes takes its entity's target icon with it, and only
// that one.
TEST_F(EntityTrackerLinks, a_removed_tracker_takes_its_entitys_target_icon_with_it) {
  root = std::make_unique<ui_root_test::root_scope>();
  entity_tracker_table* table = ui_entity_trackers();
  ASSERT_NE(table, nullptr);
  UIFrontEnd* ui = fe_ui_root();
  ASSERT_NE(ui, nullptr);
  entity other(string_hash("link_other"), 0u);
  bool made = false;
  table->create_tracker(prop->handle, &made);
  ASSERT_TRUE(made);
  // Icons are kept per entity handle, with -1 as the answer for none. The second entity has an
  // icon but no tracker, so its 2 shows that the removal clears one entry and not the whole set.
  ui->SetTargetIcon(prop->handle, 5);
  ui->SetTargetIcon(other.handle, 2);
  table->remove_tracker(table->find_by_entity(prop->handle));
  EXPECT_EQ(ui->GetTargetIcon(prop->handle), -1);
  EXPECT_EQ(ui->GetTargetIcon(other.handle), 2);
}

// The hero's lock-on through the real trackers: the kit hero at the origin
// with the camera looking down +z, the target kit's three hostiles ahead
// (one straight ahead at 10, one either side at 12), the camera's list
// registering them, and the UI root's tracker table.
class TrackerLockOn : public combat_target_test::scene {
 protected:
  void SetUp() override {
    scene::SetUp();
    // A failed ASSERT in the scene's SetUp returns only from that function, so without this test
    // the lines below could run with no hero for pi() to reach.
    if (HasFatalFailure()) return;
    root = std::make_unique<ui_root_test::root_scope>();
    interfaces_ui_install();
    install_hero_hud_services();
    pi().zlock_control = 1;
    saved_stick = pi().axis_controls[1];
    // The test's own stick takes the place of control 1, so a row can set its deflection directly.
    // The old pointer is kept because the stick is a member of the fixture and the player's
    // interface must not go on pointing at it.
    pi().axis_controls[1] = &stick;
    stick.magnitude = 0.0f;
    combat_target_list::instance().frame_update(1.0f / 60.0f);
  }
  void TearDown() override {
    // TearDown runs even after SetUp gave up early, hence the null checks. The stick has to go
    // back while the scene's hero still exists.
    if (hero != nullptr && hero->player != nullptr) pi().axis_controls[1] = saved_stick;
    // Done here and not in the test that makes a manager, so that a failed ASSERT there still
    // frees it; deleting a null pointer does nothing.
    delete g_input_mgr;
    g_input_mgr = nullptr;
    remove_hero_hud_services();
    interfaces_ui_reset();
    root.reset();
    scene::TearDown();
  }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  // One frame of the lock-on with the focus command down or up.
  void focus_frame(bool down) {
    game_control& c = pi().logical_controls[player_command_focus_target];
    c.flags = static_cast<uint16_t>(down ? game_control::flag_down : 0);
    pi().update_current_target(1.0f / 60.0f);
  }
  void tap_focus() {
    focus_frame(true);
    focus_frame(false);
  }
  // Null when the entity has no tracker: find_by_entity then answers 0, and lookup of 0 is null.
  // It must be called with a UI root in place.
  entity_tracker* table_tracker(entity_handle h) {
    entity_tracker_table* table = ui_entity_trackers();
    return table->lookup(table->find_by_entity(h));
  }

  std::unique_ptr<ui_root_test::root_scope> root;
  player_axis_control stick;
  player_axis_control* saved_stick = nullptr;
};

TEST_F(TrackerLockOn, AFocusTapLocksOnToTheEnemyAheadAndMarksItsNewTracker) {
  ASSERT_EQ(combat_target_list_count(), 3) << "the camera's list engaged the three hostiles";
  EXPECT_EQ(hero_hud().combat_level(), 3);
  ASSERT_EQ(table_tracker(hostile(0)->handle), nullptr) << "no tracker before the pick";

  tap_focus();
  EXPECT_EQ(pi().current_target, hostile(0)->handle) << "the one in the middle of the view";
  entity_tracker* t = table_tracker(hostile(0)->handle);
  ASSERT_NE(t, nullptr) << "the pick gave the target a tracker";
  EXPECT_EQ(t->targeting, 1);
  EXPECT_TRUE(hero_hud().is_valid_tracker_target(t));
  // Three engaged: f = 0.2, so (1 - f) 6 + f 2 seconds.
  EXPECT_FLOAT_EQ(pi().frame_timer, 5.2f);

  // The lock holds while its tracker stays valid; a second tap drops it.
  focus_frame(false);
  EXPECT_EQ(pi().current_target, hostile(0)->handle);
  tap_focus();
  EXPECT_EQ(pi().current_target, 0u);
}

// The rings on the hero's targets as his own interface drives them: the
// time he has held the lock-on is the pulse clock, so the locked-on
// fighter's ring swells at the pick and shrinks as the lock goes on, and the
// second target a move names pulses in step with it.
TEST_F(TrackerLockOn, TheRingsOfTheHerosTargetsPulseWithTheTimeHeHasBeenLockedOn) {
  game_state_record with_hero = g_game_state;
  with_hero.hero = hero->entity;
  scoped_game_state hero_state(with_hero);
  ui_game_services fighting_game = ui_game_links();
  fighting_game.hero_fighting = [] { return true; };
  scoped_install<ui_game_services> fighting(ui_game_links, fighting_game);
  entity ring_a(string_hash("health_ring"), 0u);
  entity ring_b(string_hash("health_ring"), 0u);
  health_ring locked(ring_a.handle, hostile(0)->handle);
  health_ring second(ring_b.handle, hostile(1)->handle);
  ASSERT_NE(hostile(0)->get_ai_core(), nullptr) << "the fighter takes the AI owner's wide pulse";
  // Expected sizes over the pulse clock in seconds. wide repeats every 2 seconds between 3.25 and
  // 2.5: 3.25 at 0 and about 3.14 at 0.25. small repeats every 1.5 seconds between 1.7 and 1.1:
  // 1.7 at 0 and 1.55 at 0.25.
  auto wide = [](float t) { return (std::cos(t * 3.1415927f) + 1.0f) * 0.5f * 0.75f + 2.5f; };
  auto small = [](float t) { return (std::cos(t * 4.1887903f) + 1.0f) * 0.5f * 0.6f + 1.1f; };

  tap_focus();
  ASSERT_EQ(pi().current_target, hostile(0)->handle);
  pi().set_secondary_target(hostile(1)->handle, 0, 0);
  const uint32_t pulses = health_ring_pulse_frames();
  locked.update(50, 0, 100, health_ring_view_now());
  second.update(50, 0, 100, health_ring_view_now());
  EXPECT_FLOAT_EQ(locked.scale, wide(0.0f)) << "widest at the pick";
  EXPECT_FLOAT_EQ(second.scale, small(0.0f));

  // Fifteen frames of 1/60 second hold the lock for 0.25 seconds, which is the clock the view must
  // report.
  for (int i = 0; i < 15; ++i) focus_frame(false);
  ASSERT_EQ(pi().current_target, hostile(0)->handle);
  const health_ring_view v = health_ring_view_now();
  EXPECT_NEAR(v.pulse_clock, 0.25f, 1e-4f);
  EXPECT_EQ(v.second_target, hostile(1)->handle) << "held for a second and a half";
  locked.update(50, 0, 100, v);
  second.update(50, 0, 100, v);
  EXPECT_NEAR(locked.scale, wide(0.25f), 1e-4f);
  EXPECT_NEAR(second.scale, small(0.25f), 1e-4f);
  EXPECT_EQ(health_ring_pulse_frames(), pulses + 4) << "each ring changed its size in both frames";

  // Let go, the second target's ring is plain; the lock's goes on pulsing.
  pi().set_secondary_target(0, 0, 0);
  second.update(50, 0, 100, health_ring_view_now());
  EXPECT_FLOAT_EQ(second.scale, 1.0f);
  EXPECT_EQ(health_ring_pulse_frames(), pulses + 4) << "a plain ring's new size is no pulse";
}

// Each row starts from the target the last one left: 0 to 2 on the right, back to 0, then to 1 on
// the left. A switch therefore moves one enemy over and does not jump to the outermost.
TEST_F(TrackerLockOn, TheSecondStickSwitchesToTheEnemyOnItsSide) {
  tap_focus();
  ASSERT_EQ(pi().current_target, hostile(0)->handle);
  // The camera's right is +x; the stick's x is the screen's.
  struct row {
    const char* name;
    float x, y;
    int hostile;
  };
  const row rows[] = {{"right", 1.0f, 0.0f, 2}, {"left, from there back past the middle", -1.0f, 0.0f, 0},
                      {"left again", -1.0f, 0.0f, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    stick.magnitude = 1.0f;
    stick.stick[0] = r.x;
    stick.stick[1] = r.y;
    // Set to 0 so that a wait left from the previous row's flick cannot hold this one back.
    pi().target_flick_timer = 0.0f;
    pi().update_current_target(1.0f / 60.0f);
    EXPECT_EQ(pi().current_target, hostile(r.hostile)->handle);
    // The stick goes back to the centre for a frame, so the next row is a new flick and not the
    // same one held.
    stick.magnitude = 0.0f;
    pi().update_current_target(1.0f / 60.0f);
  }
  // Hostile 1 got its tracker from the last switch, yet its targeting stays 0, whereas a focus tap
  // leaves 1 on the target it picks.
  EXPECT_EQ(table_tracker(hostile(1)->handle)->targeting, 0) << "only the pick and a new target mark a tracker";
}

TEST_F(TrackerLockOn, NoPickWithoutACandidateAndNoTrackerWithoutTheRoot) {
  for (int i = 0; i < 3; ++i) put(hostile(i), vector3d{0.0f, 0.0f, 300.0f + 10.0f * static_cast<float>(i)});
  combat_target_list::instance().frame_update(1.0f / 60.0f);
  tap_focus();
  EXPECT_EQ(pi().current_target, 0u) << "none within reach";
  EXPECT_EQ(ui_entity_trackers()->count(), 0);

  // Hostile 0 comes back within reach, which leaves the absent root as the reason for the next tap
  // to find nothing.
  put(hostile(0), target_kit_layout::hostile_at[0]);
  combat_target_list::instance().frame_update(1.0f / 60.0f);
  root.reset();
  tap_focus();
  EXPECT_EQ(pi().current_target, 0u) << "a target the HUD cannot track is not locked on to";
}

// A tracker alone does not put a friend on the lock-on list. note_target has to add the record
// even though the tracker exists already, with the kind it was given, and must not make a second
// tracker; handle 0 changes nothing, so the count stays 1.
TEST_F(TrackerLockOn, TheWebcastCounterTargetGetsATrackedRecordOfTheKindGiven) {
  const entity_handle friendly = kit->friendly->handle;
  ASSERT_EQ(combat_target_list_find(friendly), nullptr) << "a friend has no lock-on record of its own";
  bool made = false;
  ui_entity_trackers()->create_tracker(friendly, &made);
  ASSERT_TRUE(made) << "a tracker a script made, without a record";
  hero_hud().note_target(friendly, 1);
  ASSERT_NE(table_tracker(friendly), nullptr);
  ASSERT_NE(combat_target_list_find(friendly), nullptr);
  EXPECT_EQ(combat_target_list_find(friendly)->kind, 1);
  hero_hud().note_target(0, 1);
  EXPECT_EQ(ui_entity_trackers()->count(), 1);
}

// The arena's car with the target kit's hostiles in its seats.
class TrackerEvilCar : public TrackerLockOn {
 protected:
  bool with_vehicle() const override { return true; }
  void TearDown() override {
    // The list is global and names the arena's car, so it is emptied before the scene goes.
    evil_car_list_clear();
    TrackerLockOn::TearDown();
  }
};

// Once the car is listed as evil, the camera's frame gives it the HUD's
// tracker and, with it, a lock-on record of kind 2 with the ranges 50 and
// 250; a later frame makes no second one.
TEST_F(TrackerEvilCar, TheCameraFrameGivesAListedEvilCarItsTrackerAndRecord) {
  ASSERT_NE(arena->vehicle, nullptr);
  const entity_handle car = arena->vehicle->handle;
  EXPECT_EQ(table_tracker(car), nullptr) << "not listed yet";
  update_evil_car_list(arena->vehicle);
  ASSERT_EQ(evil_car_list_snapshot().size(), 1u);
  // Counted after the listing and before the frame, so that the final before + 1 covers both
  // frames: the first adds one tracker and the second none.
  const int32_t before = ui_entity_trackers()->count();
  combat_target_list::instance().frame_update(1.0f / 60.0f);
  ASSERT_NE(table_tracker(car), nullptr);
  const combat_target_record* r = combat_target_list_find(car);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, 2);
  EXPECT_FLOAT_EQ(r->near_range, 50.0f);
  EXPECT_FLOAT_EQ(r->far_range, 250.0f);
  combat_target_list::instance().frame_update(1.0f / 60.0f);
  EXPECT_EQ(ui_entity_trackers()->count(), before + 1);
}

// A device of the player's whose axes the test sets.
class moved_device : public input_device {
 public:
  moved_device(uint32_t index, bool keyboard) : index(index), keyboard(keyboard) {}
  void get_control_name(mString& out, int) override { out = "moved"; }
  void get_device_name(mString& out) override { out = "moved"; }
  uint32_t get_index() override { return index; }
  int get_control_count() override { return 25; }
  // Handles differ from control ids by 40 so that a caller who skips the mapping is noticed:
  // control 3 maps to 43, get_value(43, 3) gives axes[3], and get_value(3, 3) gives 0.
  uint32_t map_control(uint32_t id) override { return id + 40; }
  float get_value(uint32_t handle, uint32_t id) override { return handle == id + 40 && id < 25 ? axes[id] : 0.0f; }
  float get_previous_value(uint32_t, uint32_t) override { return 0.0f; }
  float get_delta(uint32_t, uint32_t) override { return 0.0f; }
  void poll() override {}
  bool is_keyboard() override { return keyboard; }
  void device_operation(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void set_rumble(float) override {}
  void stop_rumble() override {}
  bool has_rumble() override { return false; }

  uint32_t index;
  bool keyboard;
  float axes[25] = {};
};

TEST_F(TrackerLockOn, OnlyAKeyboardInUseGivesTheLockOnItsAxes) {
  float a7 = 5.0f, a8 = 5.0f;
  EXPECT_FALSE(hero_hud().keyboard_mouse_axes(&a7, &a8)) << "no input manager";
  g_input_mgr = new input_mgr;
  // Whatever devices the new manager holds already are taken out, so that the keyboard added below
  // is the sole one and the result does not depend on the machine's hardware.
  for (int i = 0; i < input_mgr::device_slot_count; ++i)
    if (input_device* d = g_input_mgr->get_device(i)) g_input_mgr->remove_device(d);
  auto* keys = new moved_device(input_mgr::keyboard_device, true);
  keys->axes[pad_controls::right_x] = 0.5f;
  keys->axes[pad_controls::right_y] = -0.25f;
  g_input_mgr->add_device(keys);
  ASSERT_TRUE(hero_hud().keyboard_mouse_axes(&a7, &a8));
  EXPECT_EQ(a7, 0.5f);
  EXPECT_EQ(a8, -0.25f);

  // A pad in its own slot is the device in use, whatever the keyboard does.
  g_input_mgr->add_device(new moved_device(input_mgr::pad_device, false));
  EXPECT_FALSE(hero_hud().keyboard_mouse_axes(&a7, &a8));

  // With the keyboard's nudge below the threshold the stick switches nothing.
  g_input_mgr->remove_device(g_input_mgr->get_device(input_mgr::pad_device));
  keys->axes[pad_controls::right_x] = 0.3f;
  keys->axes[pad_controls::right_y] = 0.0f;
  tap_focus();
  ASSERT_EQ(pi().current_target, hostile(0)->handle);
  // The pad stick is pushed fully right in both halves, so the target staying put at a keyboard
  // axis of 0.3 shows that the keyboard has taken the stick's place; at 0.5 the switch to hostile
  // 2 happens.
  stick.magnitude = 1.0f;
  stick.stick[0] = 1.0f;
  pi().target_flick_timer = 0.0f;
  pi().update_current_target(1.0f / 60.0f);
  EXPECT_EQ(pi().current_target, hostile(0)->handle);
  keys->axes[pad_controls::right_x] = 0.5f;
  pi().target_flick_timer = 0.0f;
  pi().update_current_target(1.0f / 60.0f);
  EXPECT_EQ(pi().current_target, hostile(2)->handle);
}

}  // namespace
