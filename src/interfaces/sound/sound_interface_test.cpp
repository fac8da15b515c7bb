/*
 * Runs the sound interface through its life: joining the list of interfaces, registering a sound
 * object on the first post, replacing event names, advancing each frame and tearing down. Calls
 * into the sound layer end up in a log, and most tests clear that log, act, and then read back
 * what was posted, set or placed. The game's side (listener, line check, terrain names, entity
 * cues) is answered by service tables that a test replaces and must put back, since they are
 * shared by the whole program. Later tests run full sound frames, in which entity handles are
 * first copied into emitters and the interfaces are then advanced from that copy. Interfaces made
 * on demand belong to their entity's table, so tests delete the table before the entity goes.
 */
#include "interfaces/sound/sound_interface.h"

#include <gtest/gtest.h>

#include <memory>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sound_response.h"
#include "audio/sound_test_support.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_test_support.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/events/entity_event_services.h"
#include "entity/events/event.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_link.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/standing_interface.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

// The arrays have ten entries each and come from `new[]`, as the table's teardown frees them. The
// part count starts at zero, so a test that looks parts up by type has to set it, and those tests
// also release the pair in entry 2.
sound_part_table* make_part_table() {
  auto* table = new sound_part_table{};
  table->remaps = new mash_vector<sound_event_remap>[10]{};
  table->remaps[2].push_back({1, 2});  // owned storage that must go with the table
  table->part_names = new uint32_t[10]{};
  return table;
}

TEST(SoundInterface, TeardownLeavesTheListReleasesTheObjectAndFreesTheTablesUnlessKept) {
  const uint32_t before = sound_interface_count();
  auto kept = std::make_unique<sound_interface>();
  auto freed = std::make_unique<sound_interface>();
  // Construction alone puts an interface into the list; no owner or registration is needed.
  EXPECT_EQ(sound_interface_count(), before + 2);

  kept->part_table = make_part_table();
  kept->object_id = 77;
  kept->registered = 1;
  // With `true` the interface leaves the list and gives up its sound object but keeps its tables.
  kept->teardown(true);
  EXPECT_EQ(sound_interface_count(), before + 1);
  EXPECT_EQ(kept->registered, 0);  // its sound object went
  ASSERT_NE(kept->part_table, nullptr);  // kept: the tables stay

  freed->part_table = make_part_table();
  freed->registered = 1;  // no object id: nothing to release
  freed->teardown(false);
  EXPECT_EQ(freed->part_table, nullptr);
  // The flag is cleared only together with the release of an object. Without an id nothing is
  // released, so it stays at 1.
  EXPECT_EQ(freed->registered, 1);
  EXPECT_EQ(sound_interface_count(), before);

  // The destructors tear down again: out of no list, the kept tables freed
  // now (the sanitizer's leak check sees them otherwise).
  freed->registered = 0;
  // The count was already back at its start before these destructors ran and must not drop again,
  // so a second teardown has to notice that the interface has left the list.
  kept.reset();
  freed.reset();
  EXPECT_EQ(sound_interface_count(), before);
}

// One interface with an owner at the origin and a running sound layer. The interface is a member
// of the fixture, not part of the owner's table, so the fixture releases it itself.
class SoundPosting : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = query_test::make_in_place<actor>();
    pose.set_identity();
    // Both pose pointers share one matrix, so the owner's local and world positions are the same.
    owner->world_po = owner->local_po = &pose;
    sound.set_owner(owner);
    // The events these posts name are in the sound index, so the layer
    // takes them.
    sound_test_start(index);
    sound_object_calls_clear();
  }
  void TearDown() override {
    // The interface goes first, while its owner and the sound layer that holds its object still
    // exist.
    sound.release_members();
    query_test::drop_in_place(owner);
    sound_test_stop();
  }
  // Returns the posts in the order they were made, leaving out registrations, parameters and other
  // calls.
  std::vector<sound_object_call> posts() const {
    std::vector<sound_object_call> out;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post) out.push_back(c);
    return out;
  }

  actor* owner = nullptr;
  matrix4x4 pose;
  sound_interface sound;
  sound_test_index index{{sound_test_entry("event", "damage", 1), sound_test_entry("event", "brute_damage", 2),
                          sound_test_entry("event", "pain", 3)}};
};

TEST_F(SoundPosting, TheFirstPostRegistersWithANewIdAndParametersWaitForIt) {
  const uint32_t count = sound_registered_object_count();
  // Setting a parameter or a switch does not register the object. Before the first post both are
  // refused, and the id stays at `no_object`.
  EXPECT_FALSE(sound.set_rtpc(compute_string_hash("combo_count"), 3.0f));
  EXPECT_FALSE(sound.set_switch(1, 2));
  EXPECT_EQ(sound.object_id, sound_interface::no_object);

  // The post takes an id and registers the object before it goes out, so the same parameter is
  // accepted from here on.
  EXPECT_TRUE(sound.post_event(compute_string_hash("damage"), false));
  EXPECT_EQ(sound.registered, 1);
  EXPECT_NE(sound.object_id, sound_interface::no_object);
  EXPECT_EQ(sound_registered_object_count(), count + 1);
  const uint32_t id = sound.object_id;
  EXPECT_TRUE(sound.set_rtpc(compute_string_hash("combo_count"), 3.0f));
  EXPECT_EQ(sound.get_game_object_id(), id);  // the id stays for the interface's life
  EXPECT_FALSE(sound.register_game_object());  // already registered

  // Unregistering clears the flag and lowers the layer's count by one, after which parameters are
  // refused as they were before the first post.
  sound.unregister_game_object();
  EXPECT_EQ(sound.registered, 0);
  EXPECT_EQ(sound_registered_object_count(), count);
  EXPECT_FALSE(sound.set_rtpc(compute_string_hash("combo_count"), 1.0f));
}

