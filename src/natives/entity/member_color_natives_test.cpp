/*
 * Runs the natives against a conglomerate built from image bytes, with one plain member and one
 * actor member, and checks the colours, flags and call counts that result. The immediate natives
 * are called by their listed names through a helper, while the fade is driven call by call on a
 * test thread so that the colour after each frame can be compared. A table of rows at the end
 * sends the natives through the script machine, including handles of dead entities and an entity
 * that has no members. The world's fading switch is global, so the tests that change it put it
 * back.
 */
#include "natives/entity/member_color_natives.h"

#include <gtest/gtest.h>

#include "entity/interface_tables/entity_interface_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/records/color32.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "interfaces/time_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "render/city/view/world_view.h"
#include "script/script_manager.h"

namespace {

// A conglomerate named "own" with two members "lamp" and "door"; the
// second member is swapped for an actor, which takes colours.
class MemberColorNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    conglomerate_image_contents c;
    c.base.id = compute_string_hash("own");
    c.base.flags = entity_base::flag_visible;
    // Members are kept sorted by name hash.
    const bool lamp_first = compute_string_hash("lamp") < compute_string_hash("door");
    // With two members the indices are 0 and 1 in whichever order the hashes fall, so the tests
    // reach members through these and not through fixed numbers.
    lamp_index = lamp_first ? 0 : 1;
    door_index = 1 - lamp_index;
    for (const char* name : {lamp_first ? "lamp" : "door", lamp_first ? "door" : "lamp"}) {
      conglomerate_image_member m;
      m.contents.id = compute_string_hash(name);
      m.contents.flags = entity_base::flag_visible;
      m.local_index = 0;
      c.members.push_back(m);
    }
    c.member_world = {image_matrix_at(0, 0, 0), image_matrix_at(0, 0, 0)};
    c.member_local = {image_matrix_at(0, 0, 0), image_matrix_at(0, 0, 0)};
    image = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
    owner = as_conglomerate(
        create_entity_from_image(0, &(*image)[0], static_cast<uint32_t>(image->size()), nullptr, nullptr, 0));
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->member_count(), 2u);
    // The actor bears the name of the member it replaces and takes the same slot, so the order by
    // name hash still holds.
    tinted_actor = std::make_unique<actor>(string_hash("door"), 0);
    // The image's own member is remembered so that TearDown can put it back.
    kept = owner->members.data[door_index];
    owner->members.data[door_index] = tinted_actor.get();
    machine = std::make_unique<script_machine>();
    machine->load_master_vars();
  }
  void TearDown() override {
    machine.reset();
    // The owner lies in the fixture's bytes and is never torn down: the
    // interface table a test made for it at run time goes here.
    if (owner != nullptr && owner->interfaces != nullptr && owner->interfaces->runtime_mark) {
      // The table is unhooked from the owner before it is cleared and deleted, so the owner is
      // never left pointing at freed memory.
      entity_interface_table* table = owner->interfaces;
      owner->interfaces = nullptr;
      table->clear();
      delete table;
    }
    // Must come before the actor is destroyed, or the owner's member list would hold a dangling
    // pointer.
    if (owner != nullptr) owner->members.data[door_index] = kept;
    tinted_actor.reset();
    entity_test::world_fixture::TearDown();
  }

  // Copies the colour's bytes into a word, so the expected value has the same layout in memory as
  // color32 whatever the machine's byte order.
  uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    color32 c(r, g, b, a);
    uint32_t w;
    std::memcpy(&w, &c, 4);
    return w;
  }

  // Holds the bytes the owner lives in, so it must last as long as the owner is used.
  std::unique_ptr<fixture_buffer> image;
  uint32_t lamp_index = 0, door_index = 1;
  conglomerate* owner = nullptr;
  entity_base* kept = nullptr;
  // Made once the handle table is up.
  std::unique_ptr<actor> tinted_actor;
  std::unique_ptr<script_machine> machine;
};

// Lays out arguments in script order: the head words, then x, y and z, then the trailing numbers,
// with floats stored as their bit patterns.
std::vector<uint32_t> vector_args(std::vector<uint32_t> head, const vector3d& v, std::vector<float> tail) {
  for (float f : {v.x, v.y, v.z}) head.push_back(float_word(f));
  for (float f : tail) head.push_back(float_word(f));
  return head;
}

// The immediate colour: channels below 0 give 0, above 1 give 255; a
// member that is no actor, an unknown name and a gone owner change nothing.
TEST_F(MemberColorNatives, TheImmediateColourTintsAnActorMemberOnly) {
  const char* name = "slf__entity__update_member_color__str__vector3d__num__t";
  const std::vector<uint32_t> args =
      vector_args({owner->handle, text_word("door")}, vector3d(-0.5f, 2.0f, 0.5f), {1.0f});
  call_listed_native(member_color_natives(), name, std::span<const uint32_t>(args));
  // Red -0.5 is limited to 0 and green 2.0 to 255; blue 0.5 gives 127.5, cut down to 127.
  EXPECT_EQ(tinted_actor->get_render_color(), rgba(0, 255, 127, 255));
  // White with alpha 0 differs from the colour set above, so a tint applied by mistake would show.
  const std::vector<uint32_t> unknown =
      vector_args({owner->handle, text_word("nothing")}, vector3d(1, 1, 1), {0.0f});
  call_listed_native(member_color_natives(), name, std::span<const uint32_t>(unknown));
  EXPECT_EQ(tinted_actor->get_render_color(), rgba(0, 255, 127, 255));
}

