#include "world/weapons/frame/door_play.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "entity/actor/actor_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/kinds/door.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "script/calls/script_thread_spawn.h"
#include "script/script_controller.h"
#include "script/vm/script_library.h"
#include "world/objects/triggers/trigger.h"
#include "world/objects/triggers/trigger_test_support.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace {

// The doors' members of the world's game table back to their defaults,
// the rest as they are.
void door_answers_to_defaults() {
  world_game.reset(&world_game_services::raise_event);
  world_game.reset(&world_game_services::post_sound);
  world_game.reset(&world_game_services::start_script);
  world_game.reset(&world_game_services::hero_handle);
  world_game.reset(&world_game_services::resolves);
  world_game.reset(&world_game_services::find_triggers);
  world_game.reset(&world_game_services::view_trigger);
  world_game.reset(&world_game_services::trigger_contains_hero);
  world_game.reset(&world_game_services::set_trigger_enabled);
  world_game.reset(&world_game_services::set_camera_collision);
}


using namespace door_bits;

// Everything the door did to the world, in order.
struct world_log {
  std::vector<std::string> calls;
  std::vector<uint32_t> events;
  bool camera = true;          // camera collision on the door
  bool has_triggers = true;
  door_trigger_view enter, exit;
  std::vector<uint32_t> enter_list, exit_list;
  bool enter_has_list = false, exit_has_list = false;
  bool hero_in_enter_box = false;
  std::vector<std::pair<uint32_t, bool>> enabled;
  uint32_t hero = 5;
};
world_log* g_log = nullptr;

constexpr uint32_t enter_trigger = 900, exit_trigger = 901;

class DoorPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    std::memset(storage, 0, sizeof(storage));
    d = ::new (storage) door(::mash_in_place);
    d->handle = 77;
    d->door_flags = closed;
    world_game_services s = world_game();
    s.raise_event = [](uint32_t e, uint32_t r) {
      EXPECT_EQ(r, 77u);
      g_log->events.push_back(e);
    };
    s.post_sound = [](door*, const char* name) { g_log->calls.push_back(std::string("sound ") + name); };
    s.start_script = [](door*, const char* cb, uint32_t e) {
      g_log->calls.push_back(std::string(cb) + " " + std::to_string(e));
    };
    s.hero_handle = [] { return g_log->hero; };
    s.resolves = [](uint32_t h) { return h != 0 && h < 100; };
    s.find_triggers = [](door*, uint32_t& a, uint32_t& b) {
      a = g_log->has_triggers ? enter_trigger : 0;
      b = g_log->has_triggers ? exit_trigger : 0;
      return g_log->has_triggers;
    };
    s.view_trigger = [](uint32_t t) {
      door_trigger_view v = t == enter_trigger ? g_log->enter : g_log->exit;
      const bool list = t == enter_trigger ? g_log->enter_has_list : g_log->exit_has_list;
      v.occupants = list ? (t == enter_trigger ? &g_log->enter_list : &g_log->exit_list) : nullptr;
      return v;
    };
    s.trigger_contains_hero = [](uint32_t t) { return t == enter_trigger && g_log->hero_in_enter_box; };
    s.set_trigger_enabled = [](uint32_t t, bool on) { g_log->enabled.emplace_back(t, on); };
    s.set_camera_collision = [](door*, bool on) { g_log->camera = on; };
    world_game.install(s);
  }
  void TearDown() override {
    door_answers_to_defaults();
    g_log = nullptr;
  }
  std::vector<std::string> take() {
    std::vector<std::string> c;
    c.swap(log.calls);
    return c;
  }
  using calls = std::vector<std::string>;

  world_log log;
  alignas(16) unsigned char storage[sizeof(door)];
  door* d = nullptr;
};

TEST_F(DoorPlay, FullCycleOpensAndClosesWithSoundsAndCallbacks) {
  door_open(d, 5);
  EXPECT_EQ(d->door_flags, opening);
  EXPECT_EQ(take(), (calls{"sound open", "open_door(entity) 5"}));
  door_open(d, 5);  // already opening
  EXPECT_TRUE(take().empty());
  door_on_open_done(d);
  EXPECT_EQ(d->door_flags, open);
  door_open(d, 5);  // already open
  EXPECT_TRUE(take().empty());
  door_close(d, 6);
  EXPECT_EQ(d->door_flags, closing);
  EXPECT_EQ(take(), (calls{"sound close", "close_door(entity) 6"}));
  door_close(d, 6);
  EXPECT_TRUE(take().empty());
  door_on_close_done(d);
  EXPECT_EQ(d->door_flags, closed);
  door_close(d, 6);  // already closed
  EXPECT_TRUE(take().empty());
}

