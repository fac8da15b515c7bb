/*
 * Runs registration for real and looks at the registry it leaves behind. That registry is shared
 * by the whole process and never emptied, so each test calls the registration it needs, relying on
 * repeated calls doing nothing, and checks counts of built classes as minimums. Small classes
 * defined here supply class tables, both for a listed name and for an unlisted one.
 */
#include "resources/classes/register_mash_classes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/strings/string_hash.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"

namespace {

// Stands in for the entity area's class of the same listed name, so the
// binding seam can be exercised here.
class bound_keld_base : public mash_virtual_base {
  // The class table and one word make 8 bytes, the size listed for keld_base; another member would
  // fail the glue's static_assert.
  MASH_CLASS(bound_keld_base, "keld_base", mash_virtual_base)
 public:
  uint32_t word;
};

// Shares its name, and so its hash, with second_table, while each class has a table of its own.
// The name is not in the list, so the glue accepts any size.
class other_table : public mash_virtual_base {
  MASH_CLASS(other_table, "registry_test_class", mash_virtual_base)
};
class second_table : public mash_virtual_base {
  MASH_CLASS(second_table, "registry_test_class", mash_virtual_base)
};

TEST(RegisterMashClasses, RegistersEveryListedClassOnce) {
  register_mash_classes();
  EXPECT_EQ(mash_class_registry::count_listed(mash_library_game, false), 692u);
  uint32_t before = mash_class_registry::count();
  register_mash_classes();
  // An unchanged total shows that the second call entered nothing.
  EXPECT_EQ(mash_class_registry::count(), before);

  const mash_class_entry* e = mash_class_registry::find(compute_string_hash("als::state_machine_shared"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->vtable, nullptr) << "not built yet";
  ASSERT_NE(e->info, nullptr);
  EXPECT_STREQ(e->info->name, "als::state_machine_shared");
  EXPECT_EQ(mash_class_registry::find(compute_string_hash("state_machine_shared")), nullptr);
  EXPECT_EQ(mash_class_registry::find(compute_string_hash("Adjustment")), nullptr)
      << "abstract bases are hashed, not registered";

  register_effect_mash_classes();
  EXPECT_EQ(mash_class_registry::count_listed(mash_library_effect, false), 27u);
  EXPECT_NE(mash_class_registry::find(0x8EE458DDu), nullptr);

  // Every listed class is found by its own hash, whatever it collides with
  // in the lookup table; hashes next to them are not.
  uint32_t found = 0;
  for (const mash_class_info& row : mash_class_table) {
    if (!row.registered) continue;
    const mash_class_entry* entry = mash_class_registry::find(row.hash);
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(entry->hash, row.hash) << row.name;
    ASSERT_NE(entry->info, nullptr) << row.name;
    EXPECT_EQ(entry->info->hash, row.hash) << row.name;
    ++found;
    // Neighbouring hashes, by one and by the top bit, try the end of a probe. Either could happen
    // to belong to another class, so a hit is not an error as long as the entry carries the hash
    // asked for.
    for (uint32_t near : {row.hash + 1, row.hash ^ 0x80000000u}) {
      const mash_class_entry* other = mash_class_registry::find(near);
      if (other != nullptr) {
        EXPECT_EQ(other->hash, near);
      }
    }
  }
  // 692 + 27 = 719, the registered rows of both libraries; this shows the loop did not skip them.
  EXPECT_GE(found, 692u + 27u);
}

TEST(RegisterMashClasses, BoundClassLoadsByItsListedName) {
  register_mash_classes();
  // The game library is registered by now, so this bind takes the late path and the table must be
  // there as soon as it returns.
  ASSERT_TRUE(mash_bind_class<bound_keld_base>());
  const mash_class_entry* e = mash_class_registry::find(compute_string_hash("keld_base"));
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->vtable, nullptr);
  EXPECT_GE(mash_class_registry::count_listed(mash_library_game, true), 1u);

  mash_writer w;
  size_t at = w.object("keld_base", 8);
  // Offset 4 is where word lies, right behind the 4-byte class table; 77 is read back through the
  // loaded object below.
  w.m.patch_u32(at + 4, 77);
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  mash_virtual_base* obj = mash_read_object<mash_virtual_base>(info, nullptr, 0);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->get_class_hash(), compute_string_hash("keld_base"));
  EXPECT_EQ(obj->get_size(), 8u);
  EXPECT_EQ(static_cast<bound_keld_base*>(obj)->word, 77u);
  // derives_from starts at the direct base, so an object's own class answers false here and true
  // through is_a.
  EXPECT_FALSE(obj->derives_from(compute_string_hash("keld_base")));
  EXPECT_TRUE(obj->is_a(compute_string_hash("keld_base")));
  EXPECT_TRUE(obj->derives_from(mash_virtual_base::mash_class_hash));