TEST_F(SoundPosting, RemapsReplaceEventsAndOnlyRemappedPostsNothingElse) {
  const uint32_t damage = compute_string_hash("damage"), own = compute_string_hash("brute_damage");
  sound.remaps.push_back({damage, own});
  EXPECT_TRUE(sound.post_event(damage, true));
  // "pain" has no replacement, so with `true` it is refused and leaves no trace in the log. That
  // is why three calls give two posts.
  EXPECT_FALSE(sound.post_event(compute_string_hash("pain"), true));
  EXPECT_TRUE(sound.post_event(compute_string_hash("pain"), false));
  const auto p = posts();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, own);
  EXPECT_EQ(p[1].name, compute_string_hash("pain"));
  // The replaced post still goes to the interface's own sound object; only the name changes.
  EXPECT_EQ(p[0].object, sound.object_id);
}

TEST_F(SoundPosting, WithoutAnOwnerOrWithTheSystemOffNothingRegisters) {
  sound_interface orphan;
  EXPECT_FALSE(orphan.register_game_object());
  // The switch is global, so it is turned back before the test ends, or later tests could not
  // register anything.
  sound_system_off = true;
  EXPECT_FALSE(sound.register_game_object());
  sound_system_off = false;
}

TEST(SoundInterface, TwoModulatorSlots) {
  sound_interface s;
  s.add_modulator(5);
  s.add_modulator(6);
  // Both slots are taken, so 7 is dropped without pushing out 5 or 6.
  s.add_modulator(7);
  EXPECT_EQ(s.modulators[0], 5u);
  EXPECT_EQ(s.modulators[1], 6u);
  s.remove_modulator(5);
  // Removing 5 freed the first slot, and the next modulator goes there while 6 keeps its place.
  s.add_modulator(7);
  EXPECT_EQ(s.modulators[0], 7u);
  EXPECT_EQ(s.get_part_param(0, 0), -1.0f);  // no part table
}

TEST(SoundValue, ApproachesByTheRateAndLandsOnTheTarget) {
  // The fields are the current value, the rate up, the rate down and the target. Rising at 5 a
  // second gives 5, then 10, then stays there.
  sound_value v{0.0f, 5.0f, 2.0f, 10.0f};
  const float up[] = {5.0f, 10.0f, 10.0f};
  for (float expected : up) {
    sound_value_approach(v, 1.0f);
    EXPECT_FLOAT_EQ(v.current, expected);
  }
  // Downwards the other rate applies: 10 falls by 2 to 8, and the next step would reach 6 but
  // stops at the target, 7.
  v.target = 7.0f;
  sound_value_approach(v, 1.0f);
  EXPECT_FLOAT_EQ(v.current, 8.0f);
  sound_value_approach(v, 1.0f);
  EXPECT_FLOAT_EQ(v.current, 7.0f);
}

}  // namespace

// The entity model's sound calls ("pain" at a hit, the hero's start sound)
// reach the entity's own sound interface once it answers them.
TEST(SoundInterface, TheEntityModelsSoundCallsReachTheEntitysInterface) {
  actor* owner = query_test::make_in_place<actor>();
  matrix4x4 pose;
  pose.set_identity();
  owner->world_po = owner->local_po = &pose;
  // The services are shared, so the old set is kept here and installed again at the end.
  const entity_interface_services saved = entity_interfaces();
  sound_interface_install_actor_services();
  sound_object_calls_clear();
  // A post through the entity model does not make an interface. An owner without one is passed
  // over.
  entity_interfaces().sound_post_event(owner, compute_string_hash("pain"));  // no sound interface: nothing
  EXPECT_TRUE(sound_object_calls().empty());

  sound_interface* si = create_sound_interface_on_demand(owner);
  ASSERT_NE(si, nullptr);
  entity_interfaces().sound_post_event(owner, compute_string_hash("pain"));
  // This works only because the post before it registered the object; in the reverse order the
  // parameter would be refused.
  entity_interfaces().sound_set_rtpc(owner, compute_string_hash("damage"), 40.0f);
  int posted = 0, parameters = 0;
  for (const sound_object_call& c : sound_object_calls()) {
    // Each comparison adds 0 or 1, so one pass counts both kinds of call.
    posted += c.kind == sound_object_call::post;
    parameters += c.kind == sound_object_call::rtpc;
  }
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(parameters, 1) << "after the post registered the object";
  EXPECT_EQ(si->object_id, si->get_game_object_id());

  entity_interfaces.install(saved);
  // The interfaces are deleted while their owner still exists, and the pointer is cleared so that
  // dropping the owner does not meet a freed table.
  delete owner->interfaces;  // the table owns what it made on demand
  owner->interfaces = nullptr;
  query_test::drop_in_place(owner);
}

