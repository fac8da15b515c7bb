/*
 * Runs the variant natives against a real variant interface that the fixture attaches to an actor,
 * and reads the effect back through the natives or straight from the interface. The fixture's two
 * variants have known weights and packed texture bounds, from which the expected numbers follow.
 * Two tests need more: names require a live script instance to hold the text, and simple variants
 * require a conglomerate built from an image. The rows at the end repeat the calls on entities
 * that lack the interfaces.
 */
#include "natives/anim/variant_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "interfaces/variant/variant_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// Numbers are passed as the bits of their float, as the natives read them from the argument slots.
uint32_t w(float v) { return float_word(v); }
uint32_t h(const char* text) { return compute_string_hash(text); }

// Two variants without parts ("red" weighing all, "blue" nothing) whose
// texture ranges are slot 0: 2..5 and slot 7: 1..9.
class VariantNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    walker = std::make_unique<actor>(string_hash("walker"), 0u);
    // Creates the interface in the actor's table on this first request. The fixture keeps a plain
    // pointer and never deletes it, so vi must not be used once walker is gone.
    vi = static_cast<variant_interface*>(interface_table_get_or_create(
        walker.get(), interface_type_variant, []() -> generic_interface* { return new variant_interface(); }));
    ASSERT_NE(vi, nullptr);
    for (auto& [name, weight] : {std::pair<const char*, uint16_t>{"red", 65535}, {"blue", 0}}) {
      // Each record is allocated on its own because the interface stores raw pointers to them;
      // records held directly in the vector would move when it grows.
      auto& r = records.emplace_back(std::make_unique<variant_record>());
      *r = {};
      r->name = h(name);
      r->weight = weight;
      // Texture numbers are packed four bits to a slot, slot 0 lowest. 0x10000002 puts 2 in slot 0
      // and 1 in slot 7; 0x90000005 puts 5 and 9 there. Slots 1 to 6 are zero in both.
      r->min_textures = 0x10000002u;
      r->max_textures = 0x90000005u;
      vi->variants.push_back(r.get());
    }
    // The interface has bounds of its own beside those in the records. Both are given the same
    // numbers, so the expected values do not depend on which of them is read.
    vi->min_textures = 0x10000002u;
    vi->max_textures = 0x90000005u;
  }
  void TearDown() override {
    // The actor goes while records is still alive, so the interface's raw pointers stay valid
    // until the end.
    walker.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(variant_natives(), name, args);
  }
  // Answers -999 unless exactly one word came back, so a native that pushes nothing or too much
  // fails the comparison.
  float num(const char* name, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, args);
    return out.size() == 1 ? word_float(out[0]) : -999.0f;
  }

  std::unique_ptr<actor> walker;
  variant_interface* vi = nullptr;
  std::vector<std::unique_ptr<variant_record>> records;
};

// Indexes and slots outside the entity's own give the neutral answers: no
// weight, no texture bound (rather than the interface's "error" name).
TEST_F(VariantNatives, IndexesAndSlotsAreRangeChecked) {
  const uint32_t e = walker->handle;
  EXPECT_EQ(num("slf__entity__get_num_variants__t", {e}), 2.0f);
  // Weight 65535 reads as 1 and 0 as 0. Index 1.9 is cut to 1, which is "blue" with weight 0; 2,
  // -1, 1e10 and NaN name no variant and read 0 too.
  const struct {
    float index;
    float weight;
  } weights[] = {{0.0f, 1.0f}, {1.9f, 0.0f}, {2.0f, 0.0f}, {-1.0f, 0.0f}, {1e10f, 0.0f}, {std::nanf(""), 0.0f}};
  for (const auto& row : weights)
    EXPECT_EQ(num("slf__entity__get_variant_weight__num__t", {e, w(row.index)}), row.weight) << row.index;
  // 7.5 is cut to slot 7 and gives 1 and 9. Slot 3 is in range but has zero bounds, while 8, -1
  // and NaN are refused; the answer is 0 either way.
  const struct {
    float slot;
    float minimum, maximum;
  } slots[] = {{0.0f, 2, 5}, {7.5f, 1, 9}, {3.0f, 0, 0}, {8.0f, 0, 0}, {-1.0f, 0, 0}, {std::nanf(""), 0, 0}};
  for (const auto& row : slots) {
    EXPECT_EQ(num("slf__entity__get_min_variant_texture__num__t", {e, w(row.slot)}), row.minimum) << row.slot;
    EXPECT_EQ(num("slf__entity__get_max_variant_texture__num__t", {e, w(row.slot)}), row.maximum) << row.slot;
  }
}

