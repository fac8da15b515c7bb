#include "interfaces/sound/sound_interface.h"

#include <gtest/gtest.h>

#include <memory>

#include "audio/game_sound_objects.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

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
  EXPECT_EQ(sound_interface_count(), before + 2);

  kept->part_table = make_part_table();
  kept->object_id = 77;
  kept->registered = 1;
  kept->teardown(true);
  EXPECT_EQ(sound_interface_count(), before + 1);
  EXPECT_EQ(kept->registered, 0);  // its sound object went
  ASSERT_NE(kept->part_table, nullptr);  // kept: the tables stay

  freed->part_table = make_part_table();
  freed->registered = 1;  // no object id: nothing to release
  freed->teardown(false);
  EXPECT_EQ(freed->part_table, nullptr);
  EXPECT_EQ(freed->registered, 1);
  EXPECT_EQ(sound_interface_count(), before);

  // The destructors tear down again: out of no list, the kept tables freed
  // now (the sanitizer's leak check sees them otherwise).
  freed->registered = 0;
  kept.reset();
  freed.reset();
  EXPECT_EQ(sound_interface_count(), before);
}

class SoundPosting : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = query_test::make_in_place<actor>();
    pose.set_identity();
    owner->world_po = owner->local_po = &pose;
    sound.set_owner(owner);
    sound_object_calls_clear();
  }
  void TearDown() override {
    sound.release_members();
    query_test::drop_in_place(owner);
  }
  std::vector<sound_object_call> posts() const {
    std::vector<sound_object_call> out;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post) out.push_back(c);
    return out;
  }

  actor* owner = nullptr;
  matrix4x4 pose;
  sound_interface sound;
};

TEST_F(SoundPosting, TheFirstPostRegistersWithANewIdAndParametersWaitForIt) {
  const uint32_t count = sound_registered_object_count();
  EXPECT_FALSE(sound.set_rtpc(compute_string_hash("combo_count"), 3.0f));
  EXPECT_FALSE(sound.set_switch(1, 2));
  EXPECT_EQ(sound.object_id, sound_interface::no_object);

  EXPECT_TRUE(sound.post_event(compute_string_hash("damage"), false));
  EXPECT_EQ(sound.registered, 1);
  EXPECT_NE(sound.object_id, sound_interface::no_object);
  EXPECT_EQ(sound_registered_object_count(), count + 1);
  const uint32_t id = sound.object_id;
  EXPECT_TRUE(sound.set_rtpc(compute_string_hash("combo_count"), 3.0f));
  EXPECT_EQ(sound.get_game_object_id(), id);  // the id stays for the interface's life
  EXPECT_FALSE(sound.register_game_object());  // already registered

  sound.unregister_game_object();
  EXPECT_EQ(sound.registered, 0);
  EXPECT_EQ(sound_registered_object_count(), count);
  EXPECT_FALSE(sound.set_rtpc(compute_string_hash("combo_count"), 1.0f));
}

TEST_F(SoundPosting, RemapsReplaceEventsAndOnlyRemappedPostsNothingElse) {
  const uint32_t damage = compute_string_hash("damage"), own = compute_string_hash("brute_damage");
  sound.remaps.push_back({damage, own});
  EXPECT_TRUE(sound.post_event(damage, true));
  EXPECT_FALSE(sound.post_event(compute_string_hash("pain"), true));
  EXPECT_TRUE(sound.post_event(compute_string_hash("pain"), false));
  const auto p = posts();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, own);
  EXPECT_EQ(p[1].name, compute_string_hash("pain"));
  EXPECT_EQ(p[0].object, sound.object_id);
}

TEST_F(SoundPosting, WithoutAnOwnerOrWithTheSystemOffNothingRegisters) {
  sound_interface orphan;
  EXPECT_FALSE(orphan.register_game_object());
  sound_system_off = true;
  EXPECT_FALSE(sound.register_game_object());
  sound_system_off = false;
}

TEST(SoundInterface, TwoModulatorSlots) {
  sound_interface s;
  s.add_modulator(5);
  s.add_modulator(6);
  s.add_modulator(7);
  EXPECT_EQ(s.modulators[0], 5u);
  EXPECT_EQ(s.modulators[1], 6u);
  s.remove_modulator(5);
  s.add_modulator(7);
  EXPECT_EQ(s.modulators[0], 7u);
  EXPECT_EQ(s.get_part_param(0, 0), -1.0f);  // no part table
}

TEST(SoundValue, ApproachesByTheRateAndLandsOnTheTarget) {
  sound_value v{0.0f, 5.0f, 2.0f, 10.0f};
  const float up[] = {5.0f, 10.0f, 10.0f};
  for (float expected : up) {
    sound_value_approach(v, 1.0f);
    EXPECT_FLOAT_EQ(v.current, expected);
  }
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
  const actor_interface_services saved = actor_interfaces();
  sound_interface_install_actor_services();
  sound_object_calls_clear();
  actor_interfaces().sound_post_event(owner, compute_string_hash("pain"));  // no sound interface: nothing
  EXPECT_TRUE(sound_object_calls().empty());

  sound_interface* si = create_sound_interface_on_demand(owner);
  ASSERT_NE(si, nullptr);
  actor_interfaces().sound_post_event(owner, compute_string_hash("pain"));
  actor_interfaces().sound_set_rtpc(owner, compute_string_hash("damage"), 40.0f);
  int posted = 0, parameters = 0;
  for (const sound_object_call& c : sound_object_calls()) {
    posted += c.kind == sound_object_call::post;
    parameters += c.kind == sound_object_call::rtpc;
  }
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(parameters, 1) << "after the post registered the object";
  EXPECT_EQ(si->object_id, si->get_game_object_id());

  actor_interfaces.install(saved);
  delete owner->interfaces;  // the table owns what it made on demand
  owner->interfaces = nullptr;
  query_test::drop_in_place(owner);
}