namespace {

// The frame's fixture: an actor owner at the origin, a listener placed by
// the test, a line check and terrain table answered by the test, and the
// sound layer's call log read back.
struct frame_world {
  static inline vector3d listener{0, 0, 0};
  static inline bool has_listener = true;
  static inline bool blocked = false;
  static inline int line_checks = 0;
};

class SoundFrame : public ::testing::Test {
 protected:
  // Starts from a copy of the installed services and replaces three of them, so the others go on
  // answering as before.
  void SetUp() override {
    saved = interfaces_game();
    interfaces_game_services s = saved;
    s.listener_position = [](vector3d* out) {
      *out = frame_world::listener;
      return frame_world::has_listener;
    };
    s.line_blocked = [](const vector3d&, const vector3d&) {
      ++frame_world::line_checks;
      return frame_world::blocked;
    };
    // Three cases matter to the terrain test: a surface named "default", an ordinary name, and an
    // index without a name, which gives null.
    s.terrain_name = [](int32_t index) -> const char* {
      switch (index) {
        case 3: return "default";
        case 4: return "GRASS";
        default: return nullptr;
      }
    };
    interfaces_game.install(s);
    frame_world::listener = vector3d(0, 0, 0);
    frame_world::has_listener = true;
    frame_world::blocked = false;
    frame_world::line_checks = 0;
    owner = query_test::make_in_place<actor>();
    pose.set_identity();
    owner->world_po = owner->local_po = &pose;
    // Making the interface may itself reach the sound layer, so the log is cleared after it.
    sound = create_sound_interface_on_demand(owner);
    sound_object_calls_clear();
  }
  void TearDown() override {
    // The game's own services come back first; the interface and its owner follow.
    interfaces_game.install(saved);
    delete owner->interfaces;
    owner->interfaces = nullptr;
    query_test::drop_in_place(owner);
  }
  std::vector<sound_object_call> calls(sound_object_call::kind_t kind) const {
    std::vector<sound_object_call> out;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  // Names are compared by hash, as the log holds no text.
  std::vector<sound_object_call> posts_of(const char* name) const {
    std::vector<sound_object_call> out;
    for (const sound_object_call& c : calls(sound_object_call::post))
      if (c.name == compute_string_hash(name)) out.push_back(c);
    return out;
  }

  interfaces_game_services saved{};
  actor* owner = nullptr;
  matrix4x4 pose;
  sound_interface* sound = nullptr;
};

TEST_F(SoundFrame, TheSlideForceFollowsItsInputBySmoothingThatDependsOnTheFrameTime) {
  // The input's weight falls as the frame grows: 0.8 for 10 milliseconds and 0.8 * 0.8 = 0.64 for
  // 20. From a force of 0 and an input of 1 the weight is also the new force.
  const struct {
    float dt, force;
  } cases[] = {{0.01f, 0.8f}, {0.02f, 0.64f}};
  for (const auto& c : cases) {
    // A slide is heard only if the interface has its own name for it, so each case needs this
    // pair.
    sound->remaps.push_back({compute_string_hash("slide"), compute_string_hash("crate_slide")});
    sound->slide_input() = 1.0f;
    sound->slide_force() = 0.0f;
    sound->sliding = 0;
    sound_object_calls_clear();
    sound->frame_advance(c.dt);
    EXPECT_NEAR(sound->slide_force(), c.force, 1e-4f) << c.dt;
    // The input counts for a single frame. Whatever slides has to set it again before each
    // advance, or the force fades.
    EXPECT_EQ(sound->slide_input(), 0.0f) << "consumed";
    EXPECT_EQ(sound->sliding, 1);
    EXPECT_EQ(posts_of("crate_slide").size(), 1u);
    const auto values = calls(sound_object_call::rtpc);
    ASSERT_EQ(values.size(), 1u);
    // "slide_force" has no replacement here and is sent under its own name, whereas "slide" had to
    // have one to be played.
    EXPECT_EQ(values[0].name, compute_string_hash("slide_force"));
    EXPECT_NEAR(values[0].value, c.force, 1e-4f);
    // Without the release the second case would add the same pair again.
    sound->remaps.release();
  }
}

TEST_F(SoundFrame, WithoutInputTheSlideFadesAndStopsAtOneTenth) {
  sound->remaps.push_back({compute_string_hash("slide"), compute_string_hash("crate_slide")});
  sound->slide_input() = 1.0f;
  sound->frame_advance(0.01f);
  int frames = 0;
  // The limit of 100 turns a slide that never stops into a failed check instead of an endless
  // loop.
  while (sound->sliding != 0 && frames < 100) {
    sound->frame_advance(0.01f);
    ++frames;
  }
  // 1 -> 0.8 -> 0.16 -> 0.032: stopped on the second quiet frame.
  EXPECT_EQ(frames, 2);
  // Stopping sets the force to exactly 0 and drops what remained of it, 0.032.
  EXPECT_EQ(sound->slide_force(), 0.0f);
  // The stop is posted under its generic name. Unlike the start, it needs no replacement.
  EXPECT_EQ(posts_of("slide_stop").size(), 1u);
  EXPECT_EQ(posts_of("crate_slide").size(), 1u) << "started once";
}

TEST_F(SoundFrame, AGenericSlideIsNeverPlayed) {
  // Without a pair for "slide" the input starts nothing: no post, no parameter, and `sliding`
  // stays 0 on the second frame too.
  sound->slide_input() = 1.0f;
  sound->frame_advance(0.01f);
  sound->frame_advance(0.01f);
  EXPECT_EQ(sound->sliding, 0);
  EXPECT_TRUE(calls(sound_object_call::post).empty());
  EXPECT_TRUE(calls(sound_object_call::rtpc).empty());
}

// A member of a conglomerate slides with the names its root gives its
// type, not with its own.
TEST_F(SoundFrame, AMembersSlideTakesItsNamesFromTheRootsMemberMap) {
  actor* root = query_test::make_in_place<actor>();
  sound_interface* root_sound = create_sound_interface_on_demand(root);
  root_sound->part_table = make_part_table();
  // The helper's sample pair is not needed, and its storage is given back at once.
  root_sound->part_table->remaps[2].release();
  // A type is looked up among the counted names only, so one part is enough for the single name
  // set below.
  root_sound->part_table->part_count = 1;
  owner->type_hash = compute_string_hash("left_arm");
  // A part's name and its remaps share an index: a match at name 0 leads to `remaps[0]`.
  root_sound->part_table->part_names[0] = owner->type_hash;
  const char* names[][2] = {{"slide", "arm_slide"}, {"slide_force", "arm_force"}, {"slide_stop", "arm_stop"}};
  for (const auto& n : names)
    root_sound->part_table->remaps[0].push_back({compute_string_hash(n[0]), compute_string_hash(n[1])});
  // The member's own pair is a decoy. "own_slide" must not be heard, because the root's names come
  // first for a member.
  sound->remaps.push_back({compute_string_hash("slide"), compute_string_hash("own_slide")});
  // The test makes the owner a member by setting both the flag and the parent, and undoes both
  // before the root is destroyed.
  owner->flags |= entity_base::flag_member;
  owner->parent = root;

  // The input is given once, so the force runs 0.8, 0.16, 0.032 over the three frames: a start on
  // the first and a stop on the third.
  sound->slide_input() = 1.0f;
  sound->frame_advance(0.01f);
  sound->frame_advance(0.01f);
  sound->frame_advance(0.01f);
  EXPECT_EQ(sound->sliding, 0);
  EXPECT_EQ(posts_of("arm_slide").size(), 1u);
  EXPECT_TRUE(posts_of("own_slide").empty());
  EXPECT_EQ(posts_of("arm_stop").size(), 1u);
  const auto values = calls(sound_object_call::rtpc);
  ASSERT_FALSE(values.empty());
  for (const sound_object_call& c : values) EXPECT_EQ(c.name, compute_string_hash("arm_force"));

  owner->parent = nullptr;
  owner->flags &= ~entity_base::flag_member;
  sound->remaps.release();
  delete root->interfaces;
  root->interfaces = nullptr;
  query_test::drop_in_place(root);
}

TEST_F(SoundFrame, ObstructionTargetsFollowDistanceAndLineOfSight) {
  // In the clear case the target is the square of the distance over 150: 75 / 150 = 0.5, squared
  // 0.25. A blocked line or a distance beyond the range gives full obstruction, 1.
  const struct {
    float distance;
    bool blocked, hero;
    float target;
    int line_checks, obstruction_calls;
  } cases[] = {
      {200.0f, false, false, 1.0f, 0, 1},  // beyond 150: no line check
      {75.0f, false, false, 0.25f, 1, 1},
      {75.0f, true, false, 1.0f, 1, 1},
      {75.0f, false, true, 1.0f, 0, 0},  // the hero's own voice: untouched
  };
  for (const auto& c : cases) {
    // The value is seeded again for each case, since the target set by one frame would otherwise
    // carry into the next. For the hero, a target still at 1 shows that the seed was left alone.
    sound->obstruction() = sound_value{1.0f, 2.5f, 2.5f, 1.0f};
    frame_world::listener = vector3d(c.distance, 0, 0);
    frame_world::blocked = c.blocked;
    frame_world::line_checks = 0;
    owner->flags2 = c.hero ? entity_base::flags2_hero : 0u;
    sound_object_calls_clear();
    sound->frame_advance(0.1f);
    EXPECT_FLOAT_EQ(sound->obstruction().target, c.target) << c.distance << c.blocked << c.hero;
    // The distance is measured in every case, the hero's included, and is kept squared.
    EXPECT_FLOAT_EQ(sound->listener_distance_squared(), c.distance * c.distance);
    EXPECT_EQ(frame_world::line_checks, c.line_checks);
    EXPECT_EQ(static_cast<int>(calls(sound_object_call::obstruction).size()), c.obstruction_calls);
    EXPECT_EQ(calls(sound_object_call::position).size(), 1u) << "always placed";
  }
  owner->flags2 = 0;
}

TEST_F(SoundFrame, ObstructionMovesByItsRatesTowardLastFramesTarget) {
  frame_world::listener = vector3d(75.0f, 0, 0);
  sound->obstruction() = sound_value{1.0f, 2.5f, 2.5f, 1.0f};
  sound->frame_advance(0.1f);  // the target is set after the move
  // The seed has its target equal to its current value, so this frame's move changes nothing. Only
  // afterwards does the frame set the target to 0.25.
  EXPECT_FLOAT_EQ(sound->obstruction().current, 1.0f);
  sound_object_calls_clear();
  sound->frame_advance(0.1f);
  // The second frame moves toward that target at 2.5 a second: 1 - 2.5 * 0.1 = 0.75.
  EXPECT_FLOAT_EQ(sound->obstruction().current, 0.75f);
  const auto sent = calls(sound_object_call::obstruction);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FLOAT_EQ(sent[0].value, 0.75f);

  // While occlusion is off a value of 0 is sent and the stored one rests, where another move would
  // have brought it to 0.5. The setting is global, so it is switched on again right after the
  // frame.
  sound_set_occlusion_enabled(false);
  sound_object_calls_clear();
  sound->frame_advance(0.1f);
  sound_set_occlusion_enabled(true);
  const auto off = calls(sound_object_call::obstruction);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].value, 0.0f);
  EXPECT_FLOAT_EQ(sound->obstruction().current, 0.75f) << "not moved while switched off";
}

