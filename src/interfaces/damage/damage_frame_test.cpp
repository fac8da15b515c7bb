// The per-frame damage update: the pending list and its walk, web regrowth,
// subdue and the webbed effects, the timers, the stun pause, death hiding
// and the destroy step's destroyer queue and explosion.

#include "interfaces/damage/damage_frame.h"
#include "interfaces/base/interfaces_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/locks/recursive_lock_try.h"
#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"

namespace {

// Effect, event and template names are compared as hashes, so the expectations below hash their
// text the same way.
uint32_t h(const char* text) { return compute_string_hash(text); }

// Effect requests, by name: "start X", "stop", "once X".
struct effect_log {
  // The order counts: the tests compare the whole vector, so an effect started too early fails as
  // surely as a missing one.
  std::vector<std::string> calls;
  // Ids count up from 100, which keeps them apart from the 0 that a stop returns.
  uint32_t next_id = 100;
};
// The recording lambdas capture nothing, so they reach the running test's log through this
// pointer. SetUp points it at the fixture's member and TearDown nulls it.
effect_log* g_effects = nullptr;

// Turns a hash back into text by hashing the twelve known names, four levels with three suffixes,
// and comparing. An unknown hash gives "?", which matches no expectation and so shows up in the
// failure output.
std::string name_of(uint32_t hash) {
  for (const char* level : {"light", "medium", "heavy", "fully"})
    for (const char* suffix : {"", "_spawn", "_despawn"}) {
      const std::string n = std::string(level) + "_webbed" + suffix;
      if (h(n.c_str()) == hash) return n;
    }
  return "?";
}

// Copies the installed services and replaces just the effect request, so the rest of the table
// keeps answering as before. Kind 3 is logged as a stop, kind 2 as a start and anything else as a
// one-off.
entity_interface_services recording_effects() {
  entity_interface_services s = entity_interfaces();
  s.ise_request = [](entity_base*, const ise_effect_request& r) -> uint32_t {
    if (r.kind == 3) {
      // A stop is logged without a name, so the tests can count stops but not tell which effect
      // ended.
      g_effects->calls.push_back("stop");
      return 0;
    }
    g_effects->calls.push_back((r.kind == 2 ? "start " : "once ") + name_of(r.name.value));
    return g_effects->next_id++;
  };
  return s;
}

struct hook_log {
  std::vector<std::string> calls;
  // Stays at -1 until a wake is recorded, so a test that expects a positive radius also proves
  // that the call came.
  float wake_radius = -1.0f;
  // Runs inside the life bar service, which lets a test act in the middle of an interface's
  // update.
  std::function<void()> on_life_bar;
};
hook_log* g_hooks = nullptr;

interfaces_game_services recording_hooks() {
  interfaces_game_services s{};
  s.ai_clear_flag = [](entity_base*, uint32_t flag) { g_hooks->calls.push_back("ai_clear_flag " + std::to_string(flag)); };
  s.wake_resting_on = [](entity_base*, float radius, float) {
    g_hooks->calls.push_back("wake");
    g_hooks->wake_radius = radius;
  };
  s.post_sound_event = [](entity_base*, uint32_t event) {
    // Just the one expected sound is named; a different event is logged as "sound ?".
    g_hooks->calls.push_back(event == h("break") ? "sound break" : "sound ?");
  };
  s.life_bar_update = [](void*, float) {
    g_hooks->calls.push_back("life_bar");
    if (g_hooks->on_life_bar) g_hooks->on_life_bar();
  };
  s.life_bar_free = [](void*) {};
  return s;
}

// The camera the explosion range test looks from; the fixture's record
// scope puts it back.
entity*& g_camera = g_game_state.current_camera;

// Gives each test one visible actor with a damage interface, logs in place of the effect and game
// services, and a web record that the test attaches itself when it wants webs.
class DamageFrame : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_effects = &effects;
    g_hooks = &hooks;
    // The logs are in place before the services that write to them, and both before the actor is
    // made, so nothing the actor causes reaches an unset log.
    effects_.emplace(entity_interfaces, recording_effects());
    hooks_.emplace(interfaces_game, recording_hooks());
    game_.emplace(g_game_state);
    g_camera = nullptr;
    a = make_actor("victim");
    d = create_damage_interface_on_demand(a.get());
    web = {};
    // With a maximum of 100 the webbed level, 1 - points / maximum, is easy to read: 40 points are
    // a level of 0.6.
    web.web_maximum = 100.0f;
    web.regrowth = 10.0f;
    web.subdue_time = 3.0f;
  }
  void TearDown() override {
    // The explosions go first, while the recording services are still installed to take whatever
    // their freeing calls.
    explosion_list_clear();
    // The interface belongs to the actor's interface table, so this pointer dangles once the actor
    // is gone.
    d = nullptr;
    others.clear();
    a.reset();
    camera.reset();
    g_camera = nullptr;
    // The scopes end in the reverse of the order they were installed in, after the actors, whose
    // destruction still calls into the services.
    game_.reset();
    hooks_.reset();
    effects_.reset();
    g_effects = nullptr;
    g_hooks = nullptr;
    world_fixture::TearDown();
  }
  std::unique_ptr<actor> make_actor(const char* name) {
    auto e = std::make_unique<actor>(string_hash(name), 0);
    // Visible from the start, so that the death hiding has something to change.
    e->flags |= entity_base::flag_visible;
    // Effects stop only on an entity with an effect interface.
    interface_table_get_or_create(e.get(), interface_type_ise, []() -> generic_interface* {
      return new entity_test::test_interface(interface_type_ise);
    });
    return e;
  }
  bool pending(const damage_interface* x) const {
    // There may be no list at all, since it goes with the last interface; that counts as not
    // pending.
    const auto* p = damage_interface_pending_list();
    return p != nullptr && std::find(p->begin(), p->end(), x) != p->end();
  }

  effect_log effects;
  hook_log hooks;
  // The scopes are held in optionals so that SetUp and TearDown, not member order, decide when
  // each begins and ends.
  std::optional<scoped_install<entity_interface_services>> effects_;
  std::optional<scoped_install<interfaces_game_services>> hooks_;
  std::optional<scoped_game_state> game_;
  std::unique_ptr<actor> a;
  std::unique_ptr<actor> camera;
  // Further actors, kept apart so that a test can destroy them while the first one's update is
  // running.
  std::vector<std::unique_ptr<actor>> others;
  damage_interface* d = nullptr;
  // Lent to the interface through d->web. Releasing the interface just forgets the pointer, so the
  // record stays the fixture's.
  web_subdue_info web;
};

