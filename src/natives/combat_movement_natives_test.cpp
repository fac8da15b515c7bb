/*
 * Drives the combat movement natives by name against fighters with real combat brains and compares
 * the words they leave as results. The fixture runs a brain's movement update once and passes the
 * address of its movement object as the script value, so a test needs that step before it can call
 * a movement member. Tether and rappel tests then change the actor's core or add a module to it
 * and read the change back through the natives, or the other way round. A text table at the end
 * covers calls made over no movement at all.
 */
#include "natives/combat_movement_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/combat/brain/cpu_combat_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

// Gives the bits of a float as a script word, so 1.0f becomes 0x3F800000. The copy through memcpy
// keeps the bits without breaking aliasing rules; a plain cast would convert the value to the
// integer 1 instead.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// Serves both as an argument and as an expected result. Comparing two of these compares bits, so a
// component of -0.0 would not match 0.0.
std::vector<uint32_t> vec(float x, float y, float z) { return {num_word(x), num_word(y), num_word(z)}; }

// Fighters with real combat brains; a brain's movement object is the value
// its movement callback hands the script.
class CombatMovementNatives : public brain_test::fixture {
 protected:
  // Takes the full listed name, with its slf__ prefix and __t suffix. The arguments are one word
  // per slot in the order the native declares them, the self value first and a vector spread over
  // three words.
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(combat_movement_natives(), name, std::span<const uint32_t>(args));
  }
  // Reading with at(0) makes a native that returned nothing throw and fail the test, where an
  // unchecked index would read past the end.
  float num(const char* name, std::vector<uint32_t> args) { return word_float(call(name, std::move(args)).at(0)); }
  // Binds the keeper kit and runs one movement update of 0.1, then returns the address of the
  // brain's movement object as a 32 bit word. The check inside is the kind that lets the test go
  // on, since gtest's fatal ones cannot be used in a function that returns a value.
  uint32_t movement_of(brain_test::fighter& f) {
    f.bind(cpu_combat_kit_keeper);
    EXPECT_TRUE(f.brain->run_update_movement(0.1f));
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f.brain->movement));
  }
};

// With the tether off the two radius getters disagree on purpose: the entity one answers 0, the
// movement one answers the stored 1000. Once it is on, both read the same state from the actor's
// core.
TEST_F(CombatMovementNatives, TetherOfTheEntityAndOfTheMovement) {
  brain_test::fighter& f = add("leashed");
  f.a.set_abs_position(vector3d(3, 0, 0));
  const uint32_t m = movement_of(f);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(num("slf__entity__get_tether_radius__t", {f.handle()}), 0.0f) << "off: no radius";
  EXPECT_EQ(num("slf__cpu_combat_movement__get_tether_radius__t", {m}), 1000.0f) << "the stored default";
  EXPECT_EQ(call("slf__entity__get_tether_center__t", {f.handle()}), vec(3, 0, 0)) << "off: where it stands";
  EXPECT_EQ(num("slf__entity__is_tether_active__t", {f.handle()}), 0.0f);

  // This radius is below the 0.01 that clipping steps inside the edge, so stepping in would give
  // 0.005 - 0.01, a negative distance. The clipped point lands on the circle itself instead.
  f.a.core->enable_tether(vector3d(0, 0, 0), 0.005f);
  EXPECT_EQ(num("slf__entity__is_tether_active__t", {f.handle()}), 1.0f);
  EXPECT_EQ(num("slf__cpu_combat_movement__is_tether_active__t", {m}), 1.0f);
  EXPECT_EQ(num("slf__entity__get_tether_radius__t", {f.handle()}), 0.005f);
  const std::vector<uint32_t> clipped = call("slf__cpu_combat_movement__clip_to_tether__vector3d__t", {m, num_word(10), 0, 0});
  ASSERT_EQ(clipped.size(), 3u);
  EXPECT_FLOAT_EQ(word_float(clipped[0]), 0.005f) << "a circle too small to step inside keeps its radius";
  // Enabling again replaces the earlier circle. The point at 10 is now pulled to 5 - 0.01 = 4.99
  // from the centre, compared with a tolerance because the subtraction rounds.
  f.a.core->enable_tether(vector3d(0, 0, 0), 5.0f);
  EXPECT_NEAR(word_float(call("slf__cpu_combat_movement__clip_to_tether__vector3d__t", {m, num_word(10), 0, 0}).at(0)),
              4.99f, 1e-5f);
  // A point already within the circle comes back bit for bit, without being moved or rescaled.
  EXPECT_EQ(call("slf__cpu_combat_movement__clip_to_tether__vector3d__t", {m, num_word(1), 0, 0}), vec(1, 0, 0));
}