TEST_F(SoundFrame, TheTerrainSwitchFollowsTheFloorOnChangeOnly) {
  standing_interface* standing = create_standing_interface_on_demand(owner);
  ASSERT_NE(standing, nullptr);
  const uint32_t group = compute_string_hash("terrain_type");
  // The rows depend on their order, because a switch is sent only when the surface differs from
  // the one sent by an earlier row. The last row repeats the one before it and sends nothing.
  const struct {
    bool standing;
    int32_t surface;
    const char* state;  // null: no switch this frame
  } cases[] = {
      {true, 4, "GRASS"},
      {true, 3, "concrete"},  // named "default"
      // Names hash folded to lower case, so the unnamed floor's "DEFAULT"
      // is the same surface as "default": nothing changes.
      {true, 9, nullptr},
      {false, 4, nullptr},  // not standing: index -1, "DEFAULT" again
      {true, 4, "GRASS"},
      {true, 4, nullptr},
  };
  for (const auto& c : cases) {
    // The surface id counts only while the standing flag is set. That is why row five finds GRASS
    // new again, although row four already held surface 4.
    standing->set_bit(standing_interface::flag_standing, c.standing);
    standing->surface_id = c.surface;
    sound_object_calls_clear();
    sound->frame_advance(0.01f);
    const auto switches = calls(sound_object_call::set_switch);
    if (c.state == nullptr) {
      EXPECT_TRUE(switches.empty()) << c.surface;
      continue;
    }
    ASSERT_EQ(switches.size(), 1u) << c.state;
    EXPECT_EQ(switches[0].name, group);
    EXPECT_EQ(switches[0].state, compute_string_hash(c.state));
  }
}

