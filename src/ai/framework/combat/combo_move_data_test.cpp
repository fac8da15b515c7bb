#include "ai/framework/combat/combo_move_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"

namespace {

namespace flags = combo_move_flags;

static_assert(combo_move_data_layout::record == sizeof(combo_move_data));
static_assert(combo_move_data_layout::flags == offsetof(combo_move_data, flags));
static_assert(combo_move_data_layout::params == offsetof(combo_move_data, param_storage));

uint32_t h(const char* s) { return compute_string_hash(s); }

class ComboMoveData : public testing::Test {
 protected:
  void SetUp() override {
    bind_param_mash_classes();
    bind_combo_move_data_class();
    register_mash_classes();
  }
};

// A move record on its own, by hand: flag words {0x401, 0x80000010, 0, 0x8000,
// 0x20000100, 0x10400} and one value, the int "combo_move_type_id" 7.
std::vector<uint8_t> hand_record() {
  byte_writer m;
  m.zeros(16);
  size_t rec = m.zeros(64);  // 16
  m.patch_u32(rec, 0x289FB91Fu);
  const uint32_t words[6] = {0x401u, 0x80000010u, 0u, 0x8000u, 0x20000100u, 0x10400u};
  for (int i = 0; i < 6; ++i) m.patch_u32(rec + 4 + 4 * i, words[i]);
  m.zeros(20);               // 80: the list's vector header
  m.zeros(4);                // 100: its one slot
  size_t v = m.zeros(16);    // 104: the value
  m.patch_u32(v, h("param_int"));
  m.patch_u32(v + 4, 1);
  m.patch_u32(v + 8, h("combo_move_type_id"));
  m.patch_u32(v + 12, 7);
  m.align(16);  // 128
  m.patch_u32(4, 16);
  m.patch_u32(8, static_cast<uint32_t>(m.size()));
  std::vector<uint8_t> bytes = m.bytes;
  // C: the list's marker, then the slot count at the next 4 bytes.
  for (uint8_t b : {0xAF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}) bytes.push_back(b);
  return bytes;
}

combo_move_data_desc hand_desc() {
  combo_move_data_desc d;
  d.flags = {0x401u, 0x80000010u, 0u, 0x8000u, 0x20000100u, 0x10400u};
  d.params.values.push_back(param_desc::of_int(h("combo_move_type_id"), 7));
  return d;
}

TEST_F(ComboMoveData, the_hand_image_and_the_writer_agree) {
  mash_writer w;
  combo_move_data_write(w, hand_desc());
  EXPECT_EQ(w.finish(), hand_record());

  fixture_buffer buffer(hand_record());
  debug_capture capture;
  auto* move = mash_fixup_resource<combo_move_data>(buffer.data(), buffer.size());
  ASSERT_NE(move, nullptr) << capture.text();
  EXPECT_EQ(move->get_class_hash(), 0x289FB91Fu);
  EXPECT_EQ(move->get_size(), 64u);
  EXPECT_EQ(move->params().get_int(h("combo_move_type_id"), -1, nullptr), 7);
  EXPECT_TRUE(move->flag(flags::explosive_damage));
  EXPECT_TRUE(move->flag(flags::mark_hit_in_combat));
  EXPECT_FALSE(move->flag(flags::slow_time));
  EXPECT_TRUE(move->flag(2, 31));
  EXPECT_TRUE(move->flag(flags::strength_test));
  EXPECT_TRUE(move->flag(flags::continues_self_sync[1]));
  EXPECT_FALSE(move->flag(flags::continues_self_sync[0]));
  EXPECT_TRUE(move->flag(flags::combo_kind_bits[0]));
  EXPECT_FALSE(move->flag(flags::combo_kind_bits[1]));
  // Words 5 and 6 are the data's own, bits a new record clears among them.
  EXPECT_TRUE(move->flag(5, 8));
  EXPECT_TRUE(move->flag(flags::hit_liked_teams));
  EXPECT_TRUE(move->flag(flags::repeat_hits));
  EXPECT_TRUE(move->flag(flags::hit_hated_teams));
  EXPECT_FALSE(move->flag(flags::may_hit_damage_source));
  move->release_members();
}

// As an animation state holds it: the class value "combo_move_data" of the
// state's list, loaded in place with it. A run-time list that copies the
// state's gets its own record through the factory: words 1 to 4 and the
// values of the loaded one, words 5 and 6 of a new record.
TEST_F(ComboMoveData, a_state_list_holds_the_record_and_a_copy_takes_its_leading_words) {
  combo_move_data_desc d;
  d.flags = {0x1u, 0x2u, 0x4u, 0x8u, 0x20001100u, 0xFFF80000u};
  d.params.values = {param_desc::of_float(h("combo_counter_value"), 2.5f),
                     param_desc::of_int(h("max_targets"), 3),
                     param_desc::of_vector3d(h("blast_vector"), 1.0f, 2.0f, 3.0f),
                     param_desc::of_hash(h("wounded_category"), h("Knocked")),
                     param_desc::of_string(h("script_exe"), "moves"),
                     param_desc::of_int(h("combo_move_type_id"), 12)};
  param_list_desc state_list;
  state_list.values = {param_desc::of_float(h("attack_speed"), 1.5f), combo_move_data_param(d)};
  mash_writer w;
  param_list_write(w, state_list);
  fixture_buffer buffer(w.finish());
  mash_info info(2, buffer.data(), buffer.size(), true);
  debug_capture capture;
  param_list* list = mash_unmash_root<param_list>(info, 8);
  ASSERT_NE(list, nullptr) << capture.text();
  list->reset();

  const combo_move_data* move = combo_move_data_of(list->get_class_plain(h("combo_move_data")));
  ASSERT_NE(move, nullptr);
  bool found = false;
  EXPECT_EQ(move->get_combo_counter_value(&found), 2.5f);
  EXPECT_TRUE(found);
  EXPECT_EQ(move->get_max_targets(), 3);
  vector3d v;
  EXPECT_EQ(move->get_blast_vector_param(&v, &found), &v);
  EXPECT_TRUE(found);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.z, 3.0f);
  string_hash s;
  EXPECT_EQ(move->get_wounded_category(&s)->value, h("Knocked"));
  EXPECT_STREQ(move->get_script_exe(), "moves");
  EXPECT_TRUE(move->flag(flags::keep_velocity_on_jump_exit));
  EXPECT_TRUE(move->flag(6, 31));