// The name comes back as the hash in eight hexadecimal digits; an index
// without a variant gives the empty text.
TEST_F(VariantNatives, NamesPrintAsHexadecimalHashes) {
  // The text is the calling script instance's string.
  vm_pools_setup();
  // The table is made before the instance and destroyed after the instance has been given back, so
  // it exists for the instance's whole life.
  create_script_ref_table();
  script_instance* instance = static_cast<script_instance*>(script_instance_pool.take());
  instance->construct(0xC0FFEEu, 0, 0);
  // Passes the instance along with the arguments, as the text returned belongs to it. The text is
  // copied into a std::string at once, so the comparisons do not depend on how long the instance
  // keeps it.
  auto name_at = [&](float index) {
    const uint32_t args[] = {walker->handle, w(index)};
    const std::vector<uint32_t> out =
        call_listed_native(variant_natives(), "slf__entity__get_variant_name__num__t", args, instance);
    EXPECT_EQ(out.size(), 1u);
    // The result word is the address of the text. A null address becomes "(none)", which keeps a
    // missing text apart from the empty one expected for a bad index.
    const char* text = out.size() == 1 ? reinterpret_cast<const char*>(static_cast<uintptr_t>(out[0])) : nullptr;
    return std::string(text != nullptr ? text : "(none)");
  };
  char want[16];
  // Eight digits with leading zeros, so a small hash has the same length as a large one.
  std::snprintf(want, sizeof want, "0x%08x", h("blue"));
  EXPECT_EQ(name_at(1.0f), want);
  EXPECT_EQ(name_at(2.0f), "");
  EXPECT_EQ(name_at(-1.0f), "");
  // The strings are released first, then the instance is torn down, and only then does its memory
  // return to the pool.
  instance->release_owned();
  instance->teardown();
  script_instance_pool.give_back(instance);
  destroy_script_ref_table();
}

// Finding by name: the index or -1; has answers whether there is one.
TEST_F(VariantNatives, FindAndHas) {
  const uint32_t e = walker->handle;
  EXPECT_EQ(num("slf__entity__find_variant__str__t", {e, text_word("blue")}), 1.0f);
  EXPECT_EQ(num("slf__entity__find_variant__str__t", {e, text_word("green")}), -1.0f);
  EXPECT_EQ(num("slf__entity__has_variant__str__t", {e, text_word("red")}), 1.0f);
  EXPECT_EQ(num("slf__entity__has_variant__str__t", {e, text_word("green")}), 0.0f);
  entity bare(string_hash("bare"), 0u);
  // Without a variant interface the answer is 0 and not -1, so a script that must tell this from a
  // match at index 0 has to ask has_variant.
  EXPECT_EQ(num("slf__entity__find_variant__str__t", {bare.handle, text_word("red")}), 0.0f);
  // The actor does have the interface here, which shows that the interface alone is not enough.
  EXPECT_EQ(num("slf__entity__is_a_variant__t", {e}), 0.0f) << "an actor is no conglomerate";
}

// The textures given are kept as given, each to four bits; a variant chosen
// by index takes its minimums, one chosen with textures the textures.
TEST_F(VariantNatives, TexturesAsGivenOrFromTheMinimums) {
  const uint32_t e = walker->handle;
  // The first number lands in the lowest four bits and the last in the highest, so 1 to 8 read
  // backwards as 0x87654321. The 8.9 is cut to 8.
  call("slf__entity__set_variant_textures__num__num__num__num__num__num__num__num__t",
       {e, w(1), w(2), w(3), w(4), w(5), w(6), w(7), w(8.9f)});
  EXPECT_EQ(vi->texture_choice, 0x87654321u);
  // Choosing by index replaces all eight textures set above with the minimums.
  call("slf__entity__set_variant_id__num__t", {e, w(0)});
  EXPECT_EQ(vi->texture_choice, 0x10000002u);
  // The 3 goes to slot 0 and the 4 to slot 7, giving 0x40000003. A plain 0 will do for the slots
  // between, since 0.0 has all bits clear.
  call("slf__entity__set_variant_and_textures__str__num__num__num__num__num__num__num__num__t",
       {e, text_word("red"), w(3), 0, 0, 0, 0, 0, 0, w(4)});
  EXPECT_EQ(vi->texture_choice, 0x40000003u);
  // The variant is "red" as before, yet the textures change: naming a variant resets them even
  // when it is already chosen.
  call("slf__entity__set_variant__str__t", {e, text_word("red")});
  EXPECT_EQ(vi->texture_choice, 0x10000002u);
}

