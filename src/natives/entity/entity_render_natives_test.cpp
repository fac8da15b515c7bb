/*
 * Checks the render natives in two ways. The fixture tests call a native by name with raw argument
 * words on entities they build themselves, then compare the returned words or the entity's own
 * state. The table test instead runs rows of script calls over 0.25-second frames, which the fades
 * need because they finish only after repeated calls. Its rows look at the actor through two
 * probes that the test registers before the run and removes afterwards.
 */
#include "natives/entity/entity_render_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/records/color32.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "natives/entity/render_colour_word.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

class EntityRenderNatives : public entity_test::world_fixture {};

// Looks the native up in the list the module exports, so a wrong name or a missing table entry
// shows up here as well. Arguments are raw 32-bit words: handles go in as they are, floats through
// float_word.
std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(entity_render_natives(), name, args);
}

// Copies the bytes of a color32 into a word, so the expected value follows that type's own memory
// layout instead of assuming a channel order; memcpy avoids reading the object through an
// unrelated pointer type.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  color32 c(r, g, b, a);
  uint32_t w;
  std::memcpy(&w, &c, 4);
  return w;
}

// Turning the expected floats into words makes the comparisons exact to the bit, so even 0.0 and
// -0.0 would differ.
std::vector<uint32_t> nums(std::initializer_list<float> values) {
  std::vector<uint32_t> out;
  for (float f : values) out.push_back(float_word(f));
  return out;
}

// The colour setters replace their own channels (clamped to 0..255) and keep
// the rest; the getters read bytes / 255.
TEST_F(EntityRenderNatives, ColourAndAlphaSettersKeepTheOtherChannels) {
  actor a(string_hash("render_actor"), 0);
  // Four different channel values, so that a swapped or overwritten channel cannot go unnoticed.
  a.set_render_color(rgba(10, 20, 30, 40));
  // One input above the range, one below and one inside: 0.5 * 255 is 127.5, which is truncated to
  // 127, not rounded to 128.
  call("slf__entity__set_render_color__vector3d__t", {a.handle, float_word(1.5f), float_word(-0.2f), float_word(0.5f)});
  EXPECT_EQ(a.get_render_color(), rgba(255, 0, 127, 40));
  // Alpha had been 40 until now; red, green and blue must come through this call as the previous
  // one left them.
  call("slf__entity__set_render_alpha__num__t", {a.handle, float_word(0.5f)});
  EXPECT_EQ(a.get_render_color(), rgba(255, 0, 127, 127));
  EXPECT_EQ(call("slf__entity__get_render_color__t", {a.handle}), nums({1.0f, 0.0f, 127.0f / 255.0f}));
  EXPECT_EQ(call("slf__entity__get_render_alpha__t", {a.handle}), nums({127.0f / 255.0f}));
  call("slf__entity__set_render_scale__vector3d__t", {a.handle, float_word(2.0f), float_word(3.0f), float_word(4.0f)});
  EXPECT_EQ(call("slf__entity__get_render_scale__t", {a.handle}), nums({2.0f, 3.0f, 4.0f}));
}