  param_list own;
  own.copy_from(*list);
  const combo_move_data* copy = combo_move_data_of(own.get_class_plain(h("combo_move_data")));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, move);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(copy->flags[i], move->flags[i]) << "word " << i + 1;
  const std::array<uint32_t, 6> fresh = combo_move_default_flags();
  EXPECT_EQ(copy->flags[4], fresh[4]);
  EXPECT_EQ(copy->flags[5], fresh[5]);
  EXPECT_FALSE(copy->flag(flags::keep_velocity_on_jump_exit));
  EXPECT_EQ(copy->params().get_int(h("combo_move_type_id"), -1, nullptr), 12);
  EXPECT_STREQ(copy->get_script_exe(), "moves");
  EXPECT_NE(copy->get_script_exe(), move->get_script_exe()) << "the copy's text is its own";
  list->release();
}

// A record the factory makes: no values, the default words (the bits of words
// 5 and 6 no default names clear).
TEST_F(ComboMoveData, a_new_record_carries_the_default_words) {
  param_block_creatable_class* block = create_param_block_from_hash(0x289FB91Fu);
  ASSERT_NE(block, nullptr);
  const combo_move_data* move = combo_move_data_of(block);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->get_size(), 64u);
  EXPECT_EQ(move->params().size(), 0u);
  const std::vector<std::vector<uint32_t>> set = {
      {}, {8, 15, 20, 26, 31}, {2, 13, 14, 24, 27, 28, 31}, {6, 7, 8}, {}, {12, 15, 16, 17}};
  for (uint32_t word = 1; word <= 6; ++word)
    for (uint32_t bit = 0; bit < 32; ++bit) {
      const auto& on = set[word - 1];
      const bool expected = std::find(on.begin(), on.end(), bit) != on.end();
      EXPECT_EQ(move->flag(word, bit), expected) << word << "." << bit;
    }
  EXPECT_TRUE(move->flag(flags::hit_hated_teams));
  EXPECT_TRUE(move->flag(flags::may_hit_damage_source));
  // Words are 1 to 6 and bits 0 to 31; nothing else is a flag.
  EXPECT_FALSE(move->flag(0, 8));
  EXPECT_FALSE(move->flag(7, 0));
  EXPECT_FALSE(move->flag(2, 32));
  delete block;
}