// Levels add up: 0.2 has light alone, 0.6 adds medium, 0.7 adds heavy and 1.0 adds fully. Going
// up, the one-off takes the name of the highest level started; going down, that of the lowest
// level stopped, so 0.7 to 0.2 stops heavy and medium and ends with medium's despawn. A move
// within one level, such as 0.5 to 0.33, asks for nothing.
TEST_F(DamageFrame, WebbedEffectsFollowTheLevel) {
  d->web = &web;
  const struct {
    float from;  // the level the effects stand at first
    float to;
    std::vector<std::string> calls;
  } cases[] = {
      {0.0f, 0.6f, {"start light_webbed", "start medium_webbed", "once medium_webbed_spawn"}},
      {0.7f, 0.2f, {"stop", "stop", "once medium_webbed_despawn"}},
      {0.6f, 0.6f, {}},
      {0.0f, 1.0f,
       {"start light_webbed", "start medium_webbed", "start heavy_webbed", "start fully_webbed",
        "once fully_webbed_spawn"}},
      {1.0f, 0.0f, {"stop", "stop", "stop", "stop", "once light_webbed_despawn"}},
      {0.2f, 0.7f, {"start medium_webbed", "start heavy_webbed", "once heavy_webbed_spawn"}},
      {0.5f, 0.33f, {}},
      {0.0f, 0.0f, {}},
  };
  for (const auto& c : cases) {
    // Passing through 0 stops whatever the last case left running, so every case starts from the
    // same state.
    d->update_webbed_effects(0.0f);
    d->update_webbed_effects(c.from);
    // The calls made in reaching the starting level are not part of what is compared.
    effects.calls.clear();
    d->update_webbed_effects(c.to);
    EXPECT_EQ(effects.calls, c.calls) << c.from << " -> " << c.to;
  }
  d->update_webbed_effects(0.0f);
  d->web = nullptr;
  effects.calls.clear();
  d->update_webbed_effects(1.0f);
  EXPECT_TRUE(effects.calls.empty()) << "nothing without a web record";
}

