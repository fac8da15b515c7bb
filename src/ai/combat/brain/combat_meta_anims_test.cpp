/*
 * Checks the dodge and block meta animations by writing small images, loading them in place and
 * asking the loaded objects which animation a defender should play. The fixture installs an
 * animation lookup that answers from a set of keys, so a test decides which names count as loaded
 * by filling that set. Loaded objects live inside buffers the fixture holds, which is why tests
 * end with release_members and do not delete them. The cases run from the byte layout of one
 * entry, through loading and a damaged count, to the order in which names are tried and the
 * weighted draw.
 */
#include "ai/combat/brain/combat_meta_anims.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "anim/als/computed/als_game_source.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_data/combat_meta_anim_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

// The animations loaded now, by key.
std::set<uint32_t>* loaded = nullptr;
// Lends its address as the non-null answer for a found name; the bytes are never filled in as an
// animation here, so they must not be read as one.
alignas(16) unsigned char some_animation[64];

// Starts from the services in force and replaces the lookup alone, so the other entries keep
// working. The lambda captures nothing and reaches the keys through the file-level pointer, which
// must therefore be set before a lookup runs.
als_game_source_services loaded_animations() {
  als_game_source_services s = als_game_source();
  s.find_animation = [](uint32_t key) -> nalAnim* {
    return loaded->count(key) != 0 ? reinterpret_cast<nalAnim*>(some_animation) : nullptr;
  };
  return s;
}

// A hero's interface whose current dodge and block name the test sets.
class evading_player : public player_interface {
 public:
  const char* get_dodge_anim_name() const override { return dodge.c_str(); }
  const char* get_block_anim_name() const override { return block.c_str(); }
  std::string dodge, block;
};

// Owns the key set, the installed services and the image buffers for one test. Names are resolved
// against the set as it stands at the moment of the call, so a test may change it between two
// calls on the same object.
class CombatMetaAnims : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    loaded = &keys;
    services = std::make_unique<scoped_install<als_game_source_services>>(als_game_source, loaded_animations());
    bind_combat_meta_anim_classes();
    register_mash_classes();
  }
  void TearDown() override {
    // The replaced lookup is taken out before the pointer it dereferences is cleared; the other
    // order would leave a moment in which a lookup reads through null.
    services.reset();
    loaded = nullptr;
    world_fixture::TearDown();
  }
  void load_animation(const char* name) { keys.insert(compute_string_hash(name)); }

  // The object the image holds, fixed up and post-loaded.
  template <class T>
  T* load(const std::vector<uint8_t>& image, bool* ok = nullptr) {
    // The buffer is kept in the fixture because the object returned is a view into its bytes and
    // would dangle if the buffer ended with this call.
    buffers.push_back(std::make_unique<fixture_buffer>(image));
    mash_info info(2, buffers.back()->data(), buffers.back()->size(), true);
    T* object = mash_read_object<T>(info, nullptr, 0);
    if (ok != nullptr) *ok = info.ok();
    // Post-loading is for complete objects; after a failed read the members may be only partly
    // fixed up.
    if (object != nullptr && info.ok()) object->post_unmash();
    return object;
  }
  template <class T>
  T* load_meta(const char* class_name, const std::string& file_name, const std::vector<weighted_anim_name_desc>& names) {
    mash_writer w;
    combat_meta_anim_write(w, class_name, "meta", file_name, names);
    bool ok = false;
    T* object = load<T>(w.finish(16), &ok);
    // A gtest ASSERT cannot be used in a function that returns a value, so a failure is recorded
    // here and callers check the pointer themselves.
    EXPECT_TRUE(ok);
    return object;
  }

  std::set<uint32_t> keys;
  std::unique_ptr<scoped_install<als_game_source_services>> services;
  // Held by pointer so that growing the vector moves no buffer, and objects loaded earlier in a
  // test stay where they are.
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
};

// The entry's bytes as the image lays them out: the name's hash and text,
// the weight, four reserved bytes.
TEST(WeightedAnimName, TheEntryIsFortyBytesOfNameWeightAndReserve) {
  const std::array<uint8_t, 40> bytes = weighted_anim_name_bytes({"Dodge_L", 2.5f});
  const uint32_t hash = compute_string_hash("Dodge_L");
  // The zeros supply the end of the text, its padding and the reserved word, so only the hash,
  // seven letters and the weight need copying.
  uint8_t expected[40] = {};
  std::memcpy(expected, &hash, 4);
  const char lower[] = "dodge_l";
  std::memcpy(expected + 4, lower, 7);
  // 2.5 is 1.25 x 2, which as a float is 0x40200000, stored low byte first.
  const uint8_t weight[4] = {0x00, 0x00, 0x20, 0x40};  // 2.5
  std::memcpy(expected + 32, weight, 4);
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 40), 0);
}