// A gone entity reads as undrawn and unscaled.
TEST_F(EntityRenderNatives, AGoneEntityReadsAsUndrawnAndUnscaled) {
  uint32_t dead = 0;
  {
    // The handle is copied while the entity lives and used after the scope has destroyed it, so
    // the calls below get a stale handle, not merely a zero one.
    entity gone(string_hash("render_gone"), 0);
    dead = gone.handle;
  }
  EXPECT_EQ(call("slf__entity__get_render_scale__t", {dead}), nums({1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(call("slf__entity__get_render_color__t", {dead}), nums({1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(call("slf__entity__get_render_alpha__t", {dead}), nums({1.0f}));
}

// set_scale gives the axes the length s and keeps position and facing;
// nothing for s not above 0, and nothing for a collapsed first axis (no
// factor to take, where dividing by its length would blow the axes up).
TEST_F(EntityRenderNatives, SetScaleGivesTheAxesTheLengthAndRefusesDegenerateInput) {
  const struct {
    float scale;
    float x_length;  // of the starting x axis
    // The z axis starts at length 1, so want_z shows the factor itself. Where the call is refused,
    // the wanted values are simply the starting ones: x_length and 1.
    float want_x, want_z;
  } rows[] = {
      {2.0f, 1.0f, 2.0f, 2.0f},
      {0.5f, 4.0f, 0.5f, 0.125f},  // every axis by the same factor 1/8
      {0.0f, 1.0f, 1.0f, 1.0f},
      {-1.0f, 1.0f, 1.0f, 1.0f},
      {std::nanf(""), 1.0f, 1.0f, 1.0f},
      {2.0f, 0.0f, 0.0f, 1.0f},
      {2.0f, 5e-7f, 5e-7f, 1.0f},
  };
  for (const auto& r : rows) {
    entity e(string_hash("render_scaled"), 0);
    matrix4x4 m;
    // The position (3, 4, 5) goes into row 3 and is nonzero, so scaling that row by mistake would
    // show.
    matrix4x4_from_vectors(m, vector3d(r.x_length, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1), vector3d(3, 4, 5));
    e.set_rel_po(m);
    call("slf__entity__set_scale__num__t", {e.handle, float_word(r.scale)});
    // Lives until the end of the loop body, so a failed check below names the row it belongs to.
    SCOPED_TRACE(testing::Message() << "scale " << r.scale << " x length " << r.x_length);
    EXPECT_NEAR(e.local_po->m[0][0], r.want_x, 1e-6f);
    EXPECT_NEAR(e.local_po->m[2][2], r.want_z, 1e-6f);
    // Compared exactly, unlike the axes, because the position is never multiplied.
    EXPECT_EQ(e.local_po->m[3][0], 3.0f);
    EXPECT_EQ(e.local_po->m[3][2], 5.0f);
    // Guards the zero-length row: 2 / 0 is infinity, and a y axis multiplied by it would no longer
    // be finite.
    EXPECT_TRUE(std::isfinite(e.local_po->m[1][1]));
  }
}

}  // namespace

namespace {

// Through the script machine at 0.25-s frames: a 1-s fade finishes on its
// fifth call, a zero one on its second, a gone entity at once.
constexpr const char* render_rows = R"(
entity__set_render_scale__vector3d                     | actor0 vec 2 3 4             | one_actor | none | actor0_scale=2.000 | 1
entity__set_render_scale__vector3d                     | dead vec 2 3 4               | one_actor | none | actor0_scale=1.000 | 1
entity__get_render_scale                               | actor0                       | one_actor | vec 1 1 1 | -              | 1
entity__get_render_scale                               | dead                         | one_actor | vec 1 1 1 | -              | 1
entity__set_render_color__vector3d                     | actor0 vec 0 0 0             | one_actor | none | actor0_red=0.000   | 1
entity__set_render_color__vector3d                     | dead vec 0 0 0               | one_actor | none | actor0_red=1.000   | 1
entity__set_render_alpha__num                          | actor0 num 0.5               | one_actor | none | -                  | 1
entity__get_render_color                               | actor0                       | one_actor | vec 1 1 1 | -              | 1
entity__get_render_color                               | dead                         | one_actor | vec 1 1 1 | -              | 1
entity__get_render_alpha                               | actor0                       | one_actor | num 1 | -                  | 1
entity__get_render_alpha                               | dead                         | one_actor | num 1 | -                  | 1
entity__set_scale__num                                 | actor0 num 2                 | one_actor | none | -                  | 1
entity__set_scale__num                                 | dead num 2                   | one_actor | none | -                  | 1
entity__wait_change_render_scale__vector3d__num        | actor0 vec 2 2 2 num 1       | one_actor | none | frames=5 actor0_scale=2.000 | 20 @0.25
entity__wait_change_render_scale__vector3d__num        | actor0 vec 3 1 1 num 0       | one_actor | none | frames=2 actor0_scale=3.000 | 20 @0.25
entity__wait_change_render_scale__vector3d__num        | dead vec 3 1 1 num 1         | one_actor | none | frames=1                    | 20 @0.25
entity__wait_change_render_color__vector3d__num__num   | actor0 vec 0 0 0 num 0 num 1 | one_actor | none | frames=5 actor0_red=0.000   | 20 @0.25
entity__wait_change_render_color__vector3d__num__num   | actor0 vec 0.5 0 0 num 1 num 0 | one_actor | none | frames=2 actor0_red=0.498 | 20 @0.25
entity__wait_change_render_color__vector3d__num__num   | dead vec 0 0 0 num 0 num 1   | one_actor | none | frames=1                    | 20 @0.25
entity__wait_change_render_color__vector3d__num__num   | actor0 vec 1e30 0 0 num 1 num 0 | one_actor | none | frames=2 actor0_red=1.000 | 20 @0.25
)";

TEST(EntityRenderNativeRows, FadesFinishOnTheirFrames) {
  auto& probes = native_case_probes();
  probes["actor0_scale"] = [](const native_case_world& w, const native_case_outcome&) {
    // Starts at -1 so that an actor which no longer resolves prints -1.000, a value that no row
    // expects.
    vector3d scale(-1, -1, -1);
    if (auto* e = entity_base_from_handle(w.handles.at("actor0"))) static_cast<entity*>(e)->get_render_scale(scale);
    char text[32];
    // The rows hold text, so the probe must print exactly three decimals, as they do; the buffer
    // size bounds the write.
    std::snprintf(text, sizeof text, "%.3f", scale.x);
    return std::string(text);
  };
  probes["actor0_red"] = [](const native_case_world& w, const native_case_outcome&) {
    // The same -1 marker as in the scale probe: a real channel divided by 255 stays within 0 to 1.
    float red = -1.0f;
    if (auto* e = entity_base_from_handle(w.handles.at("actor0")))
      red = static_cast<float>(render_colour_of_word(static_cast<entity*>(e)->get_render_color()).r) / 255.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", red);
    return std::string(text);
  };
  // The probes must be registered by now, since the rows refer to them by name.
  native_case_run_table(render_rows, entity_render_natives());
  // The probe table is shared and outlives this test, so both entries are taken out again and
  // other tables do not find them.
  probes.erase("actor0_scale");
  probes.erase("actor0_red");
}

}  // namespace