TEST_F(DamageFrame, WebsRegrowAndSubduedActorsAreFreed) {
  d->web = &web;
  // One second adds 10 points to the 40, and the level becomes 1 - 50 / 100 = 0.5, enough for
  // light and medium.
  web.web_points = 40.0f;
  d->frame_advance(1.0f);
  EXPECT_FLOAT_EQ(web.web_points, 50.0f) << "10 points a second";
  EXPECT_EQ(effects.calls, (std::vector<std::string>{"start light_webbed", "start medium_webbed",
                                                     "once medium_webbed_spawn"}));
  // Ten more seconds would bring 50 up to 150, so this reaches the maximum and runs on past it.
  for (int i = 0; i < 10; ++i) d->frame_advance(1.0f);
  EXPECT_EQ(web.web_points, 100.0f) << "never above the maximum";

  // Subdued: the timer runs down over 3 s, then the web is whole again.
  web.web_points = 0.0f;
  // No points left means subdued, and in that state the timer runs instead of the regrowth.
  web.subdue_timer = 3.0f;
  // 29 steps of 0.1 leave about 0.1 of the 3 seconds. The steps are not exact in binary, hence the
  // tolerance on the timer.
  for (int i = 0; i < 29; ++i) d->frame_advance(0.1f);
  EXPECT_EQ(web.web_points, 0.0f);
  EXPECT_NEAR(web.subdue_timer, 0.1f, 1e-4f);
  // Steps past the end rather than onto it, so rounding cannot decide the result. The points
  // return to the maximum and the timer to its full time for the next subdue.
  d->frame_advance(0.2f);
  EXPECT_EQ(web.web_points, 100.0f);
  EXPECT_EQ(web.subdue_timer, 3.0f);
}

TEST_F(DamageFrame, AWebWithoutAMaximumIsNotWebbedWhileItHasPoints) {
  // 1 - points / maximum would be above 1 here and start every effect.
  d->web = &web;
  // With these numbers the formula would give 1 - 5 / -10 = 1.5.
  web.web_maximum = -10.0f;
  web.web_points = 5.0f;
  d->frame_advance(0.1f);
  EXPECT_TRUE(effects.calls.empty());
  web.web_maximum = 0.0f;
  web.web_points = 5.0f;
  d->frame_advance(0.1f);
  EXPECT_TRUE(effects.calls.empty());
}

TEST_F(DamageFrame, HitCounterInvulnerabilityAndDealtStreak) {
  // Adding hits also sets the timer to one second. Two halves use it up exactly, as 0.5 has no
  // rounding error, which is why the timer can be compared with exactly 0.
  d->add_hits(3);
  d->frame_advance(0.5f);
  EXPECT_EQ(d->hit_counter, 3);
  d->frame_advance(0.5f);
  EXPECT_EQ(d->hit_counter, 0) << "cleared one second after the last hit";
  EXPECT_EQ(d->hit_counter_timer, 0.0f);

  // The timer is written directly, without the flag, so the frame itself must raise the flag while
  // time is left: 0.5 becomes 0.3, then 0.1, then runs out in the third frame.
  d->invulnerability_timer = 0.5f;
  for (int frame = 0; frame < 2; ++frame) {
    d->frame_advance(0.2f);
    EXPECT_NE(d->flags & damage_interface::flag_invulnerable, 0u) << frame;
  }
  d->frame_advance(0.2f);
  EXPECT_EQ(d->flags & damage_interface::flag_invulnerable, 0u) << "cleared in the frame it runs out";

  d->damage_dealt = 40;
  // The frame moves the "this frame" marks to "last frame". With no new mark, the next frame finds
  // no dealing, ends the streak and drops the old marks.
  d->flags |= damage_interface::flag_dealt_this_frame | damage_interface::flag_damaged_this_frame;
  d->frame_advance(0.1f);
  EXPECT_EQ(d->damage_dealt, 40) << "the streak goes on";
  EXPECT_NE(d->flags & damage_interface::flag_dealt_last_frame, 0u);
  EXPECT_NE(d->flags & damage_interface::flag_damaged_last_frame, 0u);
  EXPECT_EQ(d->flags & damage_interface::flag_damaged_this_frame, 0u);
  d->frame_advance(0.1f);
  EXPECT_EQ(d->damage_dealt, 0) << "a frame without dealing ends it";
  EXPECT_EQ(d->flags & damage_interface::flag_damaged_last_frame, 0u);
}