// A live movement with no pie still answers usable values: the actor's own place as the centre and
// as the new position, an upward normal, and one ring of one slice from 2 to 8. These differ from
// the zeros given when the movement itself is missing.
TEST_F(CombatMovementNatives, PieDefaultsOutsideAPie) {
  brain_test::fighter& f = add("alone");
  f.a.set_abs_position(vector3d(1, 2, 3));
  const uint32_t m = movement_of(f);
  EXPECT_EQ(call("slf__cpu_combat_movement__get_pie_target__t", {m}).at(0), 0u);
  EXPECT_EQ(call("slf__cpu_combat_movement__get_pie_center__t", {m}), vec(1, 2, 3));
  EXPECT_EQ(call("slf__cpu_combat_movement__get_pie_normal__t", {m}), vec(0, 1, 0));
  EXPECT_EQ(call("slf__cpu_combat_movement__get_pie_facing__t", {m}), vec(0, 0, 1));
  EXPECT_EQ(num("slf__cpu_combat_movement__get_pie_min_dist__t", {m}), 2.0f);
  EXPECT_EQ(num("slf__cpu_combat_movement__get_pie_max_dist__t", {m}), 8.0f);
  EXPECT_EQ(num("slf__cpu_combat_movement__get_pie_num_rings__t", {m}), 1.0f);
  EXPECT_EQ(num("slf__cpu_combat_movement__get_pie_num_slices__t", {m}), 1.0f);
  EXPECT_FLOAT_EQ(num("slf__cpu_combat_movement__get_pie_buffer_arc_pct__t", {m}), 0.15f);
  EXPECT_EQ(num("slf__cpu_combat_movement__pos_inside_pie_slice__vector3d__t", {m, 0, 0, 0}), 0.0f);
  // With no slice to pick from, the new position is where the actor stands, so a script that goes
  // there stays put.
  EXPECT_EQ(call("slf__cpu_combat_movement__get_new_pie_pos__t", {m}), vec(1, 2, 3));
}

// A value kept after its brain let it go, and a word that never was one,
// name nothing: each getter gives its value for none.
TEST_F(CombatMovementNatives, AValueKeptPastItsBrainNamesNothing) {
  brain_test::fighter& f = add("short_lived");
  const uint32_t m = movement_of(f);
  f.a.core->enable_tether(vector3d(9, 9, 9), 4.0f);
  EXPECT_EQ(num("slf__cpu_combat_movement__get_tether_radius__t", {m}), 4.0f);
  // After the release the same word must answer 0. That is neither the radius of 4 just set nor
  // the stored default of 1000, so the zero shows that the movement was not found, and the pie
  // distance of 0 instead of 8 shows the same.
  f.brain->release(true);
  EXPECT_EQ(num("slf__cpu_combat_movement__get_tether_radius__t", {m}), 0.0f);
  EXPECT_EQ(call("slf__cpu_combat_movement__get_tether_center__t", {m}), vec(0, 0, 0));
  EXPECT_EQ(num("slf__cpu_combat_movement__get_pie_max_dist__t", {m}), 0.0f);
  // Built from the same actor and brain as the real one, so its contents look right. What it lacks
  // is having been handed out, which shows that the lookup does not go by contents.
  cpu_combat_inode::movement_object stray{f.a.core, f.brain};
  const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&stray));
  EXPECT_EQ(num("slf__cpu_combat_movement__get_tether_radius__t", {word}), 0.0f) << "no brain handed it out";
}