TEST_F(DoorPlay, CloseWhileOpeningIsCarriedOutForTheExitTriggersEntity) {
  log.exit.last_entity = 42;
  door_open(d, 5);
  take();
  door_close(d, 5);
  EXPECT_EQ(d->door_flags, opening | close_pending);
  EXPECT_TRUE(take().empty());
  door_on_open_done(d);
  EXPECT_EQ(d->door_flags, closing);
  EXPECT_EQ(take(), (calls{"sound close", "close_door(entity) 42"}));
}

TEST_F(DoorPlay, OpenWhileClosingIsCarriedOutForTheEnterTriggersEntity) {
  log.enter.last_entity = 43;
  d->door_flags = closing;
  door_open(d, 5);
  EXPECT_EQ(d->door_flags, closing | open_pending);
  EXPECT_TRUE(take().empty());
  door_on_close_done(d);
  EXPECT_EQ(d->door_flags, opening);
  EXPECT_EQ(take(), (calls{"sound open", "open_door(entity) 43"}));
}

TEST_F(DoorPlay, PendingRequestIsDroppedWithoutTriggers) {
  log.has_triggers = false;
  d->door_flags = closing | open_pending;
  door_on_close_done(d);
  EXPECT_EQ(d->door_flags, closed);
  EXPECT_TRUE(take().empty());
}

TEST_F(DoorPlay, LockedDoorIgnoresOpenAlsoWhileClosing) {
  for (uint32_t state : {closed, closing}) {
    SCOPED_TRACE(state);
    d->door_flags = state | locked;
    door_open(d, 5);
    EXPECT_EQ(d->door_flags, state | locked);
    EXPECT_TRUE(take().empty());
  }
}

TEST_F(DoorPlay, LockRaisesEveryTimeButSoundsOnce) {
  door_lock(d);
  door_lock(d);
  const uint32_t locked_event = compute_string_hash("DOOR_LOCKED");
  EXPECT_EQ(log.events, (std::vector<uint32_t>{locked_event, locked_event}));
  EXPECT_EQ(take(), (calls{"sound locked"}));
  EXPECT_EQ(d->door_flags, closed | locked);
  door_script_lock(d, 0);
  door_script_lock(d, 0);
  EXPECT_EQ(log.events.back(), compute_string_hash("DOOR_UNLOCKED"));
  EXPECT_EQ(log.events.size(), 4u);
  EXPECT_EQ(take(), (calls{"sound unlocked"}));
  EXPECT_EQ(d->door_flags, closed);
}

