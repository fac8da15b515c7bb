/*
 * Calls the entity identity natives by name with raw words, the entity's handle first, and checks
 * their results or the entity's flags and transform afterwards. The fixture reads a number result
 * back as a float and tilts an entity for the orientation tests. Entities that must be gone are
 * destroyed first, with just their handle kept. A text table then runs the natives over gone
 * entities and a plain actor.
 */
#include "natives/player/entity_identity_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

uint32_t w(float v) { return float_word(v); }

class EntityIdentityNatives : public entity_test::world_fixture {
 protected:
  // -999 stands for anything but one result word, so a native that pushes nothing cannot pass for
  // a false 0.
  float num(const char* name, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out = call_listed_native(entity_identity_natives(), name, args);
    return out.size() == 1 ? word_float(out[0]) : -999.0f;
  }
  // The entity's up axis at that height (the rest of the frame follows).
  void tilt(entity& e, float up_y) {
    // Keeps the up axis at length 1: for 0.7 the side is sqrt(1 - 0.49), about 0.714. The fmax
    // keeps the root real should rounding take the difference below zero.
    const float side = std::sqrt(std::fmax(0.0f, 1.0f - up_y * up_y));
    matrix4x4 m;
    // The third axis is the first crossed with the second, so the frame stays a pure turn about x
    // and m[1][1], which the natives test, is up_y itself.
    matrix4x4_from_vectors(m, vector3d(1, 0, 0), vector3d(0, up_y, side), vector3d(0, -side, up_y), vector3d(0, 0, 0));
    e.set_rel_po(m);
  }
};

// The bounds 0.7 and -0.7 are the wall's; just past them the floor and the
// ceiling take over.
TEST_F(EntityIdentityNatives, OrientationTestsByTheUpAxis) {
  entity e(string_hash("plate"), 0u);
  // In each row just one of the three answers is 1: for an entity that exists the ranges neither
  // overlap nor leave a gap.
  const struct {
    float up_y;
    float floor, wall, ceiling;
  } rows[] = {
      {1.0f, 1, 0, 0},  {0.71f, 1, 0, 0},  {0.7f, 0, 1, 0},   {0.0f, 0, 1, 0},
      {-0.7f, 0, 1, 0}, {-0.71f, 0, 0, 1}, {-1.0f, 0, 0, 1},
  };
  for (const auto& row : rows) {
    tilt(e, row.up_y);
    SCOPED_TRACE(row.up_y);
    EXPECT_EQ(num("slf__entity__orientation_floor__t", {e.handle}), row.floor);
    EXPECT_EQ(num("slf__entity__orientation_wall__t", {e.handle}), row.wall);
    EXPECT_EQ(num("slf__entity__orientation_ceiling__t", {e.handle}), row.ceiling);
  }
}

// A gone entity passes all three tests.
TEST_F(EntityIdentityNatives, AGoneEntityPassesEveryOrientationTest) {
  // Copied out while the entity lives; it is destroyed at the end of the inner block, and the
  // handle then finds nothing.
  uint32_t gone;
  {
    entity e(string_hash("gone"), 0u);
    gone = e.handle;
  }
  for (const char* name :
       {"slf__entity__orientation_floor__t", "slf__entity__orientation_wall__t", "slf__entity__orientation_ceiling__t"})
    EXPECT_EQ(num(name, {gone}), 1.0f) << name;
}

// Name, validity and the three flags.
TEST_F(EntityIdentityNatives, IdentityAndFlags) {
  entity e(string_hash("crate_17"), 0u);
  // Compared as a word and not through num, because the name comes back as its hash, not as a
  // script number.
  EXPECT_EQ(call_listed_native(entity_identity_natives(), "slf__entity__get_name__t", {e.handle}),
            (std::vector<uint32_t>{string_hash("crate_17").value}));
  EXPECT_EQ(num("slf__entity__is_valid__t", {e.handle}), 1.0f);
  // A handle of 0 is turned down before any lookup.
  EXPECT_EQ(num("slf__entity__is_valid__t", {0u}), 0.0f);
  EXPECT_EQ(num("slf__entity__is_alive__t", {e.handle}), 1.0f);
  const struct {
    const char* name;
    uint32_t bit;
  } flags[] = {{"slf__entity__set_special_target__num__t", 0x1000},
               {"slf__entity__set_allow_lockon__num__t", 0x20000000},
               {"slf__entity__set_walkable__num__t", 0x80}};
  for (const auto& f : flags) {
    // The bit is taken out of the expected word whatever the entity started with; comparing the
    // whole word also shows a native that touches other flags.
    const uint32_t before = e.flags & ~f.bit;
    // A NaN counts as on, so the setters must not treat it like 0.
    call_listed_native(entity_identity_natives(), f.name, {e.handle, w(std::nanf(""))});
    EXPECT_EQ(e.flags, before | f.bit) << f.name;
    call_listed_native(entity_identity_natives(), f.name, {e.handle, w(0.0f)});
    EXPECT_EQ(e.flags, before) << f.name;
  }
}

// The orbit puts the entity at the distance in the angles' direction and
// turns it to face the centre.
TEST_F(EntityIdentityNatives, TheOrbitFacesTheCentre) {
  entity e(string_hash("moon"), 0u);
  // Centre (1, 2, 3), distance 5, yaw and pitch 0: the point lies 5 along x from the centre, at
  // (6, 2, 3).
  call_listed_native(entity_identity_natives(), "slf__entity__orbit__vector3d__num__num__num__t",
                     {e.handle, w(1.0f), w(2.0f), w(3.0f), w(5.0f), w(0.0f), w(0.0f)});
  const matrix4x4& m = *e.world_po;
  EXPECT_NEAR(m.m[3][0], 6.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][1], 2.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][2], 3.0f, 1e-5f);
  // Row 2 is the facing axis: from x = 6 back to the centre's x = 1 is -5, which over the distance
  // 5 gives -1.
  EXPECT_NEAR(m.m[2][0], -1.0f, 1e-5f) << "facing the centre";
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f);
}

// A gone entity answers 0 to the name and the two state tests but 1 to the orientation tests. The
// debug text row passes six words (handle, text, number and a vector of three), which must be
// taken although nothing is shown.
constexpr const char* dead_rows = R"(
entity__get_name | dead | empty | word 0 | - | 1
entity__is_valid | dead | empty | num 0 | - | 1
entity__is_alive | dead | empty | num 0 | - | 1
entity__set_special_target__num | dead num 1 | empty | none | - | 1
entity__set_allow_lockon__num | actor0 num 1 | one_actor | none | - | 1
entity__set_walkable__num | dead num 1 | empty | none | - | 1
entity__set_actor_debug_text__str__num__vector3d | actor0 str hello num 1 vec 1 0 0 | one_actor | none | - | 1
entity__orientation_floor | dead | empty | num 1 | - | 1
entity__orientation_wall | null | empty | num 1 | - | 1
entity__orientation_ceiling | dead | empty | num 1 | - | 1
entity__orbit__vector3d__num__num__num | dead vec 0 0 0 num 5 num 0 num 0 | empty | none | - | 1
entity__set_entity_targeting_weight__num | actor0 num 3 | one_actor | none | - | 1
)";

TEST(EntityIdentityNativeRows, EachNativeTakesItsArguments) {
  native_case_run_table(dead_rows, entity_identity_natives());
}

}  // namespace