// The rappel members reach the actor's rappel module: the wishes its
// machine carries out, the climbing speed and the held rope.
TEST_F(CombatMovementNatives, RappelWishesSpeedAndTheHeldRope) {
  brain_test::fighter& f = add("climber");
  const uint32_t m = movement_of(f);
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_allowed__t", {m}), 0.0f);
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_get_constraint__t", {m}), -1.0f);
  // Adding the module is what turns rappel_allowed from 0 to 1. The constraint stays at -1, since
  // that answer covers both a missing module and a module with no rope held.
  auto* rappel = static_cast<ai_rappel_inode*>(f.a.core->add_inode(new ai_rappel_inode()));
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_allowed__t", {m}), 1.0f);
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_get_constraint__t", {m}), -1.0f) << "no rope held";
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_is_firing__t", {m}), 0.0f);

  // The argument words are the movement, three for the anchor, the entity, the pivot name and the
  // rope length, seven in total.
  call("slf__cpu_combat_movement__rappel_fire__vector3d__entity__str__num__t",
       {m, num_word(1), num_word(20), num_word(3), f.handle(), text_word("hand"), num_word(12)});
  // Held by reference, so the checks after the attach call below see the new wishes without
  // fetching the parameters again.
  const param_list& p = rappel->params();
  auto h = [](const char* name) { return compute_string_hash(name); };
  vector3d anchor{0, 0, 0};
  p.get_vector3d_plain(&anchor, h("desired_attach_pos"));
  EXPECT_EQ(anchor.y, 20.0f);
  uint32_t pivot = 0;
  p.get_hash_plain(&pivot, h("desired_rope_pivot"));
  EXPECT_EQ(pivot, h("hand"));
  EXPECT_EQ(p.get_float_plain(h("desired_rope_length")), 12.0f);
  EXPECT_EQ(p.get_int_plain(h("desired_rope_fire_mode")), 1);
  EXPECT_EQ(p.get_float_plain(h("desired_fire_speed")), 20.0f);
  EXPECT_EQ(p.get_int_plain(h("should_fire_rope")), 1);
  // Attaching overwrites wishes left by the firing call: the mode goes from 1 to 0 and the length
  // from 12 to 8. It also passes no entity, which must be accepted.
  call("slf__cpu_combat_movement__rappel_attach__vector3d__entity__str__num__t",
       {m, num_word(1), num_word(20), num_word(3), 0, text_word("hand"), num_word(8)});
  EXPECT_EQ(p.get_int_plain(h("desired_rope_fire_mode")), 0);
  EXPECT_EQ(p.get_float_plain(h("desired_rope_length")), 8.0f);

  call("slf__cpu_combat_movement__rappel_set_speed__num__t", {m, num_word(2.5f)});
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_get_speed__t", {m}), 2.5f);
  // From here on a rope is held, so the constraint answers that rope's length in place of -1.
  rappel_rope* rope = rappel->make_held_rope();
  ASSERT_NE(rope, nullptr);
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_get_constraint__t", {m}), rope->get_length());
  call("slf__cpu_combat_movement__rappel_set_rope_pivot__str__t", {m, text_word("left_hand")});
  EXPECT_EQ(rope->pivot, 0u) << "the actor has no member of that name: the rope leaves from the actor";
  // Letting go clears the held rope and also resets the climbing speed, which was 2.5 until now.
  call("slf__cpu_combat_movement__rappel_disengage__t", {m});
  EXPECT_EQ(rappel->held_rope, nullptr);
  EXPECT_EQ(num("slf__cpu_combat_movement__rappel_get_speed__t", {m}), 0.0f) << "letting go stops the climb";
}

