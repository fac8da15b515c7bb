// The areas' tables of natives against the library's binding order: what
// the game's real installation hands the registry must fill every place of
// every class exactly once, each row named as its place says.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "natives/missions/script/game_natives.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/registry/script_native_table.h"

namespace {

// The class counts compiled scripts are bound to, pinned here: a native
// added, dropped or moved to another class changes them.
constexpr uint16_t class_counts[] = {916, 0,  0, 0, 4,  19, 588, 20, 41, 12, 50, 8,  3,  26, 16, 15,
                                     36,  4,  3, 49, 5, 3,  0,   7,  0,  10, 20, 3,  26, 15, 17, 18};
static_assert(sizeof(class_counts) / sizeof(class_counts[0]) == 32);

// "slc_entity_t" -> "entity"; the global class has no word.
std::string class_word(uint32_t class_index) {
  if (class_index == 0) return {};
  std::string name = script_native_classes[class_index].name;
  return name.substr(4, name.size() - 6);
}

class native_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    install_script_core_natives();
    install_game_natives();
  }
  void TearDown() override { remove_game_native_hooks(); }
};

TEST_F(native_tables, the_class_counts_are_the_bound_ones) {
  uint32_t total = 0;
  for (uint32_t c = 0; c < script_native_class_total; ++c) {
    SCOPED_TRACE(script_native_classes[c].name);
    EXPECT_EQ(script_native_classes[c].count, class_counts[c]);
    EXPECT_EQ(script_native_classes[c].first, total) << "the classes follow each other";
    total += script_native_classes[c].count;
  }
  EXPECT_EQ(script_native_class_total, 32u);
  EXPECT_EQ(total, 1934u);
  EXPECT_EQ(script_native_total, 1934u);
}

// Every row of every table handed over stands at a place of the library,
// carries the name of that place, and no two rows share a place or a name;
// together they leave no place empty.
TEST_F(native_tables, the_handed_tables_fill_every_place_exactly_once) {
  std::vector<std::vector<std::string>> at_place(script_native_total);
  std::set<std::string> names;
  size_t rows = 0;
  for (std::span<const script_core_native> table : script_native_tables()) {
    for (const script_core_native& row : table) {
      ++rows;
      SCOPED_TRACE(row.name);
      ASSERT_LT(row.class_index, script_native_class_total);
      const script_native_class_entry& owner = script_native_classes[row.class_index];
      ASSERT_LT(row.function_index, owner.count);
      at_place[owner.first + row.function_index].push_back(row.name);
      EXPECT_TRUE(names.insert(row.name).second) << "listed in two rows";
      EXPECT_STREQ(script_native_name(row.class_index, row.function_index), row.name);
      EXPECT_NE(row.make, nullptr);
      // A member native is named after its class; a global one after none.
      const std::string name = row.name;
      if (row.class_index != 0) {
        EXPECT_EQ(name.rfind("slf__" + class_word(row.class_index) + "__", 0), 0u);
      } else {
        for (uint32_t c = 1; c < script_native_class_total; ++c)
          EXPECT_NE(name.rfind("slf__" + class_word(c) + "__", 0), 0u) << "named after " << class_word(c);
      }
    }
  }
  EXPECT_EQ(rows, size_t{script_native_total});
  for (uint32_t position = 0; position < script_native_total; ++position) {
    SCOPED_TRACE(script_native_names[position]);
    EXPECT_EQ(at_place[position].size(), 1u) << "rows at place " << position;
  }
}

// Each area's table is handed as it stands, once: the game's list of every
// body is exactly the rows of the tables the registry keeps, and handing
// everything again keeps no table twice.
TEST_F(native_tables, each_table_reaches_the_registry_once) {
  const size_t kept = script_native_tables().size();
  install_script_core_natives();
  install_game_natives();
  EXPECT_EQ(script_native_tables().size(), kept);
  size_t rows = 0;
  for (std::span<const script_core_native> table : script_native_tables()) rows += table.size();
  EXPECT_EQ(rows, script_core_natives().size() + game_natives().size());
}

// Scripts may call any native of the library: once the game has installed
// its natives, not one place is left as the placeholder that ends the
// calling thread, and each holds the body its row names.
TEST_F(native_tables, no_place_stays_the_placeholder) {
  std::string missing;
  for (const char* name : script_native_names)
    if (script_native_installed(name) == nullptr) missing += std::string("\n  ") + name;
  EXPECT_TRUE(missing.empty()) << "natives still without a body:" << missing;
  for (std::span<const script_core_native> table : script_native_tables())
    for (const script_core_native& row : table) EXPECT_EQ(script_native_installed(row.name), row.make) << row.name;
}

TEST_F(native_tables, a_null_body_puts_the_placeholder_back) {
  EXPECT_EQ(script_native_installed("slf__no_such_native__t"), nullptr);
  EXPECT_EQ(script_native_installed(nullptr), nullptr);
  const char* name = "slf__sqrt__num__t";
  EXPECT_NE(script_native_installed(name), nullptr);
  script_native_install(name, nullptr);
  EXPECT_EQ(script_native_installed(name), nullptr);
  install_script_core_natives();
  EXPECT_NE(script_native_installed(name), nullptr);
}

}  // namespace
