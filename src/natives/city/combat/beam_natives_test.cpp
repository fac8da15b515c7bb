/*
 * Calls the beam script functions by name through their table and checks the beam they leave
 * behind or the words they answer. Arguments travel as raw 32-bit words: a float goes in as its
 * bits, a handle as itself.
 */
#include "natives/city/combat/beam_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "world/objects/beam.h"

namespace {

// Copies the bits; a plain conversion to uint32_t would turn 0.02 into 0.
uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class BeamNatives : public entity_test::world_fixture {
 protected:
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(beam_natives(), name, std::span<const uint32_t>(args.data(), args.size()));
  }
};

// The bits from 0x8 to 0x80 switch something off, so a value of 0 sets them and any other tested
// value clears them; 0x400 works the other way round. The rows starting with two bits (0x80 |
// 0x10, 0x400 | 0x2) show that the other bit is left alone.
TEST_F(BeamNatives, TheCollisionSwitchesSetAndClearTheirBits) {
  struct row {
    const char* name;
    float value;
    uint32_t before, after;
  } rows[] = {
      {"slf__beam__set_collide_world__num__t", 1, 0x10, 0},
      {"slf__beam__set_collide_world__num__t", 0, 0, 0x10},
      {"slf__beam__set_clip_to_world__num__t", 0, 0, 0x80},
      {"slf__beam__set_clip_to_world__num__t", 2, 0x80 | 0x10, 0x10},
      {"slf__beam__set_collide_hero__num__t", 0, 0, 0x20},
      {"slf__beam__set_clip_to_hero__num__t", 0, 0, 0x8},
      {"slf__beam__set_collide_beamable__num__t", 1, 0x40, 0},
      {"slf__beam__set_world_entity_collision__num__t", 1, 0, 0x400},
      {"slf__beam__set_world_entity_collision__num__t", 0, 0x400 | 0x2, 0x2},
  };
  for (const row& r : rows) {
    beam b(string_hash("laser"), 0);
    b.beam_flags = r.before;
    call(r.name, {b.handle, num(r.value)});
    EXPECT_EQ(b.beam_flags, r.after) << r.name << " " << r.value;
  }
  beam b(string_hash("laser"), 0);
  call("slf__beam__set_no_collision__t", {b.handle});
  // The two clip bits and the beamable bit; 0x10 and 0x20 stay clear, so this is not the sum of
  // all the switches above.
  EXPECT_EQ(b.beam_flags, 0x8u | 0x40u | 0x80u);
}

TEST_F(BeamNatives, HitsAnswerTheTouchingBitsAndOtherEntitiesAnswerZero) {
  beam b(string_hash("laser"), 0);
  b.beam_flags = beam::flag_touching_hero;
  entity plain(string_hash("plain"), 0);
  struct row {
    const char* name;
    uint32_t who;
    float answer;
  } rows[] = {
      {"slf__beam__hit_world__t", b.handle, 0.0f},
      {"slf__beam__hit_hero__t", b.handle, 1.0f},
      {"slf__beam__hit_hero__t", plain.handle, 0.0f},
      {"slf__beam__hit_hero__t", 0, 0.0f},
  };
  for (const row& r : rows) {
    const std::vector<uint32_t> out = call(r.name, {r.who});
    ASSERT_EQ(out.size(), 1u) << r.name;
    EXPECT_EQ(word_float(out[0]), r.answer) << r.name << " " << r.who;
  }
  b.impact_normal = vector3d(0, 1, 0);
  const std::vector<uint32_t> normal = call("slf__beam__get_impact_normal__t", {b.handle});
  ASSERT_EQ(normal.size(), 3u);
  EXPECT_EQ(word_float(normal[1]), 1.0f);
}

TEST_F(BeamNatives, UvAnimScrollsOnlyAboveTheSmallestSpeed) {
  beam b(string_hash("laser"), 0);
  call("slf__beam__set_uv_anim__num__num__t", {b.handle, num(0.02f), num(0.02f)});
  EXPECT_EQ(b.texture_scrolls, 0);  // 0.0008 of speed²
  // The speed is stored even when it is too small to scroll.
  EXPECT_EQ(b.texture_speed[0], 0.02f);
  call("slf__beam__set_uv_anim__num__num__t", {b.handle, num(0.0f), num(-0.5f)});
  // The squared speed is 0.25 here, so a negative direction scrolls as well.
  EXPECT_EQ(b.texture_scrolls, 1);
  // One call colours both ends of the beam, and each channel is held to 0..255: 300 becomes 255
  // and -4 becomes 0.
  call("slf__beam__set_color__num__num__num__num__t", {b.handle, num(10), num(20), num(300), num(-4)});
  EXPECT_EQ(b.start_colour.r, 10);
  EXPECT_EQ(b.end_colour.b, 255);
  EXPECT_EQ(b.end_colour.a, 0);
}

}  // namespace