TEST_F(SoundFrame, StopAllSoundsPostsTheOwnersStopEvenWithoutAReplacement) {
  // The first stop has no replacement and goes out under its own name, unlike a slide, which would
  // stay silent. The second uses the pair added in between.
  sound->stop_all_sounds();
  sound->remaps.push_back({compute_string_hash("stop_all_sounds"), compute_string_hash("crate_stop")});
  sound->stop_all_sounds();
  const auto p = calls(sound_object_call::post);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, compute_string_hash("stop_all_sounds"));
  EXPECT_EQ(p[1].name, compute_string_hash("crate_stop"));
  sound->remaps.release();
}

TEST_F(SoundFrame, AnInactiveInterfaceOnlyStopsSliding) {
  // The slide is set by hand, since an inactive interface would not start one. The frame clears it
  // without posting a stop, and does not even place the object.
  sound->sliding = 1;
  sound->inactive = 1;
  sound->frame_advance(0.01f);
  EXPECT_EQ(sound->sliding, 0);
  EXPECT_TRUE(sound_object_calls().empty());
}

TEST(SoundInterface, MemberRemapsTakeTheFirstMatchingTypeThatHasTheEvent) {
  sound_interface s;
  s.part_table = make_part_table();
  s.part_table->remaps[2].release();
  s.part_table->part_count = 3;
  s.part_table->part_names[0] = 10;
  // Two parts carry the same type, 20, so the lookup has to go on past a part that matches but
  // lacks the event.
  s.part_table->part_names[1] = 20;
  s.part_table->part_names[2] = 20;
  s.part_table->remaps[1].push_back({5, 51});
  s.part_table->remaps[2].push_back({6, 62});
  s.part_table->remaps[2].push_back({5, 52});
  // This pair belongs to the interface itself. Member lookups do not use it: type 10 keeps event 5
  // as it is, although `remap_event` turns it into 99.
  s.remaps.push_back({5, 99});
  const struct {
    // Event 5 for type 20 is found in part 1 as 51, before part 2's 52. Event 6 is missing from
    // part 1 and comes from part 2 as 62. Type 10 matches a part without pairs and type 30 matches
    // none, so both get the event back unchanged.
    uint32_t type, event, expected;
  } cases[] = {{20, 5, 51}, {20, 6, 62}, {10, 5, 5}, {30, 6, 6}};
  for (const auto& c : cases) EXPECT_EQ(s.remap_member_event(c.type, c.event), c.expected) << c.type << " " << c.event;
  EXPECT_EQ(s.remap_event(5), 99u);
  EXPECT_EQ(s.remap_event(6), 6u);
  s.remaps.release();
}

// Builds an event from pairs of a parameter's name and its value. The constructor is told the
// number of pairs, and the loop fills exactly that many records.
std::unique_ptr<anim_event> cue_event(std::vector<std::pair<uint32_t, uint32_t>> params) {
  auto e = std::make_unique<anim_event>(string_hash("cue"), 0u, static_cast<uint32_t>(params.size()), 0.0f);
  for (size_t i = 0; i < params.size(); ++i) {
    e->records[i].name = string_hash(params[i].first);
    e->records[i].value = params[i].second;
  }
  return e;
}

