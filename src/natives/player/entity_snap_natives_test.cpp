/*
 * Runs the snapping, wall and member-lookup natives by their script names and checks what they
 * leave behind. Arguments go in as 32-bit words, made by the two helpers below or taken from
 * entity handles, and the words that come back are compared as a whole vector. The snap and wall
 * tests look at side effects: world matrices, pending motion, a recorded teleport and a timed
 * flag. The member test compares the natives' answers with a conglomerate built from an image. A
 * table at the end covers gone entities and entities of the wrong kind.
 */
#include "natives/player/entity_snap_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "hero/interface/hero_frame.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

uint32_t w(float v) { return float_word(v); }
uint32_t h(const char* text) { return compute_string_hash(text); }

class EntitySnapNatives : public entity_test::world_fixture {
 protected:
  // Finds the native by its full script name in this group's list and hands back its result words,
  // so a vector3d answer is three words and a number is the bits of a float.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(entity_snap_natives(), name, args);
  }
};

// snap_to copies the other's world transform as the local one, so a
// parented entity ends up offset by its parent; abs_snap_to places it
// exactly.
TEST_F(EntitySnapNatives, SnapToIsLocalAbsSnapToIsWorld) {
  entity parent(string_hash("parent"), 0u), child(string_hash("child"), 0u), mark(string_hash("mark"), 0u);
  // The parent's offset of 10 on x is what tells the two natives apart; with the parent at the
  // origin both would give the same world position.
  parent.set_rel_position(vector3d(10, 0, 0));
  child.set_parent(&parent);
  mark.set_rel_position(vector3d(1, 2, 3));
  call("slf__entity__snap_to__entity__t", {child.handle, mark.handle});
  // The mark's x of 1 became the child's local x, and the parent adds 10: 10 + 1 = 11. The parent
  // has no z offset, so z stays at 3.
  EXPECT_NEAR(child.world_po->m[3][0], 11.0f, 1e-5f);
  EXPECT_NEAR(child.world_po->m[3][2], 3.0f, 1e-5f);
  call("slf__entity__abs_snap_to__entity__t", {child.handle, mark.handle});
  // World x is now the mark's own 1, which under this parent means a local x of 1 - 10 = -9.
  EXPECT_NEAR(child.world_po->m[3][0], 1.0f, 1e-5f);
  EXPECT_NEAR(child.world_po->m[3][1], 2.0f, 1e-5f);
  // The handle is kept past the inner block, whose end destroys the entity, so it then names
  // something that no longer exists.
  uint32_t gone;
  {
    entity e(string_hash("gone"), 0u);
    gone = e.handle;
  }
  call("slf__entity__abs_snap_to__entity__t", {child.handle, gone});
  EXPECT_NEAR(child.world_po->m[3][0], 1.0f, 1e-5f) << "a gone target moves nothing";
}

// A snapped actor takes no motion meant for his old place with him.
TEST_F(EntitySnapNatives, ASnappedActorLosesTheMotionHeHadWaiting) {
  actor a(string_hash("snapped"), 0u);
  entity mark(string_hash("snap_mark"), 0u);
  mark.set_rel_position(vector3d(1, 2, 3));
  // One actor serves both natives. The motion is started again on each pass, because the first
  // snap has already cleared it.
  for (const char* native : {"slf__entity__snap_to__entity__t", "slf__entity__abs_snap_to__entity__t"}) {
    a.apply_relative_translation(vector3d(0.0f, 0.0f, 4.0f), 0.5f);
    // Without this check the expectations below would also hold for an actor that never had a
    // motion.
    ASSERT_TRUE(a.is_motion_active());
    call(native, {a.handle, mark.handle});
    EXPECT_FALSE(a.is_motion_active()) << native;
    // Row 3 of the matrix holds the translation. The 4 on z must be gone from the record too, not
    // just the active state.
    EXPECT_EQ(a.get_motion_record()->delta.m[3][2], 0.0f) << native;
  }
}

// The wall natives leave the zip-on-wall request on the player interface;
// with a point only the hero is taken there first.
TEST_F(EntitySnapNatives, TheWallRequest) {
  // The list is static so that the lambda below can reach it without a capture. A static outlives
  // the test body, hence the clear before use.
  static std::vector<vector3d> teleports;
  teleports.clear();
  // Starts from a copy of the current services and replaces one hook, so the rest of the hero's
  // world stays as it was.
  hero_world_services frame = hero_world();
  frame.teleport_hero = [](const vector3d& p, bool, bool) { teleports.push_back(p); };
  scoped_install<hero_world_services> installed(hero_world, frame);
  actor hero(string_hash("hero"), 0u);
  // The factory makes the derived interface, which is what the static_cast relies on: the object
  // in the player slot has to be of that type.
  auto* pi = static_cast<quellan_dvx_player_interface*>(interface_table_get_or_create(
      &hero, interface_type_player, []() -> generic_interface* { return new quellan_dvx_player_interface(); }));
  ASSERT_NE(pi, nullptr);
  // The hero flag is not set yet, so this call must neither teleport nor leave the request.
  call("slf__entity__attach_to_wall__vector3d__t", {hero.handle, w(4), w(5), w(6)});
  EXPECT_TRUE(teleports.empty()) << "not the hero";
  EXPECT_EQ(pi->timed_flags.flag_a, 0);
  hero.flags2 |= entity_base::flags2_hero;
  call("slf__entity__attach_to_wall__vector3d__t", {hero.handle, w(4), w(5), w(6)});
  ASSERT_EQ(teleports.size(), 1u);
  // The three words after the handle are x, y and z in order; 5 is the middle one.
  EXPECT_EQ(teleports[0].y, 5.0f);
  EXPECT_TRUE(pi->is_timed_flag_a());
  // Cleared by hand, so that the next check can pass only if the form without a point sets the
  // flag itself.
  pi->set_timed_flag_a(false, 0.0f);
  call("slf__entity__attach_to_wall__t", {hero.handle});
  EXPECT_TRUE(pi->is_timed_flag_a());
}