// Showing and hiding reach the member by name, and the owner by its own.
TEST_F(MemberColorNatives, MembersAreShownAndHiddenByName) {
  const char* name = "slf__entity__update_member_visible__str__num__t";
  entity_base* lamp = owner->members.data[lamp_index];
  // The bare 0 is a raw argument word, which is also the bit pattern of 0.0f.
  call_listed_native(member_color_natives(), name, {owner->handle, text_word("lamp"), 0});
  EXPECT_EQ(lamp->flags & entity_base::flag_visible, 0u);
  call_listed_native(member_color_natives(), name, {owner->handle, text_word("lamp"), float_word(1.0f)});
  EXPECT_NE(lamp->flags & entity_base::flag_visible, 0u);
  // The owner's own name resolves to the owner itself, so the whole conglomerate is hidden and not
  // one member.
  call_listed_native(member_color_natives(), name, {owner->handle, text_word("own"), 0});
  EXPECT_EQ(owner->flags & entity_base::flag_visible, 0u);
}

// The fade: from the start colour to the target over the duration, a
// negative channel kept; a slowed entity takes twice the frames; a zero
// duration applies the target on the second call.
TEST_F(MemberColorNatives, TheFadeRunsOverTheDurationAndKeepsNegativeChannels) {
  // The call count is one recording call plus the frames needed. A duration of 1 takes four steps
  // of 0.25, so 5 calls, or eight steps of 0.125 at half speed, so 9.
  const struct {
    float duration, base_scale;
    int calls;
  } rows[] = {{1.0f, 0.0f, 5}, {1.0f, 0.5f, 9}, {0.0f, 0.0f, 2}};
  script_machine::frames(1, 0.25f);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "duration " << r.duration << " scale " << r.base_scale);
    // Each row ends on the target colour, so the start has to be set again for the next.
    tinted_actor->set_render_color(rgba(0, 0, 0, 255));
    // A scale of 0 in a row means leave the owner's time alone. The half speed set by the second
    // row is still on in the third, where a zero duration makes it irrelevant.
    if (r.base_scale != 0.0f) create_time_interface_on_demand(owner)->set_base_scale(r.base_scale);
    std::unique_ptr<script_library_function> body;
    for (const script_core_native& e : member_color_natives())
      if (std::string(e.name) == "slf__entity__wait_update_member_color__str__vector3d__num__num__t")
        body.reset(e.make(nullptr));
    ASSERT_NE(body, nullptr);
    native_test_thread t;
    // The first word lies below the arguments as a marker. It must be the only word left at the
    // end, which shows that the fade removed its arguments and its state words and nothing beneath
    // them.
    t.word(0x5A5A5A5A).word(owner->handle).str("door").vector(vector3d(1.0f, -1.0f, 3.0f)).num(0.0f).num(r.duration);
    int calls = 0;
    std::vector<uint32_t> colours;
    bool finished = false;
    // The limit of 20 calls keeps a fade that never finishes from hanging the test.
    while (!finished && calls < 20) {
      // The same thread and body are used for every call, since the fade finds its progress on
      // that thread's stack.
      finished = t.call(body.get());
      ++calls;
      colours.push_back(tinted_actor->get_render_color());
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(calls, r.calls);
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A});
    EXPECT_EQ(colours.front(), rgba(0, 0, 0, 255)) << "nothing applied on the first call";
    // Green's target of -1 keeps its start of 0, and blue's target of 3 is cut to 1.
    EXPECT_EQ(colours.back(), rgba(255, 0, 255, 0)) << "red to 1, green kept, blue limited to 1, alpha to 0";
    if (r.duration > 0.0f && r.base_scale == 0.0f) {
      // Index 2 is the third call, two steps in, so elapsed is 0.5. Red is 0.5, giving 127; blue
      // is 3 * 0.5 = 1.5, cut to 1; alpha has fallen from 1 to 0.5.
      EXPECT_EQ(colours[2], rgba(127, 0, 255, 127)) << "blue is limited while it fades";
    }
  }
}

TEST_F(MemberColorNatives, TheFadingSwitchFollowsItsNumber) {
  const bool saved = g_world_view.distance_fade_enabled;
  // The odd cases are NaN, which compares unequal to zero and so turns fading on, and -0.0, which
  // equals zero and turns it off.
  for (const float value : {0.0f, 1.0f, std::nanf(""), -0.0f}) {
    call_listed_native(member_color_natives(), "slf__enable_entity_fading__num__t", {float_word(value)});
    EXPECT_EQ(g_world_view.distance_fade_enabled, value != 0.0f) << value;
  }
  g_world_view.distance_fade_enabled = saved;
}

}  // namespace

namespace {

// Through the script machine: argument layouts, and the fade still running
// its frames for an entity that is no conglomerate.
constexpr const char* member_rows = R"(
enable_entity_fading__num                          | num 1                           | empty     | none | frames=1 | 1
entity__update_member_visible__str__num            | actor0 str lamp num 0           | one_actor | none | frames=1 | 1
entity__update_member_color__str__vector3d__num    | dead str lamp vec 1 0 0 num 1   | one_actor | none | frames=1 | 1
entity__wait_update_member_color__str__vector3d__num__num | actor0 str lamp vec 1 0 0 num 1 num 0.5 | one_actor | none | frames=6 | 20 @0.1
entity__wait_update_member_color__str__vector3d__num__num | dead str lamp vec 1 0 0 num 1 num 0.5   | one_actor | none | frames=1 | 20 @0.1
entity__particle_generator_set_scalar__num__num    | actor0 num 1 num 2              | one_actor | none | frames=1 | 1
)";

TEST(MemberColorNativeRows, EachNativeAnswersItsRows) {
  // One of the rows sets the global switch, so its value is saved here and restored after the run
  // to keep later tests unaffected.
  const bool saved = g_world_view.distance_fade_enabled;
  native_case_run_table(member_rows, member_color_natives());
  g_world_view.distance_fade_enabled = saved;
}

}  // namespace