TEST_F(DamageFrame, StunTimersStandStillWhileTheCounterIsPushed) {
  stun_info stun{50, 80, 2.0f, 2.0f};
  d->stun = &stun;
  // 40 lies under the stun limit of 50, so the actor counts as stunned from here on.
  d->set_hit_points(40, false, nullptr, nullptr);
  stun_pause_push();
  // Ten seconds, five times the stun time, must leave both the timer and the hit points alone.
  for (int i = 0; i < 10; ++i) d->frame_advance(1.0f);
  EXPECT_EQ(stun.stun_timer, 2.0f);
  EXPECT_EQ(d->hit_points.current, 40);
  stun_pause_pop();
  stun_pause_pop();  // never below 0
  EXPECT_EQ(stun_pause_count(), 0);
  // Leaves half a second of the two, so the actor is still stunned; the next full second runs it
  // out and lifts 40 to the restore value of 80.
  d->frame_advance(1.5f);
  EXPECT_EQ(d->hit_points.current, 40);
  d->frame_advance(1.0f);
  EXPECT_EQ(d->hit_points.current, 80) << "the stun ran out and restored";
  // The record lives in this test's stack frame, so the interface has to let go of it before the
  // test returns.
  d->stun = nullptr;
}

TEST_F(DamageFrame, TheDeadAreHiddenAndWhatRestedOnThemWakes) {
  // The flag is set by hand instead of killing the actor, which leaves the hiding step as the one
  // thing under test.
  d->flags |= damage_interface::flag_death_pending;
  d->frame_advance(0.1f);
  EXPECT_EQ(a->flags & entity_base::flag_visible, 0u);
  EXPECT_EQ(d->flags & damage_interface::flag_death_pending, 0u);
  ASSERT_EQ(hooks.calls, std::vector<std::string>{"wake"});
  EXPECT_GT(hooks.wake_radius, 0.0f);
  EXPECT_LE(hooks.wake_radius, 28.8675f);

  // Staying visible keeps the body shown; a shown, running body wakes nothing.
  hooks.calls.clear();
  // The first half hid the actor, so it has to be shown again before the second half means
  // anything.
  a->flags |= entity_base::flag_visible;
  d->flags |= damage_interface::flag_death_pending | damage_interface::flag_stays_visible;
  d->frame_advance(0.1f);
  EXPECT_NE(a->flags & entity_base::flag_visible, 0u);
  EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(DamageFrame, TheDestroyStepQueuesTheDestroyerAndLaunchesTheExplosion) {
  destroy_info info{};
  // Two names, two results: the first puts the interface in the destroyer queue, the other becomes
  // the template of the launched explosion.
  info.second.name = h("wreck");
  info.replacement.name = h("burst");
  info.replacement.launch[explosion_setting_hold_time] = 2.0f;
  info.replacement.launch[explosion_setting_fade_time] = 0.00005f;
  info.replacement.launch[explosion_setting_keep_radius] = 50.0f;
  info.replacement.launch[explosion_setting_cull_radius] = 100.0f;
  // Length 2 on purpose: normalised it is 1, and times 10 gives the push of 10, whereas an
  // unnormalised direction would give 20.
  info.direction = vector3d(0.0f, 0.0f, 2.0f);
  info.attacker = 77;
  d->destroy = &info;
  camera = make_actor("camera");
  g_camera = camera.get();
  // Five units from the origin is well within the keep radius of 50, so the direction in which the
  // camera looks does not matter.
  camera->set_abs_position(vector3d(0.0f, 0.0f, 5.0f));

  d->flags |= damage_interface::flag_destroy_pending;
  d->frame_advance(0.1f);
  EXPECT_EQ(d->flags & damage_interface::flag_destroy_pending, 0u);
  EXPECT_NE(d->flags & damage_interface::flag_death_pending, 0u) << "hidden next frame";
  ASSERT_NE(damage_interface_destroyer_queue(), nullptr);
  EXPECT_EQ(*damage_interface_destroyer_queue(), std::vector<damage_interface*>{d});
  ASSERT_NE(explosion_list(), nullptr);
  ASSERT_EQ(explosion_list()->size(), 1u);
  const explosion& x = *explosion_list()->front();
  EXPECT_EQ(x.template_key.name, h("burst"));
  EXPECT_EQ(x.push.z, 10.0f) << "no impulse: the direction normalised, times 10";
  EXPECT_EQ(x.push_scale, 5.0f);
  EXPECT_EQ(x.hold_time, 2.0f);
  EXPECT_EQ(x.inverse_fade_time, 0.0f) << "a fade of 0.0001 or less has no inverse";
  EXPECT_EQ(x.instigator, 77u);
  EXPECT_EQ(x.source, a->handle);

  // A second destroy with an impulse: the impulse itself at factor 1; the
  // interface stands in the destroyer queue once.
  info.impulse = vector3d(3.0f, 0.0f, 0.0f);
  d->flags |= damage_interface::flag_destroy_pending;
  d->frame_advance(0.1f);
  EXPECT_EQ(damage_interface_destroyer_queue()->size(), 1u);
  ASSERT_EQ(explosion_list()->size(), 2u);
  EXPECT_EQ(explosion_list()->back()->push.x, 3.0f);
  EXPECT_EQ(explosion_list()->back()->push_scale, 1.0f);

  // Without a camera the range test fails: no explosion.
  g_camera = nullptr;
  // The other conditions are the same as before, so the missing camera alone must account for the
  // unchanged list.
  d->flags |= damage_interface::flag_destroy_pending;
  d->frame_advance(0.1f);
  EXPECT_EQ(explosion_list()->size(), 2u);

  // The oldest goes first when the physics needs room.
  explosion_list()->back()->age = 5.0f;
  // The second explosion was aged to 5 just before, so it is the one dropped and the one with the
  // push of 10 remains. Position in the list does not count, age does.
  EXPECT_TRUE(explosion_list_drop_oldest());
  EXPECT_EQ(explosion_list()->size(), 1u);
  EXPECT_EQ(explosion_list()->front()->push.z, 10.0f);
  d->destroy = nullptr;
}

// Within the keep radius of 10 a point is in range even behind the camera. Farther out it has to
// lie in front and within the cull radius of 100.
TEST_F(DamageFrame, TheCameraRange) {
  camera = make_actor("camera");
  g_camera = camera.get();  // at the origin, looking along +z
  const struct {
    vector3d point;
    bool outside;
  } cases[] = {
      {{0, 0, -5}, false},   // behind, within the keep radius
      {{0, 0, -20}, true},   // behind, beyond it
      {{0, 0, 20}, false},   // in front
      {{0, 0, 200}, true},   // beyond the cull radius
  };
  for (const auto& c : cases) EXPECT_EQ(is_outside_camera_range(c.point, 10.0f, 100.0f), c.outside) << c.point.z;
  g_camera = nullptr;
  EXPECT_TRUE(is_outside_camera_range(vector3d(0, 0, 20), 10.0f, 100.0f)) << "no camera";
}

TEST_F(DamageFrame, TheWalkKeepsWhatNeedsAnUpdateAndDropsTheRest) {
  d->queue_update();
  d->queue_update();
  ASSERT_NE(damage_interface_pending_list(), nullptr);
  EXPECT_EQ(std::count(damage_interface_pending_list()->begin(), damage_interface_pending_list()->end(), d), 1)
      << "bit 21 keeps it in the list once";
  // Time for two frames of 0.1: 0.05 is left after the first and none after the second, so the
  // interface has a reason to stay and then loses it.
  d->invulnerability_timer = 0.15f;
  // Placed in front of the real entry, so the walk has to remove it without skipping what follows.
  damage_interface_pending_list()->insert(damage_interface_pending_list()->begin(), nullptr);

  damage_interface_frame_advance(0.1f);
  EXPECT_TRUE(pending(d));
  EXPECT_EQ(std::count(damage_interface_pending_list()->begin(), damage_interface_pending_list()->end(), nullptr), 0)
      << "a null slot is removed";
  EXPECT_NEAR(d->invulnerability_timer, 0.05f, 1e-6f) << "updated with the published frame time";
  damage_interface_frame_advance(0.1f);
  damage_interface_frame_advance(0.1f);
  EXPECT_FALSE(pending(d)) << "nothing left to do";
  EXPECT_EQ(d->flags & damage_interface::flag_queued_for_update, 0u);
  d->queue_update();
  EXPECT_TRUE(pending(d)) << "and it comes back when queued again";
}

TEST_F(DamageFrame, AnInterfaceWithAnAiOwnerIsUpdatedEveryFrame) {
  ai_holder holder{};
  // The core pointer just has to be non-null here. It points at the holder itself and must not be
  // read through.
  holder.core = reinterpret_cast<ai_core*>(&holder);
  a->ai_holder = &holder;
  // With an AI owner this already queues the interface; the call to queue_update below repeats it
  // harmlessly.
  d->set_owner(a.get());
  d->hit_counter = 2;
  // Three frames of 0.25 leave exactly 0.25, which shows that no frame was skipped or run twice.
  d->hit_counter_timer = 1.0f;
  d->queue_update();
  for (int i = 0; i < 3; ++i) damage_interface_frame_advance(0.25f);
  EXPECT_TRUE(pending(d)) << "nothing pending but its AI";
  EXPECT_FLOAT_EQ(d->hit_counter_timer, 0.25f) << "updated on each frame";
  // Takes the AI away for the last check and also unhooks a holder that is about to go out of
  // scope.
  a->ai_holder = nullptr;
  damage_interface_frame_advance(0.25f);
  EXPECT_FALSE(pending(d)) << "without the AI it leaves";
}

TEST_F(DamageFrame, AnInterfaceReleasedDuringTheWalkIsSkipped) {
  others.push_back(make_actor("second"));
  damage_interface* second = create_damage_interface_on_demand(others.back().get());
  int dummy_widget = 0;
  // A non-null life bar makes the first interface's update call the life bar service, which is the
  // hook this test needs.
  d->life_bar = &dummy_widget;
  d->invulnerability_timer = 1.0f;
  // Gives the second interface its own reason to stay, so its absence afterwards comes from the
  // release and not from having nothing to do.
  second->invulnerability_timer = 1.0f;
  d->queue_update();
  second->queue_update();
  // The first update releases the second actor, whose interface is next.
  hooks.on_life_bar = [&] { others.clear(); };
  damage_interface_frame_advance(0.1f);
  // The freed interface's slot must be gone as well; a leftover would be a dangling pointer for
  // the next frame.
  EXPECT_EQ(*damage_interface_pending_list(), std::vector<damage_interface*>{d});
  hooks.on_life_bar = nullptr;
  d->life_bar = nullptr;
}

TEST_F(DamageFrame, EachUpdateHandsTheOwnerAndItsHitPointsToTheHealthRing) {
  struct seen {
    entity_base* owner;
    int32_t current, low, high;
  };
  // Static because the service lambda captures nothing. A static outlives the test, so it is
  // emptied before use.
  static std::vector<seen> rings;
  rings.clear();
  interfaces_ui_services ui = interfaces_ui();
  ui.health_ring_update = [](entity_base* o, int32_t c, int32_t l, int32_t h) { rings.push_back({o, c, l, h}); };
  scoped_install<interfaces_ui_services> ring{interfaces_ui, ui};
  // The order is current, minimum, maximum, and three different numbers show up a swapped
  // argument.
  d->hit_points.reset(30, 5, 80);
  d->invulnerability_timer = 1.0f;
  d->queue_update();
  damage_interface_frame_advance(0.1f);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].owner, d->owner);
  EXPECT_EQ(rings[0].current, 30);
  EXPECT_EQ(rings[0].low, 5);
  EXPECT_EQ(rings[0].high, 80);
}