// Every native over no movement: its arguments taken (the two moves with
// their count slot), the value for none given.
const char* const none_rows = R"(
entity__get_tether_center | dead | empty | vec 0 0 0 | - | 1
entity__get_tether_radius | actor0 | one_actor | num 0 | - | 1
entity__is_tether_active | actor0 | one_actor | num 0 | - | 1
cpu_combat_movement__get_tether_center | null | empty | vec 0 0 0 | - | 1
cpu_combat_movement__get_tether_radius | null | empty | num 0 | - | 1
cpu_combat_movement__is_tether_active | null | empty | num 0 | - | 1
cpu_combat_movement__clip_to_tether__vector3d | null vec 1 2 3 | empty | vec 0 0 0 | - | 1
cpu_combat_movement__get_pie_target | null | empty | null | - | 1
cpu_combat_movement__get_pie_center | null | empty | vec 0 0 0 | - | 1
cpu_combat_movement__get_pie_normal | word 1234 | empty | vec 0 0 0 | - | 1
cpu_combat_movement__get_pie_facing | null | empty | vec 0 0 0 | - | 1
cpu_combat_movement__get_new_pie_pos | null | empty | vec 0 0 0 | - | 1
cpu_combat_movement__pos_inside_pie_slice__vector3d | null vec 0 0 0 | empty | num 0 | - | 1
cpu_combat_movement__inside_pie_slice | null | empty | num 0 | - | 1
cpu_combat_movement__get_pie_min_dist | null | empty | num 0 | - | 1
cpu_combat_movement__get_pie_max_dist | null | empty | num 0 | - | 1
cpu_combat_movement__get_pie_ring | null | empty | num 0 | - | 1
cpu_combat_movement__get_pie_num_rings | null | empty | num 0 | - | 1
cpu_combat_movement__get_pie_slice | null | empty | num 0 | - | 1
cpu_combat_movement__get_pie_num_slices | null | empty | num 0 | - | 1
cpu_combat_movement__get_pie_buffer_arc_pct | null | empty | num 0 | - | 1
cpu_combat_movement__is_moving | null | empty | num 0 | - | 1
cpu_combat_movement__get_movement_dest | null | empty | vec 0 0 0 | - | 1
cpu_combat_movement__strafe_to_position__vector3d__num__num | null vec 1 0 0 num 2 num 1 count 3 | empty | none | - | 1
cpu_combat_movement__goto_position__vector3d__num__num | null vec 1 0 0 num 2 num 1 num 0 num 1 count 5 | empty | none | - | 1
cpu_combat_movement__goto_position__vector3d__num__num | null vec 1 0 0 rawcount 9 | empty | fault | - | 1
cpu_combat_movement__stop_movement | null | empty | none | - | 1
cpu_combat_movement__set_facing_point__vector3d | null vec 1 0 0 | empty | none | - | 1
cpu_combat_movement__set_facing_pie_center | null | empty | none | - | 1
cpu_combat_movement__rappel_allowed | null | empty | num 0 | - | 1
cpu_combat_movement__rappel_is_firing | null | empty | num 0 | - | 1
cpu_combat_movement__rappel_is_engaged | null | empty | num 0 | - | 1
cpu_combat_movement__rappel_fire__vector3d__entity__str__num | null vec 0 1 0 null str hand num 3 | empty | none | - | 1
cpu_combat_movement__rappel_attach__vector3d__entity__str__num | null vec 0 1 0 null str hand num 3 | empty | none | - | 1
cpu_combat_movement__rappel_disengage | null | empty | none | - | 1
cpu_combat_movement__rappel_set_speed__num | null num 1 | empty | none | - | 1
cpu_combat_movement__rappel_set_rope_length__num | null num 1 | empty | none | - | 1
cpu_combat_movement__rappel_get_constraint | null | empty | num -1 | - | 1
cpu_combat_movement__rappel_get_speed | null | empty | num 0 | - | 1
cpu_combat_movement__rappel_set_rope_pivot__str | null str hand | empty | none | - | 1
)";

// Rows leave out the slf__ prefix and __t suffix. In the two moves the count slot counts a vector
// as one argument: strafing has a vector and two numbers, so 3, and going has a vector and four
// numbers, so 5. The row claiming 9 after a lone vector must fault. The constraint row expects -1
// where the other number getters expect 0.
TEST(CombatMovementNativeRows, OverNoMovementEachNativeTakesItsArguments) {
  native_case_run_table(none_rows, combat_movement_natives());
}

}  // namespace
