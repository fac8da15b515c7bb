/*
 * Checks the expression records from three sides: their values, windows and deep copies, the
 * weighted choice with its hand-over to the owner, and loading from a byte image. Helpers build
 * entries whose keys reveal which expression was taken, and first_rand predicts the first draw
 * after a seed, so random choices can be checked exactly. Tests on expression_test also bind the
 * classes and replace the owner's set_expression_anim with a recorder that appends to the shared
 * played() list. The loading tests start from an image laid out by hand, against which the fixture
 * writer is compared.
 */
#include "anim/als/machine/als_expression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_cloned_pool.h"
#include "crt/crt.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "fixtures/anim_data/als_expression_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"

namespace {

using als::expression_animation;
using als::expression_animation_data;
using als::expression_animation_entry;

// The writer's record sizes are the runtime's.
static_assert(als_expression_sizes::expression == sizeof(expression_animation));
static_assert(als_expression_sizes::entry == sizeof(expression_animation_entry));
static_assert(als_expression_sizes::data == sizeof(expression_animation_data));
static_assert(als_expression_sizes::cloned_pool == sizeof(als::cloned_anim_pool));
static_assert(als_expression_sizes::param_class == sizeof(param_class));

uint32_t h(const char* s) { return compute_string_hash(s); }

// All keys made here have type 7, which the expected keys repeat. The caller owns the result until
// it is pushed into a list.
expression_animation* new_expression(uint32_t name, float weight) {
  auto* e = new expression_animation();
  e->set_key(resource_key(name, 7));
  e->weight = weight;
  return e;
}

// Expression i gets the key name 0x100 + i, so a chosen key tells its index: 0x103 is the fourth.
// Without bounds the window covers the whole animation.
expression_animation_entry* new_entry(const std::vector<float>& weights, float start = 0.0f,
                                      float end = expression_animation_entry::open_end) {
  auto* e = new expression_animation_entry();
  e->window_start = start;
  e->window_end = end;
  for (size_t i = 0; i < weights.size(); ++i) e->expressions.push_back(new_expression(0x100u + i, weights[i]));
  return e;
}

// The first value rand() gives after srand(seed): the run time's generator.
int first_rand(uint32_t seed) { return static_cast<int>(((seed * 214013u + 2531011u) >> 16) & 0x7fffu); }

// A morph interface as far as the table knows it.
class morph_stub : public generic_interface {
 public:
  const char* get_name() const override { return "morph"; }
  uint32_t get_type_id() const override { return interface_type_morph; }
  uint32_t get_owner_level() const override { return 3; }
};

// One list for the whole program, so SetUp has to empty it before each test that reads it.
std::vector<resource_key>& played() {
  static std::vector<resource_key> keys;
  return keys;
}

// Starts from a copy of the installed table, so only set_expression_anim changes and the other
// services stay as they were. The lambda captures nothing, which is why the keys go to played().
als_owner_services recording_morphs() {
  als_owner_services s = als_owner();
  s.set_expression_anim = [](actor*, resource_key key) { played().push_back(key); };
  return s;
}

class expression_test : public testing::Test {
 protected:
  // The classes are bound before they are registered, and both come before any image is loaded or
  // any block is asked of the factory.
  void SetUp() override {
    played().clear();
    bind_param_mash_classes();
    als::bind_als_expression_mash_classes();
    register_mash_classes();
  }
  // The recorder stays installed as long as the fixture object lives, which spans SetUp and the
  // test body.
  scoped_install<als_owner_services> morphs_{als_owner, recording_morphs()};
};

TEST(expression_records, new_records_hold_their_initial_values) {
  expression_animation x;
  EXPECT_EQ(x.get_key(), resource_key());
  EXPECT_EQ(x.weight, 0.0f);
  expression_animation_entry e;
  EXPECT_EQ(e.window_start, 0.0f);
  EXPECT_EQ(e.window_end, 3.4028235e38f);
  EXPECT_EQ(e.unused_float, -1.0f);
  EXPECT_EQ(e.expressions.count, 0u);
  EXPECT_EQ(e.get_class_hash(), h("als::expression_animation_entry"));
  expression_animation_data d;
  EXPECT_TRUE(d.derives_from(h("param_block_creatable_class")));
  EXPECT_TRUE(d.derives_from(h("mash_virtual_base")));
  // 4 bytes ahead of the vector and 20 for the vector itself, the size the writer also uses for
  // this record.
  EXPECT_EQ(d.get_size(), 24u);
}

// The cases come in pairs on both sides of a bound: on 2 s a start of -0.5 becomes 1.5, so 1.5 is
// held and 1.49 is not. As an end, -0.5 becomes 1.5 as well, and there 1.49 is held and 1.5 is
// not.
TEST(expression_records, windows_count_negative_bounds_from_the_end) {
  struct window_case {
    float start, end, length, time;
    bool holds;
  } cases[] = {
      {-0.5f, 3.4028235e38f, 2.0f, 1.5f, true},    // -0.5 on 2 s starts at 1.5 s
      {-0.5f, 3.4028235e38f, 2.0f, 1.49f, false},
      {-3.0f, 3.4028235e38f, 2.0f, 0.0f, true},    // still below 0: starts at 0
      {-0.5f, 3.0f, 3.0f, 2.5f, true},
      {-0.5f, 3.0f, 3.0f, 3.0f, false},            // the end is excluded
      {-0.5f, -0.0f, 3.0f, 2.7f, false},           // -0.0 is not negative: covers nothing
      {0.0f, 1.0f, 2.0f, 0.0f, true},
      {0.5f, -0.5f, 2.0f, 1.49f, true},            // end at 1.5 s
      {0.5f, -0.5f, 2.0f, 1.5f, false},
  };
  for (const window_case& c : cases) {
    expression_animation_entry e;
    e.window_start = c.start;
    e.window_end = c.end;
    EXPECT_EQ(e.window_holds(c.time, c.length), c.holds)
        << "window " << c.start << ".." << c.end << " on " << c.length << " s at " << c.time;
  }
}

TEST(expression_records, an_entry_copy_is_deep_and_replaces_what_was_there) {
  expression_animation_entry source;
  source.window_start = -0.25f;
  source.window_end = 1.5f;
  source.unused_float = 4.0f;
  for (uint32_t i = 0; i < 3; ++i) source.expressions.push_back(new_expression(0x10 + i, 1.0f + i));
  // Five expressions are there beforehand, more than the source's three, so leftovers would show
  // up in the count.
  std::unique_ptr<expression_animation_entry> copy(new_entry({1, 1, 1, 1, 1}));

  copy->copy_from(source);
  EXPECT_EQ(copy->window_start, -0.25f);
  EXPECT_EQ(copy->window_end, 1.5f);
  EXPECT_EQ(copy->unused_float, 4.0f);
  ASSERT_EQ(copy->expressions.count, 3u);
  // The capacity equals the count because the copy reserves the exact number first; appending
  // alone would have given 8.
  EXPECT_EQ(copy->expressions.capacity, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_NE(copy->expressions[i], source.expressions[i]) << "a new object";
    EXPECT_EQ(copy->expressions[i]->get_key(), resource_key(0x10 + i, 7));
    EXPECT_EQ(copy->expressions[i]->weight, 1.0f + i);
  }
  // Changing the source after the copy shows that no expression is shared between the two.
  source.expressions[0]->weight = 9.0f;
  source.expressions[1]->set_key(resource_key(0xBAD, 1));
  EXPECT_EQ(copy->expressions[0]->weight, 1.0f);
  EXPECT_EQ(copy->expressions[1]->get_key(), resource_key(0x11, 7));
}

TEST(expression_records, copying_onto_itself_keeps_everything) {
  expression_animation x;
  x.set_key(resource_key(0x55, 3));
  x.weight = 0.5f;
  x.copy_from(x);
  EXPECT_EQ(x.get_key(), resource_key(0x55, 3));
  EXPECT_EQ(x.weight, 0.5f);

  std::unique_ptr<expression_animation_entry> e(new_entry({1, 2}));
  expression_animation* first = e->expressions[0];
  e->copy_from(*e);
  ASSERT_EQ(e->expressions.count, 2u);
  // The same pointer as before: the list was left alone, not destroyed and built again.
  EXPECT_EQ(e->expressions[0], first);
  EXPECT_EQ(e->expressions[1]->weight, 2.0f);
}

TEST(expression_records, a_ninth_append_grows_eight_to_sixteen) {
  expression_animation_entry e;
  for (uint32_t i = 0; i < 8; ++i) e.expressions.push_back(new_expression(i, 1.0f));
  // Appending to a full list takes the capacity to (capacity & ~7) + 8: the first append goes from
  // 0 to 8, the ninth from 8 to 16.
  EXPECT_EQ(e.expressions.capacity, 8u);
  e.expressions.push_back(new_expression(8, 1.0f));
  EXPECT_EQ(e.expressions.capacity, 16u);
  EXPECT_EQ(e.expressions.count, 9u);
}

TEST(expression_records, a_data_copy_of_nine_entries_holds_nine_new_entries) {
  expression_animation_data source;
  // Nine is one more than the first growth step. Appended one by one they take 16 slots, while the
  // copy, which reserves first, holds exactly 9.
  for (uint32_t i = 0; i < 9; ++i) source.entries.push_back(new_entry({1.0f, 2.0f}, 0.1f * i));
  expression_animation_data copy;
  // Gives the copy an entry of its own, which must be gone afterwards: the count is 9, not 10.
  copy.entries.push_back(new_entry({5.0f}));
  copy.copy_from(source);
  ASSERT_EQ(copy.entries.count, 9u);
  EXPECT_EQ(copy.entries.capacity, 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_NE(copy.entries[i], source.entries[i]);
    EXPECT_EQ(copy.entries[i]->window_start, 0.1f * i);
    ASSERT_EQ(copy.entries[i]->expressions.count, 2u);
    EXPECT_NE(copy.entries[i]->expressions[1], source.entries[i]->expressions[1]);
  }
}

TEST(expression_records, the_choice_takes_positive_weights_by_one_draw) {
  // Weights 1, -2 (skipped), 0 (skipped), 3: r = rand() / 32767 × 4 picks the
  // first while r <= 1, else the last.
  std::unique_ptr<expression_animation_entry> e(new_entry({1.0f, -2.0f, 0.0f, 3.0f}));
  for (uint32_t seed : {1u, 2u, 7u, 100u, 12345u, 99999u}) {
    srand(seed);
    // Repeats the arithmetic of the choice in the same order, so both sides round alike. Seed 1
    // draws 41, so r is about 0.005 and the first is taken; seed 99999 draws 31681, so r is about
    // 3.87 and the last is taken.
    float r = static_cast<float>(first_rand(seed)) * (1.0f / 32767.0f) * 4.0f;
    resource_key expected(r <= 1.0f ? 0x100u : 0x103u, 7);
    EXPECT_EQ(als::als_expression_choose(e.get()), expected) << "seed " << seed << " r " << r;
  }
}

TEST(expression_records, without_a_positive_weight_the_choice_is_the_default_and_draws_nothing) {
  std::unique_ptr<expression_animation_entry> zero(new_entry({0.0f, 0.0f}));
  std::unique_ptr<expression_animation_entry> none(new_entry({}));
  // Fixes what the next rand() returns. If one of the three calls below made a draw, the final
  // comparison would see the second value of the sequence.
  srand(5);
  EXPECT_EQ(als::als_expression_choose(zero.get()), resource_key());
  EXPECT_EQ(als::als_expression_choose(none.get()), resource_key());
  EXPECT_EQ(als::als_expression_choose(nullptr), resource_key());
  EXPECT_EQ(rand(), first_rand(5)) << "no draw was made";
}

TEST_F(expression_test, the_owner_gets_an_expression_only_when_the_entry_changes) {
  actor owner{string_hash("face"), 0};
  // Without this interface als_set_expression_data would stop after storing the entry, and nothing
  // would be recorded.
  interface_table_get_or_create(&owner, interface_type_morph, []() -> generic_interface* { return new morph_stub(); });
  als::als_expression_slot slot;
  std::unique_ptr<expression_animation_entry> a(new_entry({1.0f}));
  // Its only weight is 0, so no expression can be chosen, yet the change of entry still sends the
  // owner a key.
  std::unique_ptr<expression_animation_entry> b(new_entry({0.0f}));

  als::als_set_expression_data(slot, &owner, a.get());
  // The same entry a second time: no new draw and no new key, which is why one key is recorded
  // after two calls.
  als::als_set_expression_data(slot, &owner, a.get());
  ASSERT_EQ(played().size(), 1u);
  EXPECT_EQ(played()[0], resource_key(0x100, 7));
  als::als_set_expression_data(slot, &owner, b.get());
  als::als_set_expression_data(slot, &owner, nullptr);
  ASSERT_EQ(played().size(), 3u);
  EXPECT_EQ(played()[1], resource_key()) << "all weights 0: the default expression";
  EXPECT_EQ(played()[2], resource_key());
}

TEST_F(expression_test, an_owner_without_a_morph_interface_only_stores_the_entry) {
  actor owner{string_hash("faceless"), 0};
  als::als_expression_slot slot;
  std::unique_ptr<expression_animation_entry> a(new_entry({1.0f}));
  // Seeded so that the rand() at the end shows whether the call took a value from the sequence.
  srand(3);
  als::als_set_expression_data(slot, &owner, a.get());
  EXPECT_EQ(slot.current, a.get());
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(rand(), first_rand(3)) << "no draw without a morph interface";
}

TEST_F(expression_test, apply_follows_the_windows_and_an_unmatched_time_keeps_the_entry) {
  actor owner{string_hash("face"), 0};
  interface_table_get_or_create(&owner, interface_type_morph, []() -> generic_interface* { return new morph_stub(); });
  expression_animation_data data;
  data.entries.push_back(new_entry({1.0f}, 0.0f, 1.0f));
  data.entries.push_back(new_entry({1.0f}, -0.5f));  // the last 0.5 s
  // new_entry names the first expression of each entry 0x100, so the second entry's gets its own
  // key to tell the two apart.
  data.entries[1]->expressions[0]->set_key(resource_key(0x200, 7));
  als::als_expression_slot slot;

  als::expression_animation_data_apply(&data, slot, &owner, 0.5f, 2.0f);
  EXPECT_EQ(slot.current, data.entries[0]);
  als::expression_animation_data_apply(&data, slot, &owner, 1.2f, 2.0f);  // no window
  EXPECT_EQ(slot.current, data.entries[0]) << "the stored entry stays";
  // The slot still holds this entry from the first call, so nothing is sent, although the owner
  // was given the empty key in between.
  als::expression_animation_data_apply(&data, slot, &owner, 0.7f, 2.0f);  // the same entry again
  als::expression_animation_data_apply(&data, slot, &owner, 1.6f, 2.0f);
  EXPECT_EQ(slot.current, data.entries[1]);
  als::expression_animation_data_apply(nullptr, slot, &owner, 1.6f, 2.0f);
  EXPECT_EQ(slot.current, nullptr);

  // Five calls give four keys: 0x100 at 0.5 s, the empty key at 1.2 s where no window holds,
  // nothing at 0.7 s, 0x200 at 1.6 s, and the empty key once the data is gone.
  std::vector<resource_key> expected = {resource_key(0x100, 7), resource_key(), resource_key(0x200, 7),
                                        resource_key()};
  EXPECT_EQ(played(), expected);
}

// Expression data with one entry (window -0.5 .. open end, third float 2.0)
// holding one expression (key 0x1234 of type 7, weight 2.0), by hand.
std::vector<uint8_t> hand_expression_data() {
  // The image has 16 bytes in front, then the data, its one entry and that entry's one expression.
  // Each record is preceded by the pointer slot that leads to it, and the slots stay zero in the
  // image. The numbers beside the lines are offsets from the start.
  byte_writer m;
  m.zeros(16);
  size_t data = m.zeros(24);  // 16
  m.patch_u32(data, h("als::expression_animation_data"));
  m.zeros(4);                  // 40: the entry slot
  size_t entry = m.zeros(36);  // 44
  m.patch_u32(entry, h("als::expression_animation_entry"));
  // Offsets 24, 28 and 32 within the entry are its two window bounds and the unused float, behind
  // the 20-byte vector that starts at 4.
  m.patch_f32(entry + 24, -0.5f);
  m.patch_f32(entry + 28, 3.4028235e38f);
  m.patch_f32(entry + 32, 2.0f);
  m.zeros(4);                 // 80: the expression slot
  size_t x = m.zeros(16);     // 84
  m.patch_u32(x, h("als::expression_animation"));
  m.patch_u32(x + 4, 0x1234);
  m.patch_u32(x + 8, 7);
  m.patch_f32(x + 12, 2.0f);
  m.align(16);  // 112
  // The word at 4 gives the offset where the data record starts, the word at 8 the size of the
  // aligned part, 112. The size must be taken before the counts are appended, since it leaves them
  // out.
  m.patch_u32(4, 16);
  m.patch_u32(8, static_cast<uint32_t>(m.size()));
  std::vector<uint8_t> bytes = m.bytes;
  // Two element counts follow the aligned part, the entries' first and then the expressions', each
  // as four bytes with the lowest first. That brings the image to 120 bytes.
  for (uint32_t count : {1u, 1u})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(count >> (8 * i)));
  return bytes;
}