TEST_F(CombatMetaAnims, BothClassesLoadFromTheirImagesWithTheirNames) {
  const mash_class_entry* dodge = mash_class_registry::find(compute_string_hash("combat_dodge_meta_anim"));
  const mash_class_entry* block = mash_class_registry::find(compute_string_hash("combat_block_meta_anim"));
  ASSERT_NE(dodge, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(dodge->vtable, nullptr);

  auto* d = load_meta<combat_dodge_meta_anim>("combat_dodge_meta_anim", "CMB_",
                                              {{"Dodge_A", 0.0f}, {"Dodge_B", 2.0f}, {"Dodge_C", 1.0f}});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->get_class_hash(), compute_string_hash("combat_dodge_meta_anim"));
  EXPECT_TRUE(d->is_a(als::als_meta_anim_by_filename::mash_class_hash));
  EXPECT_EQ(d->get_size(), 76u);
  EXPECT_STREQ(d->name.text, "meta");
  EXPECT_STREQ(d->file_name.c_str(), "CMB_");
  ASSERT_EQ(d->weighted_names.count, 3u);
  // Each record must sit on its 8-byte step and inside the loaded block, which shows that loading
  // made no heap copies of them.
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d->weighted_names.data[i]) % 8, 0u) << i;
    EXPECT_TRUE(d->weighted_names.lies_in_place(d->weighted_names.data[i]));
  }
  EXPECT_STREQ(d->weighted_names.data[1]->name.text, "dodge_b");
  EXPECT_EQ(d->weighted_names.data[1]->weight, 2.0f);
  d->release_members();
  EXPECT_EQ(d->weighted_names.count, 0u);
  EXPECT_EQ(d->weighted_names.data, nullptr);

  auto* b = load_meta<combat_block_meta_anim>("combat_block_meta_anim", "", {});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->weighted_names.count, 0u);
  EXPECT_EQ(b->weighted_names.data, nullptr);
  b->release_members();
}

TEST_F(CombatMetaAnims, AnImageClaimingMoreNamesThanItHoldsIsRefusedWithoutReadingPastIt) {
  mash_writer w;
  combat_meta_anim_write(w, "combat_dodge_meta_anim", "meta", "F", {{"a", 1.0f}, {"b", 1.0f}});
  std::vector<uint8_t> image = w.finish(16);
  // The names' count is the last prefix word.
  image[image.size() - 4] = 200;
  // Starts as true so that the check below fails unless the load itself reports the error.
  bool ok = true;
  auto* d = load<combat_dodge_meta_anim>(image, &ok);
  EXPECT_FALSE(ok);
  // A refused load may still hand back an object; its list must then have stopped short of the
  // claimed 200 and must still be releasable.
  if (d != nullptr) {
    EXPECT_LT(d->weighted_names.count, 200u);
    d->release_members();
  }
}

