// Flag collections loaded from a global spawn table, and the matching of a
// pack's collection against an item's required ones.

#include "world/peds/spawn_tables/regions/flag_collections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"

namespace {

class FlagMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    spawn_table_classes_ready();
    spawn_table_interface_desc d;
    auto plain = [&](const char* name, std::vector<std::string> flags) {
      d.flag_collections.push_back({"entity_flag_collection", name, flags});
    };
    auto meta = [&](const char* name, std::vector<std::string> names) {
      d.flag_collections.push_back({"meta_entity_flag_collection", name, names});
    };
    plain("armed_men", {"armed", "male"});
    plain("armed", {"armed"});
    plain("women", {"female"});
    plain("nothing", {});
    plain("Armed", {"Armed"});
    meta("armed_or_women", {"absent", "armed", "women"});
    meta("self", {"self"});
    meta("cycle_a", {"cycle_b"});
    meta("cycle_b", {"cycle_a"});
    meta("cycle_then_women", {"cycle_a", "women"});
    meta("deep", {"armed_or_women"});
    d.flag_collections.push_back({"flag_collection_base", "bare", {}});
    // The packs' own descriptions.
    plain("pack_gunmen", {"male", "armed", "tall"});
    plain("pack_women", {"female"});
    plain("pack_unarmed", {"male"});
    image = std::make_unique<loaded_spawn_image<spawn_table_interface>>(spawn_table_interface_image(d),
                                                                         spawn_table_resource_type);
    ASSERT_NE(image->root, nullptr);
    for (flag_collection_base* c : image->root->flag_collections) registry.add(c);
  }
  bool met(const char* required, const char* pack) {
    return flag_collection_satisfied(registry, registry.find(required), registry.find(pack));
  }

  std::unique_ptr<loaded_spawn_image<spawn_table_interface>> image;
  flag_collection_registry registry;
};

TEST_F(FlagMatching, PlainAndMetaRequirements) {
  const struct {
    const char* required;
    const char* pack;
    bool met;
  } cases[] = {
      {"armed_men", "pack_gunmen", true},      // every flag among the pack's
      {"armed_men", "pack_unarmed", false},    // one missing
      {"armed", "pack_gunmen", true},
      {"nothing", "pack_gunmen", false},       // lists no flag: never met
      {"bare", "pack_gunmen", false},
      {"Armed", "pack_gunmen", false},         // names compare with their case
      {"armed_or_women", "pack_women", true},  // any named one; the absent name skipped
      {"armed_or_women", "pack_gunmen", true},
      {"armed_or_women", "pack_unarmed", false},
      {"deep", "pack_women", true},            // meta within meta
      {"armed", "no_such_pack", false},        // a pack whose collection is not loaded
  };
  for (const auto& c : cases) EXPECT_EQ(met(c.required, c.pack), c.met) << c.required << " / " << c.pack;
}

// The fault: a meta collection that names itself, directly or through
// another, recursed without end; each collection is asked once on the way
// down, and another branch still answers.
TEST_F(FlagMatching, MetaCollectionsThatNameThemselvesEnd) {
  EXPECT_FALSE(met("self", "pack_women"));
  EXPECT_FALSE(met("cycle_a", "pack_women"));
  EXPECT_FALSE(met("cycle_b", "pack_gunmen"));
  EXPECT_TRUE(met("cycle_then_women", "pack_women"));
}

// Which pack slot an item's script pack is asked for: each matching
// record's slot replaces the running one when greater or when -1.
TEST_F(FlagMatching, CollectedPacksGiveTheSlotGreaterOrCommon) {
  mash_string_list& one = static_cast<meta_entity_flag_collection*>(registry.find("deep"))->flags;  // {"armed_or_women"}
  const struct {
    std::vector<flag_pack_source> sources;
    int32_t slot;
    size_t gathered;
  } cases[] = {
      {{{"pack_gunmen", 0}, {"pack_women", -1}}, -1, 2},  // region slot, then the common space
      {{{"pack_women", -1}, {"pack_gunmen", 0}}, 0, 2},   // the other order
      {{{"pack_gunmen", 3}, {"pack_women", 1}}, 3, 2},
      {{{"pack_gunmen", 1}, {"pack_women", 3}}, 3, 2},
      {{{"pack_unarmed", 4}, {"pack_women", 2}}, 2, 1},   // only matching records count
      {{{"pack_unarmed", 4}}, -2, 0},                      // none: no group, slot -2
      {{}, -2, 0},
  };
  for (const auto& c : cases) {
    std::vector<flag_pack_match> groups;
    const int32_t slot = collect_flag_packs(registry, one, c.sources.data(),
                                            static_cast<uint32_t>(c.sources.size()), &groups);
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(groups.size(), c.gathered == 0 ? 0u : 1u);
    if (!groups.empty()) {
      EXPECT_EQ(groups[0].sources.size(), c.gathered);
      EXPECT_STREQ(groups[0].requirement->c_str(), "armed_or_women");
    }
  }
}

TEST_F(FlagMatching, EachRequirementGathersItsOwnGroup) {
  // {"cycle_a", "women"}: the first is met by no pack, the second by one.
  mash_string_list& two = static_cast<meta_entity_flag_collection*>(registry.find("cycle_then_women"))->flags;
  const flag_pack_source sources[] = {{"pack_women", 5}, {"pack_gunmen", 6}};
  std::vector<flag_pack_match> groups;
  EXPECT_EQ(collect_flag_packs(registry, two, sources, 2, &groups), 5);
  ASSERT_EQ(groups.size(), 1u) << "a requirement no pack meets adds no group";
  EXPECT_STREQ(groups[0].requirement->c_str(), "women");
  EXPECT_EQ(groups[0].sources, std::vector<uint32_t>{0});
}

}  // namespace