// Compares the writer with the hand-made layout byte for byte, so a test that builds its image
// with the writer rests on a checked format. The window's end is left at the description's
// default, which therefore has to be open_end.
TEST_F(expression_test, the_hand_image_and_the_writer_agree) {
  als_expression_data_desc desc;
  als_expression_entry_desc entry;
  entry.window_start = -0.5f;
  entry.unused = 2.0f;
  entry.expressions.push_back({0x1234, 7, 2.0f});
  desc.entries.push_back(entry);
  mash_writer w;
  als_write_expression_data(w, desc);
  EXPECT_EQ(w.finish(), hand_expression_data());
}

TEST_F(expression_test, loaded_data_reads_in_place_and_copies_onto_the_heap) {
  fixture_buffer buffer(hand_expression_data());
  // The records are used where they lie in the buffer, so the buffer has to outlive `data`.
  auto* data = mash_fixup_resource<expression_animation_data>(buffer.data(), buffer.size());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->entries.count, 1u);
  const expression_animation_entry* e = data->entries[0];
  EXPECT_EQ(e->get_class_hash(), h("als::expression_animation_entry"));
  EXPECT_EQ(e->window_start, -0.5f);
  EXPECT_EQ(e->unused_float, 2.0f);
  ASSERT_EQ(e->expressions.count, 1u);
  EXPECT_EQ(e->expressions[0]->get_key(), resource_key(0x1234, 7));
  EXPECT_EQ(e->expressions[0]->weight, 2.0f);
  // On 2 s the bound -0.5 becomes 1.5, so the window starts exactly at this time and 1.4 falls
  // before it.
  EXPECT_EQ(data->find_entry(1.5f, 2.0f), e);
  EXPECT_EQ(data->find_entry(1.4f, 2.0f), nullptr);

  // The factory's block, filled from the loaded one, owns its own copies.
  param_block_creatable_class* block = create_param_block_from_hash(h("als::expression_animation_data"));
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->is_a(expression_animation_data::mash_class_hash));
  block->copy_from(*data);
  auto* copy = static_cast<expression_animation_data*>(block);
  ASSERT_EQ(copy->entries.count, 1u);
  // The copied entry must lie outside the loaded image, or it would end with the buffer.
  EXPECT_FALSE(data->entries.lies_in_place(copy->entries[0]));
  EXPECT_EQ(copy->entries[0]->expressions[0]->get_key(), resource_key(0x1234, 7));

  // Appending to the loaded entry moves its slots to the heap: (1 & ~7) + 8.
  auto* loaded = data->entries[0];
  // The list now mixes an expression lying in the image with one made by new, and the release
  // below has to cope with both.
  loaded->expressions.push_back(new_expression(0x99, 1.0f));
  EXPECT_EQ(loaded->expressions.capacity, 8u);
  EXPECT_FALSE(loaded->expressions.lies_in_place(loaded->expressions.data));

  // The loaded record is part of the buffer, so it only releases its members and is not deleted
  // itself. The block came from the factory as an object of its own and is deleted whole.
  data->release_members();
  delete block;
}

