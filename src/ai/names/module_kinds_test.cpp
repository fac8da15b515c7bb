/*
 * Checks that module names lead to their kinds and back, and that the AI layer keys carry the
 * right name and type. Both tables are compared with the run-time hash.
 */
#include "ai/names/module_kinds.h"

#include <gtest/gtest.h>

#include "ai/names/ai_layer_keys.h"

namespace {

TEST(ModuleKinds, NamesGiveTheirKind) {
  static_assert(sizeof(module_kind_names) / sizeof(uint32_t) == 43);
  // 43 means "not found". The near misses show that the "_inode" suffix counts:
  // "ai_item_holder_inode" is kind 4, while "ai_item_holder" is nothing.
  struct {
    const char* name;
    uint32_t kind;
  } cases[] = {
      {"ai_action_processor", 0}, {"cpu_combat", 3},        {"ai_item_holder_inode", 4}, {"als", 10},
      {"ALS", 10},                {"ai_basic_inode", 36},   {"teleporting_layer", 42},   {"ai_item_holder", 43},
      {"teleporting_layer_inode", 43}, {"", 43},            {"nothing", 43},
      {"weapon", 32},             {"ai_weapon_inode", 43},
  };
  for (const auto& c : cases) EXPECT_EQ(module_kind_from_name(string_hash(c.name)), c.kind) << c.name;
  for (uint32_t k = 0; k < module_kind_count; ++k) {
    EXPECT_EQ(module_kind_names[k], compute_string_hash(module_kind_texts[k])) << k;
    // The lookup returns the first match, so this round trip also proves that no two kinds share a
    // hash.
    EXPECT_EQ(module_kind_from_name(string_hash(module_kind_texts[k])), k) << module_kind_texts[k];
  }
}

TEST(AiLayerKeys, StateGraphKeysByName) {
  EXPECT_EQ(ai_layer_keys[ai_layer::biped_layer], resource_key(compute_string_hash("biped_layer"), 85));
  EXPECT_EQ(ai_layer_keys[ai_layer::abduction_victim_layer],
            resource_key(compute_string_hash("abduction_victim_layer"), 85));
  EXPECT_EQ(ai_layer_keys[ai_layer::disabled], resource_key(compute_string_hash("disabled"), 85));
  // The enum has to end with this graph; an entry added after it fails here.
  EXPECT_EQ(static_cast<uint32_t>(ai_layer::disabled), ai_layer::key_count - 1);
  for (uint32_t i = 0; i < ai_layer::key_count; ++i) EXPECT_EQ(ai_layer_keys[i].type, 85u) << i;
}

}  // namespace
