/*
 * Checks how the file name is put together from script data, and that the class can be found by
 * name in the registry. A map-backed script-data interface is attached to a fresh owner for each
 * case that has one, filled with only the values that case sets, and the resolved name is compared
 * by text and by hash.
 */
#include "interfaces/generic_anim_by_filename.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/register_mash_classes.h"

namespace {

// A script-data interface of the tests: the numbers and strings it holds.
class script_data : public generic_interface {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("anim_test_script_data");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<generic_interface>(hash); }
  const char* get_name() const override { return "actor"; }
  uint32_t get_type_id() const override { return interface_type_script_data; }
  uint32_t get_owner_level() const override { return 3; }
  // A name not in the map answers false and leaves out alone, which is how the "not set" cases
  // arise.
  bool get_num(string_hash name, float& out, uint32_t) override {
    auto it = numbers.find(name.value);
    if (it == numbers.end()) return false;
    out = it->second;
    return true;
  }
  bool get_string(string_hash name, const char*& out, uint32_t) override {
    auto it = strings.find(name.value);
    if (it == strings.end()) return false;
    // Points into the map's own string, so it is valid only while that entry stays unchanged.
    out = it->second.c_str();
    return true;
  }
  std::map<uint32_t, float> numbers;
  std::map<uint32_t, std::string> strings;
};

class GenericAnimByFilename : public entity_test::world_fixture {};

TEST_F(GenericAnimByFilename, NameComesFromTheOwnersScriptData) {
  struct name_case {
    bool has_script_data;
    bool has_flag;
    float use_prefix;
    const char* file_name;  // null: not set
    const char* expected;
  } cases[] = {
      {false, false, 0, nullptr, ""},              // no script data: the empty name
      {true, false, 0, nullptr, ""},               // nothing set
      {true, false, 0, "Run_Fast", "run_fast"},    // no flag: no prefix
      {true, true, 1.0f, "Run_Fast", "civ_run_fast"},
      {true, true, 0.5f, "Run_Fast", "run_fast"},  // the switch is on only above 0.5
      {true, true, 0.6f, "Run_Fast", "civ_run_fast"},
      {true, true, 2.0f, "Run_Fast", "civ_run_fast"},
      {true, true, -1.0f, "Run_Fast", "run_fast"},
      {true, true, 1.0f, nullptr, "civ_"},         // the prefix alone
  };
  for (const name_case& c : cases) {
    entity owner(string_hash("OWNER"), 0);
    if (c.has_script_data) {
      // The cast holds because the owner is new in each pass and has no script data yet, so the
      // object returned is the one the lambda makes.
      auto* data = static_cast<script_data*>(interface_table_get_or_create(
          &owner, interface_type_script_data, []() -> generic_interface* { return new script_data(); }));
      ASSERT_NE(data, nullptr);
      if (c.has_flag) data->numbers[string_hash("als_anim_filename_use_prefix").value] = c.use_prefix;
      if (c.file_name != nullptr) data->strings[string_hash("als_anim_filename").value] = c.file_name;
    }
    generic_anim_by_filename anim;
    // Upper case, while the expected names are lower case, so case folding is checked too: "CIV_"
    // and "Run_Fast" give "civ_run_fast".
    anim.file_name = mString("CIV_");
    // Starts with other text, so an early return that forgot to clear the result would show.
    hashed_name out("stale");
    anim.resolve_filename(out, &owner);
    EXPECT_STREQ(out.text, c.expected) << "case expecting \"" << c.expected << "\"";
    EXPECT_EQ(out.hash, compute_string_hash(c.expected));
  }
}

TEST_F(GenericAnimByFilename, NoOwnerGivesTheEmptyName) {
  generic_anim_by_filename anim;
  hashed_name out("stale");
  anim.resolve_filename(out, nullptr);
  EXPECT_EQ(out.hash, 0u);
  EXPECT_STREQ(out.text, "");
}

// Animation data names the class; loading it needs the class bound with
// the interface classes.
TEST_F(GenericAnimByFilename, IsBoundWithTheInterfaceClasses) {
  // Both binding steps run here, so the look-up does not depend on an earlier test having done
  // them.
  bind_interface_mash_classes();
  register_mash_classes();
  const mash_class_entry* e = mash_class_registry::find(compute_string_hash("generic_anim_by_filename"));
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->vtable, nullptr);
}

}  // namespace
