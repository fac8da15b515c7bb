/*
 * Raises events at freshly built entities and checks what the handlers pass on. Fake service
 * tables answer for the sound, effect, tentacle, vehicle and physics layers, and many of their
 * entries append a line through note(), so comparing g_log with a list checks which calls came,
 * how often and in what order. The fixture installs the common tables before each test, and some
 * tests put altered copies on top. Inputs that a fake has to read, such as the ragdoll data, sit
 * in file-level globals that a test sets before it raises the event.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/actor/actor_test_support.h"
#include "entity/events/entity_event_services.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/entity_names.h"

namespace {

using actor_test::g_log;
using actor_test::note;
using entity_test::test_interface;

uint32_t float_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof(w));
  return w;
}

// An animation event with (kind, value) parameters.
std::unique_ptr<anim_event> cue(uint32_t name, std::vector<std::pair<uint32_t, uint32_t>> params, float own = 0) {
  auto e = std::make_unique<anim_event>(string_hash(name), 0u, static_cast<uint32_t>(params.size()), own);
  // The constructor has already allocated and zeroed one record per parameter. With no parameters
  // records is null and the loop does not run.
  for (size_t i = 0; i < params.size(); ++i) {
    e->records[i].name = string_hash(params[i].first);
    e->records[i].value = params[i].second;
  }
  return e;
}

// The table is created on the first call, so an entity can be given several interfaces one after
// another.
void give_interface(entity_base& e, uint32_t type) {
  if (!e.interfaces) e.interfaces = new entity_interface_table();
  interface_table_insert(e.interfaces, new test_interface(type));
}

// The physical interface's impact level of the tests.
float g_impact_level = 0.0f;
// Read by the ragdoll_collision fake at the moment an event is raised, so a test can change them
// between two raises.
uint32_t g_ragdoll_first = 0, g_ragdoll_other = 0;
vector3d g_ragdoll_velocity(0, 0, 0);

entity_interface_services interface_services() {
  entity_interface_services s{};
  // The handler under test adds the event's index to first and compares the sum with count. With 2
  // and 4 only records 2 and 3 can be written.
  s.tentacle_span = [](entity_base*, uint32_t* first, uint32_t* count) {
    *first = 2;
    *count = 4;
    return true;
  };
  s.tentacle_write = [](entity_base*, uint32_t record, float value) {
    note("tentacle " + std::to_string(record) + " " + std::to_string(static_cast<int>(value)));
  };
  s.sound_tuning = [](entity_base*, int32_t, sound_impact_tuning*) { return true; };  // all defaults
  // Reading and writing the level go through one global, so a second collision meets the level the
  // first one left.
  s.impact_level = [](entity_base*, int32_t) { return g_impact_level; };
  s.set_impact_level = [](entity_base*, int32_t, float level) { g_impact_level = level; };
  s.remove_vehicle_physics = [](entity_base*) { note("vehicle physics off"); };
  return s;
}

// The interfaces' answers: sound posts, cues and effect requests, with the
// app's above.
entity_interface_services entity_answers() {
  entity_interface_services s = interface_services();
  s.sound_post_event = [](entity_base*, uint32_t name) {
    // A name other than these two is logged as "post ?", so an unexpected sound breaks the
    // comparison instead of passing unnoticed.
    note(name == string_hash("impact").value ? "post impact" : name == string_hash("wall_impact").value ? "post wall" : "post ?");
  };
  s.sound_set_rtpc = [](entity_base*, uint32_t, float) { note("rtpc"); };
  s.footstep = [](event*, entity_base*, bool left) { note(left ? "foot left" : "foot right"); };
  s.trail = [](event*, entity_base*, uint32_t index) { note("trail " + std::to_string(index)); };
  s.ise_request = [](entity_base*, const ise_effect_request& r) {
    // Logs 1 only if the requested name is the hash of "SPARKS", which shows that the event's
    // parameter value arrived as the effect's name.
    note("effect " + std::to_string(r.name.value == string_hash("SPARKS").value));
    return 1u;
  };
  return s;
}

// The fixture's physics with a collision event's data handed over.
actor_physics_services ragdoll_collision_physics() {
  // Starts from a copy of the table installed at the time of the call and replaces one entry; the
  // others keep working as they were.
  actor_physics_services s = actor_physics();
  s.ragdoll_collision = [](event*, uint32_t* first, uint32_t* other, vector3d* v) {
    *first = g_ragdoll_first;
    *other = g_ragdoll_other;
    *v = g_ragdoll_velocity;
    return true;
  };
  return s;
}

class EntityEventHandlers : public actor_test::actor_fixture {
 protected:
  void SetUp() override {
    // Must come first: ragdoll_collision_physics() copies the current physics table, so the base
    // fixture's entries have to be in place by then.
    actor_fixture::SetUp();
    test_interface::register_class();
    entity_interfaces.install(entity_answers());
    actor_physics.install(ragdoll_collision_physics());
    // The collision tests write this global and it outlives a test, so each test starts again from
    // zero.
    g_impact_level = 0.0f;
  }
  void TearDown() override {
    entity_interfaces.reset();
    actor_fixture::TearDown();
  }
};

// Seven raises leave four log lines: the two to the stale handle and the one with two parameters
// add nothing. TRAIL_3 arrives as index 2, since the names count from 1 and the indices from 0.
TEST_F(EntityEventHandlers, CuesReachTheLayersAboveAndStaleRecipientsDoNothing) {
  auto gone = std::make_unique<entity>(string_hash("gone"), 0);
  // The handle is saved before the entity is destroyed, which leaves a handle whose entity no
  // longer exists.
  uint32_t stale = gone->handle;
  gone.reset();
  entity e(string_hash("e"), 0);
  raise_event(event_id::FOOTSTEP_L, e.handle);
  raise_event(event_id::FOOTSTEP_R, e.handle);
  raise_event(event_id::TRAIL_3, e.handle);
  raise_event(event_id::FOOTSTEP_L, stale);
  auto effect = cue(event_id::PLAY_EFFECT, {{1, string_hash("SPARKS").value}});
  // The registry gets a bare pointer and the unique_ptr keeps ownership, so the same event object
  // can be raised again below.
  raise_event_object(effect.get(), e.handle);
  raise_event_object(effect.get(), stale);
  auto two = cue(event_id::PLAY_EFFECT, {{1, string_hash("SPARKS").value}, {1, 0}});
  raise_event_object(two.get(), e.handle);  // two parameters: nothing
  EXPECT_EQ(g_log, (std::vector<std::string>{"foot left", "foot right", "trail 2", "effect 1"}));
}

// The tentacle index comes from the event's name and is added to the
// interface's first index; a record beyond the interface's count is not
// written.
TEST_F(EntityEventHandlers, TentacleWritesStayWithinTheInterfacesRecords) {
  entity e(string_hash("t"), 0);
  give_interface(e, interface_type_tentacle);
  // Must exist before the events are raised, so that the message about a rejected record is
  // caught.
  debug_capture capture;
  // With first index 2 these names lead to records 2, 3, 4 and 17. The count is 4, so the last two
  // are refused; record 4 tests the exact limit.
  const uint32_t names[] = {event_id::TENTACLE_1, event_id::TENTACLE_2, event_id::TENTACLE_3, event_id::TENTACLE_16};
  for (uint32_t name : names) {
    auto ev = cue(name, {{0, float_word(7.0f)}});
    raise_event_object(ev.get(), e.handle);
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"tentacle 2 7", "tentacle 3 7"}));
  EXPECT_NE(capture.text().find("tentacle record"), std::string::npos);
}

TEST_F(EntityEventHandlers, RagdollImpacts) {
  entity e(string_hash("r"), 0);
  give_interface(e, interface_type_sound);
  // The collision data names the entity that reacts. An other handle of 0 stands for a hit against
  // something that is no entity.
  g_ragdoll_first = e.handle;
  g_ragdoll_other = 0;
  struct row {
    float speed_squared;
    bool wall;
  };
  // The limit lies on the squared speed: 600 (about 24.49 per axis unit) stays silent and 601
  // (about 24.52) posts the wall sound.
  for (const row& r : {row{600.0f, false}, row{601.0f, true}}) {
    g_log.clear();
    g_ragdoll_velocity = vector3d(std::sqrt(r.speed_squared), 0, 0);
    // Raised with recipient 0, because the entity concerned comes from the ragdoll_collision
    // answer and not from the raise.
    raise_event(event_id::COLLIDE_RAGDOLL, 0);
    EXPECT_EQ(g_log, r.wall ? std::vector<std::string>{"post wall"} : std::vector<std::string>{});
  }
  // Against another body: an impact sound while the speed tops the level.
  entity other(string_hash("o"), 0);
  g_ragdoll_other = other.handle;
  g_log.clear();
  // Speed 5 beats the level of 0, so the sound is posted and 5 is stored. The log is not cleared
  // before the weaker hit, so a second sound would show up as extra lines.
  g_ragdoll_velocity = vector3d(5, 0, 0);
  raise_event(event_id::COLLIDE_RAGDOLL, 0);
  g_ragdoll_velocity = vector3d(3, 0, 0);  // weaker, level still 5
  raise_event(event_id::COLLIDE_RAGDOLL, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"rtpc", "post impact"}));
  EXPECT_FLOAT_EQ(g_impact_level, 5.0f);
}

// Overrides just the type query, which is enough to send the removal handler down its vehicle
// branch.
struct test_vehicle : actor {
  using actor::actor;
  bool is_vehicle() const override { return true; }
};

// The removal mark: an entity not yet removed is marked, its effects (the
// interfaces' and those its AI keeps) stopped, an actor's script paused and a
// vehicle's physics removed; a second removal does nothing; leaving limbo
// undoes it.
TEST_F(EntityEventHandlers, RemovalMarksOnceAndLeavingLimboUndoesIt) {
  entity_interface_services effects = entity_answers();
  effects.stop_all_effects = [](entity*) { note("effects stop"); };
  scoped_install<entity_interface_services> stopping(entity_interfaces, effects);
  actor_ai_services ai = actor_test::ai_services();
  ai.stop_effects = [](ai_core*) { note("ai effects stop"); };
  scoped_install<actor_ai_services> ai_stopping(actor_ai, ai);
  // Copies the table installed just above, not entity_answers(), so that the stop_all_effects
  // entry is kept along with the new one.
  entity_interface_services interfaces = entity_interfaces();
  interfaces.restore_vehicle_physics = [](entity_base*) { note("vehicle physics on"); };
  scoped_install<entity_interface_services> vehicles(entity_interfaces, interfaces);

  actor a(string_hash("a"), 0);
  ai_holder holder{};
  int core = 0;
  // The fake stop_effects ignores its argument, so the address of a local int will do as a
  // non-null core.
  holder.core = reinterpret_cast<ai_core*>(&core);
  a.ai_holder = &holder;
  int instance = 0;
  a.ensure_extension()->entity_script = reinterpret_cast<script_instance*>(&instance);
  test_vehicle v(string_hash("v"), 0);
  entity plain(string_hash("p"), 0);

  struct row {
    entity* e;
    std::vector<std::string> removed, restored;
  };
  // Each row triggers a different set of steps: a has an AI and a script, v is a vehicle without
  // either, and plain has only effects. Stopped effects are not started again on leaving limbo, so
  // plain's second list is empty.
  const row rows[] = {
      {&a, {"effects stop", "ai effects stop", "script pause"}, {"script unpause"}},
      {&v, {"effects stop", "vehicle physics off"}, {"vehicle physics on"}},
      {&plain, {"effects stop"}, {}},
  };
  for (const row& r : rows) {
    // Adds the entity's id to a failure message, which tells the rows apart.
    SCOPED_TRACE(r.e->id);
    g_log.clear();
    raise_event(event_id::IN_LIMBO, r.e->handle);
    raise_event(event_id::IN_LIMBO, r.e->handle);  // already removed: nothing more
    EXPECT_TRUE(r.e->flags & entity_base::flag_in_limbo);
    EXPECT_EQ(g_log, r.removed);
    g_log.clear();
    r.e->leave_limbo();
    r.e->leave_limbo();  // not removed: nothing
    EXPECT_FALSE(r.e->flags & entity_base::flag_in_limbo);
    EXPECT_EQ(g_log, r.restored);
  }
  // The holder and the int were declared after a and are destroyed before it, so the pointers are
  // cleared first; otherwise a's destructor could meet dead objects.
  a.extension->entity_script = nullptr;
  a.ai_holder = nullptr;
}

TEST_F(EntityEventHandlers, HitPauseHandsTheAiThePairWithItsDefault) {
  // Static, so that the lambda below can write them without a capture.
  static float first = 0, second = 0;
  actor_anim_services anim = actor_test::anim_services();
  static animation_controller_handle handle{};
  anim.als_controller = [](als::animation_logic_system*) { return &handle; };
  anim.set_anim_pair = [](animation_controller_handle*, float a, float b) {
    first = a;
    second = b;
  };
  actor_anim.install(anim);
  actor_ai_services ai = actor_test::ai_services();
  ai.flag_word = [](const ai_core*) { return 0x40000u; };
  ai.is_alive = [](const ai_core*) { return true; };
  actor_ai.install(ai);

  actor a(string_hash("a"), 0);
  ai_holder holder{};
  int core = 0;
  holder.core = reinterpret_cast<ai_core*>(&core);
  a.ai_holder = &holder;
  als_holder als{};
  int system = 0;
  als.object = reinterpret_cast<als::animation_logic_system*>(&system);
  a.ensure_extension()->als = &als;

  // Without a record the first number falls back to 0.15, while the event's own value 2.0 becomes
  // the second.
  auto bare = cue(event_id::HIT_PAUSE, {}, 2.0f);
  raise_event_object(bare.get(), a.handle);
  EXPECT_FLOAT_EQ(first, 0.15f);  // stored as (parameter, own value)
  EXPECT_FLOAT_EQ(second, 2.0f);
  // A record replaces the default: 0.4 travels as a bit pattern and comes back as the first
  // number.
  auto given = cue(event_id::HIT_PAUSE, {{0, float_word(0.4f)}}, 1.0f);
  raise_event_object(given.get(), a.handle);
  EXPECT_FLOAT_EQ(first, 0.4f);
  EXPECT_FLOAT_EQ(second, 1.0f);

  // Detached before the locals go out of scope, because als and holder are destroyed before a.
  a.extension->als = nullptr;
  a.ai_holder = nullptr;
}

}  // namespace