// Members by name: the entity, or the conglomerate for its own id; 0 for a
// name it lacks or an entity that is no conglomerate.
TEST_F(EntitySnapNatives, MembersByName) {
  conglomerate_image_contents c;
  // The id is the hash of the name, which is why asking the crane for "crane" further down gives
  // the crane's own handle.
  c.base.id = h("crane");
  conglomerate_image_add_flat_members(c, {{h("HOOK"), 2.0f}, {h("CAB"), 1.0f}});
  std::vector<uint8_t> image = conglomerate_image_write(c);
  conglomerate* crane =
      as_conglomerate(create_entity_from_image(0, image.data(), static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(crane, nullptr);
  // Fetched straight from the conglomerate, to have an answer that does not come from the natives
  // under test.
  entity_base* hook = crane->get_member_entity_by_name(h("HOOK"));
  ASSERT_NE(hook, nullptr);
  const uint32_t handle = crane->handle;
  EXPECT_EQ(call("slf__entity__get_member__str__t", {handle, text_word("HOOK")}), (std::vector<uint32_t>{hook->handle}));
  EXPECT_EQ(call("slf__entity__get_member__str__t", {handle, text_word("crane")}), (std::vector<uint32_t>{handle}));
  EXPECT_EQ(call("slf__entity__get_member__str__t", {handle, text_word("ROPE")}), (std::vector<uint32_t>{0u}));
  // has_member answers with a script number, so yes is the bits of 1.0f and not the integer 1.
  EXPECT_EQ(call("slf__entity__has_member__str__t", {handle, text_word("CAB")}), (std::vector<uint32_t>{w(1.0f)}));
  EXPECT_EQ(call("slf__entity__has_member__str__t", {handle, text_word("ROPE")}), (std::vector<uint32_t>{w(0.0f)}));
  EXPECT_EQ(call("slf__entity__get_member_for_linking__str__t", {handle, text_word("HOOK")}),
            (std::vector<uint32_t>{hook->handle}));
  // The same name that links to the hook above gives 0 here: the trigger form must not fall back
  // on an ordinary member.
  EXPECT_EQ(call("slf__entity__get_trigger_member_for_linking__str__t", {handle, text_word("HOOK")}),
            (std::vector<uint32_t>{0u}));
  // A missing name still gives a full vector of three zero words, so the script finds the result
  // size it expects.
  EXPECT_EQ(call("slf__entity__get_member_abs_position__str__t", {handle, text_word("ROPE")}),
            (std::vector<uint32_t>{0, 0, 0}));
  entity plain(string_hash("plain"), 0u);
  EXPECT_EQ(call("slf__entity__get_member__str__t", {plain.handle, text_word("HOOK")}), (std::vector<uint32_t>{0u}));
  // The crane was created from an image and is held by a raw pointer, so no destructor cleans it
  // up at the end of the scope. It is released while the image buffer is still alive.
  crane->release_members();
}

// Each row gives the native without its slf__ and __t ends, its arguments, the scene and the
// expected result. Lookups on a gone entity or a plain actor still answer with an empty value of
// their own type: null, num 0 or vec 0 0 0. Snaps and wall calls answer none. The two snap rows
// put the dead handle on opposite sides, once as the entity moved and once as the target.
constexpr const char* dead_rows = R"(
entity__snap_to__entity | dead actor0 | one_actor | none | - | 1
entity__abs_snap_to__entity | actor0 dead | one_actor | none | - | 1
entity__attach_to_wall__vector3d | actor0 vec 1 2 3 | one_actor | none | - | 1
entity__attach_to_wall | dead | empty | none | - | 1
entity__get_member__str | dead str HOOK | empty | null | - | 1
entity__has_member__str | actor0 str HOOK | one_actor | num 0 | - | 1
entity__get_member_for_linking__str | dead str HOOK | empty | null | - | 1
entity__get_trigger_member_for_linking__str | actor0 str HOOK | one_actor | null | - | 1
entity__has_member_for_linking__str | dead str HOOK | empty | num 0 | - | 1
entity__get_member_abs_position__str | actor0 str HOOK | one_actor | vec 0 0 0 | - | 1
entity__get_target_member__vector3d | actor0 vec 0 0 0 | one_actor | null | - | 1
)";

// A plain TEST without the world fixture; each row names the scene it needs.
TEST(EntitySnapNativeRows, EachNativeTakesItsArguments) { native_case_run_table(dead_rows, entity_snap_natives()); }

}  // namespace
