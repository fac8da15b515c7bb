/*
 * Checks the pool's list through the two ways a pool comes to life: built by the class factory
 * from a name hash, and fixed up from a written image.
 */
#include "anim/als/machine/als_cloned_pool.h"

#include <gtest/gtest.h>

#include "anim/als/machine/als_expression.h"
#include "core/strings/string_hash.h"
#include "fixtures/anim_data/als_expression_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"

namespace {

class cloned_pool : public testing::Test {
 protected:
  void SetUp() override {
    als::bind_als_expression_mash_classes();
    register_mash_classes();
  }
};

TEST_F(cloned_pool, the_factory_makes_pools_with_an_empty_list) {
  param_block_creatable_class* block = create_param_block_from_hash(compute_string_hash("als::cloned_anim_pool"));
  ASSERT_NE(block, nullptr);
  // The static_cast below is valid only once this has passed, so it asserts rather than expects.
  ASSERT_TRUE(block->is_a(als::cloned_anim_pool::mash_class_hash));
  EXPECT_TRUE(block->derives_from(compute_string_hash("param_block_creatable_class")));
  auto* pool = static_cast<als::cloned_anim_pool*>(block);
  ASSERT_NE(pool->list, nullptr);
  EXPECT_EQ(pool->list->head, nullptr);
  EXPECT_EQ(pool->list->count, 0u);
  // The OR is zero only if all three words are.
  EXPECT_EQ(pool->words[0] | pool->words[1] | pool->words[2], 0u);
  // Deleting through the base pointer reaches the pool's overriding destructor, which frees the
  // list.
  delete block;
  EXPECT_EQ(create_param_block_from_hash(compute_string_hash("combo_move_data")), nullptr)
      << "the AI's block is not built yet";
  EXPECT_EQ(create_param_block_from_hash(compute_string_hash("als::animation_blend")), nullptr);
}

TEST_F(cloned_pool, a_loaded_pool_gets_its_list_after_loading_and_gives_it_back) {
  mash_writer w;
  size_t at = als_write_cloned_anim_pool(w);
  // Offset 4 is where the header's static_assert pins list; a pool that kept the image's word
  // would fail the comparison below.
  w.m.patch_u32(at + 4, 0xDEADBEEF);  // a stale word where the list goes
  fixture_buffer buffer(w.finish());
  auto* pool = mash_fixup_resource<als::cloned_anim_pool>(buffer.data(), buffer.size());
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(pool->list, nullptr);
  EXPECT_NE(reinterpret_cast<uintptr_t>(pool->list), 0xDEADBEEFu);
  EXPECT_EQ(pool->list->count, 0u);
  pool->release_members();
  EXPECT_EQ(pool->list, nullptr);
  // The first call left list null, so free_list returns at once.
  pool->release_members();  // twice is harmless
}

}  // namespace