TEST_F(DamageFrame, TheListsGoWithTheLastInterface) {
  EXPECT_NE(damage_interface_all_list(), nullptr);
  EXPECT_NE(std::find(damage_interface_all_list()->begin(), damage_interface_all_list()->end(), d),
            damage_interface_all_list()->end());
  d = nullptr;
  // Destroying the actor destroys its interface, the last one registered, and both lists are freed
  // with it.
  a.reset();
  EXPECT_EQ(damage_interface_all_list(), nullptr);
  EXPECT_EQ(damage_interface_pending_list(), nullptr);
  damage_interface_frame_advance(0.1f);  // nothing registered: nothing to do
}

}  // namespace

namespace {

// What the physics' eviction and the explosions' freeing did, in order, and
// the names of the explosions' entities.
std::vector<std::string>* g_evictions = nullptr;
std::vector<std::pair<const entity_base*, std::string>> g_spawned_names;
// Compares addresses and reads nothing through the pointer; an entity the test did not make gives
// "?".
std::string spawned_name(const entity_base* e) {
  for (const auto& [entity, name] : g_spawned_names)
    if (entity == e) return name;
  return "?";
}

// Works on the explosion list alone, without a damage interface: explosions get ready-made
// entities, and the services that would remove records or destroy entities just write down the
// name.
class ExplosionEviction : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_evictions = &calls;
    interfaces_game_services s{};
    s.remove_physics_record = [](entity_base* e) { g_evictions->push_back("record " + spawned_name(e)); };
    hooks_.emplace(interfaces_game, s);
    scene_entity_world_services w = scene_entity_world();
    // Logs instead of destroying, because the entities belong to the spawned vector and would
    // otherwise be freed twice.
    w.destroy_entity = [](entity_base* e) { g_evictions->push_back("destroy " + spawned_name(e)); };
    world_.emplace(scene_entity_world, w);
  }
  void TearDown() override {
    // The list has to empty while the logging services and the named entities still exist, as
    // freeing an explosion uses both.
    explosion_list_clear();
    world_.reset();
    hooks_.reset();
    spawned.clear();
    g_spawned_names.clear();
    g_evictions = nullptr;
    world_fixture::TearDown();
  }
  // An explosion of the given age whose entity is made already.
  explosion* push(const char* name, float age) {
    spawned.push_back(std::make_unique<actor>(string_hash(name), 0));
    g_spawned_names.emplace_back(spawned.back().get(), name);
    destroy_info info{};
    auto* x = new explosion(nullptr, info, vector3d(0, 0, 0), 1.0f);
    x->spawned = spawned.back()->handle;
    x->age = age;
    explosion_list_push(x);
    return x;
  }

  std::vector<std::string> calls;
  std::vector<std::unique_ptr<actor>> spawned;
  std::optional<scoped_install<interfaces_game_services>> hooks_;
  std::optional<scoped_install<scene_entity_world_services>> world_;
};

