/*
 * Checks blends lists at three levels: built in memory, loaded from a small image laid out by
 * hand, and loaded as part of a whole state definition. The hand image is also compared with the
 * fixture writer's output, and the same writer functions then build the definition's blends list.
 * The last tests go on to the expression parameter stored in the same state, first looking its
 * entry up by time and then driving it through a state machine and a playing animation.
 */
#include "anim/als/definition/als_blends.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/machine/als_expression.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/controller/controller_test_support.h"
#include "core/strings/string_hash.h"
#include "fixtures/anim_data/als_expression_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"

namespace {

using als::animation_blend;
using als::animation_blends_list;

// The fixture writer keeps its own copy of these sizes, so a change to either class stops the
// build here before it can produce images that no longer fit.
static_assert(als_expression_sizes::blend == sizeof(animation_blend));
static_assert(als_expression_sizes::blends_list == sizeof(animation_blends_list));

uint32_t h(const char* s) { return compute_string_hash(s); }

// The blend is allocated with new because the list it is pushed into owns its elements and frees
// them when cleared. The name goes in as raw bytes, since the search compares the same 32 bytes.
animation_blend* new_blend(const char* from, float blend_time, float start_offset) {
  auto* b = new animation_blend();
  hashed_name key(from);
  std::memcpy(&b->from_anim, &key, sizeof key);
  b->blend_time = blend_time;
  b->start_offset = start_offset;
  return b;
}

// Two blends share the name "run_a", with times 0.2 and 0.3; the search must return the one at
// index 1, so the order of insertion matters.
TEST(blends_list, find_compares_the_whole_name_key) {
  animation_blends_list list;
  list.blends.push_back(new_blend("walk_a", 0.1f, 0.0f));
  list.blends.push_back(new_blend("run_a", 0.2f, 0.0f));
  list.blends.push_back(new_blend("run_a", 0.3f, 0.0f));
  EXPECT_EQ(als::animation_blends_list_find(&list, hashed_name("run_a")), list.blends[1]) << "the first match";
  EXPECT_EQ(als::animation_blends_list_find(&list, hashed_name("idle")), nullptr);
  // The same hash with another text is another name.
  hashed_name forged("walk_a");
  // The name's text is kept in lower case, so a capital W changes one byte of the key while the
  // hash stays the same. A search by hash alone would wrongly find the first blend.
  forged.text[0] = 'W';
  EXPECT_EQ(als::animation_blends_list_find(&list, forged), nullptr);
  EXPECT_EQ(als::animation_blends_list_find(nullptr, hashed_name("walk_a")), nullptr);
}

// Time and offset are settled independently. In the second row the blend's time of -1 defers to
// the default 0.4, yet its offset 0.1 still wins over the default 0.2. A time of exactly 0 counts
// as given, both for a blend and for a default.
TEST(blends_list, the_blend_then_the_default_give_the_time_and_offset) {
  struct source_case {
    const char* what;
    bool has_blend;
    float blend_time, blend_offset;
    bool has_list;
    float default_time, default_offset;
    bool given;
    float time, offset;
  } cases[] = {
      {"a blend time of 0 cuts", true, 0.0f, 0.1f, true, 0.5f, 0.2f, true, 0.0f, 0.1f},
      {"a negative blend time defers to the default", true, -1.0f, 0.1f, true, 0.4f, 0.2f, true, 0.4f, 0.1f},
      {"a default of -1 is ignored", false, 0, 0, true, -1.0f, 0.3f, false, 0, 0.3f},
      {"both not given", true, -0.5f, 0.0f, true, -1.0f, 0.0f, false, 0, 0.0f},
      {"no list at all", false, 0, 0, false, 0, 0, false, 0, 0.0f},
      {"the default decides without a blend", false, 0, 0, true, 0.0f, 0.25f, true, 0.0f, 0.25f},
  };
  for (const source_case& c : cases) {
    animation_blends_list list;
    list.default_blend_time = c.default_time;
    list.default_start_offset = c.default_offset;
    animation_blend blend;
    blend.blend_time = c.blend_time;
    blend.start_offset = c.blend_offset;
    const animation_blends_list* l = c.has_list ? &list : nullptr;
    const animation_blend* b = c.has_blend ? &blend : nullptr;
    // An impossible time, so that a call which reports success without writing one fails the
    // comparison.
    float t = -99.0f;
    EXPECT_EQ(als::animation_blends_list_blend_time(l, b, &t), c.given) << c.what;
    if (c.given) {
      EXPECT_EQ(t, c.time) << c.what;
    }
    EXPECT_EQ(als::animation_blends_list_start_offset(l, b), c.offset) << c.what;
  }
}

// A list with default blend 0.5 s, default offset 0.25 s and one blend from
// "Walk_A" (0 s: a cut, offset 0.1 s), by hand.
std::vector<uint8_t> hand_blends_list() {
  // The image has a 16-byte header, the 32-byte list at 16, one 4-byte slot at 48 and the 48-byte
  // blend at 52. That ends at 100 and is padded to 112.
  byte_writer m;
  m.zeros(16);
  size_t list = m.zeros(32);  // 16
  m.patch_u32(list, h("als::animation_blends_list"));
  m.patch_f32(list + 4, 0.5f);
  m.patch_f32(list + 8, 0.25f);
  m.zeros(4);                 // 48: the blend slot
  size_t blend = m.zeros(48); // 52
  m.patch_u32(blend, h("als::animation_blend"));
  m.patch_u32(blend + 8, h("Walk_A"));
  // The lower-case text follows the 4-byte hash. The rest of the 32-byte name must stay zero,
  // because the search compares the padding too.
  m.patch(blend + 12, "walk_a", 6);
  m.patch_f32(blend + 40, 0.0f);
  m.patch_f32(blend + 44, 0.1f);
  m.align(16);  // 112
  // The header receives the list's start, 16, and the size so far, 112. The size has to be taken
  // before the count is appended.
  m.patch_u32(4, 16);
  m.patch_u32(8, static_cast<uint32_t>(m.size()));
  std::vector<uint8_t> bytes = m.bytes;
  // The number of blends, 1, lies behind the 112 bytes and is not part of the list object.
  bytes.insert(bytes.end(), {1, 0, 0, 0});
  return bytes;
}

class blends_load : public testing::Test {
 protected:
  void SetUp() override {
    // The images name their classes by hash, so the classes must be bound and registered before a
    // test loads one.
    als::bind_als_expression_mash_classes();
    register_mash_classes();
  }
};

TEST_F(blends_load, the_hand_image_and_the_writer_agree) {
  als_blends_list_desc desc;
  desc.default_blend_time = 0.5f;
  desc.default_start_offset = 0.25f;
  desc.blends.push_back({"Walk_A", 0.0f, 0.1f, 0});
  mash_writer w;
  als_write_blends_list(w, desc);
  // Comparing whole images also covers the padding, the header and the trailing count, which a
  // field-by-field check after loading could miss.
  EXPECT_EQ(w.finish(), hand_blends_list());
}

TEST_F(blends_load, a_loaded_list_finds_its_blend) {
  fixture_buffer buffer(hand_blends_list());
  auto* list = mash_fixup_resource<animation_blends_list>(buffer.data(), buffer.size());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->default_blend_time, 0.5f);
  ASSERT_EQ(list->blends.count, 1u);
  const animation_blend* b = als::animation_blends_list_find(list, hashed_name("Walk_A"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->get_class_hash(), h("als::animation_blend"));
  float t = -1.0f;
  EXPECT_TRUE(als::animation_blends_list_blend_time(list, b, &t));
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(als::animation_blends_list_start_offset(list, b), 0.1f);
  // The list lives inside the buffer and was not allocated by itself, so its members are released
  // by hand while the buffer still exists, and it is not deleted.
  list->release_members();
}

// A definition whose one state carries a blends list and an expression
// parameter: the base machine's state "Idle" (animation "Idle_A").
std::vector<uint8_t> definition_with_blends() {
  // The writer's calls follow the order in which the loader consumes the parts, and absent or
  // empty parts are written too. Leaving one out would shift everything after it.
  mash_writer w;
  w.place(4, 32);      // the definition
  w.ptr_vector(0);     // no layers
  w.presence(true);    // the base machine
  w.object("als::state_machine_shared", 64);
  w.ptr_vector(1);
  size_t state = w.object("als::base_layer_scripted_state", 256);
  w.m.patch_u32(state + 8, h("Idle"));
  w.m.patch_u32(state + 16, als::INITIAL_STATE);
  // The animation's name fills 32 bytes, the hash at 204 and the text from 208, and so ends at
  // 236, where the next field begins.
  w.m.patch_u32(state + 204, h("Idle_A"));
  w.m.patch(state + 208, "idle_a", 6);
  w.m.patch_f32(state + 236, -1.0f);
  w.m.patch_f32(state + 240, -1.0f);
  w.m.patch_u32(state + 248, h("als::use_anim_only"));
  for (int list = 0; list < 5; ++list) w.ptr_vector(0);  // events, pre-events, fixed lists
  w.presence(true);  // the parameters: one class value
  w.place(8, 32);
  w.presence(true);
  w.place(4, 20);
  w.ptr_vector(1);
  als_write_class_param(w, "expression_animation_data", true);
  als_expression_data_desc data;
  // A negative start counts back from the end of the animation, and the largest float as the end
  // leaves the window open. For an animation of 3.0 s the window therefore begins at 2.5 s.
  data.entries.push_back({{{0x51, 7, 1.0f}}, -0.5f, 3.4028235e38f, -1.0f});
  als_write_expression_data(w, data);
  als_blends_list_desc blends;
  blends.default_blend_time = 0.4f;
  blends.blends.push_back({"Walk_A", 0.0f, 0.2f, 0});
  als_write_blends_list_pointer(w, &blends);
  for (int list = 0; list < 3; ++list) w.ptr_vector(0);  // group references, sets, targeted sets
  w.vector(0, 4, 4);                                      // raw words
  w.ptr_vector(0);                                        // categories
  w.ptr_vector(0);                                        // groups
  w.presence(false);                                      // no animation set
  return w.finish(16);
}

// The blends list and the parameters are separate parts of the state, so finding both intact also
// shows that the loader kept its place between them.
TEST_F(blends_load, a_state_loads_with_its_blends_list_and_expression_parameter) {
  bind_param_mash_classes();
  als_bind_definition_classes();
  als_loaded_definition loaded(definition_with_blends());
  ASSERT_NE(loaded.definition, nullptr);
  ASSERT_NE(loaded.definition->base, nullptr);
  als::state* idle = loaded.definition->base->find_state(h("Idle"));
  ASSERT_NE(idle, nullptr);
  ASSERT_NE(idle->blends, nullptr);
  EXPECT_EQ(idle->blends->default_blend_time, 0.4f);
  const animation_blend* walk = als::animation_blends_list_find(idle->blends, hashed_name("Walk_A"));
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->start_offset, 0.2f);
  ASSERT_NE(idle->parameters, nullptr);
  param_block_creatable_class* block = idle->parameters->get_class_plain(h("expression_animation_data"));
  ASSERT_NE(block, nullptr);
  // The parameter comes back as its base class; the type is confirmed before the static_cast,
  // which checks nothing itself.
  ASSERT_TRUE(block->is_a(als::expression_animation_data::mash_class_hash));
  auto* expressions = static_cast<als::expression_animation_data*>(block);
  // With a length of 3.0 s the entry starts at 2.5 s, so 2.6 lies just inside it and 2.4 just
  // before it.
  ASSERT_NE(expressions->find_entry(2.6f, 3.0f), nullptr);
  EXPECT_EQ(expressions->find_entry(2.4f, 3.0f), nullptr);
}

