/*
 * Pushes arguments on a script thread as a script would, runs each radius damage native on a small
 * populated world, and compares who was hurt, who gave a pain sound and how much damage arrived.
 * What is under test is the passing on of the filters, so every target stands well inside the
 * sphere.
 */
#include "natives/city/combat/radius_damage_natives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "script/library/script_native_test_support.h"
#include "world/objects/radius_damage_test_support.h"

namespace {

using namespace radius_damage_test;

// A new instance owned by the caller, made without an owning script class; null when the table has
// no such name.
std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : radius_damage_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// The hero, a mission-tracked entity with a player interface, a prop and
// actors of teams 1 and 2, all in range of (5, 1, 5) with radius 3.
struct scene {
  world w{1};
  scene() {
    w.add_hero({5, 1, 5});
    w.add("tracked", {5, 1, 6}, with_damage | with_player | with_sound | hero_mark);
    w.add("crate", {6, 1, 5}, with_damage);
    w.add_actor("police", {4, 1, 5}, 1);
    w.add_actor("varnok", {5, 1, 4}, 2);
  }
};

// The order in which victims are found is not part of the check, so both sides are sorted.
std::vector<uint32_t> sorted(std::vector<uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(RadiusDamageNatives, EachFormPassesItsFiltersOn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct case_ {
    const char* name;
    std::vector<float> numbers;  // after the centre
    const char* team;            // null: no string argument
    std::vector<const char*> hurt;
    std::vector<const char*> pained;
  };
  // The tracked entity counts as a hero when heroes are ignored, but not when the hero alone is
  // asked for. A NaN switch differs from 0 and so asks for the hero alone. The unknown team
  // "nobody" spares no one.
  const case_ cases[] = {
      {"slf__apply_radius_damage__vector3d__num__num__num__t", {3, 5, 0}, nullptr,
       {"hero", "tracked", "crate", "police", "varnok"}, {"hero", "tracked"}},
      {"slf__apply_radius_damage__vector3d__num__num__num__t", {3, 5, 1}, nullptr, {"hero"}, {"hero"}},
      {"slf__apply_radius_damage__vector3d__num__num__num__t", {3, 5, nan}, nullptr, {"hero"}, {"hero"}},
      {"slf__apply_radius_damage_ignore_hero__vector3d__num__num__t", {3, 5}, nullptr,
       {"crate", "police", "varnok"}, {}},
      {"slf__apply_radius_damage__vector3d__num__num__num__str__t", {3, 5, 0}, "police",
       {"hero", "tracked", "crate", "varnok"}, {"hero", "tracked"}},
      {"slf__apply_radius_damage__vector3d__num__num__num__str__t", {3, 5, 0}, "nobody",
       {"hero", "tracked", "crate", "police", "varnok"}, {"hero", "tracked"}},
      {"slf__apply_radius_damage__vector3d__num__num__num__str__t", {3, 5, 1}, "police", {"hero"}, {"hero"}},
      {"slf__apply_radius_damage_ignore_hero__vector3d__num__num__str__t", {3, 5}, "varnok",
       {"crate", "police"}, {}},
  };
  for (const case_& c : cases) {
    // A new scene for each case, so each starts from the same unhurt targets.
    scene s;
    auto native = make_native(c.name);
    ASSERT_NE(native, nullptr) << c.name;
    native_test_thread t;
    // A marker below the arguments: finding it alone afterwards proves that the native took
    // exactly its own words and pushed none.
    t.word(0x5A5A5A5A);
    t.vector({5, 1, 5});
    for (float f : c.numbers) t.num(f);
    // The string goes on last because the natives read it from the end of their block.
    if (c.team != nullptr) t.str(c.team);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << c.name << ": the arguments are taken";
    std::vector<uint32_t> hurt, pained;
    for (const char* n : c.hurt) hurt.push_back(id(n));
    for (const char* n : c.pained) pained.push_back(id(n));
    const std::string label = std::string(c.name) + (c.team ? std::string(" ") + c.team : "");
    EXPECT_EQ(sorted(world::victims()), sorted(hurt)) << label;
    EXPECT_EQ(sorted(pains()), sorted(pained)) << label;
    // The damage arrives whole at any distance: the hero at the centre and the crate one unit away
    // both take 5.
    for (const hit& h : world::hits()) EXPECT_EQ(h.damage, 5) << label;
  }
}

}  // namespace