// Unlocking reopens only for someone standing in the enter trigger who may
// walk the door open.
TEST_F(DoorPlay, UnlockReopensForAnOccupant) {
  struct row {
    const char* name;
    bool occupied;
    bool has_list;
    std::vector<uint32_t> list;
    uint32_t extra_flags;
    calls expected;
  };
  const std::vector<row> rows = {
      {"nobody inside", false, true, {5}, 0, {"sound unlocked"}},
      {"hero in list", true, true, {5}, 0, {"sound unlocked", "sound open", "open_door(entity) 5"}},
      {"stranger skipped, hero opens", true, true, {7, 5}, 0,
       {"sound unlocked", "sound open", "open_door(entity) 5"}},
      {"unresolvable skipped", true, true, {500, 7}, allow_any_char,
       {"sound unlocked", "sound open", "open_door(entity) 7"}},
      {"ignored hero in list", true, true, {5}, ignore_hero, {"sound unlocked"}},
      {"no list: the hero", true, false, {}, 0, {"sound unlocked", "sound open", "open_door(entity) 5"}},
      {"no list, hero ignored", true, false, {}, ignore_hero, {"sound unlocked"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    d->door_flags = closed | locked | r.extra_flags;
    log.enter.occupied = r.occupied;
    log.enter_has_list = r.has_list;
    log.enter_list = r.list;
    door_unlock(d);
    EXPECT_EQ(take(), r.expected);
  }
}

TEST_F(DoorPlay, UnlockWithoutTriggersOnlyUnlocks) {
  log.has_triggers = false;
  d->door_flags = closed | locked;
  door_unlock(d);
  EXPECT_EQ(d->door_flags, closed);
  EXPECT_EQ(take(), (calls{"sound unlocked"}));
}

TEST_F(DoorPlay, CameraCollisionThroughACycle) {
  for (bool always : {false, true}) {
    SCOPED_TRACE(always);
    d->door_flags = closed | (always ? always_camera_collide : 0);
    log.camera = true;
    door_open(d, 5);
    EXPECT_EQ(log.camera, always);
    door_on_open_done(d);
    EXPECT_EQ(log.camera, always);
    door_close(d, 5);
    EXPECT_TRUE(log.camera);
    door_on_close_done(d);
    EXPECT_TRUE(log.camera);
  }
}

TEST_F(DoorPlay, WalkingRules) {
  struct row {
    uint32_t flags;
    uint32_t who;
    bool opens;
  };
  const row rows[] = {
      {0, 5, true},                   {ignore_hero, 5, false},        {0, 7, false},
      {allow_any_char, 7, true},      {allow_any_char | ignore_hero, 5, false},
      {allow_any_char, 500, false},  // does not resolve
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.flags << " " << r.who);
    d->door_flags = closed | r.flags;
    door_on_enter(d, r.who);
    EXPECT_EQ((d->door_flags & opening) != 0, r.opens);
    d->door_flags = open | r.flags;
    door_on_leave(d, r.who);
    EXPECT_EQ((d->door_flags & closing) != 0, r.opens);
    take();
  }
}

TEST_F(DoorPlay, AllowAnyCharTogglesTriggersOnlyOnChange) {
  door_set_allow_any_char(d, false);
  EXPECT_TRUE(log.enabled.empty());
  door_set_allow_any_char(d, true);
  door_set_allow_any_char(d, true);
  EXPECT_EQ(log.enabled, (std::vector<std::pair<uint32_t, bool>>{{enter_trigger, true}, {exit_trigger, true}}));
  door_set_allow_any_char(d, false);
  EXPECT_EQ(log.enabled.size(), 4u);
  EXPECT_EQ(log.enabled.back(), (std::pair<uint32_t, bool>{exit_trigger, false}));
  EXPECT_EQ(d->door_flags & allow_any_char, 0u);
}

TEST_F(DoorPlay, ContainsHero) {
  // Without allow_any_char the point test decides; the lists are not read.
  log.enter_has_list = true;
  log.enter_list = {5};
  EXPECT_FALSE(door_contains_hero(d));
  log.hero_in_enter_box = true;
  EXPECT_TRUE(door_contains_hero(d));
  // With it, either trigger's list decides.
  d->door_flags |= allow_any_char;
  log.hero_in_enter_box = false;
  log.enter_list = {7};
  log.exit_has_list = true;
  log.exit_list = {5};
  EXPECT_TRUE(door_contains_hero(d));
  log.exit_list = {8};
  EXPECT_FALSE(door_contains_hero(d));
  log.has_triggers = false;
  log.hero_in_enter_box = true;
  d->door_flags &= ~allow_any_char;
  EXPECT_FALSE(door_contains_hero(d));
}

TEST_F(DoorPlay, AnimationCompletedReachesOnlyDoors) {
  d->door_flags = opening;
  door_script_animation_completed(d, 1);
  EXPECT_EQ(d->door_flags, open);
  d->door_flags = closing;
  door_script_animation_completed(d, 0);
  EXPECT_EQ(d->door_flags, closed);
  door_script_animation_completed(nullptr, 1);  // no entity: nothing
}

TEST_F(DoorPlay, AnimationCompletedIgnoresOtherConglomerates) {
  alignas(16) unsigned char other_storage[sizeof(door)] = {};
  auto* other = ::new (other_storage) conglomerate(::mash_in_place);
  // Where a door keeps its state word, a plain conglomerate keeps whatever.
  auto* word = reinterpret_cast<uint32_t*>(other_storage + offsetof(door, door_flags));
  *word = opening;
  door_script_animation_completed(other, 1);
  EXPECT_EQ(*word, opening);
  EXPECT_FALSE(other->is_door());
}

// The default trigger hooks read and switch real triggers: occupants only
// count when the trigger keeps them, and allow_any_char switches both
// triggers' active bit.
TEST_F(DoorPlay, DefaultTriggerHooksReadRealTriggers) {
  entity_handle_table_init();
  {
    trigger enter(string_hash("trig_enter"));
    trigger exit(string_hash("trig_exit"));
    static uint32_t s_enter, s_exit;
    s_enter = enter.handle;
    s_exit = exit.handle;
    world_game_services s = door_play();
    const world_game_services base = [] {
      door_answers_to_defaults();
      return door_play();
    }();
    s.view_trigger = base.view_trigger;
    s.set_trigger_enabled = base.set_trigger_enabled;
    s.find_triggers = [](door*, uint32_t& a, uint32_t& b) {
      a = s_enter;
      b = s_exit;
      return true;
    };
    world_game.install(s);

    enter.add_occupant(5);
    enter.flags |= trigger::flag_occupied;
    d->door_flags = closed | locked;
    door_unlock(d);  // keeps no list: opens for the hero
    EXPECT_EQ(take(), (calls{"sound unlocked", "sound open", "open_door(entity) 5"}));

    enter.occupants->assign({7});
    enter.flags |= trigger::flag_use_any_char;
    d->door_flags = closed | locked;
    door_unlock(d);  // the list holds a stranger who may not open it
    EXPECT_EQ(take(), (calls{"sound unlocked"}));

    door_set_allow_any_char(d, false);
    door_set_allow_any_char(d, true);
    EXPECT_TRUE(enter.has_flag(trigger::flag_active));
    door_set_allow_any_char(d, false);
    EXPECT_FALSE(enter.has_flag(trigger::flag_active));
    EXPECT_FALSE(exit.has_flag(trigger::flag_active));
  }
  entity_handle_table_free();
}

// A door loaded from its image, its two trigger members carrying box
// triggers of the trigger manager's, and the door hooks as the game has them
// (the hero named by the hero hook).
uint32_t g_hero_handle = 0;

class DoorInTheWorld : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    trigger_manager_create_with_answers();
    door_answers_to_defaults();
    world_game_services s = world_game();
    s.hero_handle = [] { return g_hero_handle; };
    world_game.install(s);
  }
  void TearDown() override {
    door_answers_to_defaults();
    g_hero_handle = 0;
    for (door* d : doors_) d->release_members();
    trigger_manager_destroy_with_answers();
    world_fixture::TearDown();
  }
  door* load(uint32_t flags) {
    const float at[3] = {0.0f, 0.0f, 0.0f};
    images_.push_back(
        std::make_unique<fixture_buffer>(conglomerate_image_write(door_image_contents(0xD00, flags, at, -2.0f, 2.0f))));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    EXPECT_TRUE(e != nullptr && e->is_door());
    auto* d = static_cast<door*>(e);
    doors_.push_back(d);
    return d;
  }
  // A box of half size 1 on the member, offset along x so the two do not
  // overlap whatever the members' own placement.
  static box_trigger* box_on(door* d, const char* member, float x) {
    entity_base* m = d->get_member_by_name(compute_string_hash(member));
    EXPECT_NE(m, nullptr);
    auto* t = new box_trigger(string_hash(member), m->handle);
    t->set_frame_axes(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1));
    t->set_position(vector3d(x, 0, 0));
    return t;
  }
  static void frame(entity_base* hero) {
    g_trigger_manager->frame_advance(hero);
    moved_entity_list_process();
  }

  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<door*> doors_;
};