// The simple variant of an actor and of each member conglomerate that has
// the interface; -1 without one.
TEST_F(VariantNatives, SimpleVariantsOnAConglomerateAndItsMembers) {
  conglomerate_image_contents c;
  c.base.id = h("crowd");
  // Two members, of which one will get the interface, so the test can tell a member that is
  // updated from one that is left alone.
  conglomerate_image_add_flat_members(c, {{h("MEMBER_A"), 1.0f}, {h("MEMBER_B"), 2.0f}});
  std::vector<uint8_t> image = conglomerate_image_write(c);
  conglomerate* crowd = as_conglomerate(
      create_entity_from_image(0, image.data(), static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(crowd, nullptr);
  auto make = []() -> generic_interface* { return new simple_variant_interface(); };
  // The conglomerate needs the interface itself, because the natives look for it there before
  // anything reaches the members.
  ASSERT_NE(interface_table_get_or_create(crowd, interface_type_simple_variant, make), nullptr);
  entity_base* a = crowd->get_member_entity_by_name(h("MEMBER_A"));
  entity_base* b = crowd->get_member_entity_by_name(h("MEMBER_B"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(interface_table_get_or_create(a, interface_type_simple_variant, make), nullptr);
  // 3.7 is cut to 3, and the call names only the conglomerate; the checks on member below show the
  // same 3 and mode 2 arriving at MEMBER_A.
  call("slf__entity__set_simple_variant__num__t", {crowd->handle, w(3.7f)});
  call("slf__entity__set_simple_variant_mode__num__t", {crowd->handle, w(2.0f)});
  EXPECT_EQ(num("slf__entity__get_simple_variant__t", {crowd->handle}), 3.0f);
  EXPECT_EQ(num("slf__entity__get_simple_variant_mode__t", {crowd->handle}), 2.0f);
  const simple_variant_interface* member = entity_simple_variant_interface(a);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->word, 3u);
  EXPECT_EQ(member->mode, 2);
  EXPECT_EQ(num("slf__entity__is_a_variant__t", {crowd->handle}), 0.0f) << "no variant interface";
  // The second half of the is_a_variant rule: the same conglomerate answers 1 once it has a
  // variant interface.
  ASSERT_NE(interface_table_get_or_create(crowd, interface_type_variant,
                                          []() -> generic_interface* { return new variant_interface(); }),
            nullptr);
  EXPECT_EQ(num("slf__entity__is_a_variant__t", {crowd->handle}), 1.0f);
  // Setting the values did not create an interface on the member that had none.
  EXPECT_EQ(entity_simple_variant_interface(b), nullptr);
  // The walker has a variant interface but no simple one; the two are separate, so the answer is
  // -1.
  EXPECT_EQ(num("slf__entity__get_simple_variant__t", {walker->handle}), -1.0f);
  crowd->release_members();
}

// A gone entity or one without the interfaces: nothing changes, the
// queries give their defaults.
constexpr const char* bare_rows = R"(
entity__is_a_variant | dead | empty | num 0 | - | 1
entity__get_num_variants | actor0 | one_actor | num 0 | - | 1
entity__get_variant_name__num | actor0 num 0 | one_actor | any1 | - | 1
entity__get_variant_weight__num | dead num 0 | empty | num 0 | - | 1
entity__get_max_variant_texture__num | actor0 num 0 | one_actor | num 0 | - | 1
entity__get_min_variant_texture__num | dead num 0 | empty | num 0 | - | 1
entity__has_variant__str | actor0 str red | one_actor | num 0 | - | 1
entity__find_variant__str | actor0 str red | one_actor | num 0 | - | 1
entity__prepare_change_variant | actor0 | one_actor | none | - | 1
entity__set_variant__str | dead str red | empty | none | - | 1
entity__set_variant_id__num | actor0 num 1 | one_actor | none | - | 1
entity__set_variant_textures__num__num__num__num__num__num__num__num | actor0 num 1 num 1 num 1 num 1 num 1 num 1 num 1 num 1 | one_actor | none | - | 1
entity__set_variant_and_textures__str__num__num__num__num__num__num__num__num | dead str red num 1 num 1 num 1 num 1 num 1 num 1 num 1 num 1 | empty | none | - | 1
entity__set_random_variant | actor0 | one_actor | none | - | 1
entity__set_random_textures | dead | empty | none | - | 1
entity__set_simple_variant_mode__num | actor0 num 1 | one_actor | none | - | 1
entity__get_simple_variant_mode | actor0 | one_actor | num -1 | - | 1
entity__set_simple_variant__num | dead num 1 | empty | none | - | 1
entity__get_simple_variant | dead | empty | num -1 | - | 1
)";

// The defaults differ by query: counts, weights, bounds and the found index read 0, while the
// simple variant and its mode read -1.
TEST(VariantNativeRows, WithoutAVariantNothingChanges) { native_case_run_table(bare_rows, variant_natives()); }

}  // namespace
