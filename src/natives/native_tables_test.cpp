// The areas' tables of natives against the library's binding order: what
// the game's real installation hands the registry must fill every place of
// every class exactly once, each row named as its place says. The tables are
// the only list of natives, so the class counts and the library signature
// scripts are bound to are pinned here.
#include <gtest/gtest.h>

#include "core/base/start_steps.h"

#include <set>
#include <string>
#include <vector>

#include "natives/missions/script/game_natives.h"
#include "script/hooks/script_vm_hooks.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_classes.h"
#include "script/registry/script_native_registry.h"

namespace {

// The class counts compiled scripts are bound to, pinned here: a native
// added, dropped or moved to another class changes them.
constexpr uint16_t class_counts[] = {916, 0,  0, 0, 4,  19, 588, 20, 41, 12, 50, 8,  3,  26, 16, 15,
                                     36,  4,  3, 49, 5, 3,  0,   7,  0,  10, 20, 3,  26, 15, 17, 18};
static_assert(sizeof(class_counts) / sizeof(class_counts[0]) == 32);

constexpr uint32_t native_total = 1934;

// The registry knows the natives only from the tables handed to it. Every
// test of this executable sees the whole library's places, as the game does
// once it has started: the tables are named before the first test, and the
// bodies stay placeholders until a test installs them.
class every_native_named : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(script_native_name_table(script_core_natives()));
    ASSERT_TRUE(script_native_name_table(game_natives()));
  }
};
[[maybe_unused]] ::testing::Environment* const naming = ::testing::AddGlobalTestEnvironment(new every_native_named);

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
    natives.start(game_natives_start);
  }
  void TearDown() override { natives.stop(); }
  start_runner natives;
};

TEST_F(native_tables, the_class_counts_are_the_bound_ones) {
  uint32_t total = 0;
  for (uint32_t c = 0; c < script_native_class_total; ++c) {
    SCOPED_TRACE(script_native_classes[c].name);
    EXPECT_EQ(script_native_count(c), class_counts[c]);
    total += script_native_count(c);
  }
  EXPECT_EQ(script_native_class_total, 32u);
  EXPECT_EQ(total, native_total);
  EXPECT_EQ(script_native_count(script_native_class_total), 0u);
}

// The signature over the class counts, as the whole library gives it: a
// native added, dropped or moved between classes changes it.
TEST_F(native_tables, the_library_signature_is_the_bound_one) {
  EXPECT_EQ(script_library_signature(), 0x727919A1u);
}

// Every row of every table handed over stands at a place of the library,
// carries the name of that place, and no two rows share a place or a name;
// together they leave no place empty.
TEST_F(native_tables, the_handed_tables_fill_every_place_exactly_once) {
  std::vector<std::vector<std::string>> at_place[script_native_class_total];
  for (uint32_t c = 0; c < script_native_class_total; ++c) at_place[c].resize(script_native_count(c));
  std::set<std::string> names;
  size_t rows = 0;
  for (std::span<const script_core_native> table : script_native_tables()) {
    for (const script_core_native& row : table) {
      ++rows;
      SCOPED_TRACE(row.name);
      ASSERT_LT(row.class_index, script_native_class_total);
      ASSERT_LT(row.function_index, script_native_count(row.class_index));
      at_place[row.class_index][row.function_index].push_back(row.name);
      EXPECT_TRUE(names.insert(row.name).second) << "listed in two rows";
      EXPECT_STREQ(script_native_name(row.class_index, row.function_index), row.name);
      EXPECT_NE(row.make, nullptr);
      // A member native is named after its class; a global one after none.
      const std::string name = row.name;
      EXPECT_TRUE(name.size() > 8 && name.rfind("slf__", 0) == 0 && name.compare(name.size() - 3, 3, "__t") == 0)
          << "named slf__..._t";
      if (row.class_index != 0) {
        EXPECT_EQ(name.rfind("slf__" + class_word(row.class_index) + "__", 0), 0u);
      } else {
        for (uint32_t c = 1; c < script_native_class_total; ++c)
          EXPECT_NE(name.rfind("slf__" + class_word(c) + "__", 0), 0u) << "named after " << class_word(c);
      }
    }
  }
  EXPECT_EQ(rows, size_t{native_total});
  for (uint32_t c = 0; c < script_native_class_total; ++c) {
    for (uint32_t f = 0; f < at_place[c].size(); ++f) {
      SCOPED_TRACE(std::to_string(c) + ":" + std::to_string(f));
      EXPECT_EQ(at_place[c][f].size(), 1u) << "rows at the place";
    }
  }
}

// Each area's table is handed as it stands, once: the game's list of every
// body is exactly the rows of the tables the registry keeps, and handing
// everything again keeps no table twice.
TEST_F(native_tables, each_table_reaches_the_registry_once) {
  const size_t kept = script_native_tables().size();
  install_script_core_natives();
  start_runner again;
  again.start(game_natives_start);
  again.stop();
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
  for (uint32_t c = 0; c < script_native_class_total; ++c) {
    for (uint32_t f = 0; f < script_native_count(c); ++f) {
      const char* name = script_native_name(c, f);
      if (name == nullptr)
        missing += "\n  the place " + std::to_string(c) + ":" + std::to_string(f) + ", which no row names";
      else if (script_native_installed(name) == nullptr)
        missing += std::string("\n  ") + name;
    }
  }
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