// The slot takes an entry when the time enters its window and keeps it after the time has left.
// Only the loss of the current state empties the slot here.
TEST_F(blends_load, the_base_state_expression_follows_the_animation_time) {
  bind_param_mash_classes();
  als_bind_definition_classes();
  als_loaded_definition loaded(definition_with_blends());
  ASSERT_NE(loaded.definition, nullptr);
  als::state* idle = loaded.definition->base->find_state(h("Idle"));
  ASSERT_NE(idle, nullptr);
  auto* data = static_cast<als::expression_animation_data*>(
      idle->parameters->get_class_plain(h("expression_animation_data")));

  // The length of 3.0 s turns the phases set below into times: 0.9 becomes 2.7 s and 0.5 becomes
  // 1.5 s.
  controller_test::fake_anim anim{3.0f};
  animation_controller_handle handle{nullptr};
  handle.create(nullptr, nullptr, 0);
  handle.start_animation(controller_test::as_nal(anim), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  als::base_state_machine machine{nullptr};
  machine.controller_handle = &handle;
  machine.current_state = idle;
  als::als_expression_slot slot;

  handle.set_layer_phase(0, 0.9f);  // 2.7 s: inside the last 0.5 s
  als::als_update_state_expression(slot, &machine, nullptr);
  EXPECT_EQ(slot.current, data->entries[0]);
  handle.set_layer_phase(0, 0.5f);  // 1.5 s: no window; the entry stays
  als::als_update_state_expression(slot, &machine, nullptr);
  EXPECT_EQ(slot.current, data->entries[0]);
  // Without a state there are no parameters to read, and the slot must let go of an entry that
  // belongs to the state's data.
  machine.current_state = nullptr;
  als::als_update_state_expression(slot, &machine, nullptr);
  EXPECT_EQ(slot.current, nullptr);
  handle.release();
}

}  // namespace