  // The constructor passed is a valid one, so the refusal can only come from the hash: first a row
  // that is not registered, then a hash with no row.
  EXPECT_FALSE(mash_class_bind(compute_string_hash("Adjustment"), &bound_keld_base::mash_construct_in_place))
      << "abstract bases cannot be bound";
  EXPECT_FALSE(mash_class_bind(0x0BADC1A5u, &bound_keld_base::mash_construct_in_place));
}

// Whatever this process has bound answers get_size with its listed size: the
// reader steps past a loaded object by that answer.
TEST(RegisterMashClasses, EveryBoundClassReportsItsListedSize) {
  register_mash_classes();
  register_effect_mash_classes();
  ASSERT_TRUE(mash_bind_class<bound_keld_base>());
  uint32_t bound = 0;
  for (const mash_class_info& row : mash_class_table) {
    const mash_class_entry* e = mash_class_registry::find(row.hash);
    // Passes over abstract rows, which have no entry, and listed classes without a table, which
    // could not be restored.
    if (e == nullptr || e->vtable == nullptr) continue;
    ++bound;
    // 16 bytes do for a class of any size, because the glue's get_size returns a constant and
    // reads no member. Only the first word matters: it holds the hash until the class table
    // replaces it.
    alignas(16) unsigned char image[16] = {};
    std::memcpy(image, &row.hash, sizeof row.hash);
    ASSERT_TRUE(mash_restore_vtable(image)) << row.name;
    EXPECT_EQ(reinterpret_cast<mash_virtual_base*>(image)->get_size(), row.size) << row.name;
  }
  // The class bound above guarantees one, so the loop cannot pass by skipping every row.
  EXPECT_GE(bound, 1u);
}

TEST(RegisterMashClasses, FirstTableOfAHashIsKept) {
  // Room for the class table pointer alone, as neither class has members. The registry keeps the
  // table's address and not the object's, so buffers on the stack are enough.
  alignas(8) unsigned char a[8], b[8];
  other_table::mash_construct_in_place(a);
  second_table::mash_construct_in_place(b);
  const uint32_t hash = other_table::mash_class_hash;
  EXPECT_TRUE(mash_class_registry::register_class(&hash, reinterpret_cast<mash_virtual_base*>(a)));
  // Registering the same table again counts as success; only a different table under the same hash
  // is refused, as the next line shows.
  EXPECT_TRUE(mash_class_registry::register_class(&hash, reinterpret_cast<mash_virtual_base*>(a)));
  EXPECT_FALSE(mash_class_registry::register_class(&hash, reinterpret_cast<mash_virtual_base*>(b)));
  const void* table_a;
  std::memcpy(&table_a, a, sizeof table_a);
  EXPECT_EQ(mash_class_registry::find(hash)->vtable, table_a);
  // The way back from table to hash must also lead to the first class, unaffected by the refused
  // one.
  EXPECT_EQ(mash_class_registry::find_by_table(table_a)->hash, hash);
}

}  // namespace