// The entity layer's cues as the sound interfaces answer them.
TEST(SoundEventCues, PlaySoundMakesTheInterfaceAndHandsAndFeetNeedALiveActorWithAnAi) {
  const entity_interface_services saved_cues = entity_interfaces();
  const actor_ai_services saved_ai = actor_ai();
  sound_interface_install_event_cues();
  actor_ai_services ai = actor_test::ai_services();
  // The answer ignores its argument, which lets the test pass a core that is not a real one.
  ai.is_alive = [](const ai_core*) { return true; };
  actor_ai.install(ai);

  actor a(string_hash("a"), 0);
  matrix4x4 pose;
  pose.set_identity();
  *a.local_po = pose;
  sound_object_calls_clear();

  // A hand plant does not make an interface, so it is lost here even before the question of an AI
  // arises.
  entity_interfaces().hand_plant(nullptr, &a);  // no sound interface yet
  // The sound is read from the parameter named 2. An event that has only a 3 plays nothing and
  // makes no interface either.
  auto other_kind = cue_event({{3, compute_string_hash("grunt")}});
  entity_interfaces().play_sound(other_kind.get(), &a);
  EXPECT_TRUE(sound_object_calls().empty());
  EXPECT_EQ(entity_get_interface(&a, interface_type_sound), nullptr);

  auto grunt = cue_event({{2, compute_string_hash("grunt")}});
  entity_interfaces().play_sound(grunt.get(), &a);
  ASSERT_NE(entity_get_interface(&a, interface_type_sound), nullptr) << "made on demand";

  // The interface exists now, but the actor has no AI holder, so neither the hand nor the foot is
  // heard.
  entity_interfaces().hand_plant(nullptr, &a);  // no AI: nothing
  play_footstep(&a);
  ai_holder holder{};
  int core = 0;
  // The core only has to be a pointer that is not null. It points at a plain int, so nothing may
  // read through it as an `ai_core`.
  holder.core = reinterpret_cast<ai_core*>(&core);
  a.ai_holder = &holder;
  entity_interfaces().hand_plant(nullptr, &a);
  play_footstep(&a);

  std::vector<uint32_t> posted;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post) posted.push_back(c.name);
  // Only the second hand plant and the second footstep are listed. The order shows that the
  // earlier attempts left nothing behind to be posted later.
  const std::vector<uint32_t> expected = {compute_string_hash("grunt"), compute_string_hash("hand_slap"),
                                          compute_string_hash("play_footstep")};
  EXPECT_EQ(posted, expected);

  // The holder is a local declared after the actor and is destroyed before it, so the pointer is
  // cleared while both are alive.
  a.ai_holder = nullptr;
  delete a.interfaces;
  a.interfaces = nullptr;
  actor_ai.install(saved_ai);
  entity_interfaces.install(saved_cues);
}

// The request service captures nothing, so what it receives is collected in a global, which the
// test clears before use.
std::vector<ise_effect_request> g_effect_requests;

TEST(SoundEventCues, FeetAddTheirEffectAndTrailsStartOnANameAndStopOtherwise) {
  const entity_interface_services saved_cues = entity_interfaces();
  sound_interface_install_event_cues();
  // The copy is taken after the cues are installed, so it keeps them and changes only the effect
  // request. A copy taken earlier would remove them again.
  entity_interface_services fx = entity_interfaces();
  fx.ise_request = [](entity_base*, const ise_effect_request& r) {
    // Every request gets the id 7, a value the trail slot can be checked against.
    g_effect_requests.push_back(r);
    return 7u;
  };
  entity_interfaces.install(fx);
  g_effect_requests.clear();

  actor a(string_hash("a"), 0);
  // The flag chooses the foot: `true` asks for "footstepL" and `false` for "footstepR".
  entity_interfaces().footstep(nullptr, &a, true);
  entity_interfaces().footstep(nullptr, &a, false);
  ASSERT_EQ(g_effect_requests.size(), 2u);
  EXPECT_EQ(g_effect_requests[0].name.value, compute_string_hash("footstepL"));
  EXPECT_EQ(g_effect_requests[1].name.value, compute_string_hash("footstepR"));
  EXPECT_EQ(entity_get_interface(&a, interface_type_sound), nullptr) << "no actor with an AI: no footstep sound";

  g_effect_requests.clear();
  // A trail takes its effect's name from the parameter named 1, where a played sound uses 2.
  auto start = cue_event({{1, compute_string_hash("blade_trail")}});
  entity_interfaces().trail(start.get(), &a, 2);
  auto* ise = static_cast<ise_interface*>(entity_get_interface(&a, interface_type_ise));
  ASSERT_NE(ise, nullptr) << "made on demand";
  EXPECT_EQ(ise->trail_ids[2], 7u);
  ASSERT_EQ(g_effect_requests.size(), 1u);
  EXPECT_EQ(g_effect_requests[0].name.value, compute_string_hash("blade_trail"));

  // Same value, other parameter name: without a parameter named 1 the event counts as a stop. It
  // sends a request of kind 3 and clears the slot's id.
  auto other = cue_event({{2, compute_string_hash("blade_trail")}});
  entity_interfaces().trail(other.get(), &a, 2);
  EXPECT_EQ(ise->trail_ids[2], 0u);
  ASSERT_EQ(g_effect_requests.size(), 2u);
  EXPECT_EQ(g_effect_requests[1].kind, 3u) << "stopped";
  // The slots run from 0 to 3, so slot 4 sends no request even with a valid start event.
  entity_interfaces().trail(start.get(), &a, 4);  // past the four slots: nothing
  EXPECT_EQ(g_effect_requests.size(), 2u);

  delete a.interfaces;
  a.interfaces = nullptr;
  entity_interfaces.install(saved_cues);
}

}  // namespace

namespace {

// The sound job's moved entities, through the sound layer: a frame is run
// with the handles the app handed in, and the step installed here advances
// the interfaces of those that resolve. An advanced interface measures its
// distance to the layer's listener (placed 30 units out), one left alone
// keeps its start value.
class SoundMovedEntities : public ::testing::Test {
 protected:
  // The start value lies far from any distance used here, so an interface that was not advanced
  // can be told from one that was.
  static constexpr float untouched = 1000000.0f;
  // The listener stands 30 units from the shared pose at the origin, and the distance is kept
  // squared: 30 * 30 = 900.
  static constexpr float heard = 900.0f;