TEST_F(expression_test, a_state_parameter_holds_the_data_as_its_class_value) {
  als_expression_data_desc desc;
  als_expression_entry_desc entry;
  entry.expressions.push_back({0x77, 7, 1.0f});
  desc.entries.push_back(entry);
  mash_writer w;
  // The image is written in the order it is read: the list, its vector with one parameter, the
  // parameter's name and class value, then the expression data it holds.
  w.place(8, 32);  // the list
  w.presence(true);
  w.place(4, 20);
  w.ptr_vector(1);
  als_write_class_param(w, "expression_animation_data", true);
  als_write_expression_data(w, desc);
  fixture_buffer buffer(w.finish());
  mash_info info(2, buffer.data(), buffer.size(), true);
  debug_capture capture;
  param_list* list = mash_unmash_root<param_list>(info, 8);
  ASSERT_NE(list, nullptr) << capture.text();
  list->reset();
  param_block_creatable_class* block = list->get_class_plain(h("expression_animation_data"));
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->is_a(expression_animation_data::mash_class_hash));
  auto* data = static_cast<expression_animation_data*>(block);
  ASSERT_EQ(data->entries.count, 1u);
  EXPECT_EQ(data->entries[0]->expressions[0]->get_key(), resource_key(0x77, 7));

  // A run-time list that copies it gets a deep copy through the factory.
  param_list own;
  // The copy has to create its block by class hash and fill it with copy_from, so the block and
  // its entry differ from the loaded ones.
  own.copy_from(*list);
  auto* copied = static_cast<expression_animation_data*>(own.get_class_plain(h("expression_animation_data")));
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, data);
  ASSERT_EQ(copied->entries.count, 1u);
  EXPECT_NE(copied->entries[0], data->entries[0]);
  // Like the loaded data above, the list lies in the buffer: it is released, not deleted.
  list->release();
}

TEST_F(expression_test, a_cut_image_is_refused_with_a_report) {
  std::vector<uint8_t> bytes = hand_expression_data();
  bytes.resize(bytes.size() - 4);  // the second count is gone
  // Set up before the load, so that the report of the refused image is caught and can be counted.
  debug_capture capture;
  fixture_buffer buffer(bytes);
  // The entry count can still be read, but the count of that entry's expressions is missing. The
  // load must return null and not a half-filled record.
  EXPECT_EQ(mash_fixup_resource<expression_animation_data>(buffer.data(), buffer.size()), nullptr);
  EXPECT_GT(capture.messages(), 0u);
}

}  // namespace