// Prefix and name, then the name alone, then a weighted entry, for a
// dodging AI fighter and a blocking hero alike.
TEST_F(CombatMetaAnims, TheDefendersNameIsTriedWithThePrefixThenAloneThenTheWeightedNames) {
  ai_test::ai_actor fighter("fighter");
  auto* brain = new cpu_combat_inode();
  ASSERT_EQ(fighter.core->add_inode(brain), brain);
  brain->dodge_anim_name = "Dodge_Left";
  entity hero(string_hash("HERO"), 0);
  auto* pi = static_cast<evading_player*>(interface_table_get_or_create(
      &hero, interface_type_player, []() -> generic_interface* { return new evading_player(); }));
  ASSERT_NE(pi, nullptr);
  // The dodge name stays empty, so this hero has an answer for blocking alone and a dodge falls
  // through to the weighted names.
  pi->block = "Block_High";

  auto* dodge = load_meta<combat_dodge_meta_anim>("combat_dodge_meta_anim", "CMB_", {{"Fallback_Dodge", 1.0f}});
  auto* block = load_meta<combat_block_meta_anim>("combat_block_meta_anim", "CMB_", {{"Fallback_Block", 1.0f}});
  ASSERT_NE(dodge, nullptr);
  ASSERT_NE(block, nullptr);
  struct step_case {
    std::vector<const char*> loaded;
    const char* dodge;
    const char* block;
  } cases[] = {
      {{"cmb_dodge_left", "dodge_left", "CMB_Block_High", "block_high"}, "cmb_dodge_left", "cmb_block_high"},
      {{"dodge_left", "block_high"}, "dodge_left", "block_high"},
      {{}, "fallback_dodge", "fallback_block"},
  };
  // With everything loaded the prefixed name wins, with the bare names loaded those win, and with
  // nothing loaded the weighted entry is returned although it is not in the key set itself. The
  // mixed spellings show that keys match without regard to case.
  for (const step_case& c : cases) {
    keys.clear();
    for (const char* n : c.loaded) load_animation(n);
    hashed_name out;
    dodge->resolve_filename(out, &fighter);
    EXPECT_STREQ(out.text, c.dodge);
    block->resolve_filename(out, &hero);
    EXPECT_STREQ(out.text, c.block);
    // The other kind of the same defender names nothing: the fallback.
    dodge->resolve_filename(out, &hero);
    EXPECT_STREQ(out.text, "fallback_dodge");
  }
  // No owner: the fallback.
  hashed_name out;
  dodge->resolve_filename(out, nullptr);
  EXPECT_STREQ(out.text, "fallback_dodge");
  dodge->release_members();
  block->release_members();

  // Nothing to fall back on: the empty name.
  auto* bare = load_meta<combat_dodge_meta_anim>("combat_dodge_meta_anim", "CMB_", {});
  ASSERT_NE(bare, nullptr);
  // Filled beforehand so that an empty result proves the call overwrote it.
  out = hashed_name("stale");
  bare->resolve_filename(out, nullptr);
  EXPECT_EQ(out.hash, 0u);
  EXPECT_STREQ(out.text, "");
  bare->release_members();
}

TEST_F(CombatMetaAnims, TheWeightedChoiceSkipsEntriesWithoutWeight) {
  auto* d = load_meta<combat_dodge_meta_anim>("combat_dodge_meta_anim", "",
                                              {{"a", 0.0f}, {"b", 2.0f}, {"c", 0.0f}, {"d", 1.0f}});
  ASSERT_NE(d, nullptr);
  struct pick_case {
    int32_t draw;
    int32_t index;
  } cases[] = {
      {0, 1},          // the first entry with a weight
      {21844, 1},      // just below two thirds of the total
      {21846, 3},      // just above
      {32767, 3},
  };
  // The total is 3, so a draw of 21844 gives 21844 x 3 / 32767 = 1.99994, still within the 2 of
  // "b", while 21846 gives 2.00012 and moves on to "d". A draw of 0 must not stop at "a", whose
  // running sum of 0 would already reach it.
  for (const pick_case& c : cases) EXPECT_EQ(weighted_anim_name_pick(d->weighted_names, c.draw), c.index) << c.draw;

  // Over 10^4 draws from a fixed seed: never a weightless entry, the second
  // about twice as often as the fourth.
  std::srand(58);
  int counts[4] = {};
  for (int i = 0; i < 10000; ++i) {
    hashed_name out;
    d->resolve_filename(out, nullptr);
    // One-letter names from a to d are required before the letter is used as an index into the
    // four counters.
    ASSERT_EQ(out.text[1], '\0');
    ASSERT_GE(out.text[0], 'a');
    ASSERT_LE(out.text[0], 'd');
    ++counts[out.text[0] - 'a'];
  }
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[2], 0);
  // The expected split is about 6667 to 3333; the tolerance leaves room for the scatter of 10000
  // draws.
  EXPECT_NEAR(static_cast<double>(counts[1]) / counts[3], 2.0, 0.15);
  d->release_members();

  // A negative weight counts as no weight, so this list has nothing to choose and resolving it
  // gives the empty name.
  auto* none = load_meta<combat_dodge_meta_anim>("combat_dodge_meta_anim", "", {{"a", 0.0f}, {"b", -1.0f}});
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(weighted_anim_name_pick(none->weighted_names, 100), -1);
  hashed_name out("stale");
  none->resolve_filename(out, nullptr);
  EXPECT_EQ(out.hash, 0u);
  none->release_members();
}

}  // namespace