// Without the name the accessor gives its default and clears *found, of
// each kind of value.
TEST_F(ComboMoveData, an_absent_value_gives_the_default_and_clears_found) {
  combo_move_data move;
  move.params().set_int(h("unrelated"), 4);
  bool found = true;
  EXPECT_EQ(move.get_combo_counter_delay(&found), -1.0f);
  EXPECT_FALSE(found);
  found = true;
  EXPECT_EQ(move.get_speed_damage_max(&found), 0x7FFFFFFF);
  EXPECT_FALSE(found);
  found = true;
  vector3d v(9.0f, 9.0f, 9.0f);
  move.get_blast_vector_param(&v, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_FLOAT_EQ(v.y, 0.707f);
  EXPECT_FLOAT_EQ(v.z, 0.707f);
  found = true;
  string_hash s;
  EXPECT_EQ(move.get_strength_test_right_button_type(&s, &found)->value, h("GAMEPAD_CIRCLE"));
  EXPECT_FALSE(found);
  found = true;
  EXPECT_STREQ(move.get_script_obj(&found), "");
  EXPECT_FALSE(found);
}

// The factory makes move records for their class hash only; the reader's
// helper gives null for any other block.
TEST_F(ComboMoveData, only_move_records_are_made_and_read_as_such) {
  EXPECT_EQ(create_param_block_from_hash(h("combo_move")), nullptr);
  EXPECT_EQ(create_param_block_from_hash(0), nullptr);
  param_block_creatable_class other;
  EXPECT_EQ(combo_move_data_of(&other), nullptr);
  EXPECT_EQ(combo_move_data_of(nullptr), nullptr);
}

// copy_from takes words 1 to 4 and the values; words 5 and 6 of the
// receiving record stay as they were, whatever the source holds.
TEST_F(ComboMoveData, copy_from_takes_the_leading_words_and_keeps_words_five_and_six) {
  combo_move_data source;
  for (uint32_t i = 0; i < 6; ++i) source.flags[i] = 0x11111111u * (i + 1);
  source.params().set_int(h("max_targets"), 4);
  combo_move_data target;
  target.flags[4] = 0xA5A5A5A5u;
  target.flags[5] = 0x0000FFFFu;
  target.params().set_int(h("damage"), 9);
  target.copy_from(source);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(target.flags[i], source.flags[i]) << "word " << i + 1;
  EXPECT_EQ(target.flags[4], 0xA5A5A5A5u);
  EXPECT_EQ(target.flags[5], 0x0000FFFFu);
  EXPECT_EQ(target.get_max_targets(), 4);
  bool found = true;
  EXPECT_EQ(target.params().get_int(h("damage"), -1, &found), -1) << "the old values are cleared";
  EXPECT_FALSE(found);
  // A block of another class changes nothing.
  param_block_creatable_class other;
  target.copy_from(other);
  EXPECT_EQ(target.flags[0], source.flags[0]);
  EXPECT_EQ(target.get_max_targets(), 4);
}

// The flag-word initialiser sets the defaults only for mode 0; the class
// answers its own hash and those of its bases.
TEST_F(ComboMoveData, the_initialiser_mode_and_the_class_identity) {
  combo_move_data move;
  for (uint32_t& w : move.flags) w = 0xFFFFFFFFu;
  move.init_flags(1);
  for (uint32_t w : move.flags) EXPECT_EQ(w, 0xFFFFFFFFu);
  move.init_flags(0);
  const std::array<uint32_t, 6> d = combo_move_default_flags();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(move.flags[i], d[i]) << "word " << i + 1;
  // Words 5 and 6 are not cleared as a block: the default bits are added.
  EXPECT_EQ(move.flags[4], 0xFFFFFFFFu);
  EXPECT_EQ(move.flags[5], 0xFFFFFFFFu);

  EXPECT_EQ(move.get_class_hash(), 0x289FB91Fu);
  EXPECT_TRUE(move.is_a(0x289FB91Fu));
  EXPECT_TRUE(move.is_a(h("param_block_creatable_class")));
  EXPECT_TRUE(move.derives_from(h("mash_virtual_base")));
  EXPECT_FALSE(move.derives_from(0x289FB91Fu));
  EXPECT_FALSE(move.is_a(h("als::cloned_anim_pool")));
}

// The writer's named bits land on the words and bits the reader tests, and
// a value of the wrong kind for its name is refused before it is written.
TEST_F(ComboMoveData, the_writer_names_bits_and_checks_value_kinds) {
  combo_move_data_desc d;
  d.set(combo_move_bits::timed_attack).set(combo_move_bits::launch_on_action).set(combo_move_bits::fire_rocket[1]);
  EXPECT_EQ(d.flags[0], 0x8u);
  EXPECT_EQ(d.flags[1], 1u << 18);
  EXPECT_EQ(d.flags[2], 1u << 10);
  d.set(combo_move_bits::timed_attack, false);
  EXPECT_EQ(d.flags[0], 0u);
  d.with_float("attack_time", 0.3f).with_int("max_targets", 2).with_hash("hit_sound_group", "thud");
  EXPECT_THROW(d.with_int("attack_time", 1), std::logic_error);
  EXPECT_THROW(d.with_float("max_targets", 1.0f), std::logic_error);
  EXPECT_THROW(d.with_float("stun_duration", 1.0f), std::logic_error) << "named but read by nothing";
  EXPECT_THROW(d.set({7, 0}), std::logic_error);
  EXPECT_EQ(combo_move_value_names(combo_move_value_kind::float_value).size(), 44u);
  EXPECT_EQ(combo_move_value_names(combo_move_value_kind::int_value).size(), 16u);

  struct named {
    combo_move_bit written;
    combo_move_flag read;
  };
  const named pairs[] = {
      {combo_move_bits::timed_attack, flags::timed_attack},
      {combo_move_bits::launch_on_action, flags::launch_on_action},
      {combo_move_bits::move_class_b, flags::move_class_b},
      {combo_move_bits::exit_to_active_swing, flags::exit_to_active_swing},
      {combo_move_bits::keep_evading_targets, flags::keep_evading_targets},
      {combo_move_bits::holster_after_fire[1], flags::holster_after_fire[1]},
      {combo_move_bits::spare_liked_teams, flags::spare_liked_teams},
  };
  for (const named& p : pairs) {
    combo_move_data_desc one;
    one.set(p.written);
    mash_writer w;
    combo_move_data_write(w, one);
    fixture_buffer buffer(w.finish());
    debug_capture capture;
    auto* move = mash_fixup_resource<combo_move_data>(buffer.data(), buffer.size());
    ASSERT_NE(move, nullptr) << capture.text();
    EXPECT_TRUE(move->flag(p.read)) << p.written.word << "." << p.written.bit;
    uint32_t raised = 0;
    for (uint32_t word : move->flags) raised += static_cast<uint32_t>(__builtin_popcount(word));
    EXPECT_EQ(raised, 1u);
    move->release_members();
  }
}

}  // namespace