  // The handle table has to exist before the first entity is made, as the tests rely on the
  // handles entities receive.
  void SetUp() override {
    entity_handle_table_init();
    pose.set_identity();
    sound_test_start(index);
    sound_interface_install_sound_layer_services();
    // With the zoom at 0 the listener is expected at the camera's own position, which the
    // distances count on.
    sound_set_fixed_mic_zoom(0.0f);
  }
  void TearDown() override {
    // All interfaces go in a first pass, before any entity is dropped. The layer's services, the
    // layer and the handle table follow, the table last because the entities hold handles in it.
    for (entity_base* e : made) {
      delete e->interfaces;
      e->interfaces = nullptr;
    }
    for (entity_base* e : made) query_test::drop_in_place(e);
    sound_interface_remove_sound_layer_services();
    sound_test_stop();
    entity_handle_table_free();
  }
  // Entities share the fixture's pose, so they all stand at the origin unless a test gives one its
  // own matrix. Each is recorded in `made` for the teardown.
  template <class T>
  T* make(bool with_sound) {
    T* e = query_test::make_in_place<T>();
    e->world_po = e->local_po = &pose;
    made.push_back(e);
    if (with_sound) create_sound_interface_on_demand(e);
    return e;
  }
  // An entity without a sound interface gives -1, which no squared distance can be, so it is not
  // mistaken for a measured one.
  static float distance_of(entity_base* e) {
    auto* si = dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound));
    return si != nullptr ? si->listener_distance_squared() : -1.0f;
  }
  // The app's copy at the submit: the handles and their entities' answers.
  static sound_frame_inputs& copy_frame(std::initializer_list<uint32_t> handles) {
    // The one static object is filled anew by each call, so a returned reference holds its
    // contents only until the next copy.
    static sound_frame_inputs in;
    in = sound_frame_inputs{};
    in.have_camera = in.have_hero = true;
    in.camera_position = vector3d(30.0f, 0.0f, 0.0f);
    in.camera_fov_degrees = 60.0f;
    in.moved_count = 0;
    for (uint32_t h : handles) in.moved[in.moved_count++] = h;
    // The handles are resolved here, at the copy, into emitters that also include the children.
    // The advance works from this list later.
    sound_interface_moved_entities_inputs(in.moved, in.moved_count, in.emitters);
    return in;
  }
  void run_frame(std::initializer_list<uint32_t> handles) { game_sound_frame_advance(0.033f, copy_frame(handles)); }

  matrix4x4 pose;
  std::vector<entity_base*> made;
  sound_test_index index{{sound_test_entry("event", "pain", 3)}};
};

TEST_F(SoundMovedEntities, OnlyMovedEntitiesAndTheirDirectChildrenWithSoundAdvance) {
  actor* moved = make<actor>(true);
  actor* still = make<actor>(true);
  actor* silent = make<actor>(false);
  actor* gone = make<actor>(true);
  conglomerate* body = make<conglomerate>(true);
  actor* arm = make<actor>(true);
  actor* strap = make<actor>(false);
  actor* leg = make<actor>(true);
  actor* hand = make<actor>(true);
  body->first_child = arm;
  // The strap has no sound interface and stands between two siblings that do, so the walk must
  // pass over it and still reach the leg.
  arm->next_sibling = strap;
  strap->next_sibling = leg;
  arm->first_child = hand;  // a grandchild: not the body's to advance
  // A handle of the slot's earlier life no longer resolves.
  const uint32_t stale = gone->handle + entity_handle_generation_step;

  // The list mixes cases that must be skipped without ending it: an entity without sound, a stale
  // handle and 0. The body comes last, so it is reached only if they are.
  run_frame({moved->handle, silent->handle, stale, 0u, body->handle});

  struct row {
    const char* what;
    entity_base* e;
    float expected;
  };
  const row rows[] = {
      {"moved", moved, heard},         {"did not move", still, untouched}, {"stale handle", gone, untouched},
      {"the body", body, heard},       {"first child", arm, heard},        {"a later child", leg, heard},
      {"grandchild", hand, untouched},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FLOAT_EQ(distance_of(r.e), r.expected);
  }
  // The links are taken apart before the teardown, which drops the entities one at a time and in
  // the order they were made.
  body->first_child = nullptr;
  arm->first_child = arm->next_sibling = strap->next_sibling = nullptr;
}

// The world frame's interface step moves the modulators on and leaves the
// sound interfaces to the sound job: the step run from both advanced each
// moved interface twice a frame.
TEST_F(SoundMovedEntities, TheWorldFramesSoundStepLeavesTheInterfacesToTheSoundJob) {
  actor* moved = make<actor>(true);
  // An empty frame brings the listener into place without advancing anyone, so an unchanged
  // distance afterwards is not due to a missing listener.
  run_frame({});
  sound_object_calls_clear();
  sound_emitters_frame_advance(0.033f);
  EXPECT_FLOAT_EQ(distance_of(moved), untouched);
  EXPECT_TRUE(sound_object_calls().empty());
  run_frame({moved->handle});
  EXPECT_FLOAT_EQ(distance_of(moved), heard);
}

