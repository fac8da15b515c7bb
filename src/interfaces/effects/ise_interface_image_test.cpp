// The effect interfaces' packed forms: the replacement list, the variant
// lists and names, the suit and level lists; what a load resets.

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "fixtures/interfaces/interface_writer_effects.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_image_test_support.h"

namespace {

namespace l = ise_interface_layout;

uint32_t h(const char* name) { return compute_string_hash(name); }

using IseImage = interface_image_test;

// The images below are written at the layout's offsets and read back through the classes, so the
// two must agree before the other tests here mean anything.
TEST_F(IseImage, TheLayoutsAreTheClasses) {
  EXPECT_EQ(l::size, sizeof(ise_interface));
  EXPECT_EQ(l::name_remaps, offsetof(ise_interface, name_remaps));
  EXPECT_EQ(l::capacity, offsetof(ise_interface, capacity));
  EXPECT_EQ(l::variant_size, sizeof(ise_variant_interface));
  EXPECT_EQ(l::variant_ids, offsetof(ise_variant_interface, variant_ids));
  EXPECT_EQ(l::red_and_black_size, sizeof(red_and_black_ise_interface));
  EXPECT_EQ(l::suit_lists, offsetof(red_and_black_ise_interface, lists));
}

TEST_F(IseImage, ALoadKeepsTheReplacementsAndClearsTheRunTimeWords) {
  ise_interface_desc d;
  d.remaps = {{h("footstepL"), h("dust"), 0}, {h("hit"), h("sparks"), 3}};
  interface_schema schema = ise_interface_schema(d);
  // Stale non-zero words, so the zeros checked after the load can only be the load's own work. A
  // container of 0x1234 that survived would be used as a pointer.
  schema.u32(l::trails_registered, 1).u32(l::container, 0x1234).u32(l::next_request_id, 9).u32(l::trail_ids, 5);
  loaded_interface_image<ise_interface> image(schema.image());
  ise_interface* iface = image.object;
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->trails_registered, 0u);
  EXPECT_EQ(iface->container, nullptr);
  EXPECT_EQ(iface->next_request_id, 0u);
  EXPECT_EQ(iface->trail_ids[0], 0u);
  // Not one of the cleared words: the capacity is still there after the load.
  EXPECT_EQ(iface->capacity, 8u);
  EXPECT_EQ(iface->resolve_effect_name(h("footstepL")), h("dust"));
  EXPECT_EQ(iface->resolve_effect_name(h("hit")), h("sparks"));
  // A special name without a replacement resolves to 0, while an ordinary one such as "other"
  // resolves to itself.
  EXPECT_EQ(iface->resolve_effect_name(h("footstepR")), 0u);
  EXPECT_EQ(iface->resolve_effect_name(h("other")), h("other"));
}

TEST_F(IseImage, AVariantsListIsFoundByItsLoadedName) {
  ise_variant_interface_desc d;
  d.base.remaps = {{h("a"), h("base_a"), 0}};
  // Ids and lists pair up by index, and an index counts only below this number: with 2, red (0)
  // and blue (1) can be chosen and green (2) cannot, though its id and list are both present.
  d.variant_count = 2;
  d.ids = {h("red"), h("blue"), h("green")};
  d.lists[1] = {{h("a"), h("blue_a"), 0}};
  d.lists[2] = {{h("a"), h("green_a"), 0}};  // beyond the count in use
  loaded_interface_image<ise_variant_interface> image(ise_variant_interface_schema(d).image());
  ise_variant_interface* v = image.object;
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->variant_lists, nullptr);
  v->set_variant(h("blue"));
  EXPECT_EQ(v->resolve_effect_name(h("a")), h("blue_a"));
  v->set_variant(h("green"));
  EXPECT_EQ(v->resolve_effect_name(h("a")), h("base_a"));
  // A variant of 0 picks no list, so the base replacements answer.
  v->set_variant(0);
  EXPECT_EQ(v->resolve_effect_name(h("a")), h("base_a"));
}

TEST_F(IseImage, TheSuitAndLevelListsLoadInTheirOrder) {
  red_and_black_ise_interface_desc d;
  d.base.remaps = {{h("c"), h("base_c"), 0}};
  d.lists[red_and_black_ise_interface::red_suit] = {{h("b"), h("red_b"), 0}};
  // Level n has its list at upgrade_level_1 + n - 1, so + 4 is level 5.
  d.lists[red_and_black_ise_interface::upgrade_level_1 + 4] = {{h("a"), h("level5_a"), 0}, {h("b"), h("l5b"), 1}};
  loaded_interface_image<red_and_black_ise_interface> image(red_and_black_ise_interface_schema(d).image());
  red_and_black_ise_interface* rb = image.object;
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->lists[red_and_black_ise_interface::red_suit].count, 1u);
  ASSERT_EQ(rb->lists[red_and_black_ise_interface::upgrade_level_1 + 4].count, 2u);
  EXPECT_EQ(rb->lists[red_and_black_ise_interface::upgrade_level_1 + 4].data[1]->to, h("l5b"));
  // Neither filled list names "c", so the answer comes from the base replacements.
  EXPECT_EQ(rb->resolve_effect_name(h("c")), h("base_c"));
}

}  // namespace