// The door's set-up pass subscribes it to its triggers: the hero walking
// into the enter box opens it, leaving the exit box closes it.
TEST_F(DoorInTheWorld, TheSetUpPassLetsTheHeroWalkTheDoorOpenAndShut) {
  door* d = load(closed);
  box_trigger* enter = box_on(d, "trig_enter", -10.0f);
  box_trigger* exit = box_on(d, "trig_exit", 10.0f);
  d->setup(0);
  for (trigger* t : {static_cast<trigger*>(enter), static_cast<trigger*>(exit)}) {
    EXPECT_TRUE(t->has_flag(trigger::flag_extended_events));
    EXPECT_TRUE(t->has_flag(trigger::flag_script_locked));
  }
  trigger_test::character hero(vector3d(0, 0, 50), true);
  g_hero_handle = hero.handle;
  frame(&hero);
  EXPECT_EQ(d->door_flags, closed);

  hero.place(enter->get_abs_position());
  frame(&hero);
  EXPECT_EQ(d->door_flags, opening);  // no script answers: it stays opening
  door_script_animation_completed(d, 1);
  EXPECT_EQ(d->door_flags, open);

  hero.place(exit->get_abs_position());  // leaving the enter box does nothing
  frame(&hero);
  EXPECT_EQ(d->door_flags, open);
  hero.place(vector3d(0, 0, 50));
  frame(&hero);
  EXPECT_EQ(d->door_flags, closing);
  door_script_animation_completed(d, 0);
  EXPECT_EQ(d->door_flags, closed);

  // Told to ignore the hero, the door stays shut for him; unlocking with
  // him in the enter box (no occupant list: the point test) reopens it
  // only for a door that heeds him.
  d->door_flags |= ignore_hero | locked;
  hero.place(enter->get_abs_position());
  frame(&hero);
  EXPECT_TRUE(door_contains_hero(d));
  door_unlock(d);
  EXPECT_EQ(d->door_flags, closed | ignore_hero);
  d->door_flags = closed | locked;
  door_unlock(d);
  EXPECT_EQ(d->door_flags, opening);
}