// The physics' own ask, through the interfaces' installed answer: the oldest
// explosion gives its record up at once and leaves the list; its entity goes
// when the damage frame next walks the list.
TEST_F(ExplosionEviction, ThePhysicsTakesTheOldestRecordAndTheWalkFreesTheRest) {
  scoped_install<phys_interface_services> physics(phys_interface_hooks, physical_interface_physics_services());
  push("young", 1.0f);
  push("old", 4.0f);
  // The same age as the one before it, so this also settles ties: the earlier entry is taken.
  push("also_old", 4.0f);
  {
    physics_lock_scope lock;  // as the physics asks
    EXPECT_TRUE(prop_physics_evict_oldest());
  }
  EXPECT_EQ(calls, std::vector<std::string>{"record old"}) << "the first of the greatest age; nothing destroyed yet";
  ASSERT_EQ(explosion_list()->size(), 2u);
  // An evicted explosion is out of the list but not freed; it is counted here until the next walk.
  EXPECT_EQ(explosion_list_evicted_count(), 1u);

  calls.clear();
  // Returning false keeps an explosion, so nothing leaves in this walk except the evicted one.
  // Freeing that one asks for its record's removal a second time before destroying the entity.
  explosion_list_advance(0.0f, [](explosion*, float) { return false; });
  EXPECT_EQ(explosion_list_evicted_count(), 0u);
  EXPECT_EQ(calls, (std::vector<std::string>{"record old", "destroy old"}));
  EXPECT_EQ(explosion_list()->size(), 2u);

  // Down to none: nothing more to give.
  {
    physics_lock_scope lock;
    // Two explosions remain, so two asks succeed and the third has nothing to take.
    EXPECT_TRUE(prop_physics_evict_oldest());
    EXPECT_TRUE(prop_physics_evict_oldest());
    EXPECT_FALSE(prop_physics_evict_oldest());
  }
  EXPECT_EQ(explosion_list(), nullptr) << "the list goes when it empties";
  explosion_list_clear();
  EXPECT_EQ(explosion_list_evicted_count(), 0u);
}