// The sound job runs while the world frame moves the entities on: it places
// and measures each moved interface from its entity as the copy at the
// submit found it, the body's member too, and an entity gone since the copy
// is passed over.
TEST_F(SoundMovedEntities, TheJobMeasuresFromTheCopyNotTheEntityMovedSince) {
  actor* moved = make<actor>(true);
  conglomerate* body = make<conglomerate>(true);
  actor* arm = make<actor>(true);
  body->first_child = arm;
  actor* gone = make<actor>(true);
  matrix4x4 moved_pose, arm_pose;
  moved_pose.set_identity();
  arm_pose.set_identity();
  // Separate matrices let the test move these two after the copy while the body stays at the
  // shared pose.
  moved->world_po = moved->local_po = &moved_pose;
  arm->world_po = arm->local_po = &arm_pose;
  const sound_frame_inputs& in = copy_frame({moved->handle, body->handle, gone->handle});
  // Three handles give four emitters, because the body brings its arm along.
  ASSERT_EQ(in.emitters.size(), 4u);
  // The world frame moves them 20 units toward the listener meanwhile, and
  // a destroyed entity's slot takes its next life.
  moved_pose.m[3][0] = 20.0f;
  arm_pose.m[3][0] = 20.0f;
  // Releasing the handle makes the copied one stale while the entity's memory stays, so its
  // interface can still be checked. The zero marks the entity as holding no handle.
  entity_handle_release(&gone->handle);
  gone->handle = 0;
  game_sound_frame_advance(0.033f, in);
  EXPECT_FLOAT_EQ(distance_of(moved), heard);
  EXPECT_FLOAT_EQ(distance_of(body), heard);
  EXPECT_FLOAT_EQ(distance_of(arm), heard);
  EXPECT_FLOAT_EQ(distance_of(gone), untouched);
  body->first_child = nullptr;
}

// Without a running sound layer there is no listener: the interface is placed
// but keeps its last distance and its obstruction.
TEST_F(SoundMovedEntities, TheListenerIsTheSoundLayersOnlyWhileItRuns) {
  actor* moved = make<actor>(true);
  auto* si = dynamic_cast<sound_interface*>(entity_get_interface(moved, interface_type_sound));
  ASSERT_NE(si, nullptr);
  run_frame({moved->handle});
  vector3d listener;
  ASSERT_TRUE(interfaces_game().listener_position(&listener));
  EXPECT_FLOAT_EQ(listener.x, 30.0f);
  // Once the layer is down the service reports that there is no listener, which the frame must
  // respect.
  sound_engine_shutdown();
  EXPECT_FALSE(interfaces_game().listener_position(&listener));
  // The value 5 cannot come from a measurement here, so finding it afterwards shows that the
  // distance was left alone.
  si->listener_distance_squared() = 5.0f;
  const sound_frame_inputs& in = copy_frame({moved->handle});
  // The step is called directly, since the layer that normally runs it has been shut down.
  sound_interface_moved_entities_advance(0.033f, in.emitters.data(), static_cast<uint32_t>(in.emitters.size()));
  EXPECT_FLOAT_EQ(si->listener_distance_squared(), 5.0f);
}

// The sound layer's responses and posts for an entity go through its
// interface: the interface's own name and object, and nothing for an
// entity without one.
TEST_F(SoundMovedEntities, AResponseForAnEntityUsesItsInterfacesRemapAndObject) {
  actor* with = make<actor>(true);
  actor* without = make<actor>(false);
  auto* si = dynamic_cast<sound_interface*>(entity_get_interface(with, interface_type_sound));
  ASSERT_NE(si, nullptr);
  const uint32_t damage = compute_string_hash("damage"), pain = compute_string_hash("pain");
  si->remaps.push_back({damage, pain});

  // Asking for a response already replaces the name and takes an object id, without anything being
  // posted.
  const sound_response remapped = sound_response::for_entity(with, damage);
  EXPECT_EQ(remapped.event, pain);
  EXPECT_NE(remapped.object, sound_interface::no_object);
  EXPECT_EQ(remapped.object, si->object_id) << "the id is taken on first use and kept";
  EXPECT_EQ(sound_response::for_entity(with, compute_string_hash("other")).event, compute_string_hash("other"));
  const sound_response none = sound_response::for_entity(without, damage);
  // An entity without an interface gives an empty response, with both event and object at 0.
  EXPECT_EQ(none.event, 0u);
  EXPECT_EQ(none.object, 0u);

  sound_object_calls_clear();
  sound_post_event_on_entity_and_global(with, damage);
  std::vector<std::pair<uint32_t, uint32_t>> posts;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post) posts.emplace_back(c.name, c.object);
  // The entity's own post carries the replaced name on its own object. The second, global post
  // keeps the name as it was asked for.
  EXPECT_EQ(posts, (std::vector<std::pair<uint32_t, uint32_t>>{{pain, si->object_id}, {damage, 0x10000000u}}));
  sound_object_calls_clear();
  sound_post_event_on_entity_and_global(without, damage);
  // Without an interface only the global post remains, so the sound is not lost altogether.
  ASSERT_EQ(sound_object_calls().size(), 1u);
  EXPECT_EQ(sound_object_calls()[0].object, 0x10000000u);
  si->remaps.release();
}


// The world stops an entity's sounds before it destroys the entity, through
// the answers the game installs; an entity without a sound interface posts
// nothing.
TEST_F(SoundFrame, TheWorldStopsAnEntitysSoundsBeforeDestroyingIt) {
  entity_interface_test::install_part(entity_interface_answers);
  world_entity_list list;
  for (const bool with_sound : {true, false}) {
    // The actor is allocated on the heap because destroying it through the world disposes of it.
    // The test does not touch it afterwards.
    auto* doomed = new actor(string_hash("doomed"), 0u);
    list.entities.push_back(doomed);
    if (with_sound) create_sound_interface_on_demand(doomed);
    sound_object_calls_clear();
    world_destroy_entity(&list, doomed);
    EXPECT_TRUE(list.entities.empty());
    // The post is read from the log, which outlives the entity, so it can be checked after the
    // destruction.
    EXPECT_EQ(posts_of("stop_all_sounds").size(), with_sound ? 1u : 0u) << with_sound;
  }
  // The answers installed for this test are taken out again, along with the steps they registered,
  // so that later tests start without them.
  entity_interfaces.reset();
  sound_interface_forget_steps();
}

}  // namespace