// The default camera hook on a door's own geometry: a door loses camera
// collision while it opens and stands open and regains it on closing,
// unless it always collides. The geometry is of a kind the actor's flag
// operation leaves alone, so only the door's own write can change it.
TEST_F(DoorInTheWorld, CameraCollisionOfTheDoorsGeometryThroughACycle) {
  scoped_install<actor_physics_services> physics(actor_physics, actor_test::physics_services());
  for (bool always : {false, true}) {
    SCOPED_TRACE(always);
    door* d = load(closed | (always ? always_camera_collide : 0));
    actor_test::test_colgeom g;
    g.kind = 1;
    g.flag_word = door::colgeom_door_bit | 0x1;
    d->colgeom = actor_test::as_colgeom(&g);
    const uint32_t kept = always ? door::colgeom_door_bit : 0u;
    door_open(d, 0);
    EXPECT_EQ(g.flag_word, kept | 0x1);
    door_on_open_done(d);
    EXPECT_EQ(g.flag_word, kept | 0x1);
    door_close(d, 0);
    EXPECT_EQ(g.flag_word, door::colgeom_door_bit | 0x1);
    door_on_close_done(d);
    EXPECT_EQ(g.flag_word, door::colgeom_door_bit | 0x1);
    d->colgeom = nullptr;
  }
}

// Without both trigger members nothing is subscribed.
TEST_F(DoorInTheWorld, BindingNeedsBothTriggers) {
  door* d = load(closed);
  box_trigger* enter = box_on(d, "trig_enter", -10.0f);
  EXPECT_FALSE(door_bind_triggers(d));
  EXPECT_FALSE(enter->has_flag(trigger::flag_extended_events));
  box_on(d, "trig_exit", 10.0f);
  EXPECT_TRUE(door_bind_triggers(d));
  EXPECT_TRUE(enter->has_flag(trigger::flag_extended_events));
}

// By default the callbacks run on the door's own script, given the entity;
// a callback the script lacks, or a door without a script, is skipped and
// the door keeps its opening or closing state.
const char* const door_script_source = R"asm(
executable doors
native record 0 2
object gate size=4
function gate() args=4 ctor
  return
function open_door(entity) args=8
  push.1 local -4
  call_native native record
  return
)asm";

script_instance* g_door_script = nullptr;

TEST_F(DoorInTheWorld, CallbacksRunOnTheDoorsOwnScript) {
  destroy_script_library();
  {
    script_machine machine;
    ASSERT_TRUE(register_script_test_natives());
    machine.load_master_vars();
    std::string error;
    ASSERT_NE(machine.load_source(door_script_source, &error), nullptr) << error;
    g_door_script = machine.instance("gate");
    ASSERT_NE(g_door_script, nullptr);
    door* d = load(closed);
    door* plain = load(closed);
    static door* s_scripted;
    s_scripted = d;
    script_hero_services spawn = script_hero();
    spawn.entity_script_instance = [](entity_base* e) { return e == s_scripted ? g_door_script : nullptr; };
    scoped_install<script_hero_services> with_scripts(script_hero, spawn);

    door_open(d, 0x1234);
    ASSERT_EQ(script_test_native_calls().size(), 1u);
    EXPECT_EQ(script_test_native_calls()[0].argument, 0x1234u);
    EXPECT_EQ(d->door_flags, opening);
    door_on_open_done(d);
    door_close(d, 0x1234);  // the script has no close_door(entity)
    EXPECT_EQ(script_test_native_calls().size(), 1u);
    EXPECT_EQ(d->door_flags, closing);

    door_open(plain, 5);
    EXPECT_EQ(plain->door_flags, opening);
    EXPECT_EQ(script_test_native_calls().size(), 1u);
    g_door_script = nullptr;
  }
  destroy_script_library();
}

}  // namespace