// During a walk the explosion being advanced (whose push is what needs the
// record) is never given up, and the one given up leaves its slot for the
// walk to unlink.
TEST_F(ExplosionEviction, TheExplosionBeingAdvancedKeepsItsRecord) {
  // The greatest age of the two, so picking purely by age would take the very explosion being
  // advanced.
  push("advancing", 9.0f);
  push("other", 2.0f);
  // Static so that the captureless callback can set it, and cleared on the next line since it
  // keeps its value when the test is repeated.
  static bool evicted;
  evicted = false;
  explosion_list_advance(0.0f, [](explosion* x, float) {
    if (x->age == 9.0f) {
      physics_lock_scope lock;
      evicted = explosion_list_evict_oldest_record();
    }
    return false;
  });
  EXPECT_TRUE(evicted);
  EXPECT_EQ(calls, std::vector<std::string>{"record other"});
  ASSERT_EQ(explosion_list()->size(), 1u);
  EXPECT_EQ(explosion_list()->front()->age, 9.0f);
}

// The damage frame holds the damage lock and then wants the physics lock;
// the physics holds its lock and asks for a record. The physics must not
// wait for the damage lock, or neither thread goes on: it answers that
// nothing was freed and lets its lock go. (A wait is bounded here so that a
// fault fails rather than hangs.)
TEST_F(ExplosionEviction, ThePhysicsAskWaitsForNoDamageLockHeldElsewhere) {
  push("kept", 3.0f);
  // Stage 1 says the frame thread holds the damage lock, stage 2 that the physics side holds its
  // own. Both are held before either side goes on, so the clash happens on each run, not by luck.
  std::atomic<int> stage{0};
  std::atomic<bool> frame_got_physics{false};
  std::thread frame([&] {
    damage_lock_scope damage;
    stage = 1;
    while (stage.load() < 2) std::this_thread::yield();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      // Tries instead of waiting, so the deadline can end the loop if the other thread never lets
      // go.
      if (recursive_lock_try_enter(&physics_lock)) {
        frame_got_physics = true;
        recursive_lock_release(&physics_lock);
        break;
      }
      std::this_thread::yield();
    }
  });
  // Starts as true, so the expected false can come from nothing but the call.
  bool answer = true;
  {
    // Held while waiting for stage 1, which is harmless because the frame thread wants this lock
    // only after stage 2.
    physics_lock_scope lock;
    while (stage.load() < 1) std::this_thread::yield();
    stage = 2;
    answer = explosion_list_evict_oldest_record();
  }
  // Joined before the checks, so the frame thread's result is final when it is read.
  frame.join();
  EXPECT_FALSE(answer) << "the damage lock was another thread's";
  EXPECT_TRUE(frame_got_physics) << "the physics waited for the damage lock while holding its own";
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(explosion_list()->size(), 1u);
}

}  // namespace
